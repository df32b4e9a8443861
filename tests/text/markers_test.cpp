#include "text/markers.h"

#include "platform/gbk.h"
#include "platform/rt.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <utility>
#include <vector>

namespace {

struct SingleMarkerCase {
    Text text;
    Text marker;
    std::int32_t start;
    bool ignore_case;
    Text expected;
};

TEST(TextLeftOf, Table) {
    const SingleMarkerCase cases[] = {
        {"a=b=c", "=", 0, false, "a"},
        {"a=b=c", "=", 3, false, "a=b"},
        {"a=b=c", "=", -1, false, "a=b"},
        {"a=b=c", "=", -2, false, "a"},
        {"a=b=c", "=", -3, false, ""},
        {"a,b,", ",", -1, false, "a"},
        {"a=b=c", ";", 0, false, ""},
        {"", "=", 0, false, ""},
        {"", "=", -1, false, ""},
        {"a=b=c", "=", 6, false, ""},
        {"a=b=c", "=", INT_MAX, false, ""},
        {"a=b=c", "=", INT_MIN, false, ""},
        {"Name: value", ": ", 0, false, "Name"},
        {"xABcd", "ab", 0, true, "x"},
        {"xABcd", "ab", 0, false, ""},
        // A marker byte right after a lead byte is that character's second byte.
        {"\xB0=", "=", 0, false, ""},
        {"\xB0=x=y", "=", 0, false, "\xB0=x"},
        {"中=文"_gbk, "=", 0, false, "中"_gbk},
        {"a=\xFF", "=", 0, false, "a"},
        {"\x80=a=", "=", -1, false, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text_left_of(c.text, c.marker, c.start, c.ignore_case), c.expected)
            << c.text.str() << " | " << c.marker.str() << " | " << c.start;
}

TEST(TextRightOf, Table) {
    const SingleMarkerCase cases[] = {
        {"a=b=c", "=", 0, false, "c"},
        {"a=b=", "=", 0, false, "b="},
        {"a=", "=", 0, false, ""},
        {"a=b=c", "=", 2, false, "b=c"},
        {"a=b=c", "=", -1, false, "b=c"},
        {"a=b=c", "=", -3, false, "c"},
        {"a=b=c", "=", -6, false, ""},
        {"a=b=c", ";", 0, false, ""},
        {"", "=", 0, false, ""},
        {"a=b=c", "=", INT_MAX, false, ""},
        {"a=b=c", "=", INT_MIN, false, ""},
        {"x=1=2", "=", 0, false, "2"},
        {"aXbxc", "x", 0, true, "c"},
        {"aXbxc", "X", 0, false, "bxc"},
        {"\xB0=", "=", -1, false, ""},
        {"a=\xB0=b", "=", 0, false, "\xB0=b"},
        {"中=文"_gbk, "=", 0, false, "文"_gbk},
        {"\xFF", "\xFF", 0, false, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text_right_of(c.text, c.marker, c.start, c.ignore_case), c.expected)
            << c.text.str() << " | " << c.marker.str() << " | " << c.start;
}

TEST(TextBetween, Table) {
    struct Case {
        Text text;
        Text left;
        Text right;
        std::int32_t start;
        bool ignore_case;
        Text expected;
    };
    const Case cases[] = {
        {"Set-Cookie: id=7; path=/", "Set-Cookie:", ";", 0, false, " id=7"},
        {"<a href=\"x.html\">", "href=#引号"_gbk, "#引号"_gbk, 0, false, "x.html"},
        // The five bytes of the quote word itself are never matched.
        {"href=#引号x.html#引号"_gbk, "href=#引号"_gbk, "#引号"_gbk, 0, false, ""},
        {"a=\"1\" b=\"2\"", "#引号"_gbk, "#引号"_gbk, 4, false, " b="},
        {"abc[", "[", "]", 0, false, ""},
        {"[]", "[", "]", 0, false, ""},
        {"[a", "[", "]", 0, false, ""},
        {"a]", "[", "]", 0, false, ""},
        {"", "[", "]", 0, false, ""},
        {"[a][b]", "[", "]", 2, false, "b"},
        {"[a][b]", "[", "]", -5, false, "a"},
        {"[a][b]", "[", "]", INT_MAX, false, ""},
        {"<B>x</b>", "<b>", "</B>", 0, true, "x"},
        {"<B>x</b>", "<b>", "</B>", 0, false, ""},
        {"\xB0[a]", "[", "]", 0, false, ""},
        {"\xB0[[a\xB0]b]", "[", "]", 0, false, "a\xB0]b"},
        {"[\x80]\xFF", "[", "]", 0, false, ""},
        {"[中]"_gbk, "[", "]", 0, false, "中"_gbk},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text_between(c.text, c.left, c.right, c.start, c.ignore_case), c.expected)
            << c.text.str() << " | " << c.left.str() << " | " << c.right.str();
}

// Counts the dispatches extract_all_between asks for, and can run a nested handler.
class ExtractAllBetween : public ::testing::Test {
protected:
    void SetUp() override {
        rt_set_do_events_hook([this] {
            ++dispatches;
            if (nested) nested();
        });
    }
    void TearDown() override { rt_set_do_events_hook({}); }

    int dispatches = 0;
    std::function<void()> nested;
};

TEST_F(ExtractAllBetween, Table) {
    struct Case {
        Text text;
        Text start_marker;
        Text end_marker;
        TextArray expected;
        bool ignore_case = false;
        std::int32_t max_length = 0;
        Text prefix = {};
        Text suffix = {};
        std::int32_t keep_start = 0;
        std::int32_t keep_end = 0;
        std::int32_t start_position = 0;
    };
    const Case cases[] = {
        {.text = "[a][b][c", .start_marker = "[", .end_marker = "]", .expected = {"a", "b"}},
        {.text = "|a| |b|", .start_marker = "|", .end_marker = "|", .expected = {"a", " ", "b"}},
        {.text = "<a>1<a>2</a>3</a>", .start_marker = "<a>", .end_marker = "</a>",
         .expected = {"1<a>2", "2"}},
        {.text = "[a][bb][ccc]", .start_marker = "[", .end_marker = "]", .expected = {"a", "bb"},
         .max_length = 3},
        {.text = "[a][bb]", .start_marker = "[", .end_marker = "]",
         .expected = {"[<a>]", "[<bb>]"}, .prefix = "<", .suffix = ">", .keep_start = 1,
         .keep_end = 1},
        // Only exactly 1 keeps a marker.
        {.text = "[a]", .start_marker = "[", .end_marker = "]", .expected = {"a"},
         .keep_start = 2, .keep_end = -1},
        {.text = "[]", .start_marker = "[", .end_marker = "]", .expected = {""}},
        {.text = "[]", .start_marker = "[", .end_marker = "]", .expected = {"[<>]"},
         .prefix = "<", .suffix = ">", .keep_start = 1, .keep_end = 1},
        {.text = "abc", .start_marker = "[", .end_marker = "]", .expected = {}},
        {.text = "", .start_marker = "[", .end_marker = "]", .expected = {}},
        {.text = "[a][b]", .start_marker = "", .end_marker = "]", .expected = {}},
        {.text = "[a][b]", .start_marker = "[", .end_marker = "]", .expected = {},
         .max_length = -1},
        {.text = "[a][b]", .start_marker = "[", .end_marker = "]", .expected = {"b"},
         .start_position = 2},
        {.text = "[a][b]", .start_marker = "[", .end_marker = "]", .expected = {"a", "b"},
         .start_position = -7},
        {.text = "[a][b]", .start_marker = "[", .end_marker = "]", .expected = {},
         .start_position = INT_MAX},
        {.text = "<A>1</a><a>2</A>", .start_marker = "<a>", .end_marker = "</a>",
         .expected = {"1", "2"}, .ignore_case = true},
        {.text = "<A>1</a><a>2</A>", .start_marker = "<a>", .end_marker = "</a>",
         .expected = {}},
        {.text = "$http://h/a.m3u8#$http://h/b.m3u8", .start_marker = "$",
         .end_marker = ".m3u8", .expected = {"http://h/a.m3u8", "http://h/b.m3u8"},
         .suffix = ".m3u8"},
        // With an empty end marker every item is empty; the search still moves on.
        {.text = "[a][", .start_marker = "[", .end_marker = "", .expected = {""}},
        // Markers right after a lead byte are the second byte of a character.
        {.text = "\xB0[a][b]", .start_marker = "[", .end_marker = "]", .expected = {"b"}},
        {.text = "[\xFF]", .start_marker = "[", .end_marker = "]", .expected = {}},
        {.text = "\x80[a]", .start_marker = "[", .end_marker = "]", .expected = {}},
        {.text = "[a]\xB0", .start_marker = "[", .end_marker = "]", .expected = {"a"}},
        {.text = "[a\xB0", .start_marker = "[", .end_marker = "\xB0", .expected = {"a"}},
        {.text = "《甲》《乙》"_gbk, .start_marker = "《"_gbk, .end_marker = "》"_gbk,
         .expected = {"甲"_gbk, "乙"_gbk}},
    };
    for (const auto& c : cases) {
        TextArray items = {"stale"};
        const std::int32_t count =
            extract_all_between(c.text, c.start_marker, c.end_marker, items, c.ignore_case,
                                c.max_length, c.prefix, c.suffix, c.keep_start, c.keep_end,
                                c.start_position);
        EXPECT_EQ(items, c.expected) << c.text.str() << " | " << c.start_marker.str();
        EXPECT_EQ(count, static_cast<std::int32_t>(c.expected.size())) << c.text.str();
    }
}

TEST_F(ExtractAllBetween, DispatchesThreeTimesForEveryPairFoundKeptOrNot) {
    TextArray items;
    EXPECT_EQ(extract_all_between("[a][bb][ccc]", "[", "]", items, false, 3), 2);
    EXPECT_EQ(dispatches, 9);

    dispatches = 0;
    extract_all_between("[a][b", "[", "]", items);
    EXPECT_EQ(dispatches, 3);

    dispatches = 0;
    text_between("[a]", "[", "]");
    text_left_of("a=b", "=");
    text_right_of("a=b", "=");
    replace_pairs("aa", {}, 0, false, "a", "b");
    EXPECT_EQ(dispatches, 0);
}

TEST_F(ExtractAllBetween, NestedRunDuringDispatchLeavesTheOuterRunIntact) {
    TextArray inner;
    nested = [&] {
        nested = nullptr;
        extract_all_between("(x)(y)", "(", ")", inner);
    };
    TextArray outer;
    EXPECT_EQ(extract_all_between("[a][b][c]", "[", "]", outer), 3);
    EXPECT_EQ(outer, (TextArray{"a", "b", "c"}));
    EXPECT_EQ(inner, (TextArray{"x", "y"}));
}

// Overlapping items of a page of nested start markers add up to the square of its length;
// their total stays within the bound (twice the text, or 16 MiB when that is more), and
// what was collected up to it is the result.
TEST_F(ExtractAllBetween, NestedMarkersStopAtTheBound) {
    const std::int64_t floor = std::int64_t{16} << 20;
    const struct {
        std::size_t starts;
        std::int32_t max_length;
    } cases[] = {{6000, 0}, {6000, 5}, {100, 0}};
    for (const auto& c : cases) {
        std::string page;
        for (std::size_t i = 0; i < c.starts; ++i) page += "<label>";
        page += "</label>";
        TextArray items;
        const std::int32_t count = extract_all_between(page, "<label>", "</label>", items, false, c.max_length);
        EXPECT_EQ(count, static_cast<std::int32_t>(items.size()));
        std::int64_t total = 0;
        for (const Text& item : items) total += item.length();
        EXPECT_LE(total, std::max<std::int64_t>(2 * std::int64_t(page.size()), floor)) << c.starts;
        // Items in the order found: each is the one before it less one start marker.
        for (std::size_t i = 1; i < items.size(); ++i)
            ASSERT_EQ(items[i].length() + 7, items[i - 1].length()) << c.starts;
        const std::size_t under_bound = c.starts == 100 ? 100 : 0;
        if (c.max_length == 5) {
            // Only the last item, the empty text, is short enough; the long ones cost nothing.
            EXPECT_EQ(items, TextArray{""});
        } else if (under_bound) {
            EXPECT_EQ(items.size(), under_bound);
        } else {
            EXPECT_GT(items.size(), 0u);
            EXPECT_LT(items.size(), c.starts);
        }
    }
}

// Items that do not overlap keep every one of them, whatever the affixes (up to 32 bytes a
// item, or more when the items are far apart); the budgets stop overlapping middles and
// affixes times a great many items. Items max_length turns away cost nothing, and at a
// budget's edge the result is exact up to the last item that fits.
TEST_F(ExtractAllBetween, BudgetsForMiddlesAndAffixes) {
    const std::size_t kib = 1 << 10, mib = 1 << 20;
    // piece repeated and cut to exactly `bytes`.
    auto repeated = [](std::string_view piece, std::size_t bytes) {
        std::string s;
        while (s.size() < bytes) s += piece;
        s.resize(bytes);
        return s;
    };
    // n start markers, then one end marker: items of n - 1, n - 2, ... 0 bytes, which add up
    // to 16,782,321, past the budget for middles.
    const std::string nested = repeated("[", 5794) + "]";
    const std::string long_end(64 * kib, 'e');
    const struct {
        const char* name;
        std::string text;
        std::string_view start_marker, end_marker;
        std::size_t prefix_length, suffix_length;
        std::int32_t keep_start, keep_end, max_length;
        std::size_t expected_count;
    } cases[] = {
        {"[x] over 1 MiB, 59-byte prefix", repeated("[x]", mib), "[", "]", 59, 0, 0, 0, 0, 349525},
        {"<a>12345</a> over 9 MiB, markers kept, prefix and suffix", repeated("<a>12345</a>", 9 * mib), "<a>",
         "</a>", 5, 9, 1, 1, 0, 786432},
        // 100 bytes of affixes an item, an item every 2 bytes: 32 x (page + affixes) first.
        {"[] over 1 MiB, 100-byte prefix", repeated("[]", mib), "[", "]", 100, 0, 0, 0, 0, 335576},
        // 32 x (16 KiB + 512 KiB) is 33 prefixes of 512 KiB exactly.
        {"at the affix budget", repeated("[]", 16 * kib), "[", "]", 512 * kib, 0, 0, 0, 0, 33},
        {"just under", repeated("[]", 16 * kib), "[", "]", 512 * kib - 1, 0, 0, 0, 0, 33},
        {"just over", repeated("[]", 16 * kib), "[", "]", 512 * kib + 1, 0, 0, 0, 0, 32},
        {"small page, large prefix: 16 MiB", repeated("[]", 128), "[", "]", 300000, 0, 0, 0, 0, 55},
        // 40 short items between 40 long ones, room for 32: only the short ones are paid for.
        {"long ones turned away", repeated("[xx][]", 240), "[", "]", 512 * kib, 0, 0, 0, 512 * kib + 2, 32},
        // One long end marker after many start markers, kept by every item.
        {"long end marker kept", repeated("[", 4096) + long_end, "[", long_end, 0, 0, 0, 1, 0, 256},
        // The short items at the end are reached only when the long ones cost nothing.
        {"nested, max 2", nested, "[", "]", 0, 0, 0, 0, 2, 2},
        {"nested, max 3000", nested, "[", "]", 0, 0, 0, 0, 3000, 3000},
        {"nested, all kept", nested, "[", "]", 0, 0, 0, 0, 0, 5692},
    };
    for (const auto& c : cases) {
        const Text prefix(std::string(c.prefix_length, 'p')), suffix(std::string(c.suffix_length, 's'));
        const std::string front = (c.keep_start == 1 ? std::string(c.start_marker) : "") + prefix.str();
        const std::string back = suffix.str() + (c.keep_end == 1 ? std::string(c.end_marker) : "");
        TextArray items;
        const std::int32_t count = extract_all_between(c.text, Text(std::string(c.start_marker)),
                                                       Text(std::string(c.end_marker)), items, false, c.max_length,
                                                       prefix, suffix, c.keep_start, c.keep_end);
        EXPECT_EQ(count, static_cast<std::int32_t>(c.expected_count)) << c.name;
        ASSERT_EQ(items.size(), c.expected_count) << c.name;
        for (const Text& item : items) {
            ASSERT_TRUE(item.view().starts_with(front) && item.view().ends_with(back)) << c.name;
            if (c.max_length > 0) {
                ASSERT_LT(item.length(), c.max_length) << c.name;
            }
        }
        // Nested items come longest first; those kept are the longest that fit.
        const std::size_t longest = c.max_length == 0 ? 5793 : c.expected_count - 1;
        for (std::size_t i = 0; c.text == nested && i < items.size(); ++i)
            ASSERT_EQ(items[i].length(), static_cast<std::int32_t>(longest - i)) << c.name;
    }
}

// The routine's steps done literally, each end marker sought afresh from its start.
TextArray extract_by_steps(const Text& text, const Text& start_marker, const Text& end_marker) {
    TextArray items;
    for (std::int32_t pos = 1;;) {
        const std::int32_t h = rt_find(text, start_marker, pos);
        if (h == -1) break;
        pos = h + start_marker.length();
        const std::int32_t e = rt_find(text, end_marker, pos);
        if (e == -1) break;
        items.push_back(rt_mid(text, pos, e - pos));
    }
    return items;
}

// Lead bytes put each new start in one pair alignment or the other: the end found from the
// last start may be reused only where the two agree.
TEST_F(ExtractAllBetween, AgreesWithFreshEndSearchesAmongLeadBytes) {
    std::mt19937 random(5);
    const std::string_view bytes = "[]\xB0\xB0\xB0" "a";
    const Text markers[][2] = {{"[", "]"}, {"\xB0", "]"}, {"[", "\xB0]"}, {"a", "\xB0"}, {"[\xB0", "]"}};
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        for (unsigned i = 0, n = random() % 40; i < n; ++i) text += bytes[random() % bytes.size()];
        const auto& [start_marker, end_marker] = markers[random() % std::size(markers)];
        TextArray items;
        extract_all_between(text, start_marker, end_marker, items);
        ASSERT_EQ(items, extract_by_steps(text, start_marker, end_marker)) << round;
    }
}

// Any input may be an element of the list the routine empties first.
TEST_F(ExtractAllBetween, InputsThatAreElementsOfTheList) {
    TextArray items = {"[a][b]", "[", "]", "<", ">"};
    EXPECT_EQ(extract_all_between(items[0], items[1], items[2], items, false, 0, items[3], items[4]), 2);
    EXPECT_EQ(items, (TextArray{"<a>", "<b>"}));

    items = {"x", "(1)(2)"};
    EXPECT_EQ(extract_all_between(items[1], "(", ")", items), 2);
    EXPECT_EQ(items, (TextArray{"1", "2"}));
}

TEST(ReplacePairs, Table) {
    struct Case {
        Text text;
        std::optional<std::int32_t> count;
        std::int32_t start;
        bool case_sensitive;
        std::vector<std::pair<Text, Text>> pairs;
        Text expected;
    };
    const Case cases[] = {
        {"AbCabc", {}, 0, false, {{"abc", "x"}}, "xx"},
        {"AbCabc", {}, 0, true, {{"abc", "x"}}, "AbCx"},
        {"ab", {}, 0, false, {{"a", "b"}, {"b", "c"}}, "cc"},
        {"aa", {}, 0, false, {{"a", "aa"}}, "aaaa"},
        {"aaaa", 1, 0, false, {{"a", "b"}, {"a", "c"}}, "bcaa"},
        {"aaaa", 0, 0, false, {{"a", "b"}}, "aaaa"},
        {"aaaa", -1, 0, false, {{"a", "b"}}, "bbbb"},
        {"aaaa", {}, 3, false, {{"a", "b"}}, "aabb"},
        {"aaaa", {}, -4, false, {{"a", "b"}}, "bbbb"},
        {"aaaa", {}, 5, false, {{"a", "b"}}, "aaaa"},
        {"共20条数据&nbsp;当前:2/5"_gbk, {}, 0, false,
         {{"共"_gbk, ""}, {"条数据&nbsp;当前:"_gbk, "/"}}, "20/2/5"},
        {"abcde", {}, 0, false, {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}, {"e", "5"}},
         "12345"},
        {"abc", {}, 0, false, {{"", "x"}, {"b", ""}}, "ac"},
        {"say \"hi\"", {}, 0, false, {{"\"", "\\\""}}, "say \\\"hi\\\""},
        {"", {}, 0, false, {{"a", "b"}}, ""},
        // The second byte of a double-byte character is never a match.
        {"\xB0" "a" "a", {}, 0, false, {{"a", "x"}}, "\xB0" "ax"},
        {"\xFF", {}, 0, false, {{"\xFF", "x"}}, "x"},
    };
    for (const auto& c : cases) {
        std::pair<Text, Text> p[5];
        std::copy(c.pairs.begin(), c.pairs.end(), p);
        EXPECT_EQ(replace_pairs(c.text, c.count, c.start, c.case_sensitive, p[0].first,
                                p[0].second, p[1].first, p[1].second, p[2].first, p[2].second,
                                p[3].first, p[3].second, p[4].first, p[4].second),
                  c.expected)
            << c.text.str();
    }
}

}  // namespace
