#include "platform/http_request.h"

#include "platform/curl_common.h"

#include <algorithm>
#include <cctype>
#include <chrono>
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

struct Credentials {
    std::string user;
    std::string password;
};

// What a transfer collects. A new status line (an interim response, or the next one after a
// redirect) starts over, so the final response is what stays.
struct Incoming {
    CURL* curl = nullptr;
    size_t body_cap = 0;
    std::vector<std::string> header_lines;
    Bytes body;

    static size_t on_header(char* data, size_t size, size_t count, void* self) {
        auto& in = *static_cast<Incoming*>(self);
        const size_t n = size * count;
        std::string_view line(data, n);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
        try {
            if (line.starts_with("HTTP/")) {
                in.header_lines.clear();
                in.body.clear();
            } else if (line.empty()) {
                in.reserve_announced_length(in.body_cap);
            } else {
                in.header_lines.emplace_back(line);
            }
        } catch (const std::bad_alloc&) {
            return 0;  // ends the transfer as failed
        }
        return n;
    }

    // Room for an announced body, up to the cap (the rest grows as it comes).
    void reserve_announced_length(size_t cap) {
        curl_off_t length = -1;
        curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        if (length > 0) body.reserve(std::min(static_cast<size_t>(length), cap));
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
        if (!is_web_address(url.view())) return record_failure("not an http or https address: " + url.str());
        verb_ = verb.str();
        url_ = url.str();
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

    bool through_tunnel() const {
        return !proxy_.empty() && url_.size() >= 6 && equals_ignoring_case(url_.substr(0, 6), "https:");
    }

    // The caller's headers in order, each as "name: value" (curl's "name;" form for an empty
    // value). Content-Length never goes out as given: curl sends the true length. curl's own
    // Accept, Content-Type, Expect and Proxy-Connection lines are suppressed unless the caller
    // set them. Over a tunnel, Proxy-Authorization goes to the proxy in the CONNECT request.
    void wire_headers(CurlList& to_server, CurlList& to_proxy) const {
        bool accept = false, content_type = false, expect = false, proxy_connection = false;
        const bool tunnel = through_tunnel();
        for (const auto& [name, value] : headers_) {
            if (equals_ignoring_case(name, "Content-Length")) continue;
            accept |= equals_ignoring_case(name, "Accept");
            content_type |= equals_ignoring_case(name, "Content-Type");
            expect |= equals_ignoring_case(name, "Expect");
            proxy_connection |= equals_ignoring_case(name, "Proxy-Connection");
            const std::string line = value.empty() ? name + ";" : name + ": " + value;
            const bool for_proxy = tunnel && equals_ignoring_case(name, "Proxy-Authorization");
            append_line(for_proxy ? to_proxy : to_server, line);
        }
        if (!accept) append_line(to_server, "Accept:");
        if (!content_type) append_line(to_server, "Content-Type:");
        if (!expect) append_line(to_server, "Expect:");
        if (!proxy_connection) append_line(to_server, "Proxy-Connection:");
    }

    void set_method_and_body(CURL* curl, std::string_view body) const {
        if (verb_ == "HEAD") {
            curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
            return;
        }
        if (verb_ == "GET" && body.empty()) {
            curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
            return;
        }
        if (verb_ != "POST") curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, verb_.c_str());
        // A body goes out with any verb; POST and PUT always carry one, empty or not.
        if (!body.empty() || verb_ == "POST" || verb_ == "PUT") {
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.empty() ? "" : body.data());
        }
    }

    void set_certificate_checks(CURL* curl) const {
        const std::int32_t peer = ignore_unknown_authority | ignore_wrong_usage | ignore_date_invalid;
        if (ignored_certificate_errors_ & peer) curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 0L);
        if (ignored_certificate_errors_ & ignore_name_mismatch) curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 0L);
    }

    void set_credentials(CURL* curl) const {
        if (server_credentials_) {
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

    void send(std::string_view body) {
        response_.reset();
        if (!opened_) return record_failure("Send before Open");
        if (curl_) curl_easy_reset(curl_.get());
        else curl_ = new_curl_easy();
        if (!curl_) return record_failure("no transfer handle");
        CURL* curl = curl_.get();

        CurlList routes, to_server, to_proxy;
        apply_common_options(curl, routes);
        curl_easy_setopt(curl, CURLOPT_URL, url_.c_str());
        curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
        set_method_and_body(curl, body);
        wire_headers(to_server, to_proxy);
        curl_easy_setopt(curl, CURLOPT_HEADEROPT, CURLHEADER_SEPARATE);
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, to_server.get());
        if (to_proxy) curl_easy_setopt(curl, CURLOPT_PROXYHEADER, to_proxy.get());
        if (!proxy_.empty()) curl_easy_setopt(curl, CURLOPT_PROXY, proxy_.c_str());
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, follow_redirects_ ? 1L : 0L);
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
        set_certificate_checks(curl);
        set_credentials(curl);

        Incoming in{curl, body_cap_, {}, {}};
        curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &Incoming::on_header);
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, &in);
        using std::chrono::milliseconds;
        PhaseWatch watch(milliseconds(std::max(resolve_ms_, 0)), milliseconds(std::max(connect_ms_, 0)),
                         milliseconds(std::max(send_ms_, 0)), milliseconds(std::max(receive_ms_, 0)), body_cap_);
        watch.attach(curl, &append_to_bytes, &in.body);
        char error[CURL_ERROR_SIZE] = "";
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);

        const CURLcode result = curl_easy_perform(curl);
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
        if (result != CURLE_OK)
            return record_failure(std::string(curl_easy_strerror(result)) + (*error ? ": " : "") + error);
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        std::string headers;
        for (const std::string& line : in.header_lines) {
            if (!headers.empty()) headers += "\r\n";
            headers += line;
        }
        response_ = Response{std::move(in.body), std::move(headers), static_cast<std::int32_t>(status)};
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

    CurlEasy curl_;  // kept between exchanges so that a reused object reuses its connections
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
