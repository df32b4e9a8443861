#include "platform/http_request.h"

#include "platform/curl_common.h"
#include "platform/http_request_cookies.h"

#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <new>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace {

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
        return std::tolower(x) == std::tolower(y);
    });
}

// A header name or verb as HTTP allows it: letters, digits and a few marks, nothing else.
bool is_token(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) {
        return std::isalnum(c) || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
    });
}

bool has_line_break(std::string_view s) {
    return s.find_first_of("\r\n") != std::string_view::npos;
}

// The flag of the ignore-certificate-errors option that forgives an error of the chain
// check; 0 for an error that nothing forgives. (A name that does not match the host is
// checked by curl, apart from the chain.)
std::int32_t flag_forgiving(int verify_error) {
    switch (verify_error) {
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
        case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
        case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        case X509_V_ERR_CERT_UNTRUSTED:
            return HttpRequest::ignore_unknown_authority;
        case X509_V_ERR_INVALID_PURPOSE:
            return HttpRequest::ignore_wrong_usage;
        case X509_V_ERR_CERT_NOT_YET_VALID:
        case X509_V_ERR_CERT_HAS_EXPIRED:
            return HttpRequest::ignore_date_invalid;
        default:
            return 0;
    }
}

// Where a TLS context keeps the flags of the errors it forgives.
int forgiven_flags_index() {
    static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

// OpenSSL's verification, with the forgiven errors let through (and cleared, so that the
// handshake ends as verified); every other error still refuses the peer.
int verify_forgiving(int ok, X509_STORE_CTX* store) {
    if (ok) return 1;
    const auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    if (!ssl) return 0;
    const auto forgiven = reinterpret_cast<std::intptr_t>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), forgiven_flags_index()));
    const std::int32_t flag = flag_forgiving(X509_STORE_CTX_get_error(store));
    if (flag == 0 || (forgiven & flag) == 0) return 0;
    X509_STORE_CTX_set_error(store, X509_V_OK);
    return 1;
}

// curl's hook on each new TLS context: `forgiven` holds the flags, as an integer.
CURLcode forgive_certificate_errors(CURL*, void* context, void* forgiven) {
    auto* ssl_context = static_cast<SSL_CTX*>(context);
    if (forgiven_flags_index() < 0 || !SSL_CTX_set_ex_data(ssl_context, forgiven_flags_index(), forgiven))
        return CURLE_SSL_CERTPROBLEM;
    SSL_CTX_set_verify(ssl_context, SSL_VERIFY_PEER, &verify_forgiving);
    return CURLE_OK;
}

// Scheme, host and port: a redirect to another origin leaves behind what belongs to the
// first one.
std::string origin_of(const std::string& url) {
    CURLU* parsed = curl_url();
    if (!parsed) return {};
    std::string origin;
    char *scheme = nullptr, *host = nullptr, *port = nullptr;
    if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
        origin = std::string(scheme) + "://" + host + ":" + port;
        std::transform(origin.begin(), origin.end(), origin.begin(), [](unsigned char c) { return std::tolower(c); });
    }
    curl_free(scheme);
    curl_free(host);
    curl_free(port);
    curl_url_cleanup(parsed);
    return origin;
}

// The headers that describe a request body (as fetch names them).
bool is_body_header(std::string_view name) {
    return equals_ignoring_case(name, "Content-Type") || equals_ignoring_case(name, "Content-Encoding") ||
           equals_ignoring_case(name, "Content-Language") || equals_ignoring_case(name, "Content-Location");
}

// The Referer value that may go to `url`: the one given without the user information of the
// address it names; none when it names an https address and `url` is an http one, as
// browsers' default policy has it.
std::optional<std::string> referer_for(std::string_view referer, const std::string& url) {
    const size_t scheme_end = referer.find("://");
    if (scheme_end == std::string_view::npos) return std::string(referer);
    if (equals_ignoring_case(referer.substr(0, scheme_end), "https") && equals_ignoring_case(url.substr(0, 5), "http:"))
        return std::nullopt;
    const size_t host_start = scheme_end + 3;
    const std::string_view authority = referer.substr(host_start, referer.find_first_of("/?#\\", host_start) - host_start);
    const size_t at = authority.rfind('@');
    if (at == std::string_view::npos) return std::string(referer);
    return std::string(referer.substr(0, host_start)) + std::string(referer.substr(host_start + at + 1));
}

// One request of an exchange: the first, or one that follows a redirect.
struct Hop {
    std::string verb;
    std::string url;
    std::string_view body;
    bool first_origin = true;  // same scheme, host and port as the address given to Open
    bool body_dropped = false;  // a request with a body turned into a bodiless GET

    // The request that follows a redirect with this status to `next`: a 301 or 302 turns a
    // POST into a GET, a 303 every verb but HEAD, each without its body; every other verb
    // and status keeps verb and body, as browsers do.
    Hop redirected(long status, std::string next, const std::string& first_origin) const {
        const std::string next_origin = origin_of(next);
        Hop hop{verb, std::move(next), body, !next_origin.empty() && next_origin == first_origin};
        if (((status == 301 || status == 302) && verb == "POST") || (status == 303 && verb != "HEAD")) {
            hop.verb = "GET";
            hop.body = {};
            hop.body_dropped = true;
        }
        return hop;
    }
};

// The value of a response's first Location line; nullopt when there is none.
std::optional<std::string_view> location_of(const std::vector<std::string>& header_lines) {
    const auto line = std::find_if(header_lines.begin(), header_lines.end(), [](const std::string& l) {
        return l.size() >= 9 && equals_ignoring_case(std::string_view(l).substr(0, 9), "Location:");
    });
    if (line == header_lines.end()) return std::nullopt;
    return std::string_view(*line).substr(9);
}

constexpr int max_redirects = 10;

struct Credentials {
    std::string user;
    std::string password;
};

// What a transfer collects, and what becomes of each body. A new status line (an interim
// response, or the next one after a challenge) starts over, so the final response is what
// stays.
struct Incoming final : HeadReader {
    std::vector<std::string> header_lines;
    Bytes body;
    // The answer to a HEAD that carries a body (curl's HEAD mode would not send it) ends with
    // its head: the transfer is stopped there, as curl would wait for an announced body. Such
    // a HEAD cannot answer a challenge: its 401 or 407 is the response.
    bool head_with_body = false;
    bool head = false;  // the answer to any HEAD: no body follows its head
    bool follow_redirects = true;

    bool head_line(std::string_view line) override {
        try {
            if (line.starts_with("HTTP/")) header_lines.clear();
            else if (!line.empty()) header_lines.emplace_back(line);
        } catch (const std::bad_alloc&) {
            return false;  // ends the transfer as failed
        }
        return true;
    }

    // A redirect that is followed leaves its body behind, however long.
    Body body_after(long status) override {
        if (head_with_body) return Body::end;
        if (head) return Body::absent;
        return redirect(status) ? Body::drop : Body::keep;
    }

    // The Location value of a redirect to follow; nullopt for a final answer.
    std::optional<std::string_view> redirect(long status) const {
        if (!follow_redirects || !is_redirect_status(status)) return std::nullopt;
        const std::optional<std::string_view> location = location_of(header_lines);
        if (!location || is_blank_location(*location)) return std::nullopt;
        return location;
    }
};

struct Response {
    Bytes body;
    std::string headers;
    std::int32_t status = 0;
};

class CurlHttpRequest final : public HttpRequest {
public:
    explicit CurlHttpRequest(size_t body_cap) : body_cap_(body_cap) {}

    void SetTimeouts(std::int32_t resolve_ms, std::int32_t connect_ms, std::int32_t send_ms,
                     std::int32_t receive_ms) override {
        resolve_ms_ = resolve_ms;
        connect_ms_ = connect_ms;
        send_ms_ = send_ms;
        receive_ms_ = receive_ms;
    }

    void SetProxy(std::int32_t setting, const Text& server) override {
        if (setting == proxy_named && server.empty()) return record_failure("no proxy server named");
        proxy_ = setting == proxy_named ? server.str() : std::string();
    }

    void Open(const Text& verb, const Text& url, bool asynchronous) override {
        opened_ = false;
        headers_.clear();
        server_credentials_.reset();
        proxy_credentials_.reset();
        response_.reset();
        if (asynchronous) return record_failure("only synchronous requests are offered");
        if (!is_token(verb.view())) return record_failure("not a request method: " + verb.str());
        std::optional<std::string> address = web_address(url.view());
        if (!address) return record_failure("not an http or https address: " + url.str());
        verb_ = verb.str();
        url_ = std::move(*address);
        opened_ = true;
    }

    void Option(std::int32_t index, std::int32_t value) override {
        if (index == option_follow_redirects) follow_redirects_ = value != 0;
        else if (index == option_ignore_certificate_errors) ignored_certificate_errors_ = value;
        else record_failure("unknown option " + std::to_string(index));
    }

    void SetCredentials(const Text& user, const Text& password, std::int32_t target) override {
        if (!opened_) return record_failure("SetCredentials before Open");
        if (target == credentials_for_server) server_credentials_ = Credentials{user.str(), password.str()};
        else if (target == credentials_for_proxy) proxy_credentials_ = Credentials{user.str(), password.str()};
        else record_failure("unknown credentials target " + std::to_string(target));
    }

    void SetRequestHeader(const Text& name, const Text& value) override {
        if (!opened_) return record_failure("SetRequestHeader before Open");
        if (!is_token(name.view())) return record_failure("not a header name: " + name.str());
        if (has_line_break(value.view())) return record_failure("line break in the value of " + name.str());
        headers_.emplace_back(name.str(), value.str());
    }

    void Send(const Text& body) override { send(body.view()); }
    void Send(const Bytes& body) override { send(view_of(body)); }

    Bytes ResponseBody() override { return response() ? response_->body : Bytes(); }
    Bytes TakeResponseBody() override { return response() ? std::exchange(response_->body, {}) : Bytes(); }
    Text GetAllResponseHeaders() override { return response() ? Text(response_->headers) : Text(); }
    std::int32_t Status() override { return response() ? response_->status : 0; }

private:
    bool response() {
        if (!response_) record_failure("no response has arrived");
        return response_.has_value();
    }

    // The caller's headers in order, each as "name: value" (curl's "name;" form for an empty
    // value). Content-Length never goes out as given: curl sends the true length, and a
    // request whose body a redirect dropped carries no header about a body. curl's own
    // Accept, Content-Type, Expect and Proxy-Connection lines are suppressed unless the caller
    // set them. Proxy-Authorization goes only to a proxy: curl puts the proxy list on a
    // CONNECT and on a plain request to the proxy, never inside a tunnel or to a server.
    // Host, Authorization and Cookie go only to the origin given to Open. The cookies that
    // earlier answers of the chain set go where they belong (ChainCookies). A Referer goes
    // without user information, and not at all from https to http.
    void wire_headers(CurlList& to_server, CurlList& to_proxy, const Hop& hop, const ChainCookies& cookies) const {
        const bool chain_cookies = cookies.touches(hop.url);
        bool accept = false, content_type = false, expect = false, proxy_connection = false, cookie = false;
        for (const auto& [name, value] : headers_) {
            if (equals_ignoring_case(name, "Content-Length") || (hop.body_dropped && is_body_header(name))) continue;
            const bool is_cookie = equals_ignoring_case(name, "Cookie");
            if (!hop.first_origin && (equals_ignoring_case(name, "Host") || equals_ignoring_case(name, "Authorization") || is_cookie))
                continue;
            accept |= equals_ignoring_case(name, "Accept");
            content_type |= equals_ignoring_case(name, "Content-Type");
            expect |= equals_ignoring_case(name, "Expect");
            proxy_connection |= equals_ignoring_case(name, "Proxy-Connection");
            std::optional<std::string> sent = value;
            // The first Cookie line also carries the cookies the chain set; every one leaves
            // out the caller's cookies that the chain set or deleted, and goes only if that
            // leaves something.
            if (is_cookie && chain_cookies) {
                sent = cookies.merged(hop.url, value, !cookie);
                if (sent->empty()) sent.reset();
            }
            cookie |= is_cookie;
            if (equals_ignoring_case(name, "Referer")) sent = referer_for(value, hop.url);
            if (!sent) continue;
            const std::string line = sent->empty() ? name + ";" : name + ": " + *sent;
            append_line(equals_ignoring_case(name, "Proxy-Authorization") ? to_proxy : to_server, line);
        }
        if (!cookie && chain_cookies)
            if (const std::string set = cookies.merged(hop.url, {}, true); !set.empty()) append_line(to_server, "Cookie: " + set);
        if (!accept) append_line(to_server, "Accept:");
        if (!content_type) append_line(to_server, "Content-Type:");
        if (!expect) append_line(to_server, "Expect:");
        if (!proxy_connection) append_line(to_server, "Proxy-Connection:");
    }

    static void set_method_and_body(CURL* curl, const Hop& hop) {
        if (hop.verb == "GET" && hop.body.empty()) {
            curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
            return;
        }
        // curl's HEAD mode reads no body after any head, a challenge's included, so that it
        // can answer a 401 or 407 and go on; but it sends no body.
        if (hop.verb == "HEAD" && hop.body.empty()) {
            curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
            return;
        }
        // A body goes out with any verb; POST and PUT always carry one, empty or not.
        if (!hop.body.empty() || hop.verb == "POST" || hop.verb == "PUT") {
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(hop.body.size()));
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, hop.body.empty() ? "" : hop.body.data());
        }
        if (hop.verb != "POST") curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, hop.verb.c_str());
    }

    // Each flag forgives its own kind of error and nothing else. The chain is checked by
    // OpenSSL, which lets the forgiven errors through; the name by curl, unless forgiven. A
    // connection or TLS session that forgave something is never used again, so no later
    // exchange inherits the forgiveness.
    void set_certificate_checks(CURL* curl) const {
        if (ignored_certificate_errors_ & ignore_name_mismatch) curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 0L);
        const std::intptr_t forgiven =
            ignored_certificate_errors_ & (ignore_unknown_authority | ignore_wrong_usage | ignore_date_invalid);
        if (forgiven == 0) return;
        curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, &forgive_certificate_errors);
        curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, reinterpret_cast<void*>(forgiven));
        curl_easy_setopt(curl, CURLOPT_SSL_SESSIONID_CACHE, 0L);
        curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
    }

    // Server credentials answer only the origin given to Open; proxy credentials every hop.
    void set_credentials(CURL* curl, bool first_origin) const {
        if (server_credentials_ && first_origin) {
            curl_easy_setopt(curl, CURLOPT_USERNAME, server_credentials_->user.c_str());
            curl_easy_setopt(curl, CURLOPT_PASSWORD, server_credentials_->password.c_str());
            curl_easy_setopt(curl, CURLOPT_HTTPAUTH, CURLAUTH_ANY);
        }
        if (proxy_credentials_) {
            curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, proxy_credentials_->user.c_str());
            curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, proxy_credentials_->password.c_str());
            curl_easy_setopt(curl, CURLOPT_PROXYAUTH, CURLAUTH_ANY);
        }
    }

    // Redirects are followed here, hop by hop, so that each request is built whole for its
    // own address: verb, body, headers, credentials, and whether it goes through a tunnel.
    void send(std::string_view body) {
        response_.reset();
        if (!opened_) return record_failure("Send before Open");
        if (!curl_) curl_ = new_curl_easy();
        if (!curl_) return record_failure("no transfer handle");
        if (!multi_) multi_.reset(curl_multi_init());
        const std::string origin = origin_of(url_);
        Hop hop{verb_, url_, body};
        using std::chrono::milliseconds;
        PhaseWatch watch(milliseconds(std::max(resolve_ms_, 0)), milliseconds(std::max(connect_ms_, 0)),
                         milliseconds(std::max(send_ms_, 0)), milliseconds(std::max(receive_ms_, 0)), body_cap_);
        ChainCookies cookies;
        for (int redirects = 0;; ++redirects) {
            std::optional<std::string> next = perform(hop, watch, cookies);
            if (!next) return;
            const std::int32_t status = response_->status;
            response_.reset();
            if (redirects == max_redirects) return record_failure("more than " + std::to_string(max_redirects) + " redirects");
            std::optional<std::string> address = redirect_address(*next, hop.url);
            if (!address) return record_failure("redirected to no http or https address: " + *next);
            hop = hop.redirected(status, std::move(*address), origin);
        }
    }

    // Sends one request and keeps its response. Gives the Location value of a redirect that is
    // to be followed; nullopt for a final response or a failed request.
    std::optional<std::string> perform(const Hop& hop, PhaseWatch& watch, ChainCookies& cookies) {
        CURL* curl = curl_.get();
        curl_easy_reset(curl);
        CurlList routes, to_server, to_proxy;
        apply_common_options(curl, routes);
        curl_easy_setopt(curl, CURLOPT_URL, hop.url.c_str());
        curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
        set_method_and_body(curl, hop);
        wire_headers(to_server, to_proxy, hop, cookies);
        curl_easy_setopt(curl, CURLOPT_HEADEROPT, CURLHEADER_SEPARATE);
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, to_server.get());
        if (to_proxy) curl_easy_setopt(curl, CURLOPT_PROXYHEADER, to_proxy.get());
        if (!proxy_.empty()) curl_easy_setopt(curl, CURLOPT_PROXY, proxy_.c_str());
        set_certificate_checks(curl);
        set_credentials(curl, hop.first_origin);

        Incoming in;
        in.head_with_body = hop.verb == "HEAD" && !hop.body.empty();
        in.head = hop.verb == "HEAD";
        in.follow_redirects = follow_redirects_;
        curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        watch.attach(curl, in.body, in);
        char error[CURL_ERROR_SIZE] = "";
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);

        const CURLcode result = perform_transfer(multi_.get(), curl);
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
        if (!watch.succeeded(result)) {
            record_failure(std::string(curl_easy_strerror(result)) + (*error ? ": " : "") + error);
            return std::nullopt;
        }
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        std::string headers;
        for (const std::string& line : in.header_lines) {
            if (!headers.empty()) headers += "\r\n";
            headers += line;
        }
        const std::optional<std::string_view> location = in.redirect(status);
        if (location) cookies.take(hop.url, in.header_lines);
        std::optional<std::string> next = location ? std::optional<std::string>(*location) : std::nullopt;
        response_ = Response{std::move(in.body), std::move(headers), static_cast<std::int32_t>(status)};
        return next;
    }

    // The platform object's own defaults: no limit on name resolution, a minute to connect,
    // half a minute for each of sending and receiving.
    std::int32_t resolve_ms_ = 0;
    std::int32_t connect_ms_ = 60000;
    std::int32_t send_ms_ = 30000;
    std::int32_t receive_ms_ = 30000;
    size_t body_cap_;
    std::string proxy_;
    bool follow_redirects_ = true;
    std::int32_t ignored_certificate_errors_ = 0;

    bool opened_ = false;
    std::string verb_;
    std::string url_;
    std::vector<std::pair<std::string, std::string>> headers_;
    std::optional<Credentials> server_credentials_;
    std::optional<Credentials> proxy_credentials_;

    // Kept between exchanges so that a reused object reuses its connections.
    CurlEasy curl_;
    CurlMulti multi_;
    std::optional<Response> response_;
};

HttpRequestFactory current_factory = &new_curl_http_request;

}  // namespace

std::shared_ptr<HttpRequest> new_curl_http_request() { return new_curl_http_request_with_cap(default_response_body_cap); }

std::shared_ptr<HttpRequest> new_curl_http_request_with_cap(size_t body_cap) {
    try {
        return std::make_shared<CurlHttpRequest>(body_cap);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

std::shared_ptr<HttpRequest> create_http_request() { return current_factory(); }

HttpRequestFactory set_http_request_factory(HttpRequestFactory factory) {
    return std::exchange(current_factory, factory);
}
