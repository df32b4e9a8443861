/*
 * Tests NameValueList, a list of Text name/value pairs that keeps insertion order, through its
 * public calls: parsing queries with add_query, first-match get, set and remove, copy and clear,
 * and rendering as form text, header lines and JSON. Two helpers build a list from pairs with add
 * and read it back through names and values, so most expectations compare whole ordered pair
 * lists. A seeded random run checks look-ups against a plain vector scan. A subclass that
 * overrides add, escape_quotes and strip_affix shows which operations reach those methods through
 * virtual calls.
 */
#include "text/name_value_list.h"

#include "platform/gbk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include <utility>
#include <vector>

namespace {

using Pairs = std::vector<std::pair<Text, Text>>;

// Builds the list with add and no UTF-8 flag, so each pair is stored exactly as given and in the
// given order.
NameValueList list_of(const Pairs& pairs) {
    NameValueList list;
    for (const auto& [name, value] : pairs) list.add(name, value);
    return list;
}

// The output arrays start filled with stale entries of unequal lengths, so any leftover entry or
// unequal count shows up. This catches names or values appending to what the caller passed in
// instead of replacing it.
Pairs pairs_of(const NameValueList& list) {
    TextArray names = {"stale"};
    TextArray values = {"stale", "stale"};
    list.names(names);
    list.values(values);
    Pairs pairs;
    // The loop stops at the shorter array so a size mismatch cannot index out of range; the check
    // below still reports the mismatch.
    for (std::size_t i = 0; i < names.size() && i < values.size(); ++i)
        pairs.emplace_back(names[i], values[i]);
    EXPECT_EQ(names.size(), values.size());
    return pairs;
}

TEST(NameValueList, NewListIsEmptyEverywhere) {
    NameValueList list;
    EXPECT_EQ(list.get("a"), "");
    EXPECT_EQ(list.get(""), "");
    EXPECT_EQ(list.to_form_text(), "");
    EXPECT_EQ(list.to_form_text(true), "");
    EXPECT_EQ(list.to_header_text(), "");
    EXPECT_EQ(list.to_json(), "{}");
    EXPECT_TRUE(pairs_of(list).empty());
}

// Each query is added after an existing pair, which checks that add_query appends and leaves
// earlier pairs alone. The table shows that a piece without '=' becomes an empty pair, a leading
// or doubled '&' gives an empty pair, and a trailing '&' adds nothing.
TEST(NameValueList, AddQueryTable) {
    struct Case {
        Text query;
        Pairs expected;
    };
    const Case cases[] = {
        {"a=1&b=2", {{"a", "1"}, {"b", "2"}}},
        {"x=1=2", {{"x", "2"}}},
        {"k=", {{"k", ""}}},
        {"a=b=", {{"a", "b="}}},
        {"k", {{"", ""}}},
        {"a=1&&b=2", {{"a", "1"}, {"", ""}, {"b", "2"}}},
        {"&a=1", {{"", ""}, {"a", "1"}}},
        {"a=1&", {{"a", "1"}}},
        {"", {}},
        {"=v", {{"", "v"}}},
        {"\xB0=&a=1", {{"", ""}, {"a", "1"}}},
        {"名=值"_gbk, {{"名"_gbk, "值"_gbk}}},
    };
    for (const auto& c : cases) {
        NameValueList list;
        list.add("first", "0");
        list.add_query(c.query);
        Pairs expected = {{"first", "0"}};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(pairs_of(list), expected) << c.query.str();
    }
}

// With the UTF-8 flag, name and value are stored as UTF-8 bytes and are looked up by those bytes.
// The later unflagged add of the same GBK name is a separate pair, so both spellings coexist.
TEST(NameValueList, AddWithUtf8StoresUtf8Bytes) {
    NameValueList list;
    list.add("名"_gbk, "中文abc"_gbk, true);
    list.add_query("键=值"_gbk, true);
    list.add("名"_gbk, "plain");
    EXPECT_EQ(pairs_of(list), (Pairs{{"\xE5\x90\x8D", "\xE4\xB8\xAD\xE6\x96\x87" "abc"},
                                     {"\xE9\x94\xAE", "\xE5\x80\xBC"},
                                     {"名"_gbk, "plain"}}));
    EXPECT_EQ(list.get("\xE5\x90\x8D"), "\xE4\xB8\xAD\xE6\x96\x87" "abc");
    EXPECT_EQ(list.get("名"_gbk), "plain");
}

// get, set and remove act only on the first pair with the name. After that pair is removed, the
// next duplicate becomes the one found. Setting an absent name appends a pair, and removing an
// absent name changes nothing.
TEST(NameValueList, DuplicateNamesActOnTheFirstPairOnly) {
    NameValueList list = list_of({{"k", "1"}, {"x", "9"}, {"k", "2"}});
    EXPECT_EQ(list.get("k"), "1");

    list.set("k", "one");
    EXPECT_EQ(pairs_of(list), (Pairs{{"k", "one"}, {"x", "9"}, {"k", "2"}}));

    list.remove("k");
    EXPECT_EQ(pairs_of(list), (Pairs{{"x", "9"}, {"k", "2"}}));
    EXPECT_EQ(list.get("k"), "2");

    list.remove("absent");
    list.set("new", "v");
    EXPECT_EQ(pairs_of(list), (Pairs{{"x", "9"}, {"k", "2"}, {"new", "v"}}));
}

// Look-ups by name after any mix of adds, sets, removes, copies and clears agree with a
// plain first-match scan of the pairs.
TEST(NameValueList, LookUpsAgreeWithAPlainScanAfterManyChanges) {
    // The fixed seed makes the 3000 steps repeat exactly. One name in nine is empty and the rest
    // are drawn from "n0" to "n11", so duplicates and empty names come up often.
    std::mt19937 random(4);
    NameValueList list;
    Pairs plain;
    auto first = [&](const Text& name) {
        return std::find_if(plain.begin(), plain.end(), [&](const auto& pair) { return pair.first == name; });
    };
    for (int step = 0; step < 3000; ++step) {
        const Text name = random() % 9 ? "n" + std::to_string(random() % 12) : Text();
        const Text value = std::to_string(step);
        // Out of ten: three adds, two sets, two removes and one copy-assignment. One more branch
        // clears both lists only one time in twenty, so the list rarely empties and can grow long.
        switch (random() % 10) {
        case 0: case 1: case 2:
            list.add(name, value);
            plain.emplace_back(name, value);
            break;
        case 3: case 4:
            list.set(name, value);
            // Mirrors set: overwrite the first match, or append when the name is absent.
            if (auto it = first(name); it != plain.end()) it->second = value; else plain.emplace_back(name, value);
            break;
        case 5: case 6:
            list.remove(name);
            if (auto it = first(name); it != plain.end()) plain.erase(it);
            break;
        case 7:
            list = list.copy();
            break;
        case 8:
            if (random() % 20 == 0) {
                list.clear();
                plain.clear();
            }
            break;
        default:
            break;
        }
        // Checked after every step, so a failure reports the first step at which the list and the
        // scan disagree.
        ASSERT_EQ(list.get(name), first(name) == plain.end() ? Text() : first(name)->second) << step;
    }
    EXPECT_EQ(pairs_of(list), plain);
}

// Names match byte for byte: differences in case or a trailing space miss, and the empty name is
// an ordinary key.
TEST(NameValueList, NamesCompareByteForByte) {
    NameValueList list = list_of({{"Accept", "*/*"}, {"", "empty"}});
    EXPECT_EQ(list.get("Accept"), "*/*");
    EXPECT_EQ(list.get("accept"), "");
    EXPECT_EQ(list.get("Accept "), "");
    EXPECT_EQ(list.get(""), "empty");
}

TEST(NameValueList, ClearThenAddStartsAfresh) {
    NameValueList list = list_of({{"a", "1"}, {"b", "2"}});
    list.clear();
    EXPECT_EQ(list.to_json(), "{}");
    list.add("c", "3");
    list.add("d", "4");
    EXPECT_EQ(pairs_of(list), (Pairs{{"c", "3"}, {"d", "4"}}));
}

// copy gives a separate list: changes to either side after copying never show in the other.
TEST(NameValueList, CopyIsIndependent) {
    NameValueList original = list_of({{"a", "1"}, {"b", "2"}});
    NameValueList copy = original.copy();
    copy.set("a", "changed");
    copy.remove("b");
    EXPECT_EQ(pairs_of(original), (Pairs{{"a", "1"}, {"b", "2"}}));

    original.clear();
    EXPECT_EQ(pairs_of(copy), (Pairs{{"a", "changed"}}));
}

// Pairs rendered with or without encode.
struct RenderCase {
    Pairs pairs;
    bool encode;
    Text expected;
};

// The table shows that '_' and '~' are encoded while '-' and '.' are kept. Empty pairs still
// render as "=" and are joined with '&'.
TEST(NameValueList, ToFormTextTable) {
    const RenderCase cases[] = {
        {{{"wd", "abc"}, {"submit", "search"}}, false, "wd=abc&submit=search"},
        {{{"a b", "x&y"}}, true, "a%20b=x%26y"},
        {{{"a b", "x&y"}}, false, "a b=x&y"},
        {{{"", ""}}, false, "="},
        {{{"", ""}, {"", ""}}, false, "=&="},
        {{{"k_~", "A-z.0"}}, true, "k%5F%7E=A-z.0"},
        {{{"wd", "中"_gbk}}, true, "wd=%D6%D0"},
        {{{"wd", "中"_gbk}}, false, "wd=中"_gbk},
    };
    for (const auto& c : cases)
        EXPECT_EQ(list_of(c.pairs).to_form_text(c.encode), c.expected) << c.expected.str();
}

// Pairs render as "name: value" joined by CRLF with no trailing CRLF. Only the value is encoded:
// "X a" keeps its space. Unencoded values pass through as they are, even a CRLF.
TEST(NameValueList, ToHeaderTextTable) {
    const RenderCase cases[] = {
        {{{"Accept", "*/*"}, {"Cache-Control", "no-cache"}}, false,
         "Accept: */*\r\nCache-Control: no-cache"},
        {{{"Accept", "*/*"}, {"Cache-Control", "no-cache"}}, true,
         "Accept: %2A%2F%2A\r\nCache-Control: no-cache"},
        {{{"X a", "_~"}}, true, "X a: %5F%7E"},
        {{{"A:b", "c\r\nd"}}, false, "A:b: c\r\nd"},
        {{{"", ""}}, false, ": "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(list_of(c.pairs).to_header_text(c.encode), c.expected) << c.expected.str();
}

// Only quotes inside values are escaped. Names, backslashes, tabs and high bytes pass through
// unchanged, and an empty list renders as "{}".
TEST(NameValueList, ToJsonTable) {
    struct Case {
        Pairs pairs;
        Text expected;
    };
    const Case cases[] = {
        {{{"a", "1"}, {"b", "2"}}, "{\"a\":\"1\",\"b\":\"2\"}"},
        {{}, "{}"},
        {{{"q", "say \"hi\""}}, "{\"q\":\"say \\\"hi\\\"\"}"},
        {{{"n\"m", "v"}}, "{\"n\"m\":\"v\"}"},
        {{{"p", "c:\\dir\t\xB0\xA1"}}, "{\"p\":\"c:\\dir\t\xB0\xA1\"}"},
        {{{",", ","}}, "{\",\":\",\"}"},
        {{{"", ""}}, "{\"\":\"\"}"},
    };
    for (const auto& c : cases) EXPECT_EQ(list_of(c.pairs).to_json(), c.expected) << c.expected.str();
}

// Each quote gets a backslash put in front of it, and backslashes are never doubled. In the last
// case the quote right after byte \xB0 is left as is, while the next quote is escaped. The final
// get shows escape_quotes does not change the stored values.
TEST(NameValueList, EscapeQuotesTable) {
    struct Case {
        Text text;
        Text expected;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"\"", "\\\""},
        {"a\\\"b\"", "a\\\\\"b\\\""},
        {"back\\slash", "back\\slash"},
        {"", ""},
        {"\xB0\"\"", "\xB0\"\\\""},
    };
    const NameValueList list = list_of({{"a", "\""}});
    for (const auto& c : cases) EXPECT_EQ(list.escape_quotes(c.text), c.expected) << c.text.str();
    EXPECT_EQ(list.get("a"), "\"");
}

// strip_affix removes at most one copy of the affix from the front and one from the back. It
// changes the text in place and also returns it. For example, ",," with "," loses its front comma
// to give ",", and then the back check takes that too, giving "". An empty affix, or one longer
// than the text, leaves the text unchanged.
TEST(NameValueList, StripAffixTable) {
    struct Case {
        Text text;
        Text affix;
        Text expected;
    };
    const Case cases[] = {
        {",a,", ",", "a"},
        {",,", ",", ""},
        {"a,,", ",", "a,"},
        {",,a", ",", ",a"},
        {",", ",", ""},
        {"abc", "", "abc"},
        {"a", "ab", "a"},
        {"", ",", ""},
        {"xyaxy", "xy", "a"},
        {"{a,", ",", "{a"},
    };
    const NameValueList list = list_of({{"k", ",v,"}});
    for (const auto& c : cases) {
        Text text = c.text;
        EXPECT_EQ(list.strip_affix(text, c.affix), c.expected) << c.text.str();
        EXPECT_EQ(text, c.expected) << c.text.str();
    }
    EXPECT_EQ(list.get("k"), ",v,");
}

// Operations reach one another through the virtual table.
class RecordingList : public NameValueList {
public:
    // Records each call, then delegates, so the list still stores the pair.
    void add(const Text& name, const Text& value, bool to_utf8) override {
        added.push_back(name + "=" + value + (to_utf8 ? " utf8" : ""));
        NameValueList::add(name, value, to_utf8);
    }
    Text escape_quotes(const Text& text) const override { return "<" + text + ">"; }
    Text strip_affix(Text& text, const Text&) const override { return text; }

    TextArray added;
};

// add_query passes its UTF-8 flag on to add for each pair. set calls add without the flag only
// when the name is absent, so updating "a" records nothing. to_json runs each value, but not the
// name, through escape_quotes. It relies on strip_affix to drop the trailing comma, so the no-op
// override leaves ",}".
TEST(NameValueList, InnerCallsGoThroughOverrides) {
    RecordingList list;
    list.add_query("a=1&b=2", true);
    list.set("c", "3");
    list.set("a", "x");
    EXPECT_EQ(list.added, (TextArray{"a=1 utf8", "b=2 utf8", "c=3"}));

    RecordingList one;
    one.add("k", "v", false);
    EXPECT_EQ(one.to_json(), "{\"k\":\"<v>\",}");
}

}  // namespace
