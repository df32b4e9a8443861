#include "text/lists.h"

#include "platform/rt.h"

Text split_unique(const Text& text, const Text& separator, bool by_separator) {
    TextArray pieces;
    if (by_separator)
        pieces = rt_split(text, separator);
    else
        split_chars(text, pieces);

    TextArray seen;
    Text result;
    for (const Text& piece : pieces) {
        if (find_in_list(seen, piece) != -1) continue;
        seen.push_back(piece);
        result += piece;
        result += separator;
    }
    return rt_left(result, result.length() - separator.length());
}

std::int32_t split_chars(const Text& text, TextArray& pieces) {
    pieces.clear();
    const std::string_view bytes = text.view();
    const std::size_t n = bytes.size();
    for (std::size_t i = 0; i < n;) {
        std::size_t step = 1;
        if (i + 1 < n && (text.byte(i) >= 0x81 || (bytes[i] == '\r' && bytes[i + 1] == '\n')))
            step = 2;
        pieces.emplace_back(bytes.substr(i, step));
        i += step;
    }
    return static_cast<std::int32_t>(pieces.size());
}

std::int32_t find_in_list(const TextArray& list, const Text& text) {
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i] == text) return static_cast<std::int32_t>(i + 1);
    return -1;
}
