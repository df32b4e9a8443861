#include "text/lists.h"

#include "platform/gbk.h"

#include <gtest/gtest.h>

namespace {

TEST(SplitUnique, Table) {
    struct Case {
        Text text;
        Text separator;
        bool by_separator;
        Text expected;
    };
    const Case cases[] = {
        {"a; b; a; c; b", "; ", true, "a; b; c"},
        {"a; b; ", "; ", true, "a; b"},
        {"; a", "; ", true, "; a"},
        {"a;;b;;a", ";", true, "a;;b"},
        {"A; a", "; ", true, "A; a"},
        {";", ";", true, ""},
        {"", ";", true, ""},
        {"", ";", false, ""},
        {"abc", ";", true, "abc"},
        {"a;a", "", true, "a;a"},
        {"id=1; sid=2; id=1", "; ", true, "id=1; sid=2"},
        {"abcab", ",", false, "a,b,c"},
        {"abcab", "", false, "abc"},
        {"中文中a"_gbk, "", false, "中文a"_gbk},
        {"中文中a"_gbk, ",", false, "中,文,a"_gbk},
        {"a\r\nb\r\na", "|", false, "a|\r\n|b"},
        // 0x80 stands alone; a final lead byte is a character of its own.
        {"\x80\x80" "a", "", false, "\x80" "a"},
        {"a\xB0", ",", false, "a,\xB0"},
        {"\xFF\xFF\xFF", ",", false, "\xFF\xFF,\xFF"},
        // Separator mode pairs every byte of 0x80 or above with its follower.
        {"\x80;a;\x80;", ";", true, "\x80;a;\x80;"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(split_unique(c.text, c.separator, c.by_separator), c.expected)
            << c.text.str() << " | " << c.separator.str() << " | " << c.by_separator;
}

TEST(SplitChars, Table) {
    struct Case {
        Text text;
        TextArray expected;
    };
    const Case cases[] = {
        {"a\r\nb\r\xB0\xA1" "c\x80" "d\xB0",
         {"a", "\r\n", "b", "\r", "\xB0\xA1", "c", "\x80", "d", "\xB0"}},
        {"", {}},
        {"\xB0", {"\xB0"}},
        {"\r", {"\r"}},
        {"\x80", {"\x80"}},
        {"\xFF" "a", {"\xFF" "a"}},
        {"\n\r\r\n", {"\n", "\r", "\r\n"}},
        {"中文中a"_gbk, {"中"_gbk, "文"_gbk, "中"_gbk, "a"}},
    };
    for (const auto& c : cases) {
        TextArray pieces = {"stale"};
        EXPECT_EQ(split_chars(c.text, pieces), static_cast<std::int32_t>(c.expected.size()))
            << c.text.str();
        EXPECT_EQ(pieces, c.expected) << c.text.str();
    }
}

TEST(FindInList, Table) {
    const TextArray list = {"a", "", "a"};
    struct Case {
        TextArray list;
        Text text;
        std::int32_t expected;
    };
    const Case cases[] = {
        {list, "a", 1},
        {list, "", 2},
        {list, "A", -1},
        {list, "a ", -1},
        {{}, "", -1},
        {{"x", "\xB0\xA1", "y"}, "\xB0\xA1", 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(find_in_list(c.list, c.text), c.expected) << c.text.str();
}

}  // namespace
