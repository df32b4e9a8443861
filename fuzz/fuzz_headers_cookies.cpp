// Request header helpers and cookie merging.
#include "fuzz_input.h"
#include "platform/rt.h"
#include "web/cookies.h"
#include "web/header_helpers.h"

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
    const Text merged = merge_cookies(old_cookies, new_cookies);
    require(merged == old_cookies);
    const TextArray entries = rt_split(merged, "; ");
    for (const Text& entry : entries) require(cookie_name(entry).length() <= entry.length());
    has_cookie_named(entries, name);
    return 0;
}
