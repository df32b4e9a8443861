#include "text/lists.h"

#include "platform/gbk.h"
#include "platform/rt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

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

// split_unique's steps done literally: each piece compared with every piece kept before it.
Text unique_by_steps(const TextArray& pieces, const Text& separator) {
    TextArray seen;
    Text result;
    for (const Text& piece : pieces) {
        if (find_in_list(seen, piece) != -1) continue;
        seen.push_back(piece);
        result += piece + separator;
    }
    return Text(result.view().substr(0, result.view().size() - std::min(result.view().size(), separator.view().size())));
}

TEST(SplitUnique, AgreesWithComparingEveryPieceOnManyPieces) {
    std::mt19937 random(3);
    const Text separators[] = {"; ", ";", ""};
    for (int round = 0; round < 200; ++round) {
        const Text& separator = separators[random() % std::size(separators)];
        std::string text;
        for (unsigned i = 0, n = random() % 300; i < n; ++i) {
            const unsigned kind = random() % 4;
            text += kind == 0 ? "" : kind == 1 ? "A" : kind == 2 ? "\xB0\xA1" : std::to_string(random() % 50);
            if (random() % 3) text += separator.str();
        }
        TextArray characters;
        split_chars(text, characters);
        EXPECT_EQ(split_unique(text, separator, true), unique_by_steps(rt_split(text, separator), separator)) << round;
        EXPECT_EQ(split_unique(text, separator, false), unique_by_steps(characters, separator)) << round;
    }
}

TEST(SplitChars, TextThatIsAnElementOfTheList) {
    TextArray pieces = {"x", "a\r\n\xB0\xA1"};
    EXPECT_EQ(split_chars(pieces[1], pieces), 3);
    EXPECT_EQ(pieces, (TextArray{"a", "\r\n", "\xB0\xA1"}));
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
