// Small helpers over lists of texts: de-duplicating a list held in a text, cutting a text
// into characters, finding a text in a list.
#pragma once

#include "platform/text.h"

#include <cstdint>

// Cuts text at separator (by_separator true) or into characters (false), drops every piece
// equal to an earlier one and joins the rest with separator.
Text split_unique(const Text& text, const Text& separator, bool by_separator);

// Empties pieces and fills it with the characters of text: a byte of 0x81 or above with the
// byte after it, CR LF, or any other single byte; the last byte always stands alone.
// Returns the number of characters.
std::int32_t split_chars(const Text& text, TextArray& pieces);

// The number (counted from 1) of the first element of list equal to text, or -1.
std::int32_t find_in_list(const TextArray& list, const Text& text);
