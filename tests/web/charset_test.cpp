#include "web/charset.h"

#include <gtest/gtest.h>

#include <string>

namespace {

Bytes bytes(std::string_view s) { return bytes_of(s); }
std::string text_of(const Bytes& b) { return std::string(view_of(b)); }

TEST(ConvertCharset, FillsInAndWritesBackTheDefaultNames) {
    Text from, to;
    EXPECT_EQ(text_of(convert_charset(bytes("\xE4\xB8\xAD\xE6\x96\x87" "abc"), &from, &to)), "\xD6\xD0\xCE\xC4" "abc");
    EXPECT_EQ(from.str(), "UTF-8");
    EXPECT_EQ(to.str(), "GBK");

    EXPECT_EQ(text_of(convert_charset(bytes("\xE4\xB8\xAD"))), "\xD6\xD0");  // names not given at all

    Text gbk = "GBK", utf8 = "UTF-8";
    EXPECT_EQ(text_of(convert_charset(bytes("\xD6\xD0\xCE\xC4"), &gbk, &utf8)), "\xE4\xB8\xAD\xE6\x96\x87");
    EXPECT_EQ(gbk.str(), "GBK");
    EXPECT_EQ(utf8.str(), "UTF-8");

    Text blank = " ", target;
    EXPECT_EQ(text_of(convert_charset(bytes("abc"), &blank, &target)), "");  // a blank name is no name
    EXPECT_EQ(blank.str(), " ");
    EXPECT_EQ(target.str(), "GBK");
}

TEST(ConvertCharset, Conversions) {
    struct Case {
        const char* what;
        std::string input, from, to;
        std::optional<std::int32_t> skip;
        std::string expected;
    };
    const std::string zhong_utf8 = "\xE4\xB8\xAD", zhong_gbk = "\xD6\xD0";
    const std::vector<Case> cases = {
        {"skip 1", "\xD6\xD0\xCE\xC4", "GBK", "GBK", 1, "\xD0\xCE\xC4"},
        {"skip 0 is no skip", "\xD6\xD0\xCE\xC4", "GBK", "GBK", 0, "\xD6\xD0\xCE\xC4"},
        {"skip below 0 counts as 0", "ab", "UTF-8", "GBK", -3, "ab"},
        {"skip past the end", "ab", "UTF-8", "GBK", 2, ""},
        {"empty input", "", "UTF-8", "GBK", {}, ""},
        {"cut at U+0000", std::string("ab\0cd", 5), "UTF-8", "GBK", {}, "ab"},
        {"outside GBK, even into UTF-8", "a\xF0\x9F\x98\x80" "b", "UTF-8", "UTF-8", {}, "a?b"},
        {"invalid UTF-8", "a\xFF\xC3(b", "UTF-8", "GBK", {}, "a?" "?(b"},
        {"UTF-8 mark dropped", "\xEF\xBB\xBF" + zhong_utf8, "utf-8", "gbk", {}, zhong_gbk},
        {"no mark written", "ab", "UTF-8", "UTF-16", {}, std::string("a\0b\0", 4)},
        {"unicode is UTF-16LE", std::string("\xFF\xFE" "a\0", 4), "Unicode", "gb2312", {}, "a"},
        {"big-endian mark read", std::string("\xFE\xFF\0a", 4), "UTF-16", "GBK", {}, "a"},
        {"UTF-16BE", zhong_gbk, "GBK", "utf-16be", {}, "\x4E\x2D"},
        {"GB18030", zhong_gbk, "GBK", "GB18030", {}, zhong_gbk},
        {"BIG5", zhong_gbk, "GBK", "Big5", {}, "\xA4\xA4"},
        {"ISO-8859-1 lacks it", zhong_gbk + "e", "GBK", "iso-8859-1", {}, "?e"},
        {"US-ASCII", "\xC3\xA9" "a", "UTF-8", "us-ascii", {}, "?a"},
        {"replacement in the target's form", zhong_gbk, "GBK", "UTF-32BE", {}, std::string("\0\0\x4E\x2D", 4)},
        {"unknown source", "abc", "no-such-set", "GBK", {}, ""},
        {"unknown target", "abc", "UTF-8", "no-such-set", {}, ""},
        {"not a name", "abc", "UTF-8", "GBK//IGNORE", {}, ""},
    };
    for (const Case& c : cases) {
        Text from(c.from), to(c.to);
        EXPECT_EQ(text_of(convert_charset(bytes(c.input), &from, &to, c.skip)), c.expected) << c.what;
    }
}

TEST(ConvertCharsetStream, AppliesNoDefaults) {
    EXPECT_EQ(text_of(convert_charset_stream(bytes("abc"), Text(), Text("GBK"))), "");
    EXPECT_EQ(text_of(convert_charset_stream(bytes("abc"), Text("UTF-8"), Text("GBK"))), "abc");
}

}  // namespace
