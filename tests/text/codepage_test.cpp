#include "text/codepage.h"

#include "platform/gbk.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <sstream>
#include <string>

namespace {

// Bytes written as hex pairs separated by spaces: "61 00 00 00".
Bytes hex(const std::string& pairs) {
    Bytes out;
    std::istringstream in(pairs);
    for (std::string pair; in >> pair;) out.push_back(static_cast<std::uint8_t>(std::stoi(pair, nullptr, 16)));
    return out;
}

Text hex_text(const std::string& pairs) {
    const Bytes b = hex(pairs);
    return Text(std::string(view_of(b)));
}

struct UrlCase {
    const char* name;
    Text text;
    bool keep_unreserved;
    bool to_utf8;
    Text expected;
};

TEST(UrlEncode, Table) {
    const UrlCase cases[] = {
        {"empty", "", false, false, ""},
        {"empty with every option", "", true, true, ""},
        {"every byte encoded", "a b", false, false, "%61%20%62"},
        {"unreserved kept", "a b", true, false, "a%20b"},
        {"only letters digits dash dot kept", "A-z.0_~/+", true, false, "A-z.0%5F%7E%2F%2B"},
        {"kept set bounds", "09AZaz-.", true, false, "09AZaz-."},
        {"neighbours of the kept set", "/:@[`{,", true, false, "%2F%3A%40%5B%60%7B%2C"},
        {"utf8 of a gbk character", "中"_gbk, false, true, "%E4%B8%AD"},
        {"utf8 bytes never kept", "中"_gbk, true, true, "%E4%B8%AD"},
        {"gbk bytes", "中"_gbk, false, false, "%D6%D0"},
        {"gbk bytes never kept", "中"_gbk, true, false, "%D6%D0"},
        {"single digit gets a zero", "\t", false, false, "%09"},
        {"upper-case digits", ":", true, false, "%3A"},
        {"high bytes as they are", hex_text("80 FF"), false, false, "%80%FF"},
        {"0x80 is the euro sign in utf8", hex_text("80"), false, true, "%E2%82%AC"},
        {"invalid gbk replaced in utf8", hex_text("61 FF"), true, true, "a%EF%BF%BD"},
        {"utf8 keyword", "中文 abc"_gbk, false, true, "%E4%B8%AD%E6%96%87%20%61%62%63"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(url_encode(c.text, c.keep_unreserved, c.to_utf8), c.expected) << c.name;
}

struct Utf8Case {
    const char* name;
    Text gbk_text;
    Text expected;
};

TEST(GbkToUtf8, Table) {
    const Utf8Case cases[] = {
        {"chinese and ascii", "中文abc"_gbk, hex_text("E4 B8 AD E6 96 87 61 62 63")},
        {"empty", "", ""},
        {"full-width space", hex_text("A1 A1"), hex_text("E3 80 80")},
        {"0x80 is the euro sign", hex_text("80"), hex_text("E2 82 AC")},
        {"0xFF replaced", hex_text("61 FF 62"), hex_text("61 EF BF BD 62")},
        {"invalid trail byte replaced, follower kept", hex_text("81 20 61"), hex_text("EF BF BD 20 61")},
        {"lone trailing lead byte replaced", hex_text("61 D6"), hex_text("61 EF BF BD")},
    };
    for (const auto& c : cases) EXPECT_EQ(gbk_to_utf8(c.gbk_text), c.expected) << c.name;
}

struct WideCase {
    const char* name;
    Text text;
    std::optional<std::int32_t> code_page;
    Bytes expected;
};

TEST(AnsiToWide, Table) {
    const WideCase cases[] = {
        {"gbk ascii with zero unit", "ab", 936, hex("61 00 62 00 00 00")},
        {"default is utf8", "ab", std::nullopt, hex("61 00 62 00 00 00")},
        {"ansi code page", "ab", 0, hex("61 00 62 00 00 00")},
        {"gbk character", "中"_gbk, 936, hex("2D 4E 00 00")},
        {"ansi code page is gbk", "中"_gbk, 0, hex("2D 4E 00 00")},
        {"utf8 character", hex_text("E4 B8 AD"), std::nullopt, hex("2D 4E 00 00")},
        {"gbk bytes are invalid utf8", "中"_gbk, std::nullopt, hex("FD FF FD FF 00 00")},
        {"utf8 beyond the basic plane", hex_text("F0 9F 98 80"), 65001, hex("3D D8 00 DE 00 00")},
        {"empty under gbk", "", 936, {}},
        {"empty under utf8", "", std::nullopt, {}},
        {"unknown code page", "ab", 1252, {}},
        {"0x80 is the euro sign", hex_text("80"), 936, hex("AC 20 00 00")},
        {"0xFF replaced", hex_text("FF"), 936, hex("FD FF 00 00")},
        {"lone trailing lead byte", hex_text("61 81"), 936, hex("61 00 FD FF 00 00")},
        {"invalid trail byte", hex_text("81 20"), 936, hex("FD FF 20 00 00 00")},
    };
    for (const auto& c : cases) EXPECT_EQ(ansi_to_wide(c.text, c.code_page), c.expected) << c.name;
}

struct AnsiCase {
    const char* name;
    Bytes wide;
    std::optional<std::int32_t> code_page;
    Text expected;
};

TEST(WideToAnsi, Table) {
    const AnsiCase cases[] = {
        {"ascii, default code page", hex("61 00 62 00 00 00"), std::nullopt, "ab"},
        {"ascii, gbk", hex("61 00 62 00 00 00"), 936, "ab"},
        {"ascii, utf8", hex("61 00 62 00 00 00"), 65001, "ab"},
        {"stops at the first zero unit", hex("61 00 00 00 62 00 00 00"), std::nullopt, "a"},
        {"zero unit only", hex("00 00"), std::nullopt, ""},
        {"empty", {}, std::nullopt, ""},
        {"no zero unit: read to the end", hex("61 00 62 00"), std::nullopt, "ab"},
        {"odd length without zero unit, gbk", hex("61 00 62"), 936, "a?"},
        {"odd length without zero unit, utf8", hex("61 00 62"), 65001, hex_text("61 EF BF BD")},
        {"odd length after a zero unit", hex("61 00 00 00 62"), std::nullopt, "a"},
        {"zero bytes across two units are no zero unit", hex("61 00 00 62 00 00"), 65001, hex_text("61 E6 88 80")},
        {"chinese, default is gbk", hex("2D 4E 00 00"), std::nullopt, "中"_gbk},
        {"chinese, utf8", hex("2D 4E 00 00"), 65001, hex_text("E4 B8 AD")},
        {"character gbk lacks, rest converted", hex("61 00 01 0E 62 00 00 00"), 936, "a?b"},
        {"pair beyond the basic plane gbk lacks", hex("3D D8 00 DE 63 00 00 00"), 0, "?c"},
        {"lone surrogate, gbk", hex("00 D8 61 00 00 00"), 936, "?a"},
        {"lone surrogate, utf8", hex("00 DC 61 00 00 00"), 65001, hex_text("EF BF BD 61")},
        {"unknown code page", hex("61 00 00 00"), 1252, ""},
    };
    for (const auto& c : cases) {
        const Text got = c.code_page ? wide_to_ansi(c.wide, *c.code_page) : wide_to_ansi(c.wide);
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST(WideToAnsi, GbkRoundTrip) {
    const Text text = "中文abc　全角"_gbk;
    EXPECT_EQ(wide_to_ansi(ansi_to_wide(text, 936)), text);
    EXPECT_EQ(wide_to_ansi(ansi_to_wide(gbk_to_utf8(text)), 936), text);
}

}  // namespace
