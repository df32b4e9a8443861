// The text and byte operations every module uses. Positions count from 1 and lengths in
// bytes; a search that finds nothing gives -1. Searching, replacing and splitting step over
// a byte of 0x80 or above together with the byte after it, so a match never starts on the
// second byte of a double-byte character. The stepping begins where a scan begins: at start
// for rt_find, behind each replaced occurrence or separator for rt_replace and rt_split, at
// the first byte for rt_find_back (and rt_trim). Ignoring case folds only A-Z and a-z.
// Searching, replacing and splitting take time linear in the text and the sought text.
#pragma once

#include "platform/text.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>

std::int32_t rt_text_length(const Text& text);
Text rt_left(const Text& text, std::int32_t n);
Text rt_right(const Text& text, std::int32_t n);
Text rt_mid(const Text& text, std::int32_t start, std::int32_t n);

std::int32_t rt_find(const Text& text, const Text& sought, std::int32_t start = 1,
                     bool ignore_case = false);
// The last occurrence lying wholly within the first start - 1 bytes (the whole text when
// start is not given).
std::int32_t rt_find_back(const Text& text, const Text& sought,
                          std::optional<std::int32_t> start = std::nullopt,
                          bool ignore_case = false);
// count not given: every occurrence; 0: none; negative: every.
Text rt_replace(const Text& text, const Text& sought, const Text& replacement = {},
                std::int32_t start = 1, std::optional<std::int32_t> count = std::nullopt,
                bool case_sensitive = true);
// max_pieces not given: no limit; 0 or below: an empty array.
TextArray rt_split(const Text& text, const Text& separator = ",",
                   std::optional<std::int32_t> max_pieces = std::nullopt);
// Without the spaces (0x20 or the full-width A1 A1) at both ends; TAB, CR and LF stay.
Text rt_trim(const Text& text);
Text rt_upper(const Text& text);

// Full-width digits, signs and spaces read as ASCII; beyond 32 bits clamped to the range.
std::int32_t rt_to_int(const Text& value);
// Truncated toward zero, clamped to the 32-bit range; NaN gives 0.
std::int32_t rt_to_int(double value);
std::int32_t rt_to_int(bool value);
Text rt_to_text(std::int32_t value);
Text rt_to_text(const Bytes& value);
Text rt_to_text(const Text& value);
Bytes rt_to_bytes(const Text& value);
Bytes rt_to_bytes(const Bytes& value);
Bytes rt_to_bytes(std::int32_t value);
Bytes rt_to_bytes(std::int64_t value);
Bytes rt_to_bytes(double value);
Bytes rt_to_bytes(bool value);  // four bytes, as the platform's boolean
std::uint8_t rt_to_byte(std::int32_t value);
Text rt_hex_text(std::int32_t value);
Text rt_char(std::int32_t code);
std::int32_t rt_char_code(const Text& text, std::int32_t position = 1);
Text rt_spaces(std::int32_t n);
Bytes rt_zero_bytes(std::int32_t n);

std::int32_t rt_bytes_length(const Bytes& bytes);
Bytes rt_bytes_mid(const Bytes& bytes, std::int32_t start, std::int32_t n);

// The remainder with the dividend's sign; a zero divisor gives NaN.
double rt_mod(double a, double b, std::initializer_list<double> more = {});
std::int32_t rt_and(std::int32_t a, std::int32_t b, std::initializer_list<std::int32_t> more = {});
std::int32_t rt_shl(std::int32_t value, std::int32_t count);
std::int32_t rt_shr(std::int32_t value, std::int32_t count);

// Dispatches the messages waiting in the user-interface thread's queue. The window layer
// installs the real dispatcher; until then this does nothing.
void rt_do_events();
void rt_set_do_events_hook(std::function<void()> hook);
