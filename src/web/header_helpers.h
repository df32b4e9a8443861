// Helpers for request header text: header lines of name, ":" and value separated by CR LF.
// The name of a line is every byte before its first ":", the value every byte after it.
#pragma once

#include "platform/text.h"

// The header text without its lines that hold no ":", each remaining name with the first
// letter of every "-"-separated word upper-cased; every other byte stays. Lines are joined
// by CR LF with none after the last.
Text normalize_header_names(const Text& header_text);

// text with its first byte upper-cased when it is a letter a-z.
Text capitalize_first(const Text& text);

// The trimmed name and value of one header line; the empty text when it holds no ":".
Text header_name(const Text& line);
Text header_value(const Text& line);
