#include "platform/gbk.h"

#include "platform/iconv_convert.h"

#include <algorithm>

namespace {

// Both encodings write the characters below 0x80 as the same single bytes.
bool is_ascii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](unsigned char c) { return c < 0x80; });
}

}  // namespace

// CP936 is GBK as Windows has it: 0x80 is the euro sign.
Text gbk(std::string_view utf8) {
    if (is_ascii(utf8)) return Text(utf8);
    return Text(iconv_convert(utf8, "UTF-8", "CP936", "?").value_or(std::string()));
}

std::string utf8_of(const Text& text) {
    if (is_ascii(text.view())) return text.str();
    return iconv_convert(text.view(), "CP936", "UTF-8", "\xEF\xBF\xBD").value_or(std::string());
}
