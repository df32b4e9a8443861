/*
 * Checks iconv_convert against a table of charset pairs and edge cases, then with long inputs. Per
 * the expectations, a character the target lacks gives one replacement, each malformed or
 * truncated byte gives its own, an empty replacement drops it, and an unknown charset name gives
 * nullopt instead of a string.
 */
#include "platform/iconv_convert.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using namespace std::string_literals;

struct ConvertCase {
    const char* name;
    std::string input;
    std::string from;
    std::string to;
    std::string replacement;
    // nullopt only in the cases where a charset name is unknown.
    std::optional<std::string> expected;
};

TEST(IconvConvert, Table) {
    const ConvertCase cases[] = {
        {"Chinese to GBK", "中文", "UTF-8", "CP936", "?", "\xD6\xD0\xCE\xC4"},
        {"GBK to Chinese", "\xD6\xD0\xCE\xC4", "CP936", "UTF-8", "?", "中文"},
        {"euro is 0x80 in CP936", "\x80", "CP936", "UTF-8", "?", "€"},
        {"character the target lacks is one replacement", "a😀b", "UTF-8", "CP936", "?", "a?b"},
        {"invalid bytes replaced one by one", "a\x80\xFF" "b", "UTF-8", "CP936", "?", "a??b"},
        {"incomplete sequence at the end", "a\xE4\xB8", "UTF-8", "CP936", "?", "a??"},
        {"lone GBK lead byte before ASCII", "\x81 x", "CP936", "UTF-8", "#", "# x"},
        {"GBK 0xFF and a lead byte at the end", "\xFF" "a\xD6", "CP936", "UTF-8", "\xEF\xBF\xBD",
         "\xEF\xBF\xBD" "a\xEF\xBF\xBD"},
        {"UTF-16 lone surrogate skips one unit", "a\0\x00\xD8" "b\0"s, "UTF-16LE", "UTF-8", "?", "a?b"},
        {"UTF-16 odd byte at the end", "a\0b"s, "UTF-16LE", "UTF-8", "?", "a?"},
        {"to UTF-16LE", "a中", "UTF-8", "UTF-16LE", "?", "a\0\x2D\x4E"s},
        {"multi-byte replacement", "a😀", "UTF-8", "CP936", "\xA3\xBF", "a\xA3\xBF"},
        {"run of characters the target lacks", "😀😀한😀", "UTF-8", "CP936", "?", "????"},
        {"lacking and malformed in turn", "😀\xFF😀\xFF" "a", "UTF-8", "CP936", "#", "####a"},
        {"lacking after a malformed wide unit", "\x00\xD8\x3D\xD8\x00\xDE" "a\0"s, "UTF-16LE", "CP936", "?", "??a"},
        {"empty replacement drops the character", "a😀b", "UTF-8", "CP936", "", "ab"},
        {"empty input", "", "UTF-8", "CP936", "?", ""},
        {"unknown source name", "a", "NO-SUCH-CHARSET", "UTF-8", "?", std::nullopt},
        {"unknown target name", "a", "UTF-8", "NO-SUCH-CHARSET", "?", std::nullopt},
    };
    // The case name goes into any failure message, so a failing row can be told apart from the
    // others.
    for (const auto& c : cases)
        EXPECT_EQ(iconv_convert(c.input, c.from, c.to, c.replacement), c.expected) << c.name;
}

TEST(IconvConvert, LongInputCrossesTheOutputBuffer) {
    std::string input;
    for (int i = 0; i < 5000; ++i) input += "中a";
    const auto gbk = iconv_convert(input, "UTF-8", "CP936", "?");
    ASSERT_TRUE(gbk);
    // Each of the 5000 pairs becomes three CP936 bytes, so 5000 × 3 = 15000.
    ASSERT_EQ(gbk->size(), 15000u);
    // Converting back must restore the input exactly, with no piece lost or doubled at an
    // output-buffer boundary.
    EXPECT_EQ(iconv_convert(*gbk, "CP936", "UTF-8", "?"), input);
}

// Characters the target lacks, many of them and long runs of each, in a text longer than a
// conversion block: each is one replacement, and the text between them comes through whole.
TEST(IconvConvert, ManyCharactersTheTargetLacks) {
    std::string input, expected;
    for (int i = 0; i < 40000; ++i) {
        const char32_t hangul = 0xAC00 + static_cast<char32_t>(i % 11172);
        // Encodes the code point as three UTF-8 bytes: four high bits in the lead byte, then two
        // 6-bit continuation bytes. This is valid because every value lies between 0xAC00 and
        // 0xAC00 + 11171, below 0x10000.
        input += {static_cast<char>(0xE0 | hangul >> 12), static_cast<char>(0x80 | (hangul >> 6 & 0x3F)),
                  static_cast<char>(0x80 | (hangul & 0x3F))};
        expected += '?';
        if (i % 1000 == 0) {
            input += "中😀😀";
            expected += "\xD6\xD0??";
        }
    }
    EXPECT_EQ(iconv_convert(input, "UTF-8", "CP936", "?"), expected);
    // With an ASCII target, each of the 40 insertions (i = 0, 1000, …, 39000) yields three
    // replacements instead of two bytes plus two, hence 40 fewer.
    EXPECT_EQ(iconv_convert(input, "UTF-8", "ASCII", "?"), std::string(expected.size() - 40, '?'));
}

}  // namespace
