#include "web/header_helpers.h"

#include "platform/gbk.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* name;
    Text input;
    Text expected;
};

TEST(NormalizeHeaderNames, Table) {
    const Case cases[] = {
        {"only first letters change", "content-TYPE: x", "Content-TYPE: x"},
        {"lines without colon and empty lines dropped",
         "accept: text/html\r\nx-requested-with: abc\r\nno colon here\r\n\r\nuser-agent:test",
         "Accept: text/html\r\nX-Requested-With: abc\r\nUser-Agent:test"},
        {"leading and trailing line breaks", "\r\naccept: a\r\nb: 2\r\n", "Accept: a\r\nB: 2"},
        {"only line breaks", "\r\n\r\n", ""},
        {"empty", "", ""},
        {"no line with a colon", "no colon", ""},
        {"untrimmed name keeps its leading space", " cache-control: no-cache", " cache-Control: no-cache"},
        {"empty word between hyphens", "a--b: 1", "A--B: 1"},
        {"final hyphen", "x-: 1", "X-: 1"},
        {"final hyphens", "x--: 1", "X--: 1"},
        {"leading hyphen", "-x: 1", "-X: 1"},
        {"empty name", ":abc", ":abc"},
        {"value and later colons untouched", "x-y: a-b c:d", "X-Y: a-b c:d"},
        {"double-byte first word kept, later words capitalised", "中-type-x: 1"_gbk, "中-Type-X: 1"_gbk},
        {"lone CR stays at the end", "k: v\r", "K: v\r"},
        {"lone LF separates nothing", "a: 1\nb: 2", "A: 1\nb: 2"},
        {"colon read as the second byte of a pair", "a\x81:b\r\nc:d", "C:d"},
    };
    for (const auto& c : cases) EXPECT_EQ(normalize_header_names(c.input), c.expected) << c.name;
}

TEST(CapitalizeFirst, Table) {
    const Case cases[] = {
        {"empty", "", ""},
        {"one letter", "a", "A"},
        {"rest unchanged", "aBc-d", "ABc-d"},
        {"already upper", "Abc", "Abc"},
        {"digit first", "1a", "1a"},
        {"space first", " a", " a"},
        {"double-byte first", "中a"_gbk, "中a"_gbk},
    };
    for (const auto& c : cases) EXPECT_EQ(capitalize_first(c.input), c.expected) << c.name;
}

// header_name and header_value split the same lines, so they share one table.
struct LineCase {
    const char* name;
    Text line;
    Text header_name;
    Text header_value;
};

TEST(HeaderNameAndValue, Table) {
    const LineCase cases[] = {
        {"only the first colon divides", "Date: Mon, 01 Jan 2001 10:00:00 GMT", "Date",
         "Mon, 01 Jan 2001 10:00:00 GMT"},
        {"spaces trimmed", " Host : x ", "Host", "x"},
        {"full-width spaces trimmed", "　Host　:　x　"_gbk, "Host", "x"},
        {"no colon", "no colon", "", ""},
        {"empty", "", "", ""},
        {"colon alone", ":", "", ""},
        {"empty value", "k:", "k", ""},
        {"TAB stays at the front of the value", "k:\tv", "k", "\tv"},
        {"CR stays at the end of the value", "k: v\r", "k", "v\r"},
        {"chinese name and value", "名字: 值"_gbk, "名字"_gbk, "值"_gbk},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(header_name(c.line), c.header_name) << c.name;
        EXPECT_EQ(header_value(c.line), c.header_value) << c.name;
    }
}

}  // namespace
