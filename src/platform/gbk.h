// GBK text from the UTF-8 of our own source files, and back for display.
#pragma once

#include "platform/text.h"

#include <cstddef>
#include <string>
#include <string_view>

// The GBK bytes of a UTF-8 text; a character GBK lacks becomes '?'.
Text gbk(std::string_view utf8);
// The UTF-8 of a GBK text; an invalid byte becomes U+FFFD.
std::string utf8_of(const Text& text);

inline Text operator""_gbk(const char* utf8, std::size_t n) { return gbk({utf8, n}); }
