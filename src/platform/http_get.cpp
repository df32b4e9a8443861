#include "platform/http_get.h"

#include "platform/curl_common.h"

#include <chrono>

Bytes http_get_bytes(const Text& address, std::int32_t phase_limit_ms, std::size_t body_cap) {
    const std::optional<std::string> url = web_address(address.view());
    if (!url) return {};
    CurlEasy handle = new_curl_easy();
    if (!handle) return {};
    CURL* curl = handle.get();

    CurlList routes, headers;
    apply_common_options(curl, routes);
    curl_easy_setopt(curl, CURLOPT_URL, url->c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)");
    append_line(headers, "Accept: */*");
    append_line(headers, "Pragma: no-cache");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    const std::chrono::milliseconds limit(phase_limit_ms > 0 ? phase_limit_ms : 15000);
    PhaseWatch watch(limit, limit, limit, limit, body_cap);
    Bytes body;
    watch.attach(curl, body);
    if (curl_easy_perform(curl) != CURLE_OK) return {};
    return body;
}
