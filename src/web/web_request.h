// One synchronous HTTP(S) request through the request object, with default header lines,
// cookies sent and merged, a proxy with credentials, time-outs and redirects.
//
//     Text headers = catalogue_headers;
//     Bytes page = web_request(url, {.method_index = 1, .data = form, .headers = &headers});
#pragma once

#include "platform/http_request.h"
#include "platform/text.h"

#include <cstdint>
#include <memory>
#include <optional>

// Everything after the address. Pointers are the caller's variables (null: not given);
// a result whose pointer is null goes nowhere.
struct WebRequestOptions {
    // 0 GET, 1 POST, 2 HEAD, 3 PUT, 4 OPTIONS, 5 DELETE, 6 TRACE, 7 CONNECT; others: GET.
    std::int32_t method_index = 0;
    // The body, sent when body_bytes is empty.
    Text data{};
    // Cookie text sent as the Cookie header (every "Cookie:" in it removed first, in the
    // caller's variable), then merged with the response's cookies. Not given: no Cookie
    // header and no merging.
    Text* cookies = nullptr;
    // Receives the response's cookie text, or the merged text when merging ran.
    Text* cookies_out = nullptr;
    // Request header text (lines "name: value" joined by CR LF); completed with the default
    // lines and normalised in the caller's variable, then sent line by line.
    Text* headers = nullptr;
    // Receive the response's header lines and status code.
    Text* headers_out = nullptr;
    std::int32_t* status_out = nullptr;
    bool no_redirect = false;
    // When not empty, sent as the body instead of data.
    const Bytes* body_bytes = nullptr;
    // Proxy "host:port"; empty: none.
    Text proxy{};
    // -1: the object's own time-outs; 1 or more: that many seconds for each phase
    // (resolving, connecting, sending, receiving); anything else: 15 seconds.
    std::int32_t timeout_seconds = 0;
    // Credentials, used when both proxy and proxy_user are set.
    Text proxy_user{};
    Text proxy_password{};
    // 1 (also when not given): credentials for the proxy, also sent as a Basic
    // Proxy-Authorization header; 0: for the server.
    std::optional<std::int32_t> credential_flag{};
    // A request object of the caller's to use instead of a new one; the caller keeps it.
    const std::shared_ptr<HttpRequest>* request_object = nullptr;
    // Switches; not given counts as true.
    std::optional<bool> merge_cookies_flag{};  // merge the response cookies into cookies
    std::optional<bool> complete_headers{};    // append the default header lines headers lacks
    std::optional<bool> normalize_names{};     // upper-case the first letter of each name word
};

// Sends the request to `url` and returns the response body (whatever the status); the empty
// byte string when nothing arrived, also when the exchange ran past its deadline (the sum of
// its phase limits) or the body past the request object's cap. When no request object can be created, it returns at once
// and changes none of the caller's variables. Peers are always verified; certificate errors
// are never ignored.
Bytes web_request(const Text& url, const WebRequestOptions& options = {});
