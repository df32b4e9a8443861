// Request header helpers and cookie merging.
#include "fuzz_input.h"
#include "platform/rt.h"
#include "web/cookies.h"
#include "text/lists.h"
#include "web/header_helpers.h"

#include <set>

namespace {

// merge_cookies in a plain form: the new entries, then the old ones whose names are not yet
// taken, without deleted cookies, joined and rid of exact duplicates.
Text plain_merge_cookies(Text old_cookies, Text new_cookies) {
    const Text separator = "; ";
    TextArray merged;
    std::set<Text> names;
    for (Text* cookies : {&new_cookies, &old_cookies}) {
        *cookies = rt_trim(*cookies);
        if (cookies->view().ends_with(';')) *cookies += " ";
    }
    for (const Text& entry : rt_split(new_cookies, separator)) {
        names.insert(cookie_name(entry));
        merged.push_back(entry);
    }
    for (const Text& entry : rt_split(old_cookies, separator))
        if (names.insert(cookie_name(entry)).second) merged.push_back(entry);
    Text joined;
    bool first = true;
    for (const Text& entry : merged) {
        if (entry.view().ends_with("=deleted")) continue;
        joined += (first ? Text() : separator) + entry;
        first = false;
    }
    return split_unique(joined, separator, true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    if (in.ConsumeBool()) {
        const Text headers = take_text(in, size);
        normalize_header_names(headers);
        require(capitalize_first(headers).length() == headers.length());
        header_name(headers);
        header_value(headers);
        return 0;
    }
    Text new_cookies = take_text(in, size / 2);
    Text old_cookies = take_text(in, size);
    const Text name = take_text_or(in, {"a", "sid", ""});
    const Text expected = plain_merge_cookies(old_cookies, new_cookies);
    const Text merged = merge_cookies(old_cookies, new_cookies);
    require(merged == old_cookies && merged == expected);
    const TextArray entries = rt_split(merged, "; ");
    for (const Text& entry : entries) require(cookie_name(entry).length() <= entry.length());
    has_cookie_named(entries, name);
    return 0;
}
