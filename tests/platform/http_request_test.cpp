#include "platform/http_request.h"
#include "platform/http_route.h"

#include "support/raw_test_server.h"
#include "support/test_certificates.h"
#include "support/test_https_server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {

std::string text_of(const Bytes& bytes) { return std::string(view_of(bytes)); }

// One exchange on a fresh object; returns it for the reads.
std::shared_ptr<HttpRequest> exchange(const std::string& verb, const std::string& url,
                                      const std::vector<std::pair<std::string, std::string>>& headers = {},
                                      const std::string& body = {}) {
    auto request = new_curl_http_request();
    request->SetTimeouts(5000, 5000, 5000, 5000);
    request->Open(Text(verb), Text(url), false);
    for (const auto& [name, value] : headers) request->SetRequestHeader(Text(name), Text(value));
    request->Send(bytes_of(body));
    return request;
}

void expect_no_response(HttpRequest& request) {
    EXPECT_THAT(request.ResponseBody(), IsEmpty());
    EXPECT_EQ(request.GetAllResponseHeaders().str(), "");
    EXPECT_EQ(request.Status(), 0);
    EXPECT_THAT(request.last_failure(), Not(IsEmpty()));
}

class HttpRequestTest : public ::testing::Test {
protected:
    void TearDown() override {
        http_route_clear();
        trust_test_ca(true);
    }
};

TEST_F(HttpRequestTest, SendsTheCallersHeadersInOrderAndTheTrueLength) {
    RawTestServer server;
    auto request = exchange("POST", server.url("/form?q=1"),
                            {{"X-B", "2"}, {"X-A", "1"}, {"Content-Length", "999"},
                             {"Accept-Encoding", "gzip"}, {"X-Empty", ""}},
                            std::string("a=1\0b", 5));
    ASSERT_EQ(request->Status(), 200);
    const RecordedRequest got = server.requests().at(0);
    EXPECT_EQ(got.method, "POST");
    EXPECT_EQ(got.target, "/form?q=1");
    // Nothing of curl's own (Accept, User-Agent, Content-Type, Expect) and no stale length.
    EXPECT_THAT(got.header_lines, ElementsAre("Host: 127.0.0.1:" + std::to_string(server.port()), "X-B: 2",
                                              "X-A: 1", "Accept-Encoding: gzip", "X-Empty:",
                                              "Content-Length: 5"));
    EXPECT_EQ(got.body, std::string("a=1\0b", 5));
}

TEST_F(HttpRequestTest, VerbsCarryTheirBodies) {
    struct Case {
        std::string verb, body;
        std::optional<std::string> length;  // the Content-Length that goes out, if any
    };
    const std::vector<Case> cases = {
        {"GET", "", std::nullopt}, {"GET", "x", "1"},    {"POST", "", "0"},
        {"PUT", "", "0"},          {"DELETE", "", std::nullopt}, {"OPTIONS", "yz", "2"},
    };
    RawTestServer server;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.verb + " with body '" + c.body + "'");
        exchange(c.verb, server.url("/"), {}, c.body);
        const RecordedRequest got = server.requests().back();
        EXPECT_EQ(got.method, c.verb);
        EXPECT_EQ(got.body, c.body);
        EXPECT_EQ(got.header("Content-Length"), c.length);
    }
}

TEST_F(HttpRequestTest, GivesTheResponseAsSent) {
    const std::string body("\x1f\x8b\0\xff raw", 8);
    RawTestServer server([&](const RecordedRequest&, RawConnection& connection) {
        connection.send(http_response(404, body, {"Content-Encoding: gzip", "X-Tight:value"}));
        connection.close();
    });
    auto request = exchange("GET", server.url("/missing"));
    EXPECT_EQ(request->Status(), 404);
    EXPECT_EQ(text_of(request->ResponseBody()), body);  // not decompressed
    EXPECT_EQ(request->GetAllResponseHeaders().str(),
              "Content-Encoding: gzip\r\nX-Tight:value\r\nContent-Length: 8\r\nConnection: close");
    EXPECT_THAT(request->last_failure(), IsEmpty());
}

TEST_F(HttpRequestTest, FollowsRedirectsUnlessTurnedOff) {
    TestHttpsServer server([](const httplib::Request& req, httplib::Response& res) {
        if (req.path == "/old") {
            res.status = 302;
            res.set_header("Location", "/new");
            res.set_header("X-Hop", "first");
            res.set_content("moved", "text/plain");
        } else {
            res.set_content("landed", "text/plain");
        }
    });
    auto followed = exchange("GET", server.url("/old"));
    EXPECT_EQ(followed->Status(), 200);
    EXPECT_EQ(text_of(followed->ResponseBody()), "landed");
    EXPECT_EQ(followed->GetAllResponseHeaders().str().find("X-Hop"), std::string::npos);

    auto kept = new_curl_http_request();
    kept->Open("GET", Text(server.url("/old")), false);
    kept->Option(HttpRequest::option_follow_redirects, 0);
    kept->Send(Text());
    EXPECT_EQ(kept->Status(), 302);
    EXPECT_EQ(text_of(kept->ResponseBody()), "moved");
    EXPECT_NE(kept->GetAllResponseHeaders().str().find("X-Hop: first"), std::string::npos);
}

TEST_F(HttpRequestTest, FetchesOnlyHttpAndHttps) {
    auto not_web = new_curl_http_request();
    not_web->Open("GET", "file:///etc/passwd", false);
    not_web->Send(Text());
    expect_no_response(*not_web);

    RawTestServer server([](const RecordedRequest&, RawConnection& connection) {
        connection.send(http_response(302, "", {"Location: file:///etc/passwd"}));
        connection.close();
    });
    expect_no_response(*exchange("GET", server.url("/")));
}

TEST_F(HttpRequestTest, VerifiesCertificatesUnlessToldToIgnoreErrors) {
    RawTestServer server;
    trust_test_ca(false);
    expect_no_response(*exchange("GET", server.url("/")));

    auto ignoring = new_curl_http_request();
    ignoring->Open("GET", Text(server.url("/")), false);
    ignoring->Option(HttpRequest::option_ignore_certificate_errors, 0x3300);
    ignoring->Send(Text());
    EXPECT_EQ(ignoring->Status(), 200);

    trust_test_ca(true);
    EXPECT_EQ(exchange("GET", server.url("/"))->Status(), 200);
}

TEST_F(HttpRequestTest, RoutedHostKeepsItsNameInAddressHostAndCertificate) {
    RawTestServer server;
    http_route_add("florvane.test", 443, server.port());
    auto request = exchange("GET", "https://florvane.test/page");
    EXPECT_EQ(request->Status(), 200);
    EXPECT_EQ(server.requests().at(0).header("Host"), "florvane.test");
}

TEST_F(HttpRequestTest, SilentServerEndsAfterTheReceiveTimeout) {
    RawTestServer server(silent_reply());
    auto request = new_curl_http_request();
    request->SetTimeouts(1000, 1000, 1000, 1000);
    request->Open("GET", Text(server.url("/")), false);
    const auto start = std::chrono::steady_clock::now();
    request->Send(Text());
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, 1s);
    EXPECT_LT(took, 4s);
    expect_no_response(*request);
}

TEST_F(HttpRequestTest, SlowSteadyReplyIsNotCutByTheReceiveTimeout) {
    RawTestServer server([](const RecordedRequest&, RawConnection& connection) {
        connection.send("HTTP/1.1 200 OK\r\nContent-Length: 4\r\nConnection: close\r\n\r\n");
        for (char c : std::string("slow")) {
            if (connection.wait_or_stop(600ms)) break;
            connection.send(std::string(1, c));
        }
        connection.close();
    });
    auto request = new_curl_http_request();
    request->SetTimeouts(1000, 1000, 1000, 1000);
    request->Open("GET", Text(server.url("/")), false);
    request->Send(Text());
    EXPECT_EQ(text_of(request->ResponseBody()), "slow");
}

// Each limit holds on its own: a handshake never answered ends at the connection limit, a
// reply that keeps trickling at the deadline, the sum of the four limits.
TEST_F(HttpRequestTest, TransfersEndAtTheirLimits) {
    UnansweredListener unanswered;
    RawTestServer no_tls({}, RawTestServer::Transport::plain);  // takes the TLS hello for a request head
    RawTestServer trickling(trickle_reply(200ms));
    RawTestServer chunks(trickle_reply(200ms, std::nullopt));
    const std::string no_tls_url = "https://127.0.0.1:" + std::to_string(no_tls.port()) + "/";
    struct Case {
        const char* what;
        std::string url;
        std::array<std::int32_t, 4> limits;
        std::chrono::milliseconds ends_at;
    };
    const Case cases[] = {
        {"TCP handshake unanswered", unanswered.url(), {1000, 1000, 60000, 60000}, 1s},
        {"TCP handshake unanswered, connection limit alone", unanswered.url(), {0, 1000, 0, 0}, 1s},
        {"TLS handshake unanswered", no_tls_url, {1000, 1000, 60000, 60000}, 1s},
        {"TLS handshake unanswered, resolution limit alone", no_tls_url, {1000, 0, 0, 0}, 1s},
        {"announced body trickling", trickling.url("/"), {500, 500, 500, 500}, 2s},
        {"chunks trickling", chunks.url("/"), {0, 0, 0, 1000}, 1s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto request = new_curl_http_request();
        request->SetTimeouts(c.limits[0], c.limits[1], c.limits[2], c.limits[3]);
        request->Open("GET", Text(c.url), false);
        const auto start = std::chrono::steady_clock::now();
        request->Send(Text());
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_GE(took, c.ends_at * 9 / 10);  // curl's clock starts a little before ours
        EXPECT_LT(took, 2 * c.ends_at);  // not the sum of resolution and connection limits
        expect_no_response(*request);
    }
}

TEST_F(HttpRequestTest, BodyPastTheCapFailsTheExchange) {
    RawTestServer server;
    struct Case {
        const char* what;
        RawTestServer::Handler reply;
        std::size_t cap;
        bool whole;
    };
    const Case cases[] = {
        {"announced, at the cap", sized_reply(1000, false), 1000, true},
        {"announced, one past", sized_reply(1001, false), 1000, false},
        {"chunked, at the cap", sized_reply(1000, true), 1000, true},
        {"chunked, one past", sized_reply(1001, true), 1000, false},
        {"announced past the default cap", trickle_reply(200ms, default_response_body_cap + 1), 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server.set_handler(c.reply);
        auto request = c.cap ? new_curl_http_request_with_cap(c.cap) : new_curl_http_request();
        request->SetTimeouts(5000, 5000, 5000, 5000);
        request->Open("GET", Text(server.url("/")), false);
        const auto start = std::chrono::steady_clock::now();
        request->Send(Text());
        EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
        if (c.whole) EXPECT_EQ(request->ResponseBody().size(), c.cap);
        else expect_no_response(*request);
    }
}

TEST_F(HttpRequestTest, BodyReadsAgainUntilTaken) {
    RawTestServer server;
    auto request = exchange("GET", server.url("/"));
    EXPECT_EQ(text_of(request->ResponseBody()), "ok");
    EXPECT_EQ(text_of(request->ResponseBody()), "ok");
    EXPECT_EQ(text_of(request->TakeResponseBody()), "ok");
    EXPECT_EQ(request->Status(), 200);
}

TEST_F(HttpRequestTest, FailedExchangesLeaveEmptyReads) {
    RawTestServer cut(cut_reply());
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"closed mid-body", cut.url("/")},
        {"connection refused", refused_url()},
        {"malformed address", "https://exa mple.test/"},
        {"no scheme", "127.0.0.1/"},
        {"no host", "https:///path"},
    };
    for (const auto& [what, url] : cases) {
        SCOPED_TRACE(what);
        expect_no_response(*exchange("GET", url));
    }
}

TEST_F(HttpRequestTest, RefusedCallsAreRecordedAndChangeNothingElse) {
    RawTestServer server;
    auto request = new_curl_http_request();
    request->Send(Text());  // before Open
    expect_no_response(*request);

    request->Open("GET", Text(server.url("/")), true);  // asynchronous: not offered
    request->Send(Text());
    expect_no_response(*request);

    request->Open("GET", Text(server.url("/")), false);
    request->SetRequestHeader("X-Good", "1");
    request->SetRequestHeader("", "");
    request->SetRequestHeader("Bad Name", "x");
    request->SetRequestHeader("X-Split", "a\r\nX-Injected: 1");
    request->Option(99, 1);
    EXPECT_THAT(request->last_failure(), Not(IsEmpty()));
    request->Send(Text());
    EXPECT_EQ(request->Status(), 200);
    EXPECT_THAT(server.requests().back().header_names(), ElementsAre("Host", "X-Good"));
}

TEST_F(HttpRequestTest, ReusedObjectStartsEachExchangeAfresh) {
    RawTestServer server;
    auto request = exchange("GET", server.url("/one"), {{"X-First", "1"}});
    request->Open("POST", Text(server.url("/two")), false);
    request->SetRequestHeader("X-Second", "2");
    EXPECT_EQ(request->Status(), 0);  // the first response is gone
    request->Send(Text("b"));
    EXPECT_EQ(request->Status(), 200);
    const RecordedRequest second = server.requests().at(1);
    EXPECT_EQ(second.target, "/two");
    EXPECT_THAT(second.header_names(), ElementsAre("Host", "X-Second", "Content-Length"));
}

TEST_F(HttpRequestTest, ReturnsAHundredMebibyteBodyWhole) {
    constexpr size_t size = size_t{100} << 20;
    TestHttpsServer server([](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(size, "application/octet-stream", [](size_t offset, size_t length, httplib::DataSink& sink) {
            std::string chunk(std::min<size_t>(length, 1 << 16), '\0');
            for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>((offset + i) % 251);
            return sink.write(chunk.data(), chunk.size());
        });
    });
    auto request = new_curl_http_request_with_cap(size);
    request->SetTimeouts(5000, 5000, 5000, 5000);
    request->Open("GET", Text(server.url("/big")), false);
    request->Send(Text());
    const Bytes body = request->ResponseBody();
    ASSERT_EQ(body.size(), size);
    for (size_t i : {size_t{0}, size_t{250}, size_t{251}, size / 2 + 7, size - 1}) EXPECT_EQ(body[i], i % 251) << i;
}

TEST_F(HttpRequestTest, AnswersServerChallengesWithItsCredentials) {
    RawTestServer server([](const RecordedRequest& request, RawConnection& connection) {
        if (request.header("Authorization"))
            connection.send(http_response(200, "welcome"));
        else
            connection.send(http_response(401, "who?", {"WWW-Authenticate: Basic realm=\"r\""}));
        connection.close();
    });
    auto request = new_curl_http_request();
    request->Open("GET", Text(server.url("/")), false);
    request->SetCredentials("user", "pw", HttpRequest::credentials_for_server);
    request->Send(Text());
    EXPECT_EQ(text_of(request->ResponseBody()), "welcome");
    EXPECT_EQ(server.requests().back().header("Authorization"), "Basic dXNlcjpwdw==");
}

TEST_F(HttpRequestTest, GoesThroughANamedProxy) {
    RawTestServer proxy([](const RecordedRequest&, RawConnection& connection) {
        connection.send(http_response(200, "via proxy"));
        connection.close();
    }, RawTestServer::Transport::plain);
    const Text proxy_address(("127.0.0.1:" + std::to_string(proxy.port())));
    auto plain = new_curl_http_request();
    plain->SetProxy(HttpRequest::proxy_named, proxy_address);
    plain->Open("GET", "http://florvane.test/p", false);
    plain->SetRequestHeader("Proxy-Authorization", "Basic dTpw");
    plain->Send(Text());
    EXPECT_EQ(text_of(plain->ResponseBody()), "via proxy");
    const RecordedRequest forwarded = proxy.requests().at(0);
    EXPECT_EQ(forwarded.target, "http://florvane.test/p");
    EXPECT_THAT(forwarded.header_lines, ElementsAre("Host: florvane.test", "Proxy-Authorization: Basic dTpw"));

    // Over TLS the credentials belong in the CONNECT request, not inside the tunnel.
    proxy.set_handler([](const RecordedRequest&, RawConnection& connection) {
        connection.send(http_response(403, ""));
        connection.close();
    });
    auto tunnel = new_curl_http_request();
    tunnel->SetProxy(HttpRequest::proxy_named, proxy_address);
    tunnel->Open("GET", "https://florvane.test/p", false);
    tunnel->SetRequestHeader("Proxy-Authorization", "Basic dTpw");
    tunnel->SetRequestHeader("Cookie", "secret=1");
    tunnel->Send(Text());
    expect_no_response(*tunnel);
    const RecordedRequest connect = proxy.requests().at(1);
    EXPECT_EQ(connect.method, "CONNECT");
    EXPECT_EQ(connect.target, "florvane.test:443");
    EXPECT_EQ(connect.header("Proxy-Authorization"), "Basic dTpw");
    EXPECT_EQ(connect.header("Cookie"), std::nullopt);
}

TEST_F(HttpRequestTest, FactoryCanBeSwappedAndCanFail) {
    const HttpRequestFactory real = set_http_request_factory([] { return std::shared_ptr<HttpRequest>(); });
    EXPECT_EQ(real, &new_curl_http_request);
    EXPECT_EQ(create_http_request(), nullptr);
    set_http_request_factory(real);
    EXPECT_NE(create_http_request(), nullptr);
}

}  // namespace
