#include "text/base64.h"

#include <gtest/gtest.h>

namespace {

Bytes raw(std::string_view s) { return bytes_of(s); }

TEST(Base64Encode, Table) {
    struct Case {
        Bytes data;
        Text expected;
        Bytes data_after;
    };
    using namespace std::string_view_literals;
    const Case cases[] = {
        {{}, "", {}},
        {raw("f"), "Zg==", raw("f\0\0"sv)},
        {raw("fo"), "Zm8=", raw("fo\0"sv)},
        {raw("foo"), "Zm9v", raw("foo")},
        {raw("foob"), "Zm9vYg==", raw("foob\0\0"sv)},
        {raw("fooba"), "Zm9vYmE=", raw("fooba\0"sv)},
        {raw("foobar"), "Zm9vYmFy", raw("foobar")},
        {raw("user:pass"), "dXNlcjpwYXNz", raw("user:pass")},
        {{0x00, 0x80, 0xFF}, "AID/", {0x00, 0x80, 0xFF}},
        {{0xFB, 0xFF}, "+/8=", {0xFB, 0xFF, 0x00}},
        {{0x00}, "AA==", {0x00, 0x00, 0x00}},
    };
    for (const auto& c : cases) {
        Bytes data = c.data;
        EXPECT_EQ(base64_encode(data), c.expected) << c.expected.str();
        EXPECT_EQ(data, c.data_after) << c.expected.str();
    }
}

TEST(Base64Encode, LongInputIsOneLineAndExtendedToAMultipleOfThree) {
    Bytes data(100);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
    const Text encoded = base64_encode(data);
    EXPECT_EQ(encoded.length(), 136);
    EXPECT_EQ(encoded.view().find_first_not_of(
                  "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
              std::string_view::npos);
    EXPECT_TRUE(encoded.view().ends_with("=="));
    EXPECT_EQ(data.size(), 102u);
    EXPECT_EQ(data[100], 0);
    EXPECT_EQ(data[101], 0);
}

TEST(Base64Encode, SecondCallEncodesTheAppendedZeroBytes) {
    Bytes one = raw("f");
    EXPECT_EQ(base64_encode(one), "Zg==");
    EXPECT_EQ(base64_encode(one), "ZgAA");

    Bytes two = raw("fo");
    EXPECT_EQ(base64_encode(two), "Zm8=");
    EXPECT_EQ(base64_encode(two), "Zm8A");
}

}  // namespace
