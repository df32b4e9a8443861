#include "web/cookies.h"

#include "platform/rt.h"
#include "text/lists.h"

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
    for (const Text& entry : rt_split(old_cookies, separator))
        if (!has_cookie_named(merged, cookie_name(entry))) merged.push_back(entry);

    old_cookies = Text();
    for (const Text& entry : merged)
        if (rt_right(entry, deleted_mark.length()) != deleted_mark)
            old_cookies += entry + separator;
    old_cookies = rt_left(old_cookies, old_cookies.length() - separator.length());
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
