// A real HTTPS server (cpp-httplib) on 127.0.0.1 and a free port, with the test
// certificates. It records every request and answers from one replaceable handler.
//
// cpp-httplib keeps request headers in a sorted map, so the recorded header lines come in
// name order, not in the order they arrived; use RawTestServer where that order matters.
// HEAD reaches the handler as for GET; cpp-httplib itself refuses TRACE and CONNECT.
//
//     TestHttpsServer server([](const httplib::Request& req, httplib::Response& res) {
//         res.set_content("hello", "text/plain");
//     });
//     http_get_bytes(Text(server.url("/x")));
//     EXPECT_EQ(server.requests().at(0).target, "/x");
#pragma once

#include "support/recorded_request.h"

#include <httplib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class TestHttpsServer {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    // Starts listening and trusts the test CA (trust_test_ca). The default handler answers
    // 200 with the body "ok".
    explicit TestHttpsServer(Handler handler = {});
    ~TestHttpsServer();
    TestHttpsServer(const TestHttpsServer&) = delete;
    TestHttpsServer& operator=(const TestHttpsServer&) = delete;

    int port() const { return port_; }
    // "https://127.0.0.1:<port>" followed by `path`.
    std::string url(const std::string& path = "/") const;

    void set_handler(Handler handler) { record_.set_handler(std::move(handler)); }
    std::vector<RecordedRequest> requests() const { return record_.requests(); }

    // For handlers that hold a reply back (slow or silent servers): waits until `time` has
    // passed or the server is stopping, whichever comes first; true when it is stopping.
    bool wait_or_stop(std::chrono::milliseconds time) { return record_.wait_or_stop(time); }

private:
    void serve(const httplib::Request& req, httplib::Response& res);

    ServerRecord<Handler> record_;
    std::unique_ptr<httplib::SSLServer> server_;
    int port_ = 0;
    std::thread thread_;
};
