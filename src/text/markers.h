// Cutting values out of texts by literal markers, and chained search-and-replace.
// Positions are 1-based byte positions; searching follows rt_find's double-byte pair rule.
#pragma once

#include "platform/text.h"

#include <cstdint>
#include <optional>

// The bytes before an occurrence of marker; the empty text when there is none.
// start 0 or more: the first occurrence at or after start (0 counts as 1).
// start below 0: the last occurrence lying wholly within the first len - k - 1 bytes,
// where k is -start (-1 gives k = 0), so one that ends on the last byte is never taken.
Text text_left_of(const Text& text, const Text& marker, std::int32_t start = 0,
                  bool ignore_case = false);

// The bytes after an occurrence of marker, to the end; the empty text when there is none.
// start 0 or more: the last occurrence lying wholly within the first len - start - 1 bytes.
// start below 0: the first occurrence at or after position -start.
Text text_right_of(const Text& text, const Text& marker, std::int32_t start = 0,
                   bool ignore_case = false);

// The bytes between the first left_marker at or after start and the next right_marker.
// "#引号" in either marker stands for a double quote.
Text text_between(const Text& text, const Text& left_marker, const Text& right_marker,
                  std::int32_t start = 0, bool ignore_case = false);

// Empties items, then collects prefix + middle + suffix for every start marker that has an
// end marker after it (start_marker in front when keep_start is 1, end_marker behind when
// keep_end is 1). The next start marker is sought from the byte after the previous one, so
// items may overlap. An item goes in only when max_length is 0 or the item is shorter than
// max_length. Queued window messages are dispatched three times after every pair found.
// An empty start_marker finds nothing. The items kept are held to two budgets; at the kept
// item that would pass either, extraction stops and the items collected so far are the
// result. Their middles (the text's own bytes) may total max(2 x the text's length, 16 MiB):
// items that do not overlap never come near it, overlapping ones can add up to the square of
// the text. Their affixes (prefix, suffix and kept markers, the same for every item) may total
// max(32 x (the text's length + one item's affixes), 16 MiB): affixes of up to 32 bytes are
// never cut short, as a text holds at most one item per byte. An item max_length turns away
// counts for nothing. Every input may be an element of items. Returns the number of items.
std::int32_t extract_all_between(const Text& text, const Text& start_marker,
                                 const Text& end_marker, TextArray& items,
                                 bool ignore_case = false, std::int32_t max_length = 0,
                                 const Text& prefix = {}, const Text& suffix = {},
                                 std::int32_t keep_start = 0, std::int32_t keep_end = 0,
                                 std::int32_t start_position = 0);

// Applies up to five replacements one after the other, each on the result of the one before.
// count not given: every occurrence; given: at most count per pair (0: none, negative: every).
// start 0 counts as 1. An empty sought text makes its pair do nothing.
Text replace_pairs(const Text& text, std::optional<std::int32_t> count, std::int32_t start,
                   bool case_sensitive, const Text& sought1, const Text& replacement1,
                   const Text& sought2 = {}, const Text& replacement2 = {},
                   const Text& sought3 = {}, const Text& replacement3 = {},
                   const Text& sought4 = {}, const Text& replacement4 = {},
                   const Text& sought5 = {}, const Text& replacement5 = {});
