#include "text/codepage.h"

#include "platform/iconv_convert.h"

#include <string>
#include <string_view>

namespace {

constexpr std::string_view wide_charset = "UTF-16LE";
constexpr std::string_view wide_replacement = "\xFD\xFF";  // U+FFFD, little-endian

// The iconv name of a code page and the replacement the system writes in it.
struct Charset {
    std::string name;
    std::string_view replacement;
};

std::optional<Charset> charset_of(std::int32_t code_page) {
    switch (code_page) {
    case 0:
    case 936: return Charset{"CP936", "?"};
    case 65001: return Charset{"UTF-8", "\xEF\xBF\xBD"};
    default: return std::nullopt;
    }
}

// The units of `wide` before its first zero unit; all of it when there is none.
std::string_view units_before_zero(const Bytes& wide) {
    const std::string_view bytes = view_of(wide);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        if (bytes[i] == 0 && bytes[i + 1] == 0) return bytes.substr(0, i);
    return bytes;
}

constexpr bool is_unreserved(unsigned char c) {
    return c == '-' || c == '.' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
           (c >= 'a' && c <= 'z');
}

}  // namespace

Bytes ansi_to_wide(const Text& text, std::optional<std::int32_t> code_page) {
    const auto charset = charset_of(code_page.value_or(65001));
    if (text.empty() || !charset) return {};
    auto wide = iconv_convert(text.view(), charset->name, std::string(wide_charset),
                              wide_replacement);
    if (!wide) return {};
    wide->append(2, '\0');
    return bytes_of(*wide);
}

Text wide_to_ansi(const Bytes& wide, std::int32_t code_page) {
    const auto charset = charset_of(code_page);
    const std::string_view units = units_before_zero(wide);
    if (units.empty() || !charset) return {};
    auto text = iconv_convert(units, std::string(wide_charset), charset->name,
                              charset->replacement);
    return text ? Text(std::move(*text)) : Text();
}

Text gbk_to_utf8(const Text& text) { return wide_to_ansi(ansi_to_wide(text, 936), 65001); }

Text url_encode(const Text& text, bool keep_unreserved, bool to_utf8) {
    if (text.empty()) return {};
    const Text utf8 = to_utf8 ? gbk_to_utf8(text) : Text();
    const std::string_view source = to_utf8 ? utf8.view() : text.view();
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out(source.size() * 3, '\0');
    std::size_t n = 0;
    for (const unsigned char c : source) {
        if (keep_unreserved && is_unreserved(c)) {
            out[n++] = static_cast<char>(c);
        } else {
            out[n++] = '%';
            out[n++] = digits[c >> 4];
            out[n++] = digits[c & 0x0F];
        }
    }
    out.resize(n);
    return Text(std::move(out));
}
