#include "web/charset.h"

#include "platform/iconv_convert.h"

#include <algorithm>
#include <optional>
#include <cctype>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using namespace std::string_view_literals;

namespace {

constexpr const char* gbk_name = "CP936";  // GBK as Windows has it

struct Charset {
    std::string iconv_name;
    // Byte-order marks dropped from the start of the input, each with the iconv name that
    // reads what follows it.
    std::vector<std::pair<std::string_view, std::string>> marks;
};

constexpr auto utf8_mark = "\xEF\xBB\xBF"sv;
constexpr auto utf16le_mark = "\xFF\xFE"sv;
constexpr auto utf16be_mark = "\xFE\xFF"sv;
constexpr auto utf32le_mark = "\xFF\xFE\0\0"sv;
constexpr auto utf32be_mark = "\0\0\xFE\xFF"sv;

std::string upper(std::string_view name) {
    std::string result(name);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return result;
}

// The usual names, then any other name iconv may know (letters, digits and - _ . : only).
std::optional<Charset> charset_named(const Text& name) {
    const std::string key = upper(name.view());
    if (key == "UTF-8" || key == "UTF8") return Charset{"UTF-8", {{utf8_mark, "UTF-8"}}};
    if (key == "GBK" || key == "GB2312" || key == "CP936") return Charset{gbk_name, {}};
    if (key == "BIG5") return Charset{"CP950", {}};
    if (key == "UTF-16" || key == "UNICODE" || key == "UTF-16LE")
        return Charset{"UTF-16LE", {{utf16le_mark, "UTF-16LE"}, {utf16be_mark, "UTF-16BE"}}};
    if (key == "UTF-16BE" || key == "UNICODEFFFE") return Charset{"UTF-16BE", {{utf16be_mark, "UTF-16BE"}}};
    if (key == "UTF-32" || key == "UTF-32LE")
        return Charset{"UTF-32LE", {{utf32le_mark, "UTF-32LE"}, {utf32be_mark, "UTF-32BE"}}};
    if (key == "UTF-32BE") return Charset{"UTF-32BE", {{utf32be_mark, "UTF-32BE"}}};
    if (key == "US-ASCII") return Charset{"ASCII", {}};
    const bool plain = !key.empty() && std::all_of(key.begin(), key.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == ':';
    });
    if (!plain) return std::nullopt;
    return Charset{key, {}};
}

// The input without a leading byte-order mark, and the iconv name to read it with.
std::pair<std::string_view, std::string> unmarked(std::string_view input, const Charset& charset) {
    for (const auto& [mark, reader] : charset.marks)
        if (input.starts_with(mark)) return {input.substr(mark.size()), reader};
    return {input, charset.iconv_name};
}

}  // namespace

void com_init() {}
void com_uninit() {}

Bytes convert_charset_stream(const Bytes& bytes, const Text& from_charset, const Text& to_charset,
                             std::optional<std::int32_t> skip) {
    const std::optional<Charset> source = charset_named(from_charset);
    const std::optional<Charset> target = charset_named(to_charset);
    if (!source || !target) return {};

    const auto [input, reader] = unmarked(view_of(bytes), *source);
    std::optional<std::string> decoded = iconv_convert(input, reader, gbk_name, "?");
    if (!decoded) return {};
    const Text text(std::move(*decoded));  // ends at the first NUL

    std::optional<std::string> encoded;  // only when the target is not GBK itself
    if (target->iconv_name != gbk_name) {
        const std::string question_mark = iconv_convert("?", "ASCII", target->iconv_name, "").value_or("");
        encoded = iconv_convert(text.view(), gbk_name, target->iconv_name, question_mark);
        if (!encoded) return {};
    }
    const std::string_view result = encoded ? std::string_view(*encoded) : text.view();

    const size_t start = static_cast<size_t>(std::max(skip.value_or(0), 0));
    if (start >= result.size()) return {};
    return bytes_of(result.substr(start));
}

Bytes convert_charset(const Bytes& bytes, Text* from_charset, Text* to_charset, std::optional<std::int32_t> skip) {
    Text from_omitted, to_omitted;
    Text& from = from_charset ? *from_charset : from_omitted;
    Text& to = to_charset ? *to_charset : to_omitted;
    if (from.empty()) from = "UTF-8";
    if (to.empty()) to = "GBK";
    com_init();
    Bytes result = convert_charset_stream(bytes, from, to, skip);
    com_uninit();
    return result;
}
