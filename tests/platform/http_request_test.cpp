/*
 * Exercises the curl-backed HttpRequest against local servers that record every request they
 * receive, checking what goes out (header order, bodies, percent-encoded addresses, redirect
 * verbs, chain cookies, Referer, server and proxy credentials), what comes back (status, raw
 * headers, body as sent) and how a transfer ends (time limits, body caps, certificate errors,
 * refused calls). Most cases run one synchronous exchange in a fixed order: create, SetTimeouts,
 * Open, optional headers or options, Send, then read Status, ResponseBody, GetAllResponseHeaders
 * and last_failure. Host routes and trust of the test CA are process-wide, so the fixture restores
 * both after every case. A failed exchange is recognised by empty reads together with a non-empty
 * last_failure.
 */
#include "platform/http_request.h"
#include "platform/http_route.h"

#include "support/address_bytes.h"
#include "support/raw_test_server.h"
#include "support/test_certificates.h"
#include "support/test_https_server.h"
#include "support/test_proxy.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <map>

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {

// Turns a response body into a std::string so expectations compare and print it as text.
std::string text_of(const Bytes& bytes) { return std::string(view_of(bytes)); }

// One exchange on a fresh object; returns it for the reads.
std::shared_ptr<HttpRequest> exchange(const std::string& verb, const std::string& url,
                                      const std::vector<std::pair<std::string, std::string>>& headers = {},
                                      const std::string& body = {}) {
    // A fresh object per call, so no option, header or response from an earlier exchange can reach
    // this one.
    auto request = new_curl_http_request();
    // Five seconds for each of the four limits bounds a hung exchange, so a broken case fails
    // instead of stalling the run.
    request->SetTimeouts(5000, 5000, 5000, 5000);
    // The third argument false asks for a synchronous exchange; the refused-calls case shows that
    // true is not accepted.
    request->Open(Text(verb), Text(url), false);
    // Headers are set after Open and in the caller's order, which the header-order case checks on
    // the wire.
    for (const auto& [name, value] : headers) request->SetRequestHeader(Text(name), Text(value));
    // Send returns only when the exchange has ended, so the returned object can be read at once
    // for status, body, headers and failure.
    request->Send(bytes_of(body));
    return request;
}

// The full picture of a failed exchange: nothing of a partial response may stay readable, and the
// reason must be recorded. Every case that expects failure goes through here.
void expect_no_response(HttpRequest& request) {
    EXPECT_THAT(request.ResponseBody(), IsEmpty());
    EXPECT_EQ(request.GetAllResponseHeaders().str(), "");
    EXPECT_EQ(request.Status(), 0);
    EXPECT_THAT(request.last_failure(), Not(IsEmpty()));
}

// Shared fixture; its only job is to undo process-wide settings that single cases change.
class HttpRequestTest : public ::testing::Test {
protected:
    // Runs after every case, even one whose assertions failed, so the settings below never leak
    // into the next case.
    void TearDown() override {
        // Removes every host-to-port route added with http_route_add, so the routed names in one
        // case resolve nowhere in the next.
        http_route_clear();
        // Re-trusts the test CA, undoing the case that distrusts it on purpose.
        trust_test_ca(true);
    }
};

// The caller's headers go out in their own order, the caller's Content-Length of 999 is replaced
// by the true length and moved last, and an empty value goes out as "X-Empty:" with nothing after
// the colon.
TEST_F(HttpRequestTest, SendsTheCallersHeadersInOrderAndTheTrueLength) {
    RawTestServer server;
    // The body is built with an explicit length of 5 because it holds a NUL; from the bare literal
    // it would stop at "a=1", and the expected Content-Length of 5 proves that bytes after the NUL
    // are counted and sent.
    auto request = exchange("POST", server.url("/form?q=1"),
                            {{"X-B", "2"}, {"X-A", "1"}, {"Content-Length", "999"},
                             {"Accept-Encoding", "gzip"}, {"X-Empty", ""}},
                            std::string("a=1\0b", 5));
    // ASSERT rather than EXPECT because the next line indexes the recorded requests, which would
    // throw if nothing arrived.
    ASSERT_EQ(request->Status(), 200);
    // at(0) is the only request, since this server is new to the case.
    const RecordedRequest got = server.requests().at(0);
    EXPECT_EQ(got.method, "POST");
    EXPECT_EQ(got.target, "/form?q=1");
    // Nothing of curl's own (Accept, User-Agent, Content-Type, Expect) and no stale length.
    EXPECT_THAT(got.header_lines, ElementsAre("Host: 127.0.0.1:" + std::to_string(server.port()), "X-B: 2",
                                              "X-A: 1", "Accept-Encoding: gzip", "X-Empty:",
                                              "Content-Length: 5"));
    EXPECT_EQ(got.body, std::string("a=1\0b", 5));
}

// From the table: GET, DELETE and HEAD with an empty body send no Content-Length, POST and PUT
// send "0" even when empty, and any non-empty body goes out with its byte count whatever the verb,
// GET and HEAD included.
TEST_F(HttpRequestTest, VerbsCarryTheirBodies) {
    struct Case {
        std::string verb, body;
        std::optional<std::string> length;  // the Content-Length that goes out, if any
    };
    const std::vector<Case> cases = {
        {"GET", "", std::nullopt}, {"GET", "x", "1"},    {"POST", "", "0"},
        {"PUT", "", "0"},          {"DELETE", "", std::nullopt}, {"OPTIONS", "yz", "2"},
        {"HEAD", "", std::nullopt}, {"HEAD", "abc", "3"},
    };
    // One server for every case; each case reads the latest recorded request with back().
    RawTestServer server;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.verb + " with body '" + c.body + "'");
        // The returned object is dropped; only what the server recorded matters here.
        exchange(c.verb, server.url("/"), {}, c.body);
        const RecordedRequest got = server.requests().back();
        EXPECT_EQ(got.method, c.verb);
        EXPECT_EQ(got.body, c.body);
        // header() gives nullopt when the header is absent, which is how the nullopt rows are
        // checked.
        EXPECT_EQ(got.header("Content-Length"), c.length);
    }
}

// The answer to a HEAD has no body even when its head announces one; a client that waited for the
// ten announced bytes would sit until a time limit ended it and the status would not be 200.
TEST_F(HttpRequestTest, AnswerToHeadIsNotWaitedForEvenWithABody) {
    // The head announces a body that never comes, and the connection stays open.
    RawTestServer server([](const RecordedRequest&, RawConnection& connection) {
        // The handler never closes the connection, so only the client's knowledge of HEAD can end
        // the read.
        connection.send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\nX-Head: 1\r\n\r\n");
    });
    // Each literal becomes a std::string in turn; the second pass shows a HEAD still sends its
    // body.
    for (const std::string body : {"", "abc"}) {
        auto request = exchange("HEAD", server.url("/"), {}, body);
        EXPECT_EQ(request->Status(), 200) << request->last_failure();
        EXPECT_THAT(request->ResponseBody(), IsEmpty());
        EXPECT_EQ(server.requests().back().body, body);
    }
}

// From the table: 301 and 302 turn only POST into a bodiless GET, 303 turns every verb but HEAD
// into a bodiless GET, and 307 and 308 keep verb and body.
TEST_F(HttpRequestTest, RedirectsKeepVerbAndBodyAsBrowsersDo) {
    struct Case {
        std::string verb;
        int status;
        std::string next_verb;
        bool keeps_body;
    };
    const std::vector<Case> cases = {
        {"POST", 301, "GET", false},   {"POST", 302, "GET", false},   {"PUT", 301, "PUT", true},
        {"PUT", 302, "PUT", true},     {"DELETE", 302, "DELETE", true}, {"OPTIONS", 301, "OPTIONS", true},
        {"POST", 303, "GET", false},   {"PUT", 303, "GET", false},    {"DELETE", 303, "GET", false},
        {"HEAD", 303, "HEAD", true},   {"POST", 307, "POST", true},   {"PUT", 308, "PUT", true},
        {"PATCH", 307, "PATCH", true},
    };
    // A target of "/from/303" is answered with status 303: substr(6) skips the six characters of
    // "/from/". Every other target lands with 200.
    RawTestServer server([](const RecordedRequest& request, RawConnection& connection) {
        if (request.target.starts_with("/from/"))
            connection.send(http_response(std::stoi(request.target.substr(6)), "", {"Location: /to"}));
        else
            connection.send(http_response(200, "landed"));
        // Each answer ends its connection, so the next hop cannot reuse an answer meant for the
        // previous one.
        connection.close();
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.verb + " answered " + std::to_string(c.status));
        // Three of the four headers describe the body; the lower-case "content-encoding" checks
        // that the match on names ignores case.
        auto request = exchange(c.verb, server.url("/from/" + std::to_string(c.status)),
                                {{"X-Kept", "1"}, {"Content-Type", "application/x-www-form-urlencoded"},
                                 {"Content-Language", "zh"}, {"content-encoding", "gzip"}}, "abc");
        EXPECT_EQ(request->Status(), 200);
        const RecordedRequest next = server.requests().back();
        EXPECT_EQ(next.target, "/to");
        EXPECT_EQ(next.method, c.next_verb);
        EXPECT_EQ(next.body, c.keeps_body ? "abc" : "");
        // A request that lost its body lost every header about it.
        const std::vector<std::string> body_headers = {"Content-Type: application/x-www-form-urlencoded",
                                                       "Content-Language: zh", "content-encoding: gzip",
                                                       "Content-Length: 3"};
        const std::string host = "Host: 127.0.0.1:" + std::to_string(server.port());
        // Expected lines for the second request: Host, the kept header, and only when the body
        // survives the four body headers with the true length 3 of "abc" last.
        std::vector<std::string> lines = {host, "X-Kept: 1"};
        if (c.keeps_body) lines.insert(lines.end(), body_headers.begin(), body_headers.end());
        EXPECT_EQ(next.header_lines, lines);
    }
}

// Hops on the same host keep the caller's Host, Cookie and Authorization; a hop to another host
// drops all three. A chain of more than ten redirects ends the exchange as a failure.
TEST_F(HttpRequestTest, RedirectsEndAfterTenHopsAndKeepOriginHeadersHome) {
    // The second host, answering any request with a final 200.
    RawTestServer other([](const RecordedRequest&, RawConnection& connection) {
        connection.send(http_response(200, "elsewhere"));
        connection.close();
    }, RawTestServer::Transport::plain);
    // Each /N redirects to /N+1 except /99, which sends the chain to the other host by an absolute
    // Location.
    RawTestServer server([&](const RecordedRequest& request, RawConnection& connection) {
        const int hop = std::stoi(request.target.substr(1));
        const std::string next = hop == 99 ? "http://other.florvane.test/x" : "/" + std::to_string(hop + 1);
        connection.send(http_response(302, "", {"Location: " + next}));
        connection.close();
    }, RawTestServer::Transport::plain);
    // Routes the name and port 80 to the local server, so the other host's address needs no name
    // lookup.
    http_route_add("other.florvane.test", 80, other.port());
    // The caller's Host, Cookie and Authorization are the headers that must not follow the chain
    // to another host.
    const auto headers = std::vector<std::pair<std::string, std::string>>{
        {"Host", "home.florvane.test"}, {"Cookie", "s=1"}, {"Authorization", "Basic eDp5"}, {"X-Kept", "1"}};
    // Requests for /90 through /99 on this server are followed by the hop to the other host: ten
    // redirects in all, which is still allowed.
    auto landed = exchange("GET", server.url("/90"), headers);  // ten redirects
    ASSERT_EQ(landed->Status(), 200) << landed->last_failure();
    const RecordedRequest home = server.requests().back(), away = other.requests().at(0);
    // The last request on the home host still carries the caller's cookie and Host.
    EXPECT_EQ(home.header("Cookie"), "s=1");
    EXPECT_EQ(home.header("Host"), "home.florvane.test");
    // On the other host the Host line names that host, and Cookie and Authorization are gone; only
    // the neutral header survives.
    EXPECT_THAT(away.header_lines, ElementsAre("Host: other.florvane.test", "X-Kept: 1"));

    // Counts from here because the earlier chain is recorded on the same server.
    const size_t before = server.requests().size();
    // From /0 the chain would reach /99 only after ninety-nine hops, so the limit ends it first.
    expect_no_response(*exchange("GET", server.url("/0")));  // never ends
    // Requests for /0 through /10 reach the server: eleven requests carrying ten redirects; the
    // redirect answered by /10 would be the eleventh and is not followed.
    EXPECT_EQ(server.requests().size() - before, 11u);
}

TEST_F(HttpRequestTest, EachIgnoreFlagForgivesOnlyItsOwnCertificateError) {
    // Maps each fault bit that faulty_certificate understands to the flag that forgives it;
    // expired and not_yet_valid are both forgiven by the same flag.
    const std::map<unsigned, std::int32_t> flag_for = {
        {unknown_authority, HttpRequest::ignore_unknown_authority}, {client_only, HttpRequest::ignore_wrong_usage},
        {wrong_name, HttpRequest::ignore_name_mismatch},           {expired, HttpRequest::ignore_date_invalid},
        {not_yet_valid, HttpRequest::ignore_date_invalid},
    };
    // 0 is a certificate without faults; the later entries combine faults so that one flag alone
    // is not enough.
    const std::vector<unsigned> certificates = {
        0, unknown_authority, expired, not_yet_valid, wrong_name, client_only,
        unknown_authority | expired, wrong_name | client_only, unknown_authority | wrong_name | not_yet_valid | client_only,
    };
    // Raw numbers rather than the named flags; the expectation below tests them bit by bit against
    // the named flags gathered in needed.
    const std::vector<std::int32_t> flag_sets = {0, 0x100, 0x200, 0x1000, 0x2000, 0x2100, 0x1200, 0x3300};
    for (unsigned faults : certificates) {
        // A new TLS server for each certificate, since the certificate is fixed when the server
        // starts.
        RawTestServer server({}, RawTestServer::Transport::tls, &faulty_certificate(faults));
        // needed is the union of flags for the faults present; for unknown_authority | expired it
        // is ignore_unknown_authority | ignore_date_invalid.
        std::int32_t needed = 0;
        for (const auto& [fault, flag] : flag_for)
            if (faults & fault) needed |= flag;
        for (std::int32_t flags : flag_sets) {
            SCOPED_TRACE("faults " + std::to_string(faults) + ", flags " + std::to_string(flags));
            auto request = new_curl_http_request();
            // Set before Open, which shows that Open keeps an option set earlier.
            request->Option(HttpRequest::option_ignore_certificate_errors, flags);
            request->Open("GET", Text(server.url("/")), false);
            request->Send(Text());
            // Success exactly when the flags cover every needed bit; extra bits do no harm, and
            // with no faults needed is 0, so every flag set, 0 included, succeeds.
            EXPECT_EQ(request->Status() == 200, (flags & needed) == needed) << request->last_failure();
        }
    }
}

// An option keeps its last value across exchanges on one object: setting it back to 0 restores
// full verification for the next Send.
TEST_F(HttpRequestTest, ForgivenessEndsWithTheOptionOnAReusedObject) {
    RawTestServer server({}, RawTestServer::Transport::tls, &faulty_certificate(unknown_authority));
    auto request = new_curl_http_request();
    request->Option(HttpRequest::option_ignore_certificate_errors, HttpRequest::ignore_unknown_authority);
    request->Open("GET", Text(server.url("/")), false);
    request->Send(Text());
    EXPECT_EQ(request->Status(), 200);
    // Without this reset the second exchange would succeed like the first.
    request->Option(HttpRequest::option_ignore_certificate_errors, 0);
    request->Open("GET", Text(server.url("/")), false);
    request->Send(Text());
    expect_no_response(*request);
}

// From the table: space and bytes above 0x7E become uppercase %XX, the path also encodes the
// double quote, angle brackets, backquote and braces but keeps the bar and apostrophe, the query
// encodes the apostrophe, quote and angle brackets but keeps the backquote and braces, existing
// escapes stay as they are, the fragment and trailing spaces are dropped, and any CR or LF fails
// the exchange before a request is sent.
TEST_F(HttpRequestTest, AddressesArePercentEncodedAsBrowsersDo) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"/a b.jpg", "/a%20b.jpg"},
        {"/p?x=a b", "/p?x=a%20b"},
        {"/\xC4\xE3 \xFF.jpg", "/%C4%E3%20%FF.jpg"},
        {"/q\"<>`{}|'\t\x7F", "/q%22%3C%3E%60%7B%7D|'%09%7F"},
        {"/p?q='\"<>`{}", "/p?q=%27%22%3C%3E`{}"},
        {"/done%20already?x=%41", "/done%20already?x=%41"},
        {"/p#part two", "/p"},
        {"/end  ", "/end"},
        {"/a\rb", std::nullopt},
        {"/a\nb", std::nullopt},
        {"/a\r\nX-Injected: 1", std::nullopt},
    };
    // A plain server, so the raw target bytes are visible as sent.
    RawTestServer server({}, RawTestServer::Transport::plain);
    for (const auto& [path, target] : cases) {
        SCOPED_TRACE(path);
        const size_t before = server.requests().size();
        // Two leading spaces on every address check that leading whitespace is trimmed as well.
        auto request = exchange("GET", "  " + server.url(path));
        if (!target) {
            expect_no_response(*request);
            // An unchanged count proves the refused address produced no request at all.
            EXPECT_EQ(server.requests().size(), before);
            continue;
        }
        EXPECT_EQ(request->Status(), 200) << request->last_failure();
        EXPECT_EQ(server.requests().back().target, *target);
    }
}

// Addresses whose bytes need encoding, and what goes on the wire for each.
const std::vector<std::pair<std::string, std::string>> encoded_paths = {
    {"/echo?q=1 2+3", "/echo?q=1%202+3"},
    {"/echo/\xC3\xA9 x", "/echo/%C3%A9%20x"},
    {"/\xC4\xE3 \xFF.jpg?k=\xC4 v", "/%C4%E3%20%FF.jpg?k=%C4%20v"},
    {"/q\"<>`{}|'\t\x7F", "/q%22%3C%3E%60%7B%7D|'%09%7F"},
    {"/p?q='\"<>`{}", "/p?q=%27%22%3C%3E`{}"},
    {"/done%20already?x=%41&y=%e9", "/done%20already?x=%41&y=%e9"},
    {"/p#part two", "/p"},
    {"/end \t ", "/end"},
};

// One encoding whatever the source: an address given to Open, a Location relative to the
// path, to the host or absolute; each hop goes out as Open sends the same address.
TEST_F(HttpRequestTest, RedirectTargetsAreEncodedAsOpenEncodes) {
    // A target "/dir/go?<i><form>" picks entry i of encoded_paths: "/dir/go?" is eight characters,
    // so substr(8, 1) is the single-digit index and substr(9) the form. The table must therefore
    // stay below ten entries.
    RawTestServer server([](const RecordedRequest& request, RawConnection& connection) {
        if (request.target.starts_with("/dir/go?")) {
            const std::string& path = encoded_paths.at(std::stoul(request.target.substr(8, 1))).first;
            const std::string form = request.target.substr(9);
            const std::string location = form == "absolute" ? "http://127.0.0.1:" + request.header("Host")->substr(10) + path
                                       : form == "relative" ? path.substr(1)
                                                            : path;
            connection.send(http_response(302, "", {"Location: " + location}));
        } else {
            connection.send(http_response(200, "ok"));
        }
        connection.close();
    }, RawTestServer::Transport::plain);
    for (size_t i = 0; i < encoded_paths.size(); ++i) {
        const auto& [path, wire] = encoded_paths[i];
        SCOPED_TRACE(path);
        // The same address given straight to Open sets the expected wire form that every redirect
        // form must match.
        EXPECT_EQ(exchange("GET", server.url(path))->Status(), 200);
        EXPECT_EQ(server.requests().back().target, wire);
        for (const std::string form : {"absolute", "host", "relative"}) {
            SCOPED_TRACE(form);
            // Index 0 with "relative", for example, makes the Location "echo?q=1 2+3", which must
            // arrive as "/dir/echo?q=1%202+3".
            auto request = exchange("GET", server.url("/dir/go?" + std::to_string(i) + form));
            EXPECT_EQ(request->Status(), 200) << request->last_failure();
            // A reference relative to the path resolves beside /dir/go.
            EXPECT_EQ(server.requests().back().target, (form == std::string("relative") ? "/dir" : "") + wire);
        }
    }
}

// A Location of any bytes: blank makes no redirect (the answer is the response, as a browser
// takes it); line breaks and NUL fail the exchange without a second request; the rest is
// encoded.
TEST_F(HttpRequestTest, LocationOfAnyBytes) {
    // From the table: an empty or whitespace-only Location makes the redirect answer the response;
    // a CR or NUL fails the exchange; other control bytes are removed, surrounding whitespace is
    // trimmed, inner tabs and high bytes are encoded; a scheme other than http or https fails.
    const struct {
        int status;
        std::string location;
        // Zero here is the status a failed exchange reads as.
        int final_status;       // 0: the exchange fails
        std::string next_target;  // empty: no second request
    } cases[] = {
        {302, "", 302, ""},          {301, "   ", 301, ""},          {303, " \t ", 303, ""},
        {307, "\t", 307, ""},        {308, "", 308, ""},             {302, "/a\rb", 0, ""},
        {302, std::string("/a\0b", 4), 0, ""}, {302, "\x01/x\x02", 200, "/x"},
        {302, " /\xE9\t\xC4 ", 200, "/%E9%09%C4"}, {302, "mailto:x@florvane.test", 0, ""},
    };
    RawTestServer server({}, RawTestServer::Transport::plain);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " '" + c.location + "'");
        // A new handler per case, capturing the case by reference; it is set before the exchange
        // that uses it.
        server.set_handler([&](const RecordedRequest& request, RawConnection& connection) {
            // "Location:" has no space after the colon, so every byte of the case, leading
            // whitespace included, is the header's value.
            connection.send(request.target == "/from" ? http_response(c.status, "moved", {"Location:" + c.location})
                                                      : http_response(200, "ok"));
            connection.close();
        });
        const size_t before = server.requests().size();
        auto request = exchange("GET", server.url("/from"));
        EXPECT_EQ(request->Status(), c.final_status) << request->last_failure();
        // When the first answer is the response, its own body is what the caller reads.
        if (c.final_status == c.status) {
            EXPECT_EQ(text_of(request->ResponseBody()), "moved");
        }
        const auto seen = server.requests();
        // ASSERT because the next check reads back(), which needs the second request to exist.
        ASSERT_EQ(seen.size() - before, c.next_target.empty() ? 1u : 2u);
        if (!c.next_target.empty()) {
            EXPECT_EQ(seen.back().target, c.next_target);
        }
    }
}

// A Location of a fragment alone names the resource that answered (RFC 3986 5.2), whose
// fragment never goes on the wire; one too long for a head line fails the exchange.
TEST_F(HttpRequestTest, LocationOfAFragmentStaysOnItsResource) {
    // The starting address is /b/c?x=1 with fragment #top, which never goes out. A bare fragment
    // keeps path and query, a query replaces only the query, a relative name resolves in /b/, and
    // surrounding spaces are trimmed before any of this.
    const struct {
        std::string location;
        std::string next_target;  // empty: the exchange fails after the first request
    } cases[] = {
        {"#frag", "/b/c?x=1"}, {" #a#b ", "/b/c?x=1"}, {"?y=2#f", "/b/c?y=2"},
        {"d#f", "/b/d"},       {"#", "/b/c?x=1"},      {"/" + std::string(100 << 10, 'a'), ""},
    };
    RawTestServer server({}, RawTestServer::Transport::plain);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location.substr(0, 20));
        // Counts answers in this case; the first is always the redirect, any later one the
        // landing.
        std::atomic<int> hops = 0;
        server.set_handler([&](const RecordedRequest&, RawConnection& connection) {
            connection.send(hops++ == 0 ? http_response(302, "moved", {"Location: " + c.location})
                                        : http_response(200, "landed"));
            connection.close();
        });
        auto request = exchange("GET", server.url("/b/c?x=1#top"));
        // Two answers mean the redirect was followed; one means the exchange stopped after the
        // first request.
        EXPECT_EQ(hops, c.next_target.empty() ? 1 : 2);
        if (c.next_target.empty()) {
            expect_no_response(*request);
            continue;
        }
        EXPECT_EQ(text_of(request->ResponseBody()), "landed");
        EXPECT_EQ(server.requests().back().target, c.next_target);
    }
}

// Cookies that redirect answers set go with the later hops to the origin that set them,
// before the caller's cookies they do not replace; no other origin sees them, and the caller
// reads the final answer's headers only.
TEST_F(HttpRequestTest, CookiesSetAlongTheChainGoToTheirOwnOrigin) {
    // Each path answers with its own Set-Cookie lines and Location.
    const std::map<std::string, std::vector<std::string>> answers = {
        {"/1", {"Set-Cookie: sid=9; Path=/; HttpOnly", "Set-Cookie: lang=zh", "Location: /2"}},
        {"/2", {"Set-Cookie: sid=10", "Location: http://b.florvane.test/3"}},
        {"/3", {"Set-Cookie: b_only=1; Path=/", "Location: http://a.florvane.test/4"}},
        {"/4", {"Set-Cookie: late=1", "Location: http://b.florvane.test/5"}},
        {"/5", {"Location: http://a.florvane.test/6"}},
        {"/6", {"Set-Cookie: end=1"}},
    };
    // An answer whose last line is its Location is a 302; the answer for /6 has none and is the
    // final 200.
    auto handler = [&](const RecordedRequest& request, RawConnection& connection) {
        const auto& lines = answers.at(request.target);
        connection.send(http_response(lines.back().starts_with("Location") ? 302 : 200, "", lines));
        connection.close();
    };
    // Both hosts share the handler; since every path is distinct, the chain decides which host
    // answers which path.
    RawTestServer a(handler, RawTestServer::Transport::plain), b(handler, RawTestServer::Transport::plain);
    // Both names route from port 80 to their local servers, so absolute Locations between them
    // need no name lookup.
    http_route_add("a.florvane.test", 80, a.port());
    http_route_add("b.florvane.test", 80, b.port());
    // The caller's cookies go out on every hop to host a; chain cookies of the same name take
    // their place, as in the first recorded line below.
    auto request = exchange("GET", "http://a.florvane.test/1", {{"Cookie", "sid=1; keep=1; lang=en"}, {"X-Kept", "1"}});
    ASSERT_EQ(request->Status(), 200) << request->last_failure();
    // The redirect answers set sid, but the caller sees only the headers of /6, which set end=1.
    EXPECT_EQ(request->GetAllResponseHeaders().str().find("sid"), std::string::npos);

    std::vector<std::string> cookies_a, cookies_b;
    // "-" marks a request that carried no Cookie header.
    for (const RecordedRequest& r : a.requests()) cookies_a.push_back(r.header("Cookie").value_or("-"));
    for (const RecordedRequest& r : b.requests()) cookies_b.push_back(r.header("Cookie").value_or("-"));
    // On host a: /1 carries the caller's line; /2 carries sid=9 and lang=zh set by /1, then the
    // caller's keep=1; /4 carries sid=10 set by /2; /6 adds late=1 set by /4. Chain cookies come
    // first in the order they were set.
    EXPECT_THAT(cookies_a, ElementsAre("sid=1; keep=1; lang=en", "sid=9; lang=zh; keep=1", "sid=10; lang=zh; keep=1",
                                       "sid=10; lang=zh; late=1; keep=1"));
    // Host b never sees the caller's cookies: its first request has none, and /5 carries only
    // b_only=1, set by b itself at /3.
    EXPECT_THAT(cookies_b, ElementsAre("-", "b_only=1"));
}

// Set-Cookie lines of any bytes and number: a few hundred cookies at most, none longer than
// a browser keeps, none with a control byte, and never a header line of their own.
TEST_F(HttpRequestTest, CookiesSetAlongTheChainAreBounded) {
    // A thousand distinct cookies, c0=0 through c999=999, more than the store keeps.
    std::vector<std::string> lines;
    for (int i = 0; i < 1000; ++i) lines.push_back("Set-Cookie: c" + std::to_string(i) + "=" + std::to_string(i));
    // A second c0 replaces the first in place rather than moving it to the end.
    lines.push_back("Set-Cookie: c0=again");
    lines.push_back("Set-Cookie: long=" + std::string(5000, 'x'));
    // Each line from here is dropped: a value with CR, one with a control byte, one with DEL, and
    // one whose name is blank.
    lines.push_back("Set-Cookie: c1=a\rX-Injected: 1");
    lines.push_back("Set-Cookie: c2=b\x01");
    lines.push_back("Set-Cookie: c3=\x7F");
    lines.push_back("Set-Cookie: \t ; Path=/");
    lines.push_back("Location: /next");
    RawTestServer server([&](const RecordedRequest& request, RawConnection& connection) {
        connection.send(request.target == "/" ? http_response(302, "", lines) : http_response(200, "ok"));
        connection.close();
    }, RawTestServer::Transport::plain);
    auto request = exchange("GET", server.url("/"), {{"Cookie", "c5=mine; other=2"}});
    ASSERT_EQ(request->Status(), 200) << request->last_failure();
    const RecordedRequest next = server.requests().back();
    EXPECT_EQ(next.target, "/next");
    EXPECT_EQ(next.header("X-Injected"), std::nullopt);
    // c0 keeps its first position with its new value, and c1 to c3 keep their earlier values
    // because the later bad lines are ignored; the list stops at c299, three hundred cookies in
    // all, and the 5000-byte cookie is not among them.
    std::string expected = "c0=again; c1=1; c2=2; c3=3";
    for (int i = 4; i < 300; ++i) expected += "; c" + std::to_string(i) + "=" + std::to_string(i);
    // The caller's c5=mine is displaced by the chain's c5=5, so only other=2 of the caller's
    // cookies is appended.
    EXPECT_EQ(next.header("Cookie"), expected + "; other=2");
}

// Chain cookies as RFC 6265 keeps them: expiry deletes (the caller's cookie of that name
// too), the last of an attribute counts, Path and Secure hold, and a cookie belongs to its
// host whatever the scheme or port. Each case: an answer from `from` sets `set` and sends
// the chain to `to`, with the caller's "sid=abc; keep=1" on the first request.
TEST_F(HttpRequestTest, CookiesSetAlongTheChainFollowTheirAttributes) {
    // Each row traces one rule: Max-Age=0 on sid deletes the caller's sid too, leaving "keep=1";
    // of two Max-Age values the last decides; unparsable Expires or Max-Age values are ignored;
    // Path and directory defaults limit where a cookie goes; Secure cookies stay off http; a
    // cookie set over http reaches the same host over https or another port; and a Domain
    // attribute does not share a cookie with a sibling host.
    const struct {
        std::vector<std::string> set;
        std::string from, to;
        std::optional<std::string> cookie;  // the Cookie line `to` receives
    } cases[] = {
        {{"sid=1; Max-Age=0"}, "http://a.florvane.test/p", "/q", "keep=1"},
        {{"sid=; Max-Age=0", "keep=; max-age=-1"}, "http://a.florvane.test/p", "/q", std::nullopt},
        {{"sid=1; Expires=Thu, 01 Jan 1970 00:00:00 GMT"}, "http://a.florvane.test/p", "/q", "keep=1"},
        {{"n=1", "n=2; Expires=Sun, 06 Nov 1994 08:49:37 GMT"}, "http://a.florvane.test/p", "/q", "sid=abc; keep=1"},
        {{"n=1; Max-Age=99999999999999999999999"}, "http://a.florvane.test/p", "/q", "n=1; sid=abc; keep=1"},
        {{"n=1; Expires=Wed, 09 Jun 2100 10:18:14 GMT"}, "http://a.florvane.test/p", "/q", "n=1; sid=abc; keep=1"},
        {{"n=1; Expires=not a date; Max-Age=x1; Max-Age=; Expires="}, "http://a.florvane.test/p", "/q",
         "n=1; sid=abc; keep=1"},
        {{"n=1; Max-Age=0; Max-Age=100"}, "http://a.florvane.test/p", "/q", "n=1; sid=abc; keep=1"},
        {{"n=1; Max-Age=100; Max-Age=0"}, "http://a.florvane.test/p", "/q", "sid=abc; keep=1"},
        {{"n=1; Max-Age=-1; Expires=Wed, 09 Jun 2100 10:18:14 GMT"}, "http://a.florvane.test/p", "/q",
         "sid=abc; keep=1"},
        {{"n=1; Path=/only"}, "http://a.florvane.test/p", "/other", "sid=abc; keep=1"},
        {{"n=1; Path=/only"}, "http://a.florvane.test/p", "/only/x", "n=1; sid=abc; keep=1"},
        {{"n=1; Path=/oth"}, "http://a.florvane.test/p", "/other", "sid=abc; keep=1"},
        {{"n=1; Path=/x; Path=; Path=/only"}, "http://a.florvane.test/p", "/only", "n=1; sid=abc; keep=1"},
        {{"n=1"}, "http://a.florvane.test/dir/p", "/dir/q", "n=1; sid=abc; keep=1"},
        {{"n=1"}, "http://a.florvane.test/dir/p", "/other", "sid=abc; keep=1"},
        {{"sid=1; Secure", "n=1; secure="}, "http://a.florvane.test/p", "/q", "sid=abc; keep=1"},
        {{"sid=1; Secure"}, "https://a.florvane.test/p", "/q", "sid=1; keep=1"},
        {{"n=1; Secure"}, "https://a.florvane.test/p", "http://a.florvane.test/q", std::nullopt},
        {{"n=1"}, "http://a.florvane.test/p", "https://a.florvane.test/q", "n=1"},
        {{"n=1"}, "http://a.florvane.test/p", "http://a.florvane.test:8080/q", "n=1"},
        {{"n=1; Domain=florvane.test"}, "http://a.florvane.test/p", "http://b.florvane.test/q", std::nullopt},
    };
    // tls uses the default transport, which serves TLS with the test CA's certificate.
    RawTestServer plain({}, RawTestServer::Transport::plain), tls;
    // Host a on ports 80 and 8080 and host b on 80 all reach the plain server, so cookie rules by
    // host, scheme and port are tested without more servers.
    http_route_add("a.florvane.test", 80, plain.port());
    http_route_add("a.florvane.test", 8080, plain.port());
    http_route_add("b.florvane.test", 80, plain.port());
    http_route_add("a.florvane.test", 443, tls.port());
    // Shared across cases and reset at the start of each one; the handler captures it by
    // reference.
    std::atomic<int> hops = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set.front() + " from " + c.from + " to " + c.to);
        hops = 0;
        std::vector<std::string> lines = {"Location: " + c.to};
        for (const std::string& cookie : c.set) lines.push_back("Set-Cookie: " + cookie);
        // lines is copied into the handler so the handler does not depend on this loop iteration's
        // local vector.
        const auto handler = [&hops, lines](const RecordedRequest&, RawConnection& connection) {
            connection.send(hops++ == 0 ? http_response(302, "", lines) : http_response(200, "ok"));
            connection.close();
        };
        plain.set_handler(handler);
        tls.set_handler(handler);
        auto request = exchange("GET", c.from, {{"Cookie", "sid=abc; keep=1"}});
        ASSERT_EQ(request->Status(), 200) << request->last_failure();
        // The last request went to the TLS server when the target is https, or relative to an
        // https source; otherwise to the plain one.
        const RecordedRequest last = c.to.starts_with("https") || (c.from.starts_with("https") && c.to.starts_with("/"))
                                         ? tls.requests().back() : plain.requests().back();
        EXPECT_EQ(last.header("Cookie"), c.cookie);
    }
}

// A Referer never names user information, and an https address goes to no http host.
TEST_F(HttpRequestTest, RefererGoesWithoutUserInformationAndNotFromHttpsToHttp) {
    // User information is stripped up to the last "@" before the host, while an "@" in path or
    // query stays; an https Referer is never sent to an http server; text that is not an address
    // passes through unchanged.
    const struct {
        std::string referer;
        std::optional<std::string> sent;  // over http
    } cases[] = {
        {"http://me:pw@h.florvane.test/p?q=1", "http://h.florvane.test/p?q=1"},
        {"HTTP://me@h.florvane.test:81", "HTTP://h.florvane.test:81"},
        {"http://a@b@h.florvane.test/x@y", "http://h.florvane.test/x@y"},
        {"http://h.florvane.test/x@y", "http://h.florvane.test/x@y"},
        {"http://h.florvane.test?u@v", "http://h.florvane.test?u@v"},
        {"https://h.florvane.test/secret?q=1", std::nullopt},
        {"HTTPS://me:pw@h.florvane.test/", std::nullopt},
        {"not an address @ all", "not an address @ all"},
    };
    RawTestServer plain({}, RawTestServer::Transport::plain), tls;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.referer);
        exchange("GET", plain.url("/"), {{"Referer", c.referer}});
        EXPECT_EQ(plain.requests().back().header("Referer"), c.sent);
        exchange("GET", tls.url("/"), {{"Referer", c.referer}});
        // Over https the Referer goes out with user information stripped; only the upper-case row
        // with credentials differs from its input.
        const std::string https_form = c.referer.starts_with("HTTPS://") ? "HTTPS://h.florvane.test/" : c.referer;
        // value_or gives the https form for the rows that send nothing over http.
        EXPECT_EQ(tls.requests().back().header("Referer"), c.sent.value_or(https_form));
    }
}

TEST_F(HttpRequestTest, EveryByteInAnAddressGivesOneRequestOrNone) {
    // The helper builds addresses across the byte range and runs one exchange per address through
    // this callback, checking what reaches the wire.
    expect_every_address_byte_sent_safely([](const std::string& address) { exchange("GET", address); });
}

// A 404 is still a completed exchange: status, headers and an encoded body come back untouched and
// no failure is recorded.
TEST_F(HttpRequestTest, GivesTheResponseAsSent) {
    // Built with an explicit length of 8 because the body holds a NUL byte.
    const std::string body("\x1f\x8b\0\xff raw", 8);
    RawTestServer server([&](const RecordedRequest&, RawConnection& connection) {
        connection.send(http_response(404, body, {"Content-Encoding: gzip", "X-Tight:value"}));
        connection.close();
    });
    auto request = exchange("GET", server.url("/missing"));
    EXPECT_EQ(request->Status(), 404);
    // Content-Encoding gzip is reported but the body is not decompressed.
    EXPECT_EQ(text_of(request->ResponseBody()), body);  // not decompressed
    // Header lines in the order sent, the status line excluded, joined by CRLF with none after the
    // last, and "X-Tight:value" kept without a space.
    EXPECT_EQ(request->GetAllResponseHeaders().str(),
              "Content-Encoding: gzip\r\nX-Tight:value\r\nContent-Length: 8\r\nConnection: close");
    EXPECT_THAT(request->last_failure(), IsEmpty());
}

// A followed redirect shows only the final answer's headers; with following turned off, the 302 is
// the response.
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
    // Set after Open, and still in force for the Send that follows.
    kept->Option(HttpRequest::option_follow_redirects, 0);
    kept->Send(Text());
    EXPECT_EQ(kept->Status(), 302);
    EXPECT_EQ(text_of(kept->ResponseBody()), "moved");
    EXPECT_NE(kept->GetAllResponseHeaders().str().find("X-Hop: first"), std::string::npos);
}

// A file address is refused both when given to Open and when it arrives as a Location.
TEST_F(HttpRequestTest, FetchesOnlyHttpAndHttps) {
    auto not_web = new_curl_http_request();
    not_web->Open("GET", "file:///etc/passwd", false);
    not_web->Send(Text());
    expect_no_response(*not_web);

    RawTestServer server([](const RecordedRequest&, RawConnection& connection) {
        connection.send(http_response(302, "", {"Location: file:///etc/passwd"}));
        connection.close();
    });
    // The server redirects to the file address, so the exchange fails after the first answer
    // rather than reading it.
    expect_no_response(*exchange("GET", server.url("/")));
}

// Verification follows the trust store: with the test CA distrusted the exchange fails, ignore
// flags make it succeed, and restoring trust makes it succeed again.
TEST_F(HttpRequestTest, VerifiesCertificatesUnlessToldToIgnoreErrors) {
    RawTestServer server;
    // TearDown would restore this even if the case stopped early.
    trust_test_ca(false);
    expect_no_response(*exchange("GET", server.url("/")));

    auto ignoring = new_curl_http_request();
    ignoring->Open("GET", Text(server.url("/")), false);
    // A flag set that includes the unknown-authority flag used in the certificate case, so the
    // untrusted server is accepted.
    ignoring->Option(HttpRequest::option_ignore_certificate_errors, 0x3300);
    ignoring->Send(Text());
    EXPECT_EQ(ignoring->Status(), 200);

    trust_test_ca(true);
    EXPECT_EQ(exchange("GET", server.url("/"))->Status(), 200);
}

// A routed name is still the name used in the address, the Host header and certificate checking,
// not the loopback address it reaches.
TEST_F(HttpRequestTest, RoutedHostKeepsItsNameInAddressHostAndCertificate) {
    RawTestServer server;
    // Port 443 of the name leads to the local TLS server.
    http_route_add("florvane.test", 443, server.port());
    auto request = exchange("GET", "https://florvane.test/page");
    EXPECT_EQ(request->Status(), 200);
    EXPECT_EQ(server.requests().at(0).header("Host"), "florvane.test");
}

// A server that accepts the request but never answers ends the exchange at the one-second receive
// limit, well short of the four-second total.
TEST_F(HttpRequestTest, SilentServerEndsAfterTheReceiveTimeout) {
    RawTestServer server(silent_reply());
    auto request = new_curl_http_request();
    request->SetTimeouts(1000, 1000, 1000, 1000);
    request->Open("GET", Text(server.url("/")), false);
    const auto start = std::chrono::steady_clock::now();
    request->Send(Text());
    const auto took = std::chrono::steady_clock::now() - start;
    // At least the limit, and under four seconds so the exchange did not run to the sum of all
    // four limits.
    EXPECT_GE(took, 1s);
    EXPECT_LT(took, 4s);
    expect_no_response(*request);
}

// Four bytes 600 ms apart take about 2.4 s, longer than the one-second receive limit, yet no gap
// reaches it and the total stays under the four-second sum, so the whole body arrives.
TEST_F(HttpRequestTest, SlowSteadyReplyIsNotCutByTheReceiveTimeout) {
    RawTestServer server([](const RecordedRequest&, RawConnection& connection) {
        connection.send("HTTP/1.1 200 OK\r\nContent-Length: 4\r\nConnection: close\r\n\r\n");
        for (char c : std::string("slow")) {
            // wait_or_stop returns true when the server is stopping, which ends the trickle early
            // at shutdown.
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
// reply that keeps trickling at the deadline, the sum of the four limits; the deadline spans
// a whole redirect chain.
TEST_F(HttpRequestTest, TransfersEndAtTheirLimits) {
    // Accepts connections but never completes the handshake, so only the connection limit can end
    // the attempt.
    UnansweredListener unanswered;
    RawTestServer no_tls({}, RawTestServer::Transport::plain);  // takes the TLS hello for a request head
    // Announces a body and sends it slowly, so each receive wait is short but the whole transfer
    // outlasts the total.
    RawTestServer trickling(trickle_reply(200ms));
    // The second argument nullopt is the chunked variant of the trickle, with no announced length.
    RawTestServer chunks(trickle_reply(200ms, std::nullopt));
    // Every answer is another redirect after 450 ms, so the chain never ends and only the overall
    // deadline stops it.
    RawTestServer slow_redirects([](const RecordedRequest&, RawConnection& connection) {
        // The connection stays open after the redirect.
        if (!connection.wait_or_stop(450ms)) connection.send(http_response(302, "", {"Location: /again"}));
    });
    const std::string no_tls_url = "https://127.0.0.1:" + std::to_string(no_tls.port()) + "/";
    struct Case {
        const char* what;
        std::string url;
        // In SetTimeouts order: resolution, connection, send, receive, in milliseconds; the
        // overall deadline is their sum, as the trickling rows show with 4 × 500 = 2000 ms and 0 +
        // 0 + 0 + 1000 = 1000 ms.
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
        // Each redirect comes 450 ms after its request, well within a receive limit of a second.
        {"redirects each within the limits", slow_redirects.url("/"), {1000, 1000, 1000, 1000}, 4s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto request = new_curl_http_request();
        request->SetTimeouts(c.limits[0], c.limits[1], c.limits[2], c.limits[3]);
        request->Open("GET", Text(c.url), false);
        const auto start = std::chrono::steady_clock::now();
        request->Send(Text());
        const auto took = std::chrono::steady_clock::now() - start;
        // The lower bound is ninety per cent of the expected time.
        EXPECT_GE(took, c.ends_at * 9 / 10);  // curl's clock starts a little before ours
        EXPECT_LT(took, 2 * c.ends_at);  // not the sum of resolution and connection limits
        expect_no_response(*request);
    }
}

// A request body the server never reads stalls once the socket buffers are full; the send
// limit ends it within a second after the limit.
TEST_F(HttpRequestTest, StalledRequestBodyEndsAtTheSendLimit) {
    // Accepts a connection but never reads, so a large body fills the socket buffers and sending
    // stalls.
    UnreadListener unread;
    // Sizes shift into MiB by << 20: 4 and 16 MiB, both meant to be larger than what the buffers
    // can hold.
    for (const std::size_t mib : {4, 16}) {
        SCOPED_TRACE(std::to_string(mib) + " MiB");
        auto request = new_curl_http_request();
        // The send limit of 3 s is the one that must end it; the others are far above it and the
        // total is 43 s.
        request->SetTimeouts(5000, 5000, 3000, 30000);
        request->Open("POST", Text(unread.url()), false);
        const Bytes body = bytes_of(std::string(mib << 20, 'b'));
        const auto start = std::chrono::steady_clock::now();
        request->Send(body);
        const auto took = std::chrono::steady_clock::now() - start;
        // The stall ends between three and four seconds: after the send limit, long before the
        // total deadline.
        EXPECT_GE(took, 3s);
        EXPECT_LT(took, 4s);
        expect_no_response(*request);
    }
}

// A body exactly at the cap is kept whole; one byte past it, announced or chunked, fails the
// exchange, and an announced length past the default cap fails at once rather than after the slow
// trickle is read.
TEST_F(HttpRequestTest, BodyPastTheCapFailsTheExchange) {
    RawTestServer server;
    struct Case {
        const char* what;
        RawTestServer::Handler reply;
        // 0 means the object made without a cap argument, with the default cap.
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
        // Only a nonzero cap picks the factory that takes one.
        auto request = c.cap ? new_curl_http_request_with_cap(c.cap) : new_curl_http_request();
        request->SetTimeouts(5000, 5000, 5000, 5000);
        request->Open("GET", Text(server.url("/")), false);
        const auto start = std::chrono::steady_clock::now();
        request->Send(Text());
        // Under five seconds proves the failure came from the cap, not a time limit.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
        if (c.whole) EXPECT_EQ(request->ResponseBody().size(), c.cap);
        else expect_no_response(*request);
    }
}

// The cap bounds the bodies that are kept: a HEAD reads none, whatever its head announces,
// and a redirect that is followed leaves its body behind unread past the cap; a redirect
// that is the response keeps its body, within the cap.
TEST_F(HttpRequestTest, BodyCapBoundsOnlyKeptBodies) {
    // Status and Location of a 302 without the blank line that ends the head; each case adds its
    // own body headers and end of head.
    const std::string redirect = "HTTP/1.1 302 Found\r\nLocation: /to\r\n";
    const struct Case {
        const char* what;
        std::string verb;
        std::string first_reply;  // the connection stays open after it
        std::size_t cap;          // 0: the default
        bool follow;
        int status;
        std::string body;
    } cases[] = {
        {"HEAD announcing 200 MB", "HEAD", "HTTP/1.1 200 OK\r\nContent-Length: 200000000\r\n\r\n", 0, true, 200, ""},
        {"redirect announcing 70 MB", "GET", redirect + "Content-Length: 70000000\r\n\r\nxxxx", 0, true, 200, "landed"},
        {"redirect announcing gigabytes", "POST", redirect + "Content-Length: 99999999999\r\n\r\n", 0, true, 200, "landed"},
        {"redirect chunked past the cap", "GET",
         redirect + "Transfer-Encoding: chunked\r\n\r\n3e9\r\n" + std::string(1001, 'x') + "\r\n", 1000, true, 200, "landed"},
        {"redirect within the cap", "GET", redirect + "Content-Length: 5\r\n\r\nmoved", 1000, true, 200, "landed"},
        {"redirect not followed, past the cap", "GET", redirect + "Content-Length: 1001\r\n\r\n", 1000, false, 0, ""},
        {"redirect not followed, within the cap", "GET", redirect + "Content-Length: 5\r\n\r\nmoved", 1000, false, 302, "moved"},
    };
    RawTestServer server({}, RawTestServer::Transport::plain);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::atomic<int> hops = 0;
        server.set_handler([&](const RecordedRequest&, RawConnection& connection) {
            // The first answer is sent and the connection left open; returning void(...) ends the
            // lambda after the send.
            if (hops++ == 0) return void(connection.send(c.first_reply));
            connection.send(http_response(200, "landed"));
            connection.close();
        });
        auto request = c.cap ? new_curl_http_request_with_cap(c.cap) : new_curl_http_request();
        request->SetTimeouts(2000, 2000, 2000, 2000);
        request->Open(Text(c.verb), Text(server.url("/from")), false);
        if (!c.follow) request->Option(HttpRequest::option_follow_redirects, 0);
        const auto start = std::chrono::steady_clock::now();
        request->Send(Text());
        // Under two seconds shows that nothing waited on the unsent announced bytes until a time
        // limit.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);  // no limit ended it
        EXPECT_EQ(request->Status(), c.status) << request->last_failure();
        EXPECT_EQ(text_of(request->ResponseBody()), c.body);
        // A second request happens only when a redirect was followed to the landing, never for
        // HEAD.
        EXPECT_EQ(hops, c.status == 200 && c.verb != "HEAD" ? 2 : 1);
        if (c.verb == "HEAD") {
            // The head lines of the HEAD answer are reported even though its body is not read.
            EXPECT_EQ(request->GetAllResponseHeaders().str(), "Content-Length: 200000000");
        }
    }
}

// Only silence counts against the receive limit: interim answers and head lines that keep
// coming are activity. Interim answers without end still meet the deadline (four limits).
TEST_F(HttpRequestTest, InterimAnswersAndHeadLinesAreActivity) {
    // Interim answers and head lines arriving within the one-second receive limit keep the
    // exchange alive; an endless stream of interim answers is stopped only by the four-second
    // total.
    const struct {
        const char* what;
        RawTestServer::Handler reply;
        int status;
    } cases[] = {
        {"five interim answers, 300 ms apart", slow_head_reply(300ms, 5, 0), 200},
        {"head lines 300 ms apart", slow_head_reply(300ms, 0, 6), 200},
        {"interim answers without end", slow_head_reply(200ms, std::nullopt, 0), 0},
    };
    RawTestServer server({}, RawTestServer::Transport::plain);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server.set_handler(c.reply);
        auto request = new_curl_http_request();
        request->SetTimeouts(1000, 1000, 1000, 1000);
        request->Open("GET", Text(server.url("/")), false);
        const auto start = std::chrono::steady_clock::now();
        request->Send(Text());
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(request->Status(), c.status) << request->last_failure();
        if (c.status == 0) {
            // 3600 ms is ninety per cent of the four-second sum of the limits.
            EXPECT_GE(took, 3600ms);
            EXPECT_LT(took, 6s);
            expect_no_response(*request);
        } else {
            EXPECT_EQ(text_of(request->ResponseBody()), "ok");
        }
    }
}

// ResponseBody can be read any number of times; TakeResponseBody moves the body out, and the
// status stays readable after it.
TEST_F(HttpRequestTest, BodyReadsAgainUntilTaken) {
    RawTestServer server;
    auto request = exchange("GET", server.url("/"));
    EXPECT_EQ(text_of(request->ResponseBody()), "ok");
    EXPECT_EQ(text_of(request->ResponseBody()), "ok");
    EXPECT_EQ(text_of(request->TakeResponseBody()), "ok");
    EXPECT_EQ(request->Status(), 200);
}

// Every way an exchange can fail leaves the same empty reads, including a body cut off midway.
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

// Each refused call records a failure and leaves the object as it was: a Send before Open or after
// an asynchronous Open sends nothing, and bad headers or an unknown option are dropped while the
// exchange itself still works.
TEST_F(HttpRequestTest, RefusedCallsAreRecordedAndChangeNothingElse) {
    RawTestServer server;
    auto request = new_curl_http_request();
    request->Send(Text());  // before Open
    expect_no_response(*request);

    // After a refused Open there is still no request to send.
    request->Open("GET", Text(server.url("/")), true);  // asynchronous: not offered
    request->Send(Text());
    expect_no_response(*request);

    request->Open("GET", Text(server.url("/")), false);
    request->SetRequestHeader("X-Good", "1");
    // Rejected as an empty name, a name with a space, and a value with a line break that would
    // start another header line.
    request->SetRequestHeader("", "");
    request->SetRequestHeader("Bad Name", "x");
    request->SetRequestHeader("X-Split", "a\r\nX-Injected: 1");
    // 99 is not an option the object knows, and the call is refused.
    request->Option(99, 1);
    EXPECT_THAT(request->last_failure(), Not(IsEmpty()));
    request->Send(Text());
    EXPECT_EQ(request->Status(), 200);
    // Only Host and the accepted header reach the server.
    EXPECT_THAT(server.requests().back().header_names(), ElementsAre("Host", "X-Good"));
}

// Open starts over: the first response is discarded at once and the first exchange's header does
// not carry over.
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
    // X-First is gone, and the one-byte body brings Content-Length after the caller's header.
    EXPECT_THAT(second.header_names(), ElementsAre("Host", "X-Second", "Content-Length"));
}

// A 100 MiB body streamed in 64 KiB chunks must arrive whole and in order with a cap exactly equal
// to its size.
TEST_F(HttpRequestTest, ReturnsAHundredMebibyteBodyWhole) {
    constexpr size_t size = size_t{100} << 20;
    TestHttpsServer server([](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(size, "application/octet-stream", [](size_t offset, size_t length, httplib::DataSink& sink) {
            std::string chunk(std::min<size_t>(length, 1 << 16), '\0');
            // Byte n is n mod 251; since 65536 mod 251 is 25, the pattern does not repeat at chunk
            // boundaries, so a chunk out of order would show at the sampled positions.
            for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>((offset + i) % 251);
            return sink.write(chunk.data(), chunk.size());
        });
    });
    auto request = new_curl_http_request_with_cap(size);
    // A deadline far past the transfer's time on a busy machine with the sanitizers.
    request->SetTimeouts(5000, 5000, 5000, 60000);
    request->Open("GET", Text(server.url("/big")), false);
    request->Send(Text());
    const Bytes body = request->ResponseBody();
    ASSERT_EQ(body.size(), size);
    // Samples both sides of one period: positions 0 and 250 hold 0 and 250, position 251 wraps to
    // 0, plus the middle and the last byte.
    for (size_t i : {size_t{0}, size_t{250}, size_t{251}, size / 2 + 7, size - 1}) EXPECT_EQ(body[i], i % 251) << i;
}

// A 401 with a Basic challenge is answered by repeating the request with an Authorization header
// built from the credentials given to SetCredentials.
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
    // Set after Open; the credentials are used only when the server challenges.
    request->SetCredentials("user", "pw", HttpRequest::credentials_for_server);
    request->Send(Text());
    EXPECT_EQ(text_of(request->ResponseBody()), "welcome");
    EXPECT_EQ(server.requests().back().header("Authorization"), "Basic dXNlcjpwdw==");
}

// A HEAD answers a challenge as every verb does; a challenge that comes again after the
// answer, or names no scheme, ends the exchange with its 401. (A HEAD carrying a body ends
// with its head, so its 401 is the response.)
TEST_F(HttpRequestTest, AnswersServerChallengesWhateverTheVerb) {
    // /bare sends a 401 without a challenge scheme; /always challenges even when credentials come;
    // any other path welcomes a request that carries credentials.
    RawTestServer server([](const RecordedRequest& request, RawConnection& connection) {
        if (request.target == "/bare")
            connection.send(http_response(401, "who?"));
        else if (request.target == "/always" || !request.header("Authorization"))
            connection.send(http_response(401, "who?", {"WWW-Authenticate: Basic realm=\"r\""}));
        else
            connection.send(http_response(200, "welcome"));
        connection.close();
    });
    const struct {
        std::string verb, body, path;
        int status;
        size_t requests;
    } cases[] = {
        {"GET", "", "/", 200, 2},       {"HEAD", "", "/", 200, 2},      {"HEAD", "abc", "/", 401, 1},
        {"HEAD", "", "/always", 401, 2}, {"GET", "", "/always", 401, 2}, {"HEAD", "", "/bare", 401, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.verb + " " + c.path + " with body '" + c.body + "'");
        const size_t before = server.requests().size();
        auto request = new_curl_http_request();
        request->SetTimeouts(5000, 5000, 5000, 5000);
        request->Open(Text(c.verb), Text(server.url(c.path)), false);
        request->SetCredentials("user", "pw", HttpRequest::credentials_for_server);
        request->Send(bytes_of(c.body));
        EXPECT_EQ(request->Status(), c.status) << request->last_failure();
        // A HEAD body is always empty; otherwise the body is that of the final answer.
        EXPECT_EQ(text_of(request->ResponseBody()), c.verb == "HEAD" ? "" : c.status == 200 ? "welcome" : "who?");
        const auto seen = server.requests();
        ASSERT_EQ(seen.size() - before, c.requests);
        // Every request of the case keeps the verb and body; only the first lacks Authorization,
        // and each later one carries the Basic credentials.
        for (size_t i = before; i < seen.size(); ++i) {
            EXPECT_EQ(seen[i].method, c.verb);
            EXPECT_EQ(seen[i].body, c.body);
            EXPECT_EQ(seen[i].header("Authorization"),
                      i == before ? std::nullopt : std::optional<std::string>("Basic dXNlcjpwdw=="));
        }
    }
}

// The same through an authenticating proxy: a plain request is asked again with the
// credentials, a tunnel's CONNECT likewise, and the server never sees them.
TEST_F(HttpRequestTest, AnswersProxyChallengesWhateverTheVerb) {
    // Requests reach the proxy first; the proxy forwards plain requests to plain and tunnels to
    // tls.
    RawTestServer plain({}, RawTestServer::Transport::plain), tls;
    // The proxy expects exactly this Proxy-Authorization value and challenges otherwise.
    TestProxy proxy("Basic dXNlcjpwdw==");
    proxy.route("florvane.test:80", plain.port());
    proxy.route("florvane.test:443", tls.port());
    for (const std::string verb : {"HEAD", "GET"}) {
        for (const std::string url : {"http://florvane.test/p", "https://florvane.test/p"}) {
            SCOPED_TRACE(verb + " " + url);
            const bool tunnel = url.starts_with("https");
            // Builds one exchange through the proxy with the given password, so the right and
            // wrong cases differ only in that.
            const auto send_as = [&](const char* password) {
                auto request = new_curl_http_request();
                request->SetTimeouts(5000, 5000, 5000, 5000);
                request->SetProxy(HttpRequest::proxy_named, Text(proxy.address()));
                request->Open(Text(verb), Text(url), false);
                request->SetCredentials("user", password, HttpRequest::credentials_for_proxy);
                request->Send(Text());
                return request;
            };
            const size_t before = proxy.requests().size();
            const auto request = send_as("pw");
            EXPECT_EQ(request->Status(), 200) << request->last_failure();
            const auto seen = proxy.requests();
            // Two requests at the proxy: the unauthorised first one and the repeat with
            // credentials.
            ASSERT_EQ(seen.size() - before, 2u);
            for (size_t i = before; i < seen.size(); ++i) {
                // A tunnel shows at the proxy only as CONNECT to host and port 443; a plain
                // request shows with its absolute address as target.
                EXPECT_EQ(seen[i].method + " " + seen[i].target, tunnel ? "CONNECT florvane.test:443" : verb + " " + url);
                EXPECT_EQ(seen[i].header("Proxy-Authorization"),
                          i == before ? std::nullopt : std::optional<std::string>("Basic dXNlcjpwdw=="));
            }
            const RecordedRequest arrived = (tunnel ? tls : plain).requests().back();
            EXPECT_EQ(arrived.method, verb);
            // Whether forwarded or tunnelled, the server never sees the proxy credentials.
            EXPECT_EQ(arrived.header("Proxy-Authorization"), std::nullopt);

            // Wrong credentials: the proxy refuses again, and that ends it.
            const size_t refused_before = proxy.requests().size();
            const auto refused = send_as("wrong");
            // A refused tunnel fails the exchange, while a plain request ends with the proxy's 407
            // as its response.
            EXPECT_EQ(refused->Status(), tunnel ? 0 : 407);
            EXPECT_LE(proxy.requests().size() - refused_before, 2u);
        }
    }
}

// The caller's own Proxy-Authorization header reaches a named proxy: on plain requests in the
// forwarded request, over TLS only in the CONNECT.
TEST_F(HttpRequestTest, GoesThroughANamedProxy) {
    // A raw server acting as the proxy and answering everything itself.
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
    // Absolute target, because a proxy needs the full address.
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
    // The second request this proxy recorded, after the plain one above.
    const RecordedRequest connect = proxy.requests().at(1);
    EXPECT_EQ(connect.method, "CONNECT");
    EXPECT_EQ(connect.target, "florvane.test:443");
    EXPECT_EQ(connect.header("Proxy-Authorization"), "Basic dTpw");
    // Other caller headers, such as Cookie, stay out of the CONNECT.
    EXPECT_EQ(connect.header("Cookie"), std::nullopt);
}

// Without a proxy, a caller's Proxy-Authorization header is dropped on both plain and TLS
// connections.
TEST_F(HttpRequestTest, ProxyAuthorizationNeverReachesAServer) {
    RawTestServer tls, plain({}, RawTestServer::Transport::plain);
    for (const std::string& url : {tls.url("/"), plain.url("/")}) {
        SCOPED_TRACE(url);
        EXPECT_EQ(exchange("GET", url, {{"Proxy-Authorization", "Basic dTpw"}, {"X-Kept", "1"}})->Status(), 200);
    }
    for (const RawTestServer* server : {&tls, &plain})
        EXPECT_THAT(server->requests().at(0).header_names(), ElementsAre("Host", "X-Kept"));
}

// set_http_request_factory returns the factory it replaces, and create_http_request passes on
// whatever the current factory returns, empty results included.
TEST_F(HttpRequestTest, FactoryCanBeSwappedAndCanFail) {
    // The replacement returns an empty pointer, standing for a factory that cannot make an object.
    const HttpRequestFactory real = set_http_request_factory([] { return std::shared_ptr<HttpRequest>(); });
    EXPECT_EQ(real, &new_curl_http_request);
    EXPECT_EQ(create_http_request(), nullptr);
    // Restored within the case because TearDown does not reset the factory; EXPECT rather than
    // ASSERT above lets this line run even after a failed check.
    set_http_request_factory(real);
    EXPECT_NE(create_http_request(), nullptr);
}

}  // namespace
