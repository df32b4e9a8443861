/*
 * Checks the text, byte, conversion and arithmetic helpers from platform/rt.h against tables of
 * expected results, with GBK double-byte text given as raw bytes. Positions passed to and returned
 * by the helpers count bytes from 1, and the searches return -1 when nothing is found. rt_find,
 * rt_find_back and rt_replace are also compared with slow byte-by-byte scans (plain_find,
 * plain_find_back, plain_replace) over texts from seeded generators, so a failing round number
 * always names the same case. The last test installs the hook that rt_do_events runs and then
 * clears it again.
 */
#include "platform/rt.h"

#include "platform/gbk.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace {

// Conversions that overflow saturate at these two values, and the shift tables wrap into them, as
// the cases below show.
constexpr std::int32_t int_max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t int_min = std::numeric_limits<std::int32_t>::min();

// Test texts are raw GBK bytes: "\xD6\xD0" is one double-byte character (中).

TEST(RtCut, LeftRightMid) {
    const Text abc = "abc";
    EXPECT_EQ(rt_text_length(abc), 3);
    EXPECT_EQ(rt_text_length(""), 0);
    // Each row gives a count and what rt_left and rt_right keep: a count above the length keeps
    // the whole text, and a count of 0 or below keeps nothing.
    const struct {
        std::int32_t n;
        const char* left;
        const char* right;
    } ends[] = {{2, "ab", "bc"}, {3, "abc", "abc"}, {9, "abc", "abc"}, {0, "", ""}, {-1, "", ""}};
    for (const auto& c : ends) {
        EXPECT_EQ(rt_left(abc, c.n), Text(c.left)) << c.n;
        EXPECT_EQ(rt_right(abc, c.n), Text(c.right)) << c.n;
    }
    EXPECT_EQ(rt_left("\xD6\xD0", 1), Text("\xD6"));  // cuts by bytes

    // rt_mid takes a 1-based start and a byte count: {2, 5} runs past the end and yields "bc", a
    // start of 0 or below yields nothing rather than being raised to 1, and {1, int_max} checks
    // that a huge count still yields the whole text.
    const struct {
        std::int32_t start, n;
        const char* mid;
    } mids[] = {{2, 1, "b"}, {2, 5, "bc"}, {3, 1, "c"}, {4, 1, ""}, {0, 2, ""},
                {-1, 5, ""}, {1, 0, ""}, {1, -1, ""}, {1, int_max, "abc"}};
    for (const auto& c : mids) EXPECT_EQ(rt_mid(abc, c.start, c.n), Text(c.mid)) << c.start << "," << c.n;
}

// Each row is text, sought text, 1-based start, whether case is ignored, and the expected 1-based
// position or -1. An empty sought text is found at position 1 whenever the start lies within the
// text (start 3 on "abc" still gives 1), but never in an empty text.
TEST(RtFind, Table) {
    const struct {
        const char* text;
        const char* sought;
        std::int32_t start;
        bool ignore_case;
        std::int32_t expected;
    } cases[] = {
        {"abcabc", "bc", 1, false, 2},
        {"abcabc", "bc", 3, false, 5},
        {"abcabc", "bc", 0, false, 2},    // below 1 counts as 1
        {"abcabc", "bc", -7, false, 2},
        {"abc", "c", 3, false, 3},
        {"abc", "c", 4, false, -1},       // beyond the last byte
        {"abc", "abcd", 1, false, -1},
        {"abc", "", 1, false, 1},
        {"abc", "", 3, false, 1},
        {"abc", "", 4, false, -1},
        {"", "", 1, false, -1},
        {"", "a", 1, false, -1},
        // A match never starts on the second byte of a pair.
        {"\xD6\xD0", "\xD0", 1, false, -1},
        {"\xD6\x41", "A", 1, false, -1},
        {"\xD6\x41\x41", "A", 1, false, 3},
        {"\xD6\xD0\xD6\xD0", "\xD0\xD6", 1, false, -1},
        {"x\xD6\xD0\xD6\xD0", "\xD6\xD0", 4, false, 4},
        {"\x80" "A" "A", "A", 1, false, 3},   // 0x80 leads a pair too
        {"\xFF" "A", "A", 1, false, -1},
        {"ab\xD6", "\xD6", 1, false, 3},     // a lone lead byte at the end is just the last byte
        // The scan steps from start: a start on a pair's second byte reads that byte first.
        {"\xD6\x41", "A", 2, false, 2},
        // Ignoring case folds A-Z and a-z only, also as the second byte of a pair.
        {"xABC", "abc", 1, true, 2},
        {"xABC", "abc", 1, false, -1},
        {"\xD6\x61", "\xD6\x41", 1, true, 1},
        {"\xD6\x61", "\xD6\x41", 1, false, -1},
        {"{", "[", 1, true, -1},
        {"`", "@", 1, true, -1},
        {"\xE4", "\xC4", 1, true, -1},
    };
    // The message repeats the row's inputs, so a failing row can be told apart from the others.
    for (const auto& c : cases)
        EXPECT_EQ(rt_find(c.text, c.sought, c.start, c.ignore_case), c.expected)
            << "\"" << c.text << "\" \"" << c.sought << "\" " << c.start << " " << c.ignore_case;
}

// A given start limits rt_find_back to occurrences that end before that 1-based byte: on "abcabc",
// start 6 leaves only the "bc" at 2, while start 7 or more acts like the whole text. The fuzz
// tests below rely on this bound.
TEST(RtFindBack, Table) {
    // An empty optional stands for leaving the start out, which searches the whole text.
    const std::optional<std::int32_t> whole;
    const struct {
        const char* text;
        const char* sought;
        std::optional<std::int32_t> start;
        bool ignore_case;
        std::int32_t expected;
    } cases[] = {
        {"abcabc", "bc", whole, false, 5},
        {"abcabc", "bc", 6, false, 2},     // start = length: an occurrence ending on the last byte is passed over
        {"abcabc", "bc", 7, false, 5},     // above the length: the whole text
        {"abcabc", "bc", 1000, false, 5},
        {"abcabc", "bc", 2, false, -1},
        {"abcabc", "ab", 3, false, 1},
        {"abcabc", "ab", 1, false, -1},    // a start below 2 finds nothing
        {"abcabc", "ab", 0, false, -1},
        {"abcabc", "ab", -4, false, -1},
        {"abc", "c", whole, false, 3},     // the text's last byte
        {"aaa", "aa", whole, false, 2},
        {"abc", "", whole, false, 1},
        {"abc", "", 2, false, 1},
        {"abc", "", 1, false, -1},
        {"", "", whole, false, -1},
        {"", "a", whole, false, -1},
        {"A\xD6\x41", "A", whole, false, 1},
        {"\xD6\x41", "A", whole, false, -1},
        {"\xD6\xD0\xD6\xD0", "\xD0\xD6", whole, false, -1},
        {"ab\xD6", "\xD6", whole, false, 3},
        {"abcABC", "abc", whole, true, 4},
        {"abcABC", "abc", whole, false, 1},
        {"x\xD6\x61", "\xD6\x41", whole, true, 2},
    };
    // -999 in the message only marks a row with no start given; it is never passed to
    // rt_find_back.
    for (const auto& c : cases)
        EXPECT_EQ(rt_find_back(c.text, c.sought, c.start, c.ignore_case), c.expected)
            << "\"" << c.text << "\" \"" << c.sought << "\" " << c.start.value_or(-999) << " " << c.ignore_case;
}

// Plain byte-by-byte versions of the two searches, to check the fast scan against: the
// first match at or after index `from`, and the last one within the first `limit` bytes.
size_t step(const std::string& text, size_t i) { return static_cast<unsigned char>(text[i]) >= 0x80 ? 2 : 1; }

// Compares sought with text at byte index i, folding only A-Z to lower case when ignore_case is
// set, so bytes of 0x80 and above never fold, and neither do '[' or '@'.
bool plain_match(const std::string& text, size_t i, const std::string& sought, bool ignore_case) {
    auto fold = [&](char c) { return ignore_case && c >= 'A' && c <= 'Z' ? c + 32 : c; };
    // Rejects a match that would run past the end before any byte is read; with an empty sought
    // text this always passes for an i within the text.
    if (i + sought.size() > text.size()) return false;
    for (size_t k = 0; k < sought.size(); ++k)
        if (fold(text[i + k]) != fold(sought[k])) return false;
    return true;
}

// Steps through the text by characters starting at index from, so a byte of 0x80 or above always
// takes the next byte with it, and a match is tried only at character starts counted from `from`.
// A from at or past the end gives -1; otherwise the 1-based result is i + 1.
std::int32_t plain_find(const std::string& text, const std::string& sought, size_t from, bool ignore_case) {
    for (size_t i = from; i < text.size(); i += step(text, i))
        if (plain_match(text, i, sought, ignore_case)) return static_cast<std::int32_t>(i + 1);
    return -1;
}

// Walks forwards from index 0 by characters and keeps the last match that ends within the first
// limit bytes. Unlike plain_find, pair alignment is therefore always counted from the text's first
// byte.
std::int32_t plain_find_back(const std::string& text, const std::string& sought, size_t limit, bool ignore_case) {
    std::int32_t last = -1;
    for (size_t i = 0; i < limit; i += step(text, i))
        if (i + sought.size() <= limit && plain_match(text, i, sought, ignore_case))
            last = static_cast<std::int32_t>(i + 1);
    return last;
}

TEST(RtFind, AgreesWithAPlainScanOnMixedTexts) {
    // A fixed seed makes every round's text the same on each run, so the round number in a failure
    // message reproduces the case.
    std::mt19937 random(7);
    auto pick = [&](std::string_view from) { return from[random() % from.size()]; };
    // mixed holds ASCII letters, a case pair and high bytes; high holds only bytes of 0x80 and
    // above, so its stretches are nothing but lead and second bytes.
    const std::string_view mixed = "ab<aA\xD6\xD0\x80", high = "\xD6\xD0\x80\xA1";
    for (int round = 0; round < 1000; ++round) {
        // Stretches of plain ASCII, of bytes of 0x80 and above only, and of a mix, long
        // enough for the scan's many-bytes-at-a-time paths.
        std::string text;
        for (int stretch = 0; stretch < 6; ++stretch) {
            // kind 0 gives a run of 'a', 1 a run of high bytes and 2 a mixed run; at up to 149
            // bytes each, a text reaches at most 894 bytes.
            const unsigned kind = random() % 3, length = random() % 150;
            for (unsigned i = 0; i < length; ++i)
                text += kind == 0 ? 'a' : pick(kind == 1 ? high : mixed);
        }
        std::string sought;
        // sought is 1 to 3 bytes and never empty, so the empty-sought rules from the tables are
        // not exercised here.
        for (unsigned i = 0, n = 1 + random() % 3; i < n; ++i) sought += pick(mixed);
        const bool ignore_case = random() % 4 == 0;
        // The start runs from 1 to 100 and may lie past the text's end, where both sides must give
        // -1.
        const auto start = static_cast<std::int32_t>(1 + random() % 100);
        const auto limit = static_cast<std::int32_t>(random() % (text.size() + 1));

        ASSERT_EQ(rt_find(text, sought, start, ignore_case), plain_find(text, sought, start - 1, ignore_case))
            << round;
        ASSERT_EQ(rt_find_back(text, sought, std::nullopt, ignore_case),
                  plain_find_back(text, sought, text.size(), ignore_case)) << round;
        // A limit of 0 is skipped because start 1 finds nothing. Otherwise start = limit + 1 makes
        // rt_find_back keep only matches ending within the first limit bytes, the same bound
        // plain_find_back uses.
        if (limit > 0) {
            ASSERT_EQ(rt_find_back(text, sought, limit + 1, ignore_case),
                      plain_find_back(text, sought, limit, ignore_case)) << round;
        }
    }
}

// rt_replace by the plain scan: step from `from`, replacing each match and going on behind it.
std::string plain_replace(const std::string& text, const std::string& sought, const std::string& replacement,
                          size_t from, bool ignore_case) {
    // Bytes before from are copied unchanged. From there, each position either takes a match and
    // jumps past the whole sought text, so inserted replacements are never searched again, or
    // copies one character.
    std::string out = text.substr(0, from);
    for (size_t i = from; i < text.size();) {
        if (plain_match(text, i, sought, ignore_case)) {
            out += replacement;
            i += sought.size();
        } else {
            // min keeps a lead byte at the very end from asking for two bytes: for "ab\xD6" the
            // last step copies one byte.
            const size_t n = std::min(step(text, i), text.size() - i);
            out.append(text, i, n);
            i += n;
        }
    }
    return out;
}

// Texts and sought texts of a few bytes repeated, so that near misses abound (each start of
// the sought text's first byte nearly matches) and overlapping matches meet pairs in both
// alignments: the searches must leave their quick candidates for the linear stream here.
TEST(RtFind, AgreesWithAPlainScanWhereNearMissesAbound) {
    std::mt19937 random(11);
    // Each alphabet's first byte is the one drawn most often, so texts are long runs of it broken
    // by rarer bytes. Bytes \xB0 and \xD6 are 0x80 or above and start pairs, which shifts the
    // alignment of everything after them.
    const std::string_view letters[] = {"aA", "aA\xB0", "a\xB0\xB0" "b", "Ab\xD6"};
    for (int round = 0; round < 600; ++round) {
        const std::string_view alphabet = letters[random() % std::size(letters)];
        // About one pick in eight draws from the whole alphabet, and that draw may again land on
        // the first byte.
        auto pick = [&] { return random() % 8 == 0 ? alphabet[random() % alphabet.size()] : alphabet[0]; };
        std::string text, sought;
        // The text is 100 to 999 bytes long and sought is 1 to 120 bytes, so sought can be longer
        // than the text.
        for (unsigned i = 0, n = 100 + random() % 900; i < n; ++i) text += pick();
        for (unsigned i = 0, n = 1 + random() % 120; i < n; ++i) sought += pick();
        // Half the rounds insert sought at a random byte. The insert may fall right after a lead
        // byte, which puts the copy at the wrong alignment to count as a match.
        if (random() % 2) text.insert(random() % text.size(), sought);
        const bool ignore_case = random() % 2;
        const auto start = static_cast<std::int32_t>(1 + random() % 50);

        ASSERT_EQ(rt_find(text, sought, start, ignore_case), plain_find(text, sought, start - 1, ignore_case))
            << round;
        ASSERT_EQ(rt_find_back(text, sought, std::nullopt, ignore_case),
                  plain_find_back(text, sought, text.size(), ignore_case)) << round;
        // rt_replace takes case_sensitive, the opposite of the searches' flag, hence the negation;
        // std::nullopt as the count replaces every match.
        ASSERT_EQ(rt_replace(text, sought, "#", start, std::nullopt, !ignore_case).str(),
                  plain_replace(text, sought, "#", start - 1, ignore_case)) << round;
    }
}

// A long sought text that nearly matches everywhere, as the whole-text answer shows.
TEST(RtFind, LongNearMissesTable) {
    // With n = 8192, the first row's sought text of 4097 bytes fits only when it ends on the final
    // "b", so it is found at 4096 + 1 = 4097. rt_find_back gives the same position because there
    // is only one match.
    const size_t n = 1 << 13;
    const std::string as(n, 'a'), lead_pairs(n, '\xB0');
    const struct {
        std::string text;
        std::string sought;
        bool ignore_case;
        std::int32_t found;
    } cases[] = {
        {as + "b", std::string(n / 2, 'A') + "B", true, static_cast<std::int32_t>(n / 2 + 1)},
        {as + "b", std::string(n / 2, 'a') + "b", false, static_cast<std::int32_t>(n / 2 + 1)},
        {as + "b", std::string(n / 2, 'A') + "B", false, -1},
        {"1" + as, "1" + std::string(n / 2, 'A') + "b", true, -1},
        // Every lead byte pairs with the next, so only even offsets from the start count.
        {"x" + lead_pairs + "y", std::string(n / 2 - 1, '\xB0') + "y", false, -1},
        {"x" + lead_pairs + "y", std::string(n / 2, '\xB0') + "y", false, static_cast<std::int32_t>(n / 2 + 2)},
    };
    // In the lead-pair rows the \xB0 run starts at index 1. A sought text of 4096 \xB0 plus "y"
    // must start at index 4097, offset 4096 from that run, which is even and so a pair start; the
    // result is 4098. With 4095 bytes the offset is odd, so no match.
    for (const auto& c : cases) {
        EXPECT_EQ(rt_find(c.text, c.sought, 1, c.ignore_case), c.found) << c.sought.size();
        EXPECT_EQ(rt_find_back(c.text, c.sought, std::nullopt, c.ignore_case), c.found) << c.sought.size();
        const std::string replaced = rt_replace(c.text, c.sought, "#", 1, std::nullopt, !c.ignore_case).str();
        EXPECT_EQ(replaced, plain_replace(c.text, c.sought, "#", 0, c.ignore_case)) << c.sought.size();
    }
    // Overlapping occurrences everywhere: the last one begins halfway.
    EXPECT_EQ(rt_find_back(as, std::string(n / 2, 'A'), std::nullopt, true), static_cast<std::int32_t>(n / 2 + 1));
}

// Each row gives start, count and case_sensitive. A count of 0 replaces nothing, a negative count
// replaces every match just as an empty one does, a start of 0 acts as 1, and a start past the
// last byte leaves the text unchanged.
TEST(RtReplace, Table) {
    const std::optional<std::int32_t> every;
    const struct {
        const char* text;
        const char* sought;
        const char* replacement;
        std::int32_t start;
        std::optional<std::int32_t> count;
        bool case_sensitive;
        const char* expected;
    } cases[] = {
        {"a,b,c", ",", ";", 1, every, true, "a;b;c"},
        {"a,b,c", ",", "", 1, every, true, "abc"},
        {"a,b,c", ",", ";", 1, 1, true, "a;b,c"},
        {"a,b,c", ",", ";", 1, 0, true, "a,b,c"},
        {"a,b,c", ",", ";", 1, -1, true, "a;b;c"},
        {"a,b,c", ",", ";", 3, every, true, "a,b;c"},
        {"a,b,c", ",", ";", 0, every, true, "a;b;c"},
        {"a,b,c", ",", ";", 5, every, true, "a,b,c"},
        {"a,b,c", ",", ";", 6, every, true, "a,b,c"},   // beyond the last byte
        {"aaa", "a", "aa", 1, every, true, "aaaaaa"},    // a replacement is not searched again
        {"aaaa", "aa", "b", 1, every, true, "bb"},
        {"", "a", "b", 1, every, true, ""},
        {"abc", "", "x", 1, every, true, "abc"},
        {"ABCabc", "abc", "x", 1, every, false, "xx"},
        {"ABCabc", "abc", "x", 1, every, true, "ABCx"},
        {"\xD6\x41" "A", "A", "b", 1, every, true, "\xD6\x41" "b"},
        {"\xD6\x61" "a", "A", "b", 1, every, false, "\xD6\x61" "b"},
        {"\xD6\xD0\xD6\xD0", "\xD0\xD6", "x", 1, every, true, "\xD6\xD0\xD6\xD0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rt_replace(c.text, c.sought, c.replacement, c.start, c.count, c.case_sensitive),
                  Text(c.expected))
            << "\"" << c.text << "\" \"" << c.sought << "\" " << c.start << " " << c.count.value_or(-999);
    EXPECT_EQ(rt_replace("a b", " "), Text("ab"));  // the replacement defaults to empty
}

// A separator at the very end adds no empty last piece, but one at the start or two in a row do.
// An empty separator gives the whole text as one piece. max_pieces of 0 or below gives no pieces,
// and a smaller max drops the rest instead of joining it into the last piece: "a,b,c" with 2 gives
// only a and b.
TEST(RtSplit, Table) {
    const std::optional<std::int32_t> unlimited;
    const struct {
        const char* text;
        const char* separator;
        std::optional<std::int32_t> max_pieces;
        TextArray expected;
    } cases[] = {
        {"a,b,c", ",", unlimited, {"a", "b", "c"}},
        {",a", ",", unlimited, {"", "a"}},
        {"a,,b", ",", unlimited, {"a", "", "b"}},
        {"a,", ",", unlimited, {"a"}},            // an empty rest is no piece
        {",", ",", unlimited, {""}},
        {",,", ",", unlimited, {"", ""}},
        {"", ",", unlimited, {}},
        {"abc", "", unlimited, {"abc"}},
        {"", "", unlimited, {}},
        {"abc", ";", unlimited, {"abc"}},
        {"a\r\n\r\nb\r\n", "\r\n", unlimited, {"a", "", "b"}},
        {"a, b,c", ", ", unlimited, {"a", "b,c"}},
        {"\xD6,b", ",", unlimited, {"\xD6,b"}},    // the comma is the pair's second byte
        {"a,b,c", ",", 2, {"a", "b"}},
        {"a,b", ",", 2, {"a", "b"}},
        {"a,b,c", ",", 1, {"a"}},
        {"a,b,c", ",", 5, {"a", "b", "c"}},
        {"a,b,c", ",", 0, {}},
        {"a,b,c", ",", -1, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rt_split(c.text, c.separator, c.max_pieces), c.expected)
            << "\"" << c.text << "\" \"" << c.separator << "\" " << c.max_pieces.value_or(-999);
    EXPECT_EQ(rt_split("a,b"), (TextArray{"a", "b"}));  // the separator defaults to ","
}

// Only the ASCII space and the double-byte \xA1\xA1 are stripped, from either end; tab, CR and LF
// stay. A \xA1\xA1 counts only when it starts on a character boundary counted from the text's
// first byte.
TEST(RtTrim, Table) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"  a b  ", "a b"},
        {"\xA1\xA1 a\xA1\xA1 ", "a"},
        {"\ta\r\n", "\ta\r\n"},
        {"", ""},
        {"   ", ""},
        {"\xA1\xA1", ""},
        {"\xA1", "\xA1"},
        {"\xB0\xA1\xA1", "\xB0\xA1\xA1"},      // B0 A1 is a character; the last A1 stands alone
        {"\xB0\xA1\xA1\xA1", "\xB0\xA1"},      // B0 A1, then a full-width space
        {"\xD6\x20", "\xD6\x20"},              // the space is the pair's second byte
    };
    for (const auto& c : cases) EXPECT_EQ(rt_trim(c.text), Text(c.expected)) << c.text;
}

// Only a-z are raised, and never as a pair's second byte, so "\xD6\x61" keeps its 'a'. Bytes of
// 0x80 and above, including a lone lead byte at the end, stay unchanged.
TEST(RtUpper, Table) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"abc XYZ 09", "ABC XYZ 09"},
        {"\xD6\x61" "b", "\xD6\x61" "B"},
        {"a\x80z", "A\x80z"},
        {"a\xD6", "A\xD6"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(rt_upper(c.text), Text(c.expected)) << c.text;
}

// Leading spaces, tabs, CR and LF are skipped; then an optional sign and digits are read up to the
// first other byte, so "- 5" gives 0 and "12 34" gives 12. Full-width digits, signs and spaces,
// written through the _gbk literal, count like their ASCII forms even when mixed with them.
// Results beyond the int32 range saturate at int_max or int_min.
TEST(RtToInt, Text) {
    const struct {
        Text text;
        std::int32_t expected;
    } cases[] = {
        {"123", 123},
        {"  -45x", -45},
        {"+7", 7},
        {"\t\r\n 9", 9},
        {"abc", 0},
        {"", 0},
        {"- 5", 0},
        {"12 34", 12},
        {"１２３"_gbk, 123},
        {"－１２"_gbk, -12},
        {"　＋５"_gbk, 5},
        {"１2３"_gbk, 123},
        {"\xD6\x31", 0},                 // the digit is a pair's second byte
        {"\xA3", 0},
        {"2147483647", int_max},
        {"2147483648", int_max},
        {"-2147483648", int_min},
        {"-99999999999999999999", int_min},
    };
    for (const auto& c : cases) EXPECT_EQ(rt_to_int(c.text), c.expected) << c.text.str();
}

// Doubles are truncated toward zero; values beyond the int32 range, including infinity, saturate
// at int_max or int_min, and NaN gives 0.
TEST(RtToInt, NumbersAndBooleans) {
    const struct {
        double value;
        std::int32_t expected;
    } cases[] = {{3.9, 3}, {-3.9, -3}, {0.0, 0}, {1e20, int_max}, {-1e20, int_min},
                 {std::nan(""), 0}, {std::numeric_limits<double>::infinity(), int_max}};
    for (const auto& c : cases) EXPECT_EQ(rt_to_int(c.value), c.expected) << c.value;
    EXPECT_EQ(rt_to_int(true), 1);
    EXPECT_EQ(rt_to_int(false), 0);
}

TEST(RtConvert, TextAndBytes) {
    EXPECT_EQ(rt_to_text(0), Text("0"));
    EXPECT_EQ(rt_to_text(-5), Text("-5"));
    EXPECT_EQ(rt_to_text(int_min), Text("-2147483648"));
    // Conversion from bytes stops at the first zero byte, so {'a', 0, 'b'} gives "a".
    EXPECT_EQ(rt_to_text(Bytes{'a', 0, 'b'}), Text("a"));
    EXPECT_EQ(rt_to_text(Bytes{'a', 'b'}), Text("ab"));
    EXPECT_EQ(rt_to_text(Bytes{}), Text(""));
    EXPECT_EQ(rt_to_text(Text("x")), Text("x"));

    // Integers are laid out lowest byte first: 0x01020304 gives 4, 3, 2, 1, and an int64 of -2
    // gives FE followed by seven FF. A bool becomes four bytes.
    EXPECT_EQ(rt_to_bytes(Text("ab")), (Bytes{'a', 'b'}));
    EXPECT_EQ(rt_to_bytes(Bytes{0, 1}), (Bytes{0, 1}));
    EXPECT_EQ(rt_to_bytes(std::int32_t{0x01020304}), (Bytes{4, 3, 2, 1}));
    EXPECT_EQ(rt_to_bytes(std::int64_t{-2}), (Bytes{0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(rt_to_bytes(1.0), (Bytes{0, 0, 0, 0, 0, 0, 0xF0, 0x3F}));
    EXPECT_EQ(rt_to_bytes(true), (Bytes{1, 0, 0, 0}));
    EXPECT_EQ(rt_to_bytes(false), (Bytes{0, 0, 0, 0}));

    // Only the low 8 bits are kept: 0x1FF and -1 both give 0xFF, and 0x100 gives 0.
    EXPECT_EQ(rt_to_byte(0x1FF), 0xFF);
    EXPECT_EQ(rt_to_byte(-1), 0xFF);
    EXPECT_EQ(rt_to_byte(0x100), 0);
}

// Hex text is upper case with no leading zeros, and negative values show as their 32-bit pattern,
// so -1 gives FFFFFFFF.
TEST(RtConvert, HexCharAndCode) {
    const struct {
        std::int32_t value;
        const char* hex;
    } hexes[] = {{255, "FF"}, {-1, "FFFFFFFF"}, {0, "0"}, {16, "10"}, {0xABC, "ABC"}, {int_min, "80000000"}};
    for (const auto& c : hexes) EXPECT_EQ(rt_hex_text(c.value), Text(c.hex)) << c.value;

    const struct {
        std::int32_t code;
        const char* text;
    } chars[] = {{65, "A"}, {0x141, "A"}, {0, ""}, {256, ""}, {-1, "\xFF"}, {0xD6, "\xD6"}};
    for (const auto& c : chars) EXPECT_EQ(rt_char(c.code), Text(c.text)) << c.code;

    const struct {
        const char* text;
        std::int32_t position, code;
    } codes[] = {{"A", 1, 65}, {"\xFF", 1, -1}, {"\x80", 1, -128}, {"a\x7F", 2, 127},
                 {"A", 0, 0}, {"A", 2, 0}, {"", 1, 0}};
    for (const auto& c : codes) EXPECT_EQ(rt_char_code(c.text, c.position), c.code) << c.text << c.position;
    EXPECT_EQ(rt_char_code("B"), 66);
}

TEST(RtBytes, SpacesZerosAndMid) {
    EXPECT_EQ(rt_spaces(3), Text("   "));
    EXPECT_EQ(rt_spaces(0), Text(""));
    EXPECT_EQ(rt_spaces(-1), Text(""));
    EXPECT_EQ(rt_zero_bytes(2), (Bytes{0, 0}));
    EXPECT_EQ(rt_zero_bytes(-1), Bytes{});
    EXPECT_EQ(rt_bytes_length(Bytes{1, 0, 3}), 3);

    const Bytes b{1, 2, 3, 4};
    // Unlike rt_mid, rt_bytes_mid raises a start below 1 to 1: {0, 2} gives {1, 2} and {-9, 1}
    // gives {1}. {int_max, int_max} checks that the largest values still give nothing.
    const struct {
        std::int32_t start, n;
        Bytes expected;
    } mids[] = {{2, 2, {2, 3}}, {0, 2, {1, 2}}, {-9, 1, {1}}, {5, 1, {}}, {3, 10, {3, 4}},
                {2, -1, {}}, {2, 0, {}}, {4, int_max, {4}}, {int_max, int_max, {}}};
    for (const auto& c : mids) EXPECT_EQ(rt_bytes_mid(b, c.start, c.n), c.expected) << c.start << "," << c.n;
    EXPECT_EQ(rt_bytes_mid({}, 1, 1), Bytes{});
}

TEST(RtArithmetic, ModAndBits) {
    const struct {
        double a, b;
        std::initializer_list<double> more;
        double expected;
    } mods[] = {{7, 3, {}, 1}, {-7, 3, {}, -1}, {7, -3, {}, 1}, {7.5, 2, {}, 1.5}, {10, 4, {3}, 2},
                {6, 3, {}, 0}};
    for (const auto& c : mods) EXPECT_EQ(rt_mod(c.a, c.b, c.more), c.expected) << c.a << " % " << c.b;
    // Modulo by 0 gives NaN, which rt_to_int then turns into 0.
    EXPECT_TRUE(std::isnan(rt_mod(5, 0)));
    EXPECT_EQ(rt_to_int(rt_mod(5, 0)), 0);

    EXPECT_EQ(rt_and(0xFF, 0x0F), 0x0F);
    // Extra operands fold left to right: -1 & 6 is 6, and 6 & 3 is 2.
    EXPECT_EQ(rt_and(-1, 6, {3}), 2);

    const struct {
        // Only the count's low five bits are used: 32 acts as 0, and both 33 and -31 act as 1, so
        // 8 gives 16 and 4. rt_shr keeps the sign (-1 >> 4 stays -1), and rt_shl wraps into the
        // sign bit: 0x40000000 << 1 gives int_min.
        std::int32_t value, count, left, right;
    } shifts[] = {{1, 31, int_min, 0}, {1, 32, 1, 1}, {-1, 4, -16, -1}, {-16, 2, -64, -4},
                  {int_min, 31, 0, -1}, {8, 33, 16, 4}, {8, -31, 16, 4}, {0x40000000, 1, int_min, 0x20000000}};
    for (const auto& c : shifts) {
        EXPECT_EQ(rt_shl(c.value, c.count), c.left) << c.value << " << " << c.count;
        EXPECT_EQ(rt_shr(c.value, c.count), c.right) << c.value << " >> " << c.count;
    }
}

TEST(RtDoEvents, RunsTheInstalledHookOnly) {
    rt_do_events();  // nothing installed: nothing happens
    int calls = 0;
    rt_set_do_events_hook([&] { ++calls; });
    rt_do_events();
    rt_do_events();
    EXPECT_EQ(calls, 2);
    // Installing an empty function makes rt_do_events do nothing again. It also replaces the
    // lambda that refers to calls, which is a local of this test.
    rt_set_do_events_hook({});
    rt_do_events();
    EXPECT_EQ(calls, 2);
}

}  // namespace
