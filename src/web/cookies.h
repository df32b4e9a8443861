// Cookie text: cookie entries (normally name "=" value) separated by "; ", a semicolon and
// exactly one space. An entry ending in "=deleted" stands for a deleted cookie.
#pragma once

#include "platform/text.h"

// Merges the cookies a response set (new_cookies) into those that went out with the request
// (old_cookies): first the new entries, then the old ones whose names the new text lacks
// (only the first of each name), without deleted cookies and exact duplicates. Both texts
// are trimmed first and a final ";" gets a space; old_cookies is left holding the merged
// text, which is also returned.
Text merge_cookies(Text& old_cookies, Text& new_cookies);

// The trimmed text before the entry's first "=", or the whole entry trimmed when it has none.
Text cookie_name(const Text& entry);

// Whether some entry has the cookie name `name` (compared byte for byte, untrimmed).
bool has_cookie_named(const TextArray& entries, const Text& name);
