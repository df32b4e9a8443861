// Request header helpers, cookie merging and the cookies a redirect chain keeps.
#include "fuzz_input.h"
#include "platform/http_request_cookies.h"
#include "platform/rt.h"
#include "web/cookies.h"
#include "text/lists.h"
#include "web/header_helpers.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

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

// Set-Cookie lines of any bytes from one host: what goes out holds no control byte and goes
// only to that host, and the caller's cookies are only ever left out, never changed.
void take_chain_cookies(FuzzedDataProvider& in) {
    const std::vector<std::string> urls = {"http://a.florvane.test/dir/p", "https://a.florvane.test:8443/",
                                           "https://a.florvane.test/dir/p?q#f", "http://b.florvane.test/"};
    ChainCookies cookies;
    while (in.remaining_bytes() > 0) {
        const std::string& url = urls[in.ConsumeIntegralInRange<size_t>(0, 2)];
        std::vector<std::string> lines;
        for (int i = in.ConsumeIntegralInRange(0, 8); i > 0; --i)
            lines.push_back((in.ConsumeBool() ? "Set-Cookie: " : "set-cookie:") + in.ConsumeRandomLengthString(300));
        cookies.take(url, lines);
    }
    require(!cookies.touches(urls[3]) && cookies.merged(urls[3], "x=1; y", true) == "x=1; y");
    for (const std::string& url : urls) {
        const std::string sent = cookies.merged(url, {}, true);
        require(std::none_of(sent.begin(), sent.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; }));
        const std::string callers = cookies.merged(url, "sid=1; keep=1", false);
        require(callers.empty() || callers == "sid=1" || callers == "keep=1" || callers == "sid=1; keep=1");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    if (in.ConsumeIntegralInRange(0, 2) == 0) {
        take_chain_cookies(in);
        return 0;
    }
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
