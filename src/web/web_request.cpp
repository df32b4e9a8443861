#include "web/web_request.h"

#include "platform/rt.h"
#include "text/base64.h"
#include "text/markers.h"
#include "web/charset.h"
#include "web/cookies.h"
#include "web/header_helpers.h"

#include <algorithm>
#include <array>

namespace {

const Text line_break = "\r\n";

// Stands in for a caller's object variable that holds none: calls do nothing, reads are empty.
class NoRequest final : public HttpRequest {
public:
    void SetTimeouts(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override { absent(); }
    void SetProxy(std::int32_t, const Text&) override { absent(); }
    void Open(const Text&, const Text&, bool) override { absent(); }
    void Option(std::int32_t, std::int32_t) override { absent(); }
    void SetCredentials(const Text&, const Text&, std::int32_t) override { absent(); }
    void SetRequestHeader(const Text&, const Text&) override { absent(); }
    void Send(const Text&) override { absent(); }
    void Send(const Bytes&) override { absent(); }
    Bytes ResponseBody() override { return absent(), Bytes(); }
    Text GetAllResponseHeaders() override { return absent(), Text(); }
    std::int32_t Status() override { return absent(), 0; }

private:
    void absent() { record_failure("no request object"); }
};

Text verb_of(std::int32_t method_index) {
    static const std::array<Text, 8> verbs = {"GET", "POST", "HEAD", "PUT", "OPTIONS", "DELETE", "TRACE", "CONNECT"};
    return verbs[static_cast<size_t>(method_index)];
}

// Appends, after CR LF, each default line whose search text `headers` lacks (letter case
// ignored, anywhere in the text); Content-Type only for a POST.
void complete(Text& headers, const Text& url, bool post) {
    const std::array<std::pair<Text, Text>, 5> defaults = {{
        {"Accept:", "Accept: */*"},
        {"Referer:", Text("Referer: ") + url},
        {"Accept-Language:", "Accept-Language: zh-cn"},
        {"User-Agent:", "User-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)"},
        {"Content-Type:", "Content-Type: application/x-www-form-urlencoded"},
    }};
    for (size_t i = 0; i < defaults.size(); ++i) {
        const auto& [sought, line] = defaults[i];
        if (i == 4 && !post) break;
        if (rt_find(headers, sought, 1, true) == -1) headers += line_break + line;
    }
}

// One header per non-empty line, except the line Connection: keep-alive (exactly so);
// a text without CR LF is one header, whatever it holds.
void send_header_lines(HttpRequest& request, const Text& headers) {
    if (rt_find(headers, line_break) == -1) {
        request.SetRequestHeader(header_name(headers), header_value(headers));
        return;
    }
    for (const Text& line : rt_split(headers, line_break)) {
        if (line.empty()) continue;
        const Text name = header_name(line), value = header_value(line);
        if (name == Text("Connection") && value == Text("keep-alive")) continue;
        request.SetRequestHeader(name, value);
    }
}

// The cookie text of the response's "Set-Cookie: " lines: each cookie's name=value without
// its attributes, joined by "; ".
Text response_cookies(const Text& response_headers) {
    Text cookies;
    for (const Text& line : rt_split(response_headers, line_break)) {
        if (text_left_of(line, ": ") != Text("Set-Cookie")) continue;
        const Text entry = rt_find(line, ";") != -1 ? text_between(line, "Set-Cookie:", ";")
                                                    : rt_replace(line, "Set-Cookie:", {}, 1, std::nullopt, false);
        cookies += rt_trim(entry) + "; ";
    }
    if (rt_right(cookies, 2) == Text("; ")) cookies = rt_left(cookies, rt_text_length(cookies) - 2);
    return cookies;
}

// Milliseconds for each phase; the largest count of seconds that fits when it is huge.
std::int32_t phase_milliseconds(std::int32_t timeout_seconds) {
    if (timeout_seconds < 1) return 15000;
    return static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{timeout_seconds} * 1000, INT32_MAX));
}

}  // namespace

Bytes web_request(const Text& url, const WebRequestOptions& options) {
    const bool merge = options.merge_cookies_flag.value_or(true);
    const bool completing = options.complete_headers.value_or(true);
    const bool normalizing = options.normalize_names.value_or(true);
    com_init();
    const std::int32_t method = options.method_index < 0 || options.method_index > 7 ? 0 : options.method_index;

    std::shared_ptr<HttpRequest> request;
    if (options.request_object) {
        request = *options.request_object;
        if (!request) request = std::make_shared<NoRequest>();
    } else {
        request = create_http_request();
        if (!request) {
            com_uninit();
            return {};
        }
    }

    if (options.timeout_seconds != -1) {
        const std::int32_t t = phase_milliseconds(options.timeout_seconds);
        request->SetTimeouts(t, t, t, t);
    }
    if (!options.proxy.empty()) request->SetProxy(HttpRequest::proxy_named, options.proxy);
    request->Open(verb_of(method), url, false);
    if (options.no_redirect) request->Option(HttpRequest::option_follow_redirects, 0);
    // Certificate errors are never ignored: the peer is always verified.

    Text omitted_headers;
    Text& headers = options.headers ? *options.headers : omitted_headers;
    if (completing) complete(headers, url, method == 1);
    if (normalizing) headers = normalize_header_names(headers);

    if (!options.proxy.empty() && !options.proxy_user.empty()) {
        const std::int32_t flag = options.credential_flag.value_or(1);
        request->SetCredentials(options.proxy_user, options.proxy_password, flag);
        if (flag == 1) {
            Bytes user_and_password = rt_to_bytes(options.proxy_user + ":" + options.proxy_password);
            request->SetRequestHeader("Proxy-Authorization", Text("Basic ") + base64_encode(user_and_password));
        }
    }
    if (options.cookies) {
        Text& cookies = *options.cookies;
        if (!cookies.empty() && rt_find(cookies, "Cookie:", 1, true) != -1)
            cookies = rt_replace(cookies, "Cookie:", {}, 1, std::nullopt, false);
        request->SetRequestHeader("Cookie", cookies);
    }
    send_header_lines(*request, headers);

    if (options.body_bytes && !options.body_bytes->empty()) request->Send(*options.body_bytes);
    else request->Send(options.data);

    // A caller's object may be read again; an object of our own is released below, so its
    // body is handed over rather than copied.
    Bytes body = options.request_object ? request->ResponseBody() : request->TakeResponseBody();
    Text omitted_headers_out, omitted_cookies_out;
    std::int32_t omitted_status;
    Text& headers_out = options.headers_out ? *options.headers_out : omitted_headers_out;
    Text& cookies_out = options.cookies_out ? *options.cookies_out : omitted_cookies_out;
    headers_out = request->GetAllResponseHeaders();
    (options.status_out ? *options.status_out : omitted_status) = request->Status();
    cookies_out = response_cookies(headers_out);
    if (merge && options.cookies) cookies_out = merge_cookies(*options.cookies, cookies_out);

    request.reset();
    com_uninit();
    return body;
}
