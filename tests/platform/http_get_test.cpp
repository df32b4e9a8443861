#include "platform/http_get.h"
#include "platform/http_route.h"

#include "support/address_bytes.h"
#include "support/raw_test_server.h"
#include "support/test_https_server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

std::string get(const std::string& address, std::int32_t phase_limit_ms = 5000,
                std::size_t body_cap = default_image_body_cap) {
    return std::string(view_of(http_get_bytes(Text(address), phase_limit_ms, body_cap)));
}

TEST(HttpGetBytes, SendsAPlainHttp10Get) {
    RawTestServer server;
    http_route_add("img.florvane.test", 443, server.port());
    EXPECT_EQ(get("https://img.florvane.test/poster.jpg?x=1"), "ok");
    http_route_clear();
    const RecordedRequest got = server.requests().at(0);
    EXPECT_EQ(got.method, "GET");
    EXPECT_EQ(got.target, "/poster.jpg?x=1");
    EXPECT_EQ(got.version, "HTTP/1.0");
    EXPECT_THAT(got.header_lines,
                ElementsAre("Host: img.florvane.test", "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)",
                            "Accept: */*", "Pragma: no-cache"));
}

TEST(HttpGetBytes, ReturnsTheBodyWhateverTheStatusAfterRedirects) {
    TestHttpsServer server([](const httplib::Request& req, httplib::Response& res) {
        if (req.path == "/old") {
            res.set_redirect("/new");
            res.set_content("moved", "text/plain");
        } else {
            res.status = 404;
            res.set_content(std::string("no\0pic", 6), "image/png");
        }
    });
    EXPECT_EQ(get(server.url("/old")), std::string("no\0pic", 6));
}

TEST(HttpGetBytes, GivesNothingForIncompleteOrUnreachableAddresses) {
    for (const std::string& address : {std::string(), std::string("www.florvane.test/a.jpg"), std::string("https://"),
                                      std::string("file:///etc/passwd"), std::string("ftp://127.0.0.1/a"), refused_url()}) {
        EXPECT_EQ(get(address), "") << address;
    }
}

TEST(HttpGetBytes, AddressesArePercentEncodedAsBrowsersDo) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"/a b.jpg", "/a%20b.jpg"},
        {"/p?x=a b", "/p?x=a%20b"},
        {"/\xC4\xE3.jpg", "/%C4%E3.jpg"},
        {"/a\r\nX-Injected: 1", std::nullopt},
    };
    RawTestServer server({}, RawTestServer::Transport::plain);
    for (const auto& [path, target] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(get(server.url(path)), target ? "ok" : "");
        if (target) {
            EXPECT_EQ(server.requests().back().target, *target);
        }
    }
    EXPECT_EQ(server.requests().size(), 3u);
}

// A Location goes out encoded as the address given would, relative or absolute; a blank one
// is no redirect, and the 3xx answer's body is the result.
TEST(HttpGetBytes, RedirectsAreEncodedAsTheAddressGivenAndBlankLocationsEndThem) {
    const struct {
        std::string location;  // "@" stands for the server's own "http://127.0.0.1:<port>"
        std::string result, target;
    } cases[] = {
        {"/echo?q=1 2+3", "ok", "/echo?q=1%202+3"},
        {"@/echo/\xC3\xA9 x", "ok", "/echo/%C3%A9%20x"},
        {"pic/a b.jpg?k=\xC4 v", "ok", "/img/pic/a%20b.jpg?k=%C4%20v"},
        {"/done%20already?x=%41", "ok", "/done%20already?x=%41"},
        {"", "moved", "/img/go"},
        {" \t ", "moved", "/img/go"},
        {"/a\rb", "", "/img/go"},
    };
    RawTestServer server({}, RawTestServer::Transport::plain);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        std::string location = c.location;
        if (location.starts_with("@")) location = server.url(location.substr(1));
        server.set_handler([&](const RecordedRequest& request, RawConnection& connection) {
            connection.send(request.target == "/img/go" ? http_response(302, "moved", {"Location:" + location})
                                                        : http_response(200, "ok"));
            connection.close();
        });
        EXPECT_EQ(get(server.url("/img/go")), c.result);
        EXPECT_EQ(server.requests().back().target, c.target);
    }
}

// A fragment alone stays on the resource that answered; a redirect's body is never kept, so
// none past the cap stops it; interim answers and head lines are activity, though interim
// answers without end meet the deadline.
TEST(HttpGetBytes, RedirectsAndHeadsAsBrowsersTakeThem) {
    const std::string redirect = "HTTP/1.1 302 Found\r\nLocation: ";
    const struct {
        const char* what;
        std::string first_reply;       // empty: the slow head below
        RawTestServer::Handler slow;   // for the whole exchange
        std::string result, last_target;
    } cases[] = {
        {"fragment", redirect + "#frag\r\nContent-Length: 0\r\n\r\n", {}, "landed", "/b/c?x=1"},
        {"redirect announcing gigabytes", redirect + "/to\r\nContent-Length: 99999999999\r\n\r\nxx", {}, "landed", "/to"},
        {"redirect chunked past the cap", redirect + "/to\r\nTransfer-Encoding: chunked\r\n\r\n3e9\r\n" + std::string(1001, 'x'),
         {}, "landed", "/to"},
        {"interim answers", "", slow_head_reply(300ms, 5, 0), "ok", "/b/c?x=1"},
        {"head lines", "", slow_head_reply(300ms, 0, 6), "ok", "/b/c?x=1"},
        {"interim answers without end", "", slow_head_reply(200ms, std::nullopt, 0), "", "/b/c?x=1"},
    };
    RawTestServer server({}, RawTestServer::Transport::plain);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::atomic<int> hops = 0;
        if (c.slow) server.set_handler(c.slow);
        else server.set_handler([&](const RecordedRequest&, RawConnection& connection) {
            if (hops++ == 0) return void(connection.send(c.first_reply));
            connection.send(http_response(200, "landed"));
            connection.close();
        });
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(get(server.url("/b/c?x=1#top"), 1000, 1000), c.result);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 6s);
        EXPECT_EQ(server.requests().back().target, c.last_target);
    }
}

TEST(HttpGetBytes, EveryByteInAnAddressGivesOneRequestOrNone) {
    expect_every_address_byte_sent_safely([](const std::string& address) { get(address); });
}

TEST(HttpGetBytes, SilentServerEndsAfterThePhaseLimit) {
    RawTestServer server(silent_reply());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(get(server.url("/"), 1000), "");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);
}

// The connection limit, the deadline (four phase limits) and the body cap each end a GET.
TEST(HttpGetBytes, EndsAtItsLimitsAndCap) {
    RawTestServer no_tls({}, RawTestServer::Transport::plain);  // takes the TLS hello for a request head
    RawTestServer trickling(trickle_reply(100ms, std::nullopt));
    RawTestServer sized;
    struct Case {
        const char* what;
        RawTestServer::Handler reply;  // for `sized`
        std::string address;
        std::size_t cap;
        std::string body;
        std::chrono::milliseconds within;
    };
    const std::string no_tls_url = "https://127.0.0.1:" + std::to_string(no_tls.port()) + "/";
    const Case cases[] = {
        {"TLS handshake unanswered", {}, no_tls_url, 1000, "", 1s},
        {"body trickling", {}, trickling.url("/"), 1000, "", 4s},
        {"body at the cap", sized_reply(1000, false), sized.url("/"), 1000, std::string(1000, 'x'), 2s},
        {"chunked body past the cap", sized_reply(1001, true), sized.url("/"), 1000, "", 2s},
        {"announced past the default cap", trickle_reply(200ms, default_image_body_cap + 1), sized.url("/"),
         default_image_body_cap, "", 2s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.reply) sized.set_handler(c.reply);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(get(c.address, 500, c.cap), c.body);
        EXPECT_LT(std::chrono::steady_clock::now() - start, c.within);
    }
}

TEST(HttpGetBytes, IgnoresProxiesFromTheEnvironment) {
    RawTestServer proxy({}, RawTestServer::Transport::plain);
    RawTestServer server;
    const std::string proxy_url = proxy.url("");
    setenv("https_proxy", proxy_url.c_str(), 1);
    setenv("HTTPS_PROXY", proxy_url.c_str(), 1);
    EXPECT_EQ(get(server.url("/")), "ok");
    unsetenv("https_proxy");
    unsetenv("HTTPS_PROXY");
    EXPECT_THAT(proxy.requests(), IsEmpty());
}

}  // namespace
