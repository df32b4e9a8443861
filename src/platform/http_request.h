// The HTTP request object: one synchronous HTTP(S) exchange at a time, set up call by call
// (time-outs, proxy, open, options, credentials, headers), then sent, then read.
//
// Calls never throw. A call that fails is recorded on the object (last_failure) and changes
// nothing else; after a failed or missing exchange the reads give the empty byte string, the
// empty text and 0. Texts are GBK, as everywhere in the program, and go on the wire as their
// bytes.
#pragma once

#include "platform/text.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class HttpRequest {
public:
    // Option indices.
    static constexpr std::int32_t option_ignore_certificate_errors = 4;
    static constexpr std::int32_t option_follow_redirects = 6;
    // Flags of option_ignore_certificate_errors.
    static constexpr std::int32_t ignore_unknown_authority = 0x0100;
    static constexpr std::int32_t ignore_wrong_usage = 0x0200;
    static constexpr std::int32_t ignore_name_mismatch = 0x1000;
    static constexpr std::int32_t ignore_date_invalid = 0x2000;
    // SetProxy settings and SetCredentials targets.
    static constexpr std::int32_t proxy_direct = 1;
    static constexpr std::int32_t proxy_named = 2;
    static constexpr std::int32_t credentials_for_server = 0;
    static constexpr std::int32_t credentials_for_proxy = 1;

    virtual ~HttpRequest() = default;

    // Milliseconds allowed for name resolution, connecting, sending and receiving; 0 or
    // below: that phase has no limit of its own. Resolution and connecting (TLS included)
    // share the larger of their two limits, and a whole exchange ends at the sum of the
    // limits. Kept for every later exchange.
    virtual void SetTimeouts(std::int32_t resolve_ms, std::int32_t connect_ms,
                             std::int32_t send_ms, std::int32_t receive_ms) = 0;
    // proxy_named: go through `server` ("host:port"); any other setting: connect directly.
    virtual void SetProxy(std::int32_t setting, const Text& server) = 0;
    // Starts a new exchange: the verb and an http or https address (bytes an address cannot
    // hold are percent-encoded as a browser does; CR or LF refuse it). Forgets the previous
    // exchange's headers and response. Only synchronous exchanges are offered.
    virtual void Open(const Text& verb, const Text& url, bool asynchronous) = 0;
    // option_follow_redirects: 0 turns following off (on by default).
    // option_ignore_certificate_errors: the certificate faults to accept (none by default);
    // each flag forgives only its own kind, so a certificate with several faults passes only
    // when all of them are forgiven.
    virtual void Option(std::int32_t index, std::int32_t value) = 0;
    // Credentials for authentication challenges of the server or the proxy.
    virtual void SetCredentials(const Text& user, const Text& password, std::int32_t target) = 0;
    // Adds a header to the exchange, after those set before it. Proxy-Authorization goes
    // only to the proxy; Host, Authorization and Cookie only to the origin given to Open.
    virtual void SetRequestHeader(const Text& name, const Text& value) = 0;
    // Sends the request with this body, whatever the verb, and waits for the whole response
    // (a HEAD's ends with its head). Challenges are answered with the credentials, except by
    // a HEAD that carries a body: its 401 or 407 is the response. Redirects (301, 302, 303,
    // 307, 308; at most ten) keep verb and body, except that a 301 or 302 turns a POST into a
    // GET and a 303 every verb but HEAD, without the body and the headers about it. A
    // Location that is empty or blank makes no redirect; one of a fragment alone leads to the
    // same resource; the address it leads to is encoded as Open encodes. Cookies that a
    // redirect answer sets go with the later requests of the exchange as a browser sends them
    // (http_request_cookies.h); one set or deleted there replaces the caller's of that name.
    // A Referer goes without user information, and not from https to http. A kept body past
    // the object's cap fails the exchange; the answer to a HEAD keeps none, and a redirect
    // that is followed leaves its body behind.
    virtual void Send(const Text& body) = 0;
    virtual void Send(const Bytes& body) = 0;

    // The final response's body as sent (no decoding).
    virtual Bytes ResponseBody() = 0;
    // The same, handed over without a copy where the object can: a later read of the body
    // may then give the empty byte string. For the last reader of the body.
    virtual Bytes TakeResponseBody() { return ResponseBody(); }
    // The final response's header lines after redirects, without the status line,
    // separated by CR LF.
    virtual Text GetAllResponseHeaders() = 0;
    virtual std::int32_t Status() = 0;

    // What the last failed call reported; empty while none has failed.
    const std::string& last_failure() const { return failure_; }

protected:
    void record_failure(std::string what) { failure_ = std::move(what); }

private:
    std::string failure_;
};

// A new request object from the current factory; null when it cannot be created.
std::shared_ptr<HttpRequest> create_http_request();

// The factory create_http_request uses; tests swap it (for instance for one that fails).
// Returns the factory it replaces.
using HttpRequestFactory = std::shared_ptr<HttpRequest> (*)();
HttpRequestFactory set_http_request_factory(HttpRequestFactory factory);

// The largest response body the real request object takes by default: 64 MiB.
inline constexpr std::size_t default_response_body_cap = std::size_t{64} << 20;

// The real request object, over libcurl; the default factory. A response body past
// default_response_body_cap (or `body_cap`; 0: none) fails the exchange.
std::shared_ptr<HttpRequest> new_curl_http_request();
std::shared_ptr<HttpRequest> new_curl_http_request_with_cap(std::size_t body_cap);
