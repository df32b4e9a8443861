#include "web/web_request.h"

#include "platform/http_route.h"

#include "support/address_bytes.h"
#include "support/raw_test_server.h"
#include "support/test_certificates.h"
#include "support/test_https_server.h"
#include "support/test_proxy.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

const std::string ie9 = "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";

std::string text_of(const Bytes& bytes) { return std::string(view_of(bytes)); }

// A request object that writes down every call, one line each, and answers the reads from
// a canned response.
class RecordingRequest final : public HttpRequest {
public:
    std::vector<std::string> calls;
    Bytes body = bytes_of("canned");
    Text response_headers;
    std::int32_t status = 200;

    void SetTimeouts(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) override {
        log("SetTimeouts " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c) + " " +
            std::to_string(d));
    }
    void SetProxy(std::int32_t setting, const Text& server) override {
        log("SetProxy " + std::to_string(setting) + " " + server.str());
    }
    void Open(const Text& verb, const Text& url, bool asynchronous) override {
        log("Open " + verb.str() + " " + url.str() + (asynchronous ? " async" : " sync"));
    }
    void Option(std::int32_t index, std::int32_t value) override {
        log("Option " + std::to_string(index) + " " + std::to_string(value));
    }
    void SetCredentials(const Text& user, const Text& password, std::int32_t target) override {
        log("SetCredentials " + user.str() + " " + password.str() + " " + std::to_string(target));
    }
    void SetRequestHeader(const Text& name, const Text& value) override {
        log("Header [" + name.str() + "] [" + value.str() + "]");
    }
    void Send(const Text& data) override { log("Send text [" + data.str() + "]"); }
    void Send(const Bytes& data) override { log("Send bytes [" + text_of(data) + "]"); }
    Bytes ResponseBody() override { return log("ResponseBody"), body; }
    Text GetAllResponseHeaders() override { return log("GetAllResponseHeaders"), response_headers; }
    std::int32_t Status() override { return log("Status"), status; }

    // The calls that set headers, in order.
    std::vector<std::string> header_calls() const {
        std::vector<std::string> headers;
        for (const std::string& call : calls)
            if (call.starts_with("Header ")) headers.push_back(call);
        return headers;
    }

private:
    void log(std::string call) { calls.push_back(std::move(call)); }
};

class WebRequestWithRecorder : public ::testing::Test {
protected:
    // web_request on the recording object, with the options given.
    Bytes run(const Text& url, WebRequestOptions options) {
        options.request_object = &object_;
        return web_request(url, options);
    }
    RecordingRequest& recorder() { return *recorder_; }

private:
    std::shared_ptr<RecordingRequest> recorder_ = std::make_shared<RecordingRequest>();
    std::shared_ptr<HttpRequest> object_ = recorder_;
};

TEST_F(WebRequestWithRecorder, DefaultGetMakesTheCallsInOrder) {
    Text headers, headers_out;
    std::int32_t status = 0;
    recorder().response_headers = "Server: x";
    EXPECT_EQ(text_of(run("u", {.headers = &headers, .headers_out = &headers_out, .status_out = &status})), "canned");
    EXPECT_THAT(recorder().calls,
                ElementsAre("SetTimeouts 15000 15000 15000 15000", "Open GET u sync", "Header [Accept] [*/*]",
                            "Header [Referer] [u]", "Header [Accept-Language] [zh-cn]", "Header [User-Agent] [" + ie9 + "]",
                            "Send text []", "ResponseBody", "GetAllResponseHeaders", "Status"));
    EXPECT_EQ(headers.str(), "Accept: */*\r\nReferer: u\r\nAccept-Language: zh-cn\r\nUser-Agent: " + ie9);
    EXPECT_EQ(headers_out.str(), "Server: x");
    EXPECT_EQ(status, 200);
}

TEST_F(WebRequestWithRecorder, VerbsAndTheirDefaultContentType) {
    struct Case {
        std::optional<std::int32_t> method_index;
        std::string open;
        bool content_type;
    };
    const std::vector<Case> cases = {
        {std::nullopt, "Open GET u sync", false}, {0, "Open GET u sync", false},   {-1, "Open GET u sync", false},
        {8, "Open GET u sync", false},            {1, "Open POST u sync", true},   {2, "Open HEAD u sync", false},
        {3, "Open PUT u sync", false},            {7, "Open CONNECT u sync", false},
    };
    for (const Case& c : cases) {
        recorder().calls.clear();
        run("u", {.method_index = c.method_index.value_or(0)});
        EXPECT_EQ(recorder().calls.at(1), c.open);
        const auto headers = recorder().header_calls();
        EXPECT_EQ(headers.size(), c.content_type ? 5u : 4u) << c.open;
        if (c.content_type) {
            EXPECT_EQ(headers.back(), "Header [Content-Type] [application/x-www-form-urlencoded]");
        }
    }
}

TEST_F(WebRequestWithRecorder, HeaderCompletionNormalisationAndSending) {
    struct Case {
        const char* what;
        std::string headers;
        bool complete, normalize;
        std::string completed;            // the caller's variable afterwards
        std::vector<std::string> sent;    // the SetRequestHeader calls
    };
    const std::string defaults_after_accept =
        "\r\nReferer: u\r\nAccept-Language: zh-cn\r\nUser-Agent: " + ie9;
    const std::vector<Case> cases = {
        {"a present name in any case", "accept: text/html", true, true,
         "Accept: text/html" + defaults_after_accept,
         {"Header [Accept] [text/html]", "Header [Referer] [u]", "Header [Accept-Language] [zh-cn]",
          "Header [User-Agent] [" + ie9 + "]"}},
        {"a search text inside a name or value counts", "X-Accept: 1\r\nX-Note: User-Agent: none", true, false,
         "X-Accept: 1\r\nX-Note: User-Agent: none\r\nReferer: u\r\nAccept-Language: zh-cn",
         {"Header [X-Accept] [1]", "Header [X-Note] [User-Agent: none]", "Header [Referer] [u]",
          "Header [Accept-Language] [zh-cn]"}},
        {"Accept-Language does not stand for Accept", "Accept-Language: en", true, false,
         "Accept-Language: en\r\nAccept: */*\r\nReferer: u\r\nUser-Agent: " + ie9,
         {"Header [Accept-Language] [en]", "Header [Accept] [*/*]", "Header [Referer] [u]",
          "Header [User-Agent] [" + ie9 + "]"}},
        {"keep-alive exactly is not sent", "Host: h\r\nConnection: keep-alive\r\nConnection: Keep-Alive", false, false,
         "Host: h\r\nConnection: keep-alive\r\nConnection: Keep-Alive",
         {"Header [Host] [h]", "Header [Connection] [Keep-Alive]"}},
        {"one line without CR LF is sent whatever it is", "Connection: keep-alive", false, false,
         "Connection: keep-alive", {"Header [Connection] [keep-alive]"}},
        {"empty text: one call with empty name and value", "", false, false, "", {"Header [] []"}},
        {"empty lines skipped, lines without colon sent empty", "a: 1\r\nno colon\r\n\r\nb : 2 ", false, false,
         "a: 1\r\nno colon\r\n\r\nb : 2 ", {"Header [a] [1]", "Header [] []", "Header [b] [2]"}},
        {"normalising drops lines without colon", "a: 1\r\nno colon\r\nx-y-z:3", false, true, "A: 1\r\nX-Y-Z:3",
         {"Header [A] [1]", "Header [X-Y-Z] [3]"}},
        {"completion of empty headers before normalisation", "", true, false,
         "\r\nAccept: */*" + defaults_after_accept,
         {"Header [Accept] [*/*]", "Header [Referer] [u]", "Header [Accept-Language] [zh-cn]",
          "Header [User-Agent] [" + ie9 + "]"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        recorder().calls.clear();
        Text headers(c.headers);
        run("u", {.headers = &headers, .complete_headers = c.complete, .normalize_names = c.normalize});
        EXPECT_EQ(headers.str(), c.completed);
        EXPECT_THAT(recorder().header_calls(), ElementsAreArray(c.sent));
    }
}

TEST_F(WebRequestWithRecorder, TimeOuts) {
    const std::vector<std::pair<std::int32_t, std::string>> cases = {
        {0, "SetTimeouts 15000 15000 15000 15000"},   {-5, "SetTimeouts 15000 15000 15000 15000"},
        {30, "SetTimeouts 30000 30000 30000 30000"},  {1, "SetTimeouts 1000 1000 1000 1000"},
        {-1, "Open GET u sync"},  // the object's own time-outs stay
        {3000000, "SetTimeouts 2147483647 2147483647 2147483647 2147483647"},
    };
    for (const auto& [seconds, first_call] : cases) {
        recorder().calls.clear();
        run("u", {.timeout_seconds = seconds});
        EXPECT_EQ(recorder().calls.at(0), first_call) << seconds;
    }
}

TEST_F(WebRequestWithRecorder, ProxyAndCredentials) {
    struct Case {
        const char* what;
        WebRequestOptions options;
        std::vector<std::string> calls;  // up to the first default header line
    };
    const std::vector<Case> cases = {
        {"proxy alone", {.proxy = "p:8080"}, {"SetProxy 2 p:8080", "Open GET u sync"}},
        {"user without proxy", {.proxy_user = "me", .proxy_password = "pw"}, {"Open GET u sync"}},
        {"proxy credentials", {.proxy = "p:8080", .proxy_user = "me", .proxy_password = "pw"},
         {"SetProxy 2 p:8080", "Open GET u sync", "SetCredentials me pw 1",
          "Header [Proxy-Authorization] [Basic bWU6cHc=]"}},
        {"empty password", {.proxy = "p:8080", .proxy_user = "me"},
         {"SetProxy 2 p:8080", "Open GET u sync", "SetCredentials me  1", "Header [Proxy-Authorization] [Basic bWU6]"}},
        {"server credentials", {.proxy = "p:8080", .proxy_user = "me", .proxy_password = "pw", .credential_flag = 0},
         {"SetProxy 2 p:8080", "Open GET u sync", "SetCredentials me pw 0"}},
        {"no redirect", {.no_redirect = true}, {"Open GET u sync", "Option 6 0"}},
    };
    for (Case c : cases) {
        SCOPED_TRACE(c.what);
        recorder().calls.clear();
        c.options.timeout_seconds = -1;
        run("u", c.options);
        const auto& calls = recorder().calls;
        const auto end = std::find(calls.begin(), calls.end(), "Header [Accept] [*/*]");
        EXPECT_THAT(std::vector<std::string>(calls.begin(), end), ElementsAreArray(c.calls));
    }
}

TEST_F(WebRequestWithRecorder, CookiesSentFromTheCallersText) {
    struct Case {
        std::optional<std::string> cookies;  // nullopt: not given
        std::optional<std::string> header;   // the Cookie header's value; nullopt: none
        std::string after;                   // the caller's variable afterwards (merged with nothing)
    };
    const std::vector<Case> cases = {
        {"Cookie: a=1; b=2", " a=1; b=2", "a=1; b=2"},
        {"COOKIE:a=1", "a=1", "a=1"},
        {"", "", ""},
        {std::nullopt, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        recorder().calls.clear();
        Text cookies(c.cookies.value_or(""));
        run("u", {.cookies = c.cookies ? &cookies : nullptr, .complete_headers = false});
        const auto headers = recorder().header_calls();
        if (c.header) EXPECT_EQ(headers.at(0), "Header [Cookie] [" + *c.header + "]");
        else EXPECT_EQ(headers.at(0), "Header [] []");
        EXPECT_EQ(cookies.str(), c.after);
    }
}

TEST_F(WebRequestWithRecorder, ResponseCookiesAndMerging) {
    struct Case {
        const char* what;
        std::string response_headers;
        std::optional<std::string> cookies;
        bool merge;
        std::string cookies_after, cookies_out;
    };
    const std::string two_set = "Date: x\r\nSet-Cookie: sid=9; path=/; HttpOnly\r\nSet-Cookie: lang=zh";
    const std::vector<Case> cases = {
        {"entries without attributes", two_set, std::nullopt, true, "", "sid=9; lang=zh"},
        {"merged into the caller's cookies", two_set, "a=1; sid=1", true, "sid=9; lang=zh; a=1", "sid=9; lang=zh; a=1"},
        {"merging off", two_set, "a=1; sid=1", false, "a=1; sid=1", "sid=9; lang=zh"},
        {"odd forms are not cookies", "set-cookie: a=1\r\nSet-Cookie:b=1\r\nSet-Cookie : c=1\r\nno colon", std::nullopt,
         true, "", ""},
        {"no Set-Cookie", "Server: x", "a=1", true, "a=1", "a=1"},
        {"a deleted cookie", "Set-Cookie: a=deleted; expires=Thu, 01 Jan 1970", "a=1; b=2", true, "b=2", "b=2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        recorder().response_headers = Text(c.response_headers);
        Text cookies(c.cookies.value_or("")), cookies_out = "stale";
        run("u", {.cookies = c.cookies ? &cookies : nullptr, .cookies_out = &cookies_out, .merge_cookies_flag = c.merge});
        EXPECT_EQ(cookies.str(), c.cookies_after);
        EXPECT_EQ(cookies_out.str(), c.cookies_out);
    }
}

TEST_F(WebRequestWithRecorder, BodyBytesWinOverData) {
    const Bytes bytes = bytes_of(std::string("b\0y", 3));
    const Bytes empty;
    run("u", {.method_index = 1, .data = "text", .body_bytes = &bytes});
    run("u", {.method_index = 1, .data = "text", .body_bytes = &empty});
    std::vector<std::string> sends;
    for (const std::string& call : recorder().calls)
        if (call.starts_with("Send")) sends.push_back(call);
    EXPECT_THAT(sends, ElementsAre("Send bytes [" + std::string("b\0y", 3) + "]", "Send text [text]"));
}

TEST_F(WebRequestWithRecorder, CallerKeepsItsObject) {
    auto object = std::static_pointer_cast<HttpRequest>(std::make_shared<RecordingRequest>());
    web_request("u", {.request_object = &object});
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object.use_count(), 1);
    EXPECT_FALSE(static_cast<RecordingRequest&>(*object).calls.empty());
}

// The caller's variables, filled with values a call must not touch.
struct CallerVariables {
    Text headers = "X: 1", cookies = "Cookie: a=1", cookies_out = "old out", headers_out = "old headers";
    std::int32_t status = 77;
    WebRequestOptions options() {
        return {.cookies = &cookies, .cookies_out = &cookies_out, .headers = &headers, .headers_out = &headers_out,
                .status_out = &status};
    }
};

TEST(WebRequest, ObjectThatCannotBeCreatedChangesNothing) {
    const HttpRequestFactory real = set_http_request_factory([] { return std::shared_ptr<HttpRequest>(); });
    CallerVariables v;
    EXPECT_THAT(web_request("https://127.0.0.1:1/", v.options()), IsEmpty());
    set_http_request_factory(real);
    EXPECT_EQ(v.headers.str(), "X: 1");
    EXPECT_EQ(v.cookies.str(), "Cookie: a=1");
    EXPECT_EQ(v.cookies_out.str(), "old out");
    EXPECT_EQ(v.headers_out.str(), "old headers");
    EXPECT_EQ(v.status, 77);
}

TEST(WebRequest, GivenVariableWithoutObjectGivesEmptyReads) {
    CallerVariables v;
    const std::shared_ptr<HttpRequest> none;
    WebRequestOptions options = v.options();
    options.request_object = &none;
    EXPECT_THAT(web_request("u", options), IsEmpty());
    EXPECT_EQ(v.headers.str(), "X: 1\r\nAccept: */*\r\nReferer: u\r\nAccept-Language: zh-cn\r\nUser-Agent: " + ie9);
    EXPECT_EQ(v.headers_out.str(), "");
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.cookies.str(), "a=1");  // "Cookie:" removed, then merged with nothing
    EXPECT_EQ(v.cookies_out.str(), "a=1");
}

// Against real loopback servers.
class WebRequestOnTheWire : public ::testing::Test {
protected:
    void TearDown() override {
        http_route_clear();
        trust_test_ca(true);
    }
};

TEST_F(WebRequestOnTheWire, DefaultGetAndPostSendTheCompletedLinesInOrder) {
    RawTestServer server;
    const std::string url = server.url("/page?x=1");
    const std::string host = "Host: 127.0.0.1:" + std::to_string(server.port());
    EXPECT_EQ(text_of(web_request(Text(url))), "ok");
    EXPECT_EQ(text_of(web_request(Text(url), {.method_index = 1, .data = "wd=a&submit=search"})), "ok");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_THAT(requests[0].header_lines, ElementsAre(host, "Accept: */*", "Referer: " + url, "Accept-Language: zh-cn",
                                                      "User-Agent: " + ie9));
    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_THAT(requests[1].header_lines,
                ElementsAre(host, "Accept: */*", "Referer: " + url, "Accept-Language: zh-cn", "User-Agent: " + ie9,
                            "Content-Type: application/x-www-form-urlencoded", "Content-Length: 18"));
    EXPECT_EQ(requests[1].body, "wd=a&submit=search");
}

TEST_F(WebRequestOnTheWire, CatalogueHeaderSetGoesOutUnchangedWithTheTrueLength) {
    RawTestServer server;
    http_route_add("www.florvane.test", 443, server.port());
    const std::vector<std::string> nine = {
        "Accept: application/x-ms-application, image/jpeg, application/xaml+xml, image/gif, image/pjpeg, "
        "application/x-ms-xbap, */*",
        "Referer: https://www.florvane.test/?m=vod-type-id-4.html",
        "Accept-Language: zh-CN",
        "User-Agent: Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
        "Chrome/73.0.3683.75 Safari/537.36",
        "Content-Type: application/x-www-form-urlencoded",
        "Host: www.florvane.test",
        "Content-Length: 62",
        "Connection: Keep-Alive",
        "Cache-Control: no-cache",
    };
    Text joined;
    for (const std::string& line : nine) joined += Text(joined.empty() ? "" : "\r\n") + Text(line);
    for (std::int32_t method : {0, 1}) {
        Text headers = joined;
        web_request("https://www.florvane.test/index.php?m=vod-search",
                    {.method_index = method, .data = method == 1 ? "wd=&submit=search" : "", .headers = &headers});
        EXPECT_EQ(headers, joined);  // nothing appended, names already normal
    }
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    // Everything but the stale length, in order (Host where HTTP puts it); a POST gets the
    // length of the body actually sent.
    std::vector<std::string> get_lines = {nine[5], nine[0], nine[1], nine[2], nine[3], nine[4], nine[7], nine[8]};
    EXPECT_THAT(requests[0].header_lines, ElementsAreArray(get_lines));
    get_lines.push_back("Content-Length: 17");
    EXPECT_THAT(requests[1].header_lines, ElementsAreArray(get_lines));
    EXPECT_EQ(requests[1].body, "wd=&submit=search");
}

TEST_F(WebRequestOnTheWire, CookiesGoOutComeBackAndMerge) {
    TestHttpsServer server([](const httplib::Request&, httplib::Response& res) {
        res.set_header("Set-Cookie", "sid=9; path=/; HttpOnly");
        res.set_header("Set-Cookie", "lang=zh");
        res.set_content("ok", "text/plain");
    });
    Text cookies = "a=1; sid=1", cookies_out;
    web_request(Text(server.url("/")), {.cookies = &cookies, .cookies_out = &cookies_out});
    EXPECT_EQ(server.requests().at(0).header("Cookie"), "a=1; sid=1");
    EXPECT_EQ(cookies.str(), "sid=9; lang=zh; a=1");
    EXPECT_EQ(cookies_out.str(), "sid=9; lang=zh; a=1");
}

TEST_F(WebRequestOnTheWire, RedirectsFollowedUnlessNoRedirect) {
    TestHttpsServer server([](const httplib::Request& req, httplib::Response& res) {
        if (req.path == "/old") {
            res.set_redirect("/new");
            res.set_content("moved", "text/plain");
        } else {
            res.set_content("new page", "text/plain");
        }
    });
    std::int32_t status = 0;
    EXPECT_EQ(text_of(web_request(Text(server.url("/old")), {.status_out = &status})), "new page");
    EXPECT_EQ(status, 200);
    EXPECT_EQ(text_of(web_request(Text(server.url("/old")), {.status_out = &status, .no_redirect = true})), "moved");
    EXPECT_EQ(status, 302);
}

// What the request after a redirect receives, line by line: a fragment stays on its resource;
// a POST turned into a GET goes without body headers; the default Referer names no user
// information and goes from https to no http host; the chain's cookies honour expiry (the
// caller's of that name goes too) and Path, and none of them reaches cookies_out.
TEST_F(WebRequestOnTheWire, RequestAfterARedirectOnTheWire) {
    const std::string accept = "Accept: */*", language = "Accept-Language: zh-cn", agent = "User-Agent: " + ie9;
    const std::string a = "Host: a.florvane.test", b = "Host: b.florvane.test";
    const struct Case {
        const char* what;
        std::string url;
        std::int32_t method;
        std::vector<std::string> first_reply;  // after "302 Found"
        std::string target;                    // of the request after the redirect
        std::vector<std::string> lines;        // its header lines
    } cases[] = {
        {"fragment", "http://a.florvane.test/b/c?x=1", 0, {"Location: #frag"}, "/b/c?x=1",
         {a, accept, "Referer: http://a.florvane.test/b/c?x=1", language, agent}},
        {"POST turned into GET", "http://a.florvane.test/form", 1, {"Location: /list"}, "/list",
         {a, accept, "Referer: http://a.florvane.test/form", language, agent}},
        {"user information", "http://me:pw@a.florvane.test/p", 0, {"Location: http://b.florvane.test/q"}, "/q",
         {b, accept, "Referer: http://a.florvane.test/p", language, agent}},
        {"https to http", "https://a.florvane.test/s?token=1", 0, {"Location: http://b.florvane.test/q"}, "/q",
         {b, accept, language, agent}},
        {"http to https", "http://a.florvane.test/s", 0, {"Location: https://b.florvane.test/q"}, "/q",
         {b, accept, "Referer: http://a.florvane.test/s", language, agent}},
        {"cookies", "http://a.florvane.test/p", 0,
         {"Set-Cookie: sid=; Max-Age=0", "Set-Cookie: n=1; Path=/only", "Set-Cookie: m=2", "Location: /other"}, "/other",
         {a, "Cookie: m=2; keep=1", accept, "Referer: http://a.florvane.test/p", language, agent}},
    };
    RawTestServer plain({}, RawTestServer::Transport::plain), tls;
    for (const char* host : {"a.florvane.test", "b.florvane.test"}) {
        http_route_add(host, 80, plain.port());
        http_route_add(host, 443, tls.port());
    }
    std::atomic<int> hops = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hops = 0;
        const auto handler = [&hops, &c](const RecordedRequest&, RawConnection& connection) {
            connection.send(hops++ == 0 ? http_response(302, "moved", c.first_reply)
                                        : http_response(200, "landed", {"Set-Cookie: fin=1"}));
            connection.close();
        };
        plain.set_handler(handler);
        tls.set_handler(handler);
        Text cookies = "sid=abc; keep=1", cookies_out;
        const bool with_cookies = c.what == std::string("cookies");
        EXPECT_EQ(text_of(web_request(Text(c.url), {.method_index = c.method, .data = c.method ? "wd=a" : "",
                                                    .cookies = with_cookies ? &cookies : nullptr,
                                                    .cookies_out = &cookies_out})),
                  "landed");
        const RecordedRequest last = c.what == std::string("http to https") ? tls.requests().back() : plain.requests().back();
        EXPECT_EQ(last.method, "GET");
        EXPECT_EQ(last.target, c.target);
        EXPECT_EQ(last.header_lines, c.lines);
        EXPECT_EQ(cookies_out.str(), with_cookies ? "fin=1; sid=abc; keep=1" : "fin=1");
    }
    // The first request names no user information either (the address still authorises it).
    const std::vector<RecordedRequest> seen = plain.requests();
    const auto first = std::find_if(seen.begin(), seen.end(),
                                    [](const RecordedRequest& r) { return r.target == "/p" && r.header("Authorization"); });
    ASSERT_NE(first, seen.end());
    EXPECT_EQ(first->header("Referer"), "http://a.florvane.test/p");
}

// Only kept bodies meet the cap, and only silence the time-outs: a HEAD of a huge resource,
// a redirect announcing a huge body and a reply slowed by interim answers all arrive.
TEST_F(WebRequestOnTheWire, HugeHeadsRedirectsAndInterimAnswersArrive) {
    std::atomic<int> hops = 0;
    const RawTestServer::Handler huge = [&](const RecordedRequest& request, RawConnection& connection) {
        if (hops++ > 0) return connection.send(http_response(200, "landed")), connection.close();
        connection.send(request.method == "HEAD" ? "HTTP/1.1 200 OK\r\nContent-Length: 200000000\r\n\r\n"
                                                 : "HTTP/1.1 302 Found\r\nLocation: /to\r\nContent-Length: 70000000\r\n\r\n");
    };
    const struct {
        const char* what;
        RawTestServer::Handler reply;
        std::int32_t method;
        std::int32_t status;
        std::string body;
    } cases[] = {
        {"HEAD announcing 200 MB", huge, 2, 200, ""},
        {"redirect announcing 70 MB", huge, 0, 200, "landed"},
        {"interim answers", slow_head_reply(300ms, 5, 0), 0, 200, "ok"},
    };
    RawTestServer server({}, RawTestServer::Transport::plain);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        hops = 0;
        server.set_handler(c.reply);
        std::int32_t status = 0;
        EXPECT_EQ(text_of(web_request(Text(server.url("/")), {.method_index = c.method, .status_out = &status,
                                                              .timeout_seconds = 1})),
                  c.body);
        EXPECT_EQ(status, c.status);
    }
}

TEST_F(WebRequestOnTheWire, ErrorStatusStillGivesItsBody) {
    TestHttpsServer server([](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content("not here", "text/html");
    });
    Text headers_out;
    std::int32_t status = 0;
    EXPECT_EQ(text_of(web_request(Text(server.url("/x")), {.headers_out = &headers_out, .status_out = &status})),
              "not here");
    EXPECT_EQ(status, 404);
    EXPECT_NE(headers_out.str().find("Content-Length: 8"), std::string::npos);
}

TEST_F(WebRequestOnTheWire, SilentServerEndsAfterTheTimeOut) {
    RawTestServer server(silent_reply());
    Text headers_out = "old";
    std::int32_t status = 77;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THAT(web_request(Text(server.url("/")), {.headers_out = &headers_out, .status_out = &status,
                                                    .timeout_seconds = 1}),
                IsEmpty());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);
    EXPECT_EQ(headers_out.str(), "");
    EXPECT_EQ(status, 0);
}

// A reply that trickles on ends at the deadline (four phase limits); a body past the request
// object's cap fails. Either way the outcome is that of a failed request.
TEST_F(WebRequestOnTheWire, TricklingOrOversizedRepliesFail) {
    RawTestServer trickling(trickle_reply(200ms));
    RawTestServer oversized(sized_reply(1001, true));
    const HttpRequestFactory real = set_http_request_factory([] { return new_curl_http_request_with_cap(1000); });
    for (const std::string& url : {trickling.url("/"), oversized.url("/")}) {
        SCOPED_TRACE(url);
        Text headers_out = "old";
        std::int32_t status = 77;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_THAT(web_request(Text(url), {.headers_out = &headers_out, .status_out = &status, .timeout_seconds = 1}),
                    IsEmpty());
        EXPECT_LT(std::chrono::steady_clock::now() - start, 8s);
        EXPECT_EQ(headers_out.str(), "");
        EXPECT_EQ(status, 0);
    }
    set_http_request_factory(real);
}

TEST_F(WebRequestOnTheWire, CallersObjectStillGivesTheBodyAfterwards) {
    RawTestServer server;
    const std::shared_ptr<HttpRequest> object = new_curl_http_request();
    EXPECT_EQ(text_of(web_request(Text(server.url("/")), {.request_object = &object})), "ok");
    EXPECT_EQ(text_of(object->ResponseBody()), "ok");
}

TEST_F(WebRequestOnTheWire, UntrustedCertificateGivesNothingTrustedCaIsReached) {
    RawTestServer server;
    std::int32_t status = 77;
    trust_test_ca(false);
    EXPECT_THAT(web_request(Text(server.url("/")), {.status_out = &status}), IsEmpty());
    EXPECT_EQ(status, 0);
    trust_test_ca(true);
    EXPECT_EQ(text_of(web_request(Text(server.url("/")), {.status_out = &status})), "ok");
    EXPECT_EQ(status, 200);
}

TEST_F(WebRequestOnTheWire, ProxyGetsTheCredentials) {
    RawTestServer proxy({}, RawTestServer::Transport::plain);
    const Text proxy_address("127.0.0.1:" + std::to_string(proxy.port()));
    EXPECT_EQ(text_of(web_request("http://www.florvane.test/a",
                                  {.proxy = proxy_address, .proxy_user = "me", .proxy_password = "pw"})),
              "ok");
    const RecordedRequest got = proxy.requests().at(0);
    EXPECT_EQ(got.target, "http://www.florvane.test/a");
    EXPECT_EQ(got.header("Proxy-Authorization"), "Basic bWU6cHc=");
}

// Two origins behind a proxy: a.florvane.test over http, b.florvane.test over https. A
// request for /<n> is redirected to hop n + 1 of the chain; the last hop answers "end".
class WebRequestThroughAProxy : public ::testing::Test {
protected:
    WebRequestThroughAProxy() {
        proxy_.route("a.florvane.test:80", a_.port());
        proxy_.route("b.florvane.test:443", b_.port());
    }
    Bytes run(const Text& user) {
        return web_request(Text(chain_.at(0) + "/0"),
                           {.status_out = &status_, .proxy = Text(proxy_.address()), .proxy_user = user,
                            .proxy_password = "pw"});
    }
    RawTestServer::Handler hop_handler() {
        return [this](const RecordedRequest& request, RawConnection& connection) {
            const size_t next = std::stoul(request.target.substr(1)) + 1;
            if (next < chain_.size())
                connection.send(http_response(302, "", {"Location: " + chain_[next] + "/" + std::to_string(next)}));
            else
                connection.send(http_response(200, "end"));
            connection.close();
        };
    }

    const std::string a = "http://a.florvane.test", b = "https://b.florvane.test";
    std::vector<std::string> chain_;
    std::int32_t status_ = 77;
    RawTestServer a_{hop_handler(), RawTestServer::Transport::plain};
    RawTestServer b_{hop_handler()};
    TestProxy proxy_{"Basic bWU6cHc="};
};

TEST_F(WebRequestThroughAProxy, CredentialsGoOnlyToTheProxyAlongRedirectsAcrossSchemesAndHosts) {
    for (const auto& chain : {std::vector{a, b}, std::vector{b, a}, std::vector{a, b, a, b}, std::vector{b, b, a, a}}) {
        chain_ = chain;
        const size_t a_before = a_.requests().size(), b_before = b_.requests().size(),
                     proxy_before = proxy_.requests().size();
        EXPECT_EQ(text_of(run("me")), "end");
        EXPECT_EQ(status_, 200);
        const auto seen = proxy_.requests();
        ASSERT_EQ(seen.size() - proxy_before, chain.size());
        for (size_t hop = 0; hop < chain.size(); ++hop) {
            const RecordedRequest& request = seen[proxy_before + hop];
            EXPECT_EQ(request.header("Proxy-Authorization"), "Basic bWU6cHc=");
            if (chain[hop] == a) {
                EXPECT_EQ(request.method + " " + request.target, "GET " + a + "/" + std::to_string(hop));
            } else {
                EXPECT_EQ(request.method + " " + request.target, "CONNECT b.florvane.test:443");
                EXPECT_THAT(request.header_lines, ::testing::Not(::testing::Contains(::testing::HasSubstr("Cookie"))));
            }
        }
        const auto b_seen = b_.requests();
        EXPECT_EQ(a_.requests().size() - a_before + b_seen.size() - b_before, chain.size());
        for (const RecordedRequest& request : b_seen) EXPECT_EQ(request.header("Proxy-Authorization"), std::nullopt);
    }
}

TEST_F(WebRequestThroughAProxy, ProxyThatRefusesForeverEndsTheRequest) {
    for (const auto& chain : {std::vector{a}, std::vector{b}}) {
        chain_ = chain;
        const Bytes body = run("wrong");
        EXPECT_EQ(status_, chain[0] == a ? 407 : 0);
        EXPECT_THAT(body, IsEmpty());
    }
    EXPECT_THAT(a_.requests(), IsEmpty());
    EXPECT_THAT(b_.requests(), IsEmpty());
    EXPECT_LE(proxy_.requests().size(), 4u);
}

TEST_F(WebRequestOnTheWire, CallersObjectForgivesOnlyTheCertificateErrorsItNames) {
    RawTestServer unknown({}, RawTestServer::Transport::tls, &faulty_certificate(unknown_authority));
    RawTestServer expired_server({}, RawTestServer::Transport::tls, &faulty_certificate(expired));
    std::shared_ptr<HttpRequest> object = new_curl_http_request();
    object->Option(HttpRequest::option_ignore_certificate_errors, HttpRequest::ignore_date_invalid);
    EXPECT_THAT(web_request(Text(unknown.url("/")), {.request_object = &object}), IsEmpty());
    EXPECT_EQ(text_of(web_request(Text(expired_server.url("/")), {.request_object = &object})), "ok");
}

TEST_F(WebRequestOnTheWire, AddressGoesOutPercentEncoded) {
    RawTestServer server({}, RawTestServer::Transport::plain);
    Text headers;
    EXPECT_EQ(text_of(web_request(Text(server.url("/a b.jpg?x=a b\xC4")), {.headers = &headers})), "ok");
    EXPECT_EQ(server.requests().at(0).target, "/a%20b.jpg?x=a%20b%C4");
    EXPECT_THAT(web_request(Text(server.url("/a\r\nX-Injected: 1"))), IsEmpty());
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(WebRequestOnTheWire, EveryByteInAnAddressGivesOneRequestOrNone) {
    expect_every_address_byte_sent_safely([](const std::string& address) { web_request(Text(address)); });
}

TEST_F(WebRequestOnTheWire, FailedExchangesGiveEmptyResultsButCompletedHeaders) {
    RawTestServer cut(cut_reply());
    for (const std::string& url : {cut.url("/"), refused_url(), std::string("https://bad host/"), std::string("no-scheme")}) {
        SCOPED_TRACE(url);
        Text headers;
        std::int32_t status = 77;
        EXPECT_THAT(web_request(Text(url), {.headers = &headers, .status_out = &status}), IsEmpty());
        EXPECT_EQ(status, 0);
        EXPECT_EQ(headers.str().substr(0, 12), "Accept: */*\r");
    }
}

}  // namespace
