// Code-page conversion between GBK, UTF-8 and UTF-16, and URL percent-encoding.
//
// UTF-16 travels as a Byte string of little-endian units that ends with a zero unit. Code
// pages: 936 and 0 (the ANSI code page) are GBK, 65001 is UTF-8; any other code page fails
// and gives the empty result. An invalid input sequence or a character the target lacks never
// stops a conversion: it is replaced (U+FFFD in UTF-16 and UTF-8, "?" in GBK).
#pragma once

#include "platform/text.h"

#include <cstdint>
#include <optional>

// `text` (in `code_page`, UTF-8 when not given) as UTF-16 with its zero unit. The empty
// text gives the empty Byte string.
Bytes ansi_to_wide(const Text& text, std::optional<std::int32_t> code_page = std::nullopt);

// The UTF-16 units of `wide` up to its first zero unit (or its end) as a text in `code_page`.
Text wide_to_ansi(const Bytes& wide, std::int32_t code_page = 0);

// The UTF-8 bytes of a GBK text.
Text gbk_to_utf8(const Text& text);

// Every byte of `text` as "%" and two upper-case hex digits. `keep_unreserved` writes "-",
// ".", digits and ASCII letters unchanged; `to_utf8` encodes the text's UTF-8 bytes instead
// of its GBK bytes.
Text url_encode(const Text& text, bool keep_unreserved = false, bool to_utf8 = false);
