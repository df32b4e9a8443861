#include "platform/http_get.h"

#include "platform/curl_common.h"

#include <strings.h>

#include <chrono>
#include <new>
#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr int max_redirects = 10;

// Keeps the value of the first Location line of the latest head; the body of a redirect that
// is followed is dropped.
struct RedirectReader final : HeadReader {
    std::optional<std::string> location;

    bool head_line(std::string_view line) override {
        try {
            if (line.starts_with("HTTP/")) location.reset();
            else if (!location && line.size() >= 9 && strncasecmp(line.data(), "Location:", 9) == 0) location = line.substr(9);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }
    Body body_after(long status) override { return follows(status) ? Body::drop : Body::keep; }
    bool follows(long status) const { return is_redirect_status(status) && location && !is_blank_location(*location); }
};

}  // namespace

// Redirects are followed here, so that the address each one leads to is encoded as the
// address given.
Bytes http_get_bytes(const Text& address, std::int32_t phase_limit_ms, std::size_t body_cap) {
    std::optional<std::string> url = web_address(address.view());
    if (!url) return {};
    CurlEasy handle = new_curl_easy();
    if (!handle) return {};
    CURL* curl = handle.get();
    const CurlMulti multi(curl_multi_init());

    CurlList routes, headers;
    apply_common_options(curl, routes);
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)");
    append_line(headers, "Accept: */*");
    append_line(headers, "Pragma: no-cache");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    RedirectReader reader;
    const std::chrono::milliseconds limit(phase_limit_ms > 0 ? phase_limit_ms : 15000);
    PhaseWatch watch(limit, limit, limit, limit, body_cap);
    Bytes body;
    for (int redirects = 0;; ++redirects) {
        curl_easy_setopt(curl, CURLOPT_URL, url->c_str());
        watch.attach(curl, body, reader);
        if (!watch.succeeded(perform_transfer(multi.get(), curl))) return {};
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        if (!reader.follows(status)) return body;
        if (redirects == max_redirects) return {};
        url = redirect_address(*reader.location, *url);
        if (!url) return {};
    }
}
