// The marker tools: text_left_of, text_right_of, text_between, extract_all_between and
// replace_pairs.
#include "fuzz_input.h"
#include "text/markers.h"

namespace {

Text take_marker(FuzzedDataProvider& in) {
    return take_text_or(in, {"\"", "<a href=\"", "</a>", "#\xD2\xFD\xBA\xC5", "&nbsp;", "$", "\xB9\xB2"});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const int op = in.ConsumeIntegralInRange(0, 4);
    const bool ignore_case = in.ConsumeBool();
    const Text first = take_marker(in);
    const Text second = take_marker(in);
    const Text text = take_text(in, size);
    const std::int32_t start = take_position(in, text.length());

    switch (op) {
    case 0: require(text_left_of(text, first, start, ignore_case).length() <= text.length()); break;
    case 1: require(text_right_of(text, first, start, ignore_case).length() <= text.length()); break;
    case 2:
        require(text_between(text, first, second, start, ignore_case).length() <= text.length());
        break;
    case 3: {
        TextArray items{"left over"};
        const std::int32_t max_length = in.ConsumeBool() ? 0 : take_position(in, text.length());
        const Text prefix = take_text(in, 8);
        const Text suffix = take_text(in, 8);
        const std::int32_t keep_start = in.ConsumeIntegralInRange(-1, 2);
        const std::int32_t keep_end = in.ConsumeIntegralInRange(-1, 2);
        const std::int32_t n = extract_all_between(text, first, second, items, ignore_case, max_length,
                                                   prefix, suffix, keep_start, keep_end, start);
        require(n >= 0 && static_cast<std::size_t>(n) == items.size());
        if (max_length > 0)
            for (const Text& item : items) require(item.length() < max_length);
        break;
    }
    case 4: {
        Text pairs[8];
        for (Text& t : pairs) t = take_marker(in);
        replace_pairs(text, take_optional_count(in, text.length()), start, ignore_case, first, second,
                      pairs[0], pairs[1], pairs[2], pairs[3], pairs[4], pairs[5], pairs[6], pairs[7]);
        break;
    }
    }
    return 0;
}
