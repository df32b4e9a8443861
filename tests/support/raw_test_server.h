// A small HTTP/1.1 listener on 127.0.0.1 and a free port, over TLS with the test
// certificates or over plain TCP, that reads each request exactly as it arrives (header
// lines in their order, body by Content-Length) and answers with whatever bytes its handler
// writes. For tests that check what went on the wire, and for misbehaving servers: silent,
// slow, closing mid-body, a proxy.
//
//     RawTestServer server([](const RecordedRequest& req, RawConnection& connection) {
//         connection.send(http_response(404, "missing", {"Set-Cookie: a=1"}));
//     });
//     ... request https://127.0.0.1:<server.port()>/ ...
//     EXPECT_EQ(server.requests().at(0).header_names()[0], "Host");
#pragma once

#include "support/recorded_request.h"
#include "support/test_certificates.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// A whole response: the status line, the given header lines, Content-Length and
// "Connection: close", then the body.
std::string http_response(int status, std::string_view body,
                          const std::vector<std::string>& header_lines = {});

class RawTestServer;

// The connection a request came on, as its handler sees it.
class RawConnection {
public:
    // Writes bytes to the client; false when the connection is gone.
    bool send(std::string_view bytes);
    // Waits until `time` has passed or the server is stopping; true when it is stopping.
    bool wait_or_stop(std::chrono::milliseconds time);
    // Ends the connection after the handler returns (also when the handler sent nothing).
    void close() { close_ = true; }
    // Over plain TCP: copies bytes both ways between the client and `other` until either
    // side ends or the server stops; then the connection ends.
    void relay(int other);

private:
    friend class RawTestServer;
    RawConnection(RawTestServer& server, void* ssl, int fd) : server_(server), ssl_(ssl), fd_(fd) {}
    RawTestServer& server_;
    void* ssl_;  // SSL*, or null over plain TCP
    int fd_;
    bool close_ = false;
};

class RawTestServer {
public:
    enum class Transport { tls, plain };
    using Handler = std::function<void(const RecordedRequest&, RawConnection&)>;

    // Starts listening; over TLS it trusts the test CA (trust_test_ca) and shows the test
    // server certificate, or `identity`'s when given. The default handler answers 200 with
    // the body "ok" and closes the connection.
    explicit RawTestServer(Handler handler = {}, Transport transport = Transport::tls,
                           const TestCertificates* identity = nullptr);
    ~RawTestServer();
    RawTestServer(const RawTestServer&) = delete;
    RawTestServer& operator=(const RawTestServer&) = delete;

    int port() const { return port_; }
    // "https://127.0.0.1:<port>" (or http://) followed by `path`.
    std::string url(const std::string& path = "/") const;

    void set_handler(Handler handler) { record_.set_handler(std::move(handler)); }
    std::vector<RecordedRequest> requests() const { return record_.requests(); }

private:
    friend class RawConnection;
    void accept_loop();
    void serve(int fd);

    ServerRecord<Handler> record_;
    Transport transport_;
    void* ssl_context_ = nullptr;  // SSL_CTX*
    int listener_ = -1;
    int port_ = 0;
    std::thread acceptor_;
    std::mutex sockets_mutex_;  // guards the three members below
    bool stopping_ = false;
    std::vector<int> open_sockets_;
    std::vector<std::thread> connections_;
};

// Handlers for servers that misbehave.
// Never answers (until the server stops).
RawTestServer::Handler silent_reply();
// Announces a 1000-byte body, sends a few bytes of it and closes the connection.
RawTestServer::Handler cut_reply();
// Sends the head of a reply announcing a body of `length` bytes (none: chunked), then one
// body byte every `pause` until the client leaves or the server stops.
RawTestServer::Handler trickle_reply(std::chrono::milliseconds pause, std::optional<size_t> length = 1000);
// Sends `interim` answers "102 Processing" (none given: without end), then a 200 head of
// `lines` header lines, then the body "ok"; one piece every `pause`.
RawTestServer::Handler slow_head_reply(std::chrono::milliseconds pause, std::optional<int> interim, int lines);
// Sends a reply whose body is `size` bytes of 'x', announced or chunked.
RawTestServer::Handler sized_reply(size_t size, bool chunked);

// A listener on 127.0.0.1 whose queue is full, so that a TCP handshake with it is never
// answered.
class UnansweredListener {
public:
    UnansweredListener();
    ~UnansweredListener();
    UnansweredListener(const UnansweredListener&) = delete;
    UnansweredListener& operator=(const UnansweredListener&) = delete;
    std::string url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/"; }

private:
    int listener_ = -1;
    int queued_ = -1;  // the connection that fills the queue
    int port_ = 0;
};

// A listener on 127.0.0.1 whose connections are made but never read: a request body stalls
// once the socket buffers are full.
class UnreadListener {
public:
    UnreadListener();
    ~UnreadListener();
    UnreadListener(const UnreadListener&) = delete;
    UnreadListener& operator=(const UnreadListener&) = delete;
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

private:
    int listener_ = -1;
    int port_ = 0;
};

// An https address on 127.0.0.1 where nothing listens: a connection is refused.
std::string refused_url();
