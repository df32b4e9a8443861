#include "text/lists.h"

#include "platform/rt.h"

#include <string>
#include <string_view>
#include <unordered_set>

// The pieces already taken are kept in a hash set: the same result as comparing each piece
// with every earlier one, byte for byte, in time linear in the text.
Text split_unique(const Text& text, const Text& separator, bool by_separator) {
    TextArray pieces;
    if (by_separator)
        pieces = rt_split(text, separator);
    else
        split_chars(text, pieces);

    std::unordered_set<std::string_view> seen;
    seen.reserve(pieces.size());
    std::string result;
    result.reserve(static_cast<std::size_t>(text.length() + separator.length()));
    for (const Text& piece : pieces) {
        if (!seen.insert(piece.view()).second) continue;
        result += piece.view();
        result += separator.view();
    }
    const auto kept = static_cast<std::int32_t>(result.size()) - separator.length();
    return rt_left(Text(std::move(result)), kept);
}

// The characters are collected apart and only then replace the list, so `text` may be one
// of its elements.
std::int32_t split_chars(const Text& text, TextArray& pieces) {
    TextArray characters;
    const std::string_view bytes = text.view();
    const std::size_t n = bytes.size();
    for (std::size_t i = 0; i < n;) {
        std::size_t step = 1;
        if (i + 1 < n && (text.byte(i) >= 0x81 || (bytes[i] == '\r' && bytes[i + 1] == '\n')))
            step = 2;
        characters.emplace_back(bytes.substr(i, step));
        i += step;
    }
    pieces = std::move(characters);
    return static_cast<std::int32_t>(pieces.size());
}

std::int32_t find_in_list(const TextArray& list, const Text& text) {
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i] == text) return static_cast<std::int32_t>(i + 1);
    return -1;
}
