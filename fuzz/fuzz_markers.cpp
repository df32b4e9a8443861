// The marker tools: text_left_of, text_right_of, text_between, extract_all_between and
// replace_pairs.
#include "fuzz_input.h"
#include "platform/rt.h"
#include "text/markers.h"

#include <algorithm>

namespace {

Text take_marker(FuzzedDataProvider& in) {
    // The typical markers include some made of bytes of 0x80 or above, so the fuzzer reaches
    // matches on such bytes.
    return take_text_or(in, {"\"", "<a href=\"", "</a>", "#\xD2\xFD\xBA\xC5", "&nbsp;", "$", "\xB9\xB2"});
}

// extract_all_between done literally: each end marker sought afresh, each item formed whole,
// and only the kept items counted against the budgets, middles and affixes apart.
TextArray extract_by_steps(const Text& text, const Text& start_marker, const Text& end_marker, bool ignore_case,
                           std::int32_t max_length, const Text& prefix, const Text& suffix, std::int32_t keep_start,
                           std::int32_t keep_end, std::int32_t start) {
    TextArray items;
    // Both budgets are at least 16 MiB, so they never cut short the items of a small text.
    const std::int64_t floor = std::int64_t{16} << 20;
    // Only a keep flag of exactly 1 keeps its marker; -1, 0 and 2 all drop it.
    const Text front = (keep_start == 1 ? start_marker : Text()) + prefix;
    const Text back = suffix + (keep_end == 1 ? end_marker : Text());
    const std::int64_t affixes = std::int64_t{front.length()} + back.length();
    // Middles may total at most twice the text length, or the floor if that is larger.
    const std::int64_t middle_budget = std::max<std::int64_t>(2 * std::int64_t{text.length()}, floor);
    // The affixes repeated over all items may total at most 32 times the text length plus one
    // item's affixes, or the floor if that is larger.
    const std::int64_t affix_budget = std::max<std::int64_t>(32 * (text.length() + affixes), floor);
    std::int64_t middles = 0;
    // An empty start marker yields no items.
    for (std::int32_t pos = start; !start_marker.empty();) {
        const std::int32_t found = rt_find(text, start_marker, pos, ignore_case);
        if (found == -1) break;
        // The next start search resumes just past this start marker, not past the end marker, so
        // items can overlap. With "<" and ">" in "<a<b>", both "a<b" and "b" are taken.
        pos = found + start_marker.length();
        const std::int32_t end = rt_find(text, end_marker, pos, ignore_case);
        if (end == -1) break;
        const Text middle = rt_mid(text, pos, end - pos);
        // max_length 0 means no limit. A skipped item is not counted against either budget, and
        // the search goes on from inside its middle.
        if (max_length != 0 && affixes + middle.length() >= max_length) continue;
        middles += middle.length();
        // As soon as the next item would pass either budget, the items gathered so far are
        // returned.
        if (middles > middle_budget || affixes * std::int64_t(items.size() + 1) > affix_budget) break;
        items.push_back(front + middle + back);
    }
    return items;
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
        // The placeholder item shows whether the routine replaces the array's contents instead of
        // appending to them.
        TextArray items{"left over"};
        const std::int32_t max_length = in.ConsumeBool() ? 0 : take_position(in, text.length());
        Text prefix = take_text(in, 8);
        const Text suffix = take_text(in, 8);
        const std::int32_t keep_start = in.ConsumeIntegralInRange(-1, 2);
        const std::int32_t keep_end = in.ConsumeIntegralInRange(-1, 2);
        // Now and then (one input in eight, as it is slow) a prefix of up to a MiB, so that
        // the affixes reach their budget.
        int doublings = in.ConsumeIntegralInRange(0, 17);
        // A second pick keeps the doublings only one time in eight. Seventeen doublings of an
        // 8-byte prefix reach 1 MiB.
        if (in.ConsumeIntegralInRange(0, 7) != 0) doublings = 0;
        for (; doublings > 0 && !prefix.empty(); --doublings) prefix = prefix + prefix;
        const std::int32_t n = extract_all_between(text, first, second, items, ignore_case, max_length,
                                                   prefix, suffix, keep_start, keep_end, start);
        // The count returned must match the array actually filled.
        require(n >= 0 && static_cast<std::size_t>(n) == items.size());
        require(items == extract_by_steps(text, first, second, ignore_case, max_length, prefix, suffix, keep_start,
                                          keep_end, start));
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
