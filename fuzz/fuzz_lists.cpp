// The list helpers: split_unique, split_chars and find_in_list.
#include "fuzz_input.h"
#include "platform/rt.h"
#include "text/lists.h"

#include <set>

namespace {

// The first of each group of equal pieces, in order, joined by separator.
Text first_of_each(const TextArray& pieces, const Text& separator) {
    std::set<Text> seen;
    Text joined;
    for (const Text& piece : pieces)
        if (seen.insert(piece).second) joined += (seen.size() > 1 ? separator : Text()) + piece;
    return joined;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const bool by_separator = in.ConsumeBool();
    const Text separator = take_text_or(in, {",", "|", "\r\n", "$$$"});
    const Text sought = take_text(in, 16);
    const Text text = take_text(in, size);

    // The characters put together again are the text.
    TextArray chars{"left over"};
    const std::int32_t n = split_chars(text, chars);
    require(n >= 0 && static_cast<std::size_t>(n) == chars.size());
    Text joined;
    for (const Text& c : chars) joined += c;
    require(joined == text);

    const TextArray list = rt_split(text, separator);
    require(split_unique(text, separator, by_separator) == first_of_each(by_separator ? list : chars, separator));

    const std::int32_t i = find_in_list(list, sought);
    require(i == -1 || (i >= 1 && static_cast<std::size_t>(i) <= list.size() && list[i - 1] == sought));
    return 0;
}
