#include "text/markers.h"

#include "platform/gbk.h"
#include "platform/rt.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <string>

namespace {

// Position arithmetic on caller-given integers is done in 64 bits and brought back into
// range, so extreme starts simply find nothing instead of overflowing.
std::int32_t clamp_position(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// The kept items are held to two budgets, each at least this many bytes.
constexpr std::int64_t item_budget_floor = std::int64_t{16} << 20;

// The text's own bytes copied into the items: items that do not overlap copy at most the text
// once, while overlapping ones can copy it up to as many times as it holds start markers. So
// only overlap can pass twice the text.
std::int64_t middle_budget(std::int64_t text_length) {
    return std::max(2 * text_length, item_budget_floor);
}

// The caller's bytes every item carries (prefix, suffix and the markers kept): these grow with
// the number of items times their size. They may take this many bytes for each byte of the
// text and of one item's affixes. A text holds at most one item per byte, so affixes of up
// to this many bytes never run out whatever the text, and then take no more than the list's
// own item objects do.
constexpr std::int64_t affix_bytes_per_input_byte = 32;

std::int64_t affix_budget(std::int64_t text_length, std::int64_t affix_length) {
    return std::max(affix_bytes_per_input_byte * (text_length + affix_length), item_budget_floor);
}

// The end marker sought from a rising series of positions. A search from a position in step
// with the last search (a character starts there in the last search's stepping over double-
// byte pairs) has the same answer when that answer lies at or after the position, so each
// byte is looked at a bounded number of times however many searches there are.
class EndSearch {
public:
    EndSearch(const Text& text, const Text& marker, bool ignore_case)
        : text_(text), marker_(marker), ignore_case_(ignore_case) {}

    // rt_find (text, marker, pos, ignore_case); pos never falls between calls.
    std::int32_t from(std::int32_t pos) {
        const bool in_step = found_ >= pos && character_starts_at(pos);
        stepped_from_ = pos;
        if (in_step) return found_;
        found_ = rt_find(text_, marker_, pos, ignore_case_);
        return found_;
    }

private:
    // Whether a character starts at pos when stepping from stepped_from_: a byte below 0x80 is
    // a character or a pair's second byte, so one starts right after it, and the bytes from
    // there to pos are all lead bytes that pair up in order.
    bool character_starts_at(std::int32_t pos) const {
        std::int32_t run = pos;
        while (run > stepped_from_ && text_.byte(static_cast<size_t>(run) - 2) >= 0x80) --run;
        return (pos - run) % 2 == 0;
    }

    const Text& text_;
    const Text& marker_;
    bool ignore_case_;
    std::int32_t stepped_from_ = 0;
    std::int32_t found_ = -1;
};

Text with_quotes(const Text& marker) {
    static const Text quote_word = "#引号"_gbk;
    return rt_replace(marker, quote_word, "\"");
}

}  // namespace

Text text_left_of(const Text& text, const Text& marker, std::int32_t start, bool ignore_case) {
    std::int32_t found;
    if (start >= 0) {
        found = rt_find(text, marker, start == 0 ? 1 : start, ignore_case);
    } else {
        const std::int64_t k = start == -1 ? 0 : -std::int64_t{start};
        found = rt_find_back(text, marker, clamp_position(text.length() - k), ignore_case);
    }
    return found == -1 ? Text{} : rt_left(text, found - 1);
}

Text text_right_of(const Text& text, const Text& marker, std::int32_t start, bool ignore_case) {
    std::int32_t found;
    if (start >= 0)
        found = rt_find_back(text, marker, clamp_position(std::int64_t{text.length()} - start),
                             ignore_case);
    else
        found = rt_find(text, marker, clamp_position(-std::int64_t{start}), ignore_case);
    return found == -1 ? Text{} : rt_right(text, text.length() - marker.length() - found + 1);
}

Text text_between(const Text& text, const Text& left_marker, const Text& right_marker,
                  std::int32_t start, bool ignore_case) {
    const Text left = with_quotes(left_marker);
    const Text right = with_quotes(right_marker);
    const std::int32_t left_at = rt_find(text, left, start, ignore_case);
    if (left_at == -1) return {};
    const std::int32_t from = left_at + left.length();
    const std::int32_t right_at = rt_find(text, right, from, ignore_case);
    if (right_at == -1) return {};
    return rt_mid(text, from, right_at - from);
}

std::int32_t extract_all_between(const Text& text, const Text& start_marker,
                                 const Text& end_marker, TextArray& items, bool ignore_case,
                                 std::int32_t max_length, const Text& prefix, const Text& suffix,
                                 std::int32_t keep_start, std::int32_t keep_end,
                                 std::int32_t start_position) {
    // Own copies, taken before the list is emptied: any input may be one of its elements, and
    // a handler run by rt_do_events may change the caller's texts.
    const Text page = text, start = start_marker, end = end_marker, front = prefix, back = suffix;
    items.clear();
    // Start marker, prefix, middle, suffix, end marker: all but the middle are the same for
    // every item.
    const std::int64_t affixes = (keep_start == 1 ? start.length() : 0) + std::int64_t{front.length()} +
                                 back.length() + (keep_end == 1 ? end.length() : 0);
    const std::int64_t middles_allowed = middle_budget(page.length());
    const std::int64_t affixes_allowed = affix_budget(page.length(), affixes);
    std::int64_t middles_spent = 0, affixes_spent = 0;
    EndSearch end_search(page, end, ignore_case);
    std::int32_t pos = start_position;
    // An empty start marker would be found at the same place forever.
    while (!start.empty()) {
        const std::int32_t start_at = rt_find(page, start, pos, ignore_case);
        if (start_at == -1) break;
        pos = start_at + start.length();
        const std::int32_t end_at = end_search.from(pos);
        if (end_at == -1) break;

        // The length is known before anything is copied, so an item max_length turns away
        // costs no budget. (An empty end marker is found at the first byte: the middle is
        // then empty.)
        const std::int32_t middle = std::max(end_at - pos, 0);
        const std::int64_t length = affixes + middle;
        if (max_length == 0 || length < max_length) {
            middles_spent += middle;
            affixes_spent += affixes;
            if (middles_spent > middles_allowed || affixes_spent > affixes_allowed) break;
            std::string item;
            item.reserve(static_cast<std::size_t>(length));
            if (keep_start == 1) item += start.view();
            item += front.view();
            item += page.view().substr(static_cast<std::size_t>(pos) - 1, static_cast<std::size_t>(middle));
            item += back.view();
            if (keep_end == 1) item += end.view();
            items.emplace_back(std::move(item));
        }

        rt_do_events();
        rt_do_events();
        rt_do_events();
    }
    return static_cast<std::int32_t>(items.size());
}

Text replace_pairs(const Text& text, std::optional<std::int32_t> count, std::int32_t start,
                   bool case_sensitive, const Text& sought1, const Text& replacement1,
                   const Text& sought2, const Text& replacement2, const Text& sought3,
                   const Text& replacement3, const Text& sought4, const Text& replacement4,
                   const Text& sought5, const Text& replacement5) {
    if (start == 0) start = 1;
    const Text* const pairs[5][2] = {{&sought1, &replacement1}, {&sought2, &replacement2},
                                     {&sought3, &replacement3}, {&sought4, &replacement4},
                                     {&sought5, &replacement5}};
    Text result = text;
    for (const auto& [sought, replacement] : pairs)
        result = rt_replace(result, *sought, *replacement, start, count, case_sensitive);
    return result;
}
