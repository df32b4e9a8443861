#include "web/cookies.h"

#include "platform/gbk.h"
#include "platform/rt.h"
#include "text/lists.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

struct MergeCase {
    const char* name;
    Text old_cookies;
    Text new_cookies;
    Text merged;
    Text new_after;  // what new_cookies holds after the call
};

TEST(MergeCookies, Table) {
    const MergeCase cases[] = {
        {"new value wins, old entries follow", "a=1; b=2", "b=3; c=4", "b=3; c=4; a=1", "b=3; c=4"},
        {"deleted cookie gone", "a=1; b=2", "a=deleted", "b=2", "a=deleted"},
        {"deleted old entry dropped", "x=deleted", "", "", ""},
        {"deleted entry among others", "a=deleted; b=1", "", "b=1", ""},
        {"deleted is case-sensitive", "", "a=DELETED", "a=DELETED", "a=DELETED"},
        {"final semicolon", "sid=1;", "", "sid=1", ""},
        {"spaces around", "  sid=1;  ", "", "sid=1", ""},
        {"full-width spaces around", "　sid=1; 　"_gbk, "", "sid=1", ""},
        {"both empty", "", "", "", ""},
        {"first old entry of a name wins", "a=1; a=2", "", "a=1", ""},
        {"new entries not reduced by name", "", "a=1; a=2", "a=1; a=2", "a=1; a=2"},
        {"exact duplicates go", "", "a=1; a=1", "a=1", "a=1; a=1"},
        {"names are case-sensitive", "A=1", "a=2", "a=2; A=1", "a=2"},
        {"entry without equals is a name", "flag", "flag=1", "flag=1", "flag=1"},
        {"semicolon without space separates nothing", "a=1;b=2", "b=3", "b=3; a=1;b=2", "b=3"},
        {"empty entry kept once", "a=1; ; b=2", "", "a=1; ; b=2", ""},
        {"second space belongs to the entry", "a=1;  b=2", "b=3", "b=3; a=1", "b=3"},
        {"value may hold equals signs", "a=x=y", "b=1", "b=1; a=x=y", "b=1"},
        {"new text trimmed, final semicolon gets a space", "a=1", "  b=3;  ", "b=3; a=1", "b=3; "},
        {"same entry on both sides", "b=3; ", "b=3", "b=3", "b=3"},
        {"chinese values", "名=值"_gbk, "x=1", "x=1; 名=值"_gbk, "x=1"},
    };
    for (const auto& c : cases) {
        Text old_cookies = c.old_cookies;
        Text new_cookies = c.new_cookies;
        EXPECT_EQ(merge_cookies(old_cookies, new_cookies), c.merged) << c.name;
        EXPECT_EQ(old_cookies, c.merged) << c.name;
        EXPECT_EQ(new_cookies, c.new_after) << c.name;
    }
}

// merge_cookies' steps done literally, each name looked for in the whole merged list.
Text merge_by_steps(Text old_cookies, Text new_cookies) {
    for (Text* cookies : {&old_cookies, &new_cookies}) {
        *cookies = rt_trim(*cookies);
        if (rt_right(*cookies, 1) == ";") *cookies += " ";
    }
    TextArray merged = rt_split(new_cookies, "; ");
    for (const Text& entry : rt_split(old_cookies, "; "))
        if (!has_cookie_named(merged, cookie_name(entry))) merged.push_back(entry);
    Text joined;
    for (const Text& entry : merged)
        if (rt_right(entry, 8) != "=deleted") joined += entry + "; ";
    return split_unique(rt_left(joined, joined.length() - 2), "; ", true);
}

TEST(MergeCookies, AgreesWithLookingThroughTheWholeListOnManyCookies) {
    std::mt19937 random(9);
    auto cookie_text = [&] {
        std::string text;
        for (unsigned i = 0, n = random() % 200; i < n; ++i) {
            if (i) text += random() % 8 ? "; " : ";";
            const unsigned name = random() % 40;
            text += random() % 10 ? "n" + std::to_string(name) : " n" + std::to_string(name) + " ";
            if (random() % 6) text += random() % 7 ? "=" + std::to_string(random() % 3) : "=deleted";
        }
        return Text(text);
    };
    for (int round = 0; round < 200; ++round) {
        Text old_cookies = cookie_text(), new_cookies = cookie_text();
        const Text expected = merge_by_steps(old_cookies, new_cookies);
        EXPECT_EQ(merge_cookies(old_cookies, new_cookies), expected) << round;
    }
}

struct NameCase {
    const char* name;
    Text entry;
    Text expected;
};

TEST(CookieName, Table) {
    const NameCase cases[] = {
        {"name and value", "a=1", "a"},
        {"trimmed", " a =1", "a"},
        {"full-width spaces trimmed", "　名　=1"_gbk, "名"_gbk},
        {"no equals: whole entry", " flag ", "flag"},
        {"first equals divides", "a=b=c", "a"},
        {"empty name", "=x", ""},
        {"empty entry", "", ""},
        {"TAB not trimmed", "\tk=1", "\tk"},
    };
    for (const auto& c : cases) EXPECT_EQ(cookie_name(c.entry), c.expected) << c.name;
}

struct HasCase {
    const char* name;
    TextArray entries;
    Text sought;
    bool expected;
};

TEST(HasCookieNamed, Table) {
    const HasCase cases[] = {
        {"empty list", {}, "", false},
        {"present", {"x=1", "a=1"}, "a", true},
        {"case-sensitive", {"a=1"}, "A", false},
        {"entry trimmed", {" a =1"}, "a", true},
        {"sought name not trimmed", {"a=1"}, " a", false},
        {"entry without equals", {"flag"}, "flag", true},
        {"empty entry has the empty name", {"a=1", ""}, "", true},
        {"value is no name", {"a=b"}, "b", false},
    };
    for (const auto& c : cases) EXPECT_EQ(has_cookie_named(c.entries, c.sought), c.expected) << c.name;
}

}  // namespace
