#include "web/cookies.h"

#include "platform/rt.h"
#include "text/lists.h"

#include <algorithm>
#include <string>
#include <unordered_set>

namespace {

const Text separator = "; ";
const Text deleted_mark = "=deleted";

// Trims the cookie text and lets a final ";" separate like "; ".
void tidy(Text& cookies) {
    cookies = rt_trim(cookies);
    if (rt_right(cookies, 1) == ";") cookies += rt_char(32);
}

}  // namespace

Text merge_cookies(Text& old_cookies, Text& new_cookies) {
    tidy(old_cookies);
    tidy(new_cookies);
    TextArray merged = rt_split(new_cookies, separator);
    // The cookie names in the merged list so far, so that each test costs one look-up.
    std::unordered_set<std::string> named;
    for (const Text& entry : merged) named.insert(cookie_name(entry).str());
    for (const Text& entry : rt_split(old_cookies, separator))
        if (named.insert(cookie_name(entry).str()).second) merged.push_back(entry);

    std::string kept;
    kept.reserve(static_cast<std::size_t>(old_cookies.length() + new_cookies.length()) + 2);
    for (const Text& entry : merged) {
        if (entry.view().ends_with(deleted_mark.view())) continue;
        kept += entry.view();
        kept += separator.view();
    }
    kept.resize(kept.size() - std::min(kept.size(), separator.view().size()));
    old_cookies = Text(std::move(kept));
    old_cookies = split_unique(old_cookies, separator, true);
    return old_cookies;
}

Text cookie_name(const Text& entry) {
    const std::int32_t equals = rt_find(entry, "=");
    return rt_trim(equals == -1 ? entry : rt_left(entry, equals - 1));
}

bool has_cookie_named(const TextArray& entries, const Text& name) {
    for (const Text& entry : entries)
        if (cookie_name(entry) == name) return true;
    return false;
}
