#include "support/raw_test_server.h"

#include "support/test_certificates.h"

#include <openssl/ssl.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const char* reason_phrase(int status) {
    switch (status) {
        case 200: return "OK";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 303: return "See Other";
        case 307: return "Temporary Redirect";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 407: return "Proxy Authentication Required";
        case 500: return "Internal Server Error";
        default: return "Status";
    }
}

[[noreturn]] void fail(const char* what) {
    std::perror(what);
    std::exit(1);
}

// The value of a Content-Length line, 0 when there is none.
size_t content_length(const RecordedRequest& request) {
    const auto value = request.header("Content-Length");
    return value ? std::strtoull(value->c_str(), nullptr, 10) : 0;
}

// A socket listening on 127.0.0.1 and a free port, which `address` receives.
int listen_on_loopback(int backlog, sockaddr_in& address) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, backlog) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        fail("test listener: listen on 127.0.0.1");
    return fd;
}

}  // namespace

std::string http_response(int status, std::string_view body, const std::vector<std::string>& header_lines) {
    std::string response = "HTTP/1.1 " + std::to_string(status) + " " + reason_phrase(status) + "\r\n";
    for (const std::string& line : header_lines) response += line + "\r\n";
    response += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    response += body;
    return response;
}

bool RawConnection::send(std::string_view bytes) {
    while (!bytes.empty()) {
        const int chunk = static_cast<int>(std::min<size_t>(bytes.size(), 1 << 20));
        const long sent = ssl_ ? SSL_write(static_cast<SSL*>(ssl_), bytes.data(), chunk)
                               : ::send(fd_, bytes.data(), chunk, MSG_NOSIGNAL);
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(sent));
    }
    return true;
}

void RawConnection::relay(int other) {
    close_ = true;
    pollfd ends[2] = {{fd_, POLLIN, 0}, {other, POLLIN, 0}};
    char buffer[16384];
    for (;;) {
        if (poll(ends, 2, 200) < 0 && errno != EINTR) return;
        for (int from = 0; from < 2; ++from) {
            if (ends[from].revents == 0) continue;
            const long n = ::recv(ends[from].fd, buffer, sizeof buffer, 0);
            if (n <= 0 || ::send(ends[1 - from].fd, buffer, static_cast<size_t>(n), MSG_NOSIGNAL) != n) return;
        }
        if (wait_or_stop(std::chrono::milliseconds(0))) return;
    }
}

bool RawConnection::wait_or_stop(std::chrono::milliseconds time) { return server_.record_.wait_or_stop(time); }

RawTestServer::RawTestServer(Handler handler, Transport transport, const TestCertificates* identity)
    : record_(std::move(handler)), transport_(transport) {
    std::signal(SIGPIPE, SIG_IGN);  // a client that hangs up must not end the test process
    if (transport_ == Transport::tls) {
        const TestCertificates& certificates = identity ? *identity : test_certificates();
        trust_test_ca(true);
        SSL_CTX* context = SSL_CTX_new(TLS_server_method());
        if (!context ||
            SSL_CTX_use_certificate_chain_file(context, certificates.cert_file.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(context, certificates.key_file.c_str(), SSL_FILETYPE_PEM) != 1)
            fail("raw test server: TLS set-up");
        ssl_context_ = context;
    }
    sockaddr_in address{};
    listener_ = listen_on_loopback(16, address);
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { accept_loop(); });
}

RawTestServer::~RawTestServer() {
    {
        std::lock_guard lock(sockets_mutex_);
        stopping_ = true;
        for (int fd : open_sockets_) shutdown(fd, SHUT_RDWR);
    }
    record_.stop();
    shutdown(listener_, SHUT_RDWR);
    acceptor_.join();
    for (std::thread& connection : connections_) connection.join();
    close(listener_);
    SSL_CTX_free(static_cast<SSL_CTX*>(ssl_context_));
}

std::string RawTestServer::url(const std::string& path) const {
    return (transport_ == Transport::tls ? "https://127.0.0.1:" : "http://127.0.0.1:") +
           std::to_string(port_) + path;
}

void RawTestServer::accept_loop() {
    for (;;) {
        const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        std::lock_guard lock(sockets_mutex_);
        if (stopping_) {
            if (fd >= 0) close(fd);
            return;
        }
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;
        }
        open_sockets_.push_back(fd);
        connections_.emplace_back([this, fd] { serve(fd); });
    }
}

void RawTestServer::serve(int fd) {
    SSL* ssl = nullptr;
    if (ssl_context_) {
        ssl = SSL_new(static_cast<SSL_CTX*>(ssl_context_));
        SSL_set_fd(ssl, fd);
    }
    auto read_some = [&](std::string& into) {
        char buffer[16384];
        const long n = ssl ? SSL_read(ssl, buffer, sizeof buffer) : ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0) into.append(buffer, static_cast<size_t>(n));
        return n > 0;
    };

    std::string pending;
    bool open = !ssl || SSL_accept(ssl) == 1;
    while (open) {
        size_t head_end;
        while ((head_end = pending.find("\r\n\r\n")) == std::string::npos && (open = read_some(pending))) {}
        if (!open) break;
        RecordedRequest request = parse_request_head(pending.substr(0, head_end));
        pending.erase(0, head_end + 4);
        const size_t body_length = content_length(request);
        while (pending.size() < body_length && (open = read_some(pending))) {}
        if (!open) break;
        request.body = pending.substr(0, body_length);
        pending.erase(0, body_length);

        const Handler handler = record_.add(request);
        RawConnection connection(*this, ssl, fd);
        if (handler) {
            handler(request, connection);
        } else {
            connection.send(http_response(200, "ok"));
            connection.close();
        }
        open = !connection.close_;
    }
    if (ssl) SSL_free(ssl);
    std::lock_guard lock(sockets_mutex_);
    open_sockets_.erase(std::find(open_sockets_.begin(), open_sockets_.end(), fd));
    close(fd);
}

RawTestServer::Handler silent_reply() {
    return [](const RecordedRequest&, RawConnection& connection) {
        connection.wait_or_stop(std::chrono::minutes(10));
        connection.close();
    };
}

RawTestServer::Handler cut_reply() {
    return [](const RecordedRequest&, RawConnection& connection) {
        connection.send("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\npartial");
        connection.close();
    };
}

RawTestServer::Handler trickle_reply(std::chrono::milliseconds pause, std::optional<size_t> length) {
    return [pause, length](const RecordedRequest&, RawConnection& connection) {
        const std::string framing = length ? "Content-Length: " + std::to_string(*length) : "Transfer-Encoding: chunked";
        connection.send("HTTP/1.1 200 OK\r\n" + framing + "\r\nConnection: close\r\n\r\n");
        while (!connection.wait_or_stop(pause) && connection.send(length ? "x" : "1\r\nx\r\n")) {}
        connection.close();
    };
}

RawTestServer::Handler slow_head_reply(std::chrono::milliseconds pause, std::optional<int> interim, int lines) {
    return [pause, interim, lines](const RecordedRequest&, RawConnection& connection) {
        std::vector<std::string> pieces;
        for (int i = 0; i < interim.value_or(0); ++i) pieces.push_back("HTTP/1.1 102 Processing\r\n\r\n");
        pieces.push_back("HTTP/1.1 200 OK\r\n");
        for (int i = 0; i < lines; ++i) pieces.push_back("X-Line-" + std::to_string(i) + ": 1\r\n");
        pieces.push_back("Content-Length: 2\r\nConnection: close\r\n\r\nok");
        while (!interim && !connection.wait_or_stop(pause) && connection.send("HTTP/1.1 102 Processing\r\n\r\n")) {}
        for (const std::string& piece : pieces)
            if (connection.wait_or_stop(pause) || !connection.send(piece)) break;
        connection.close();
    };
}

RawTestServer::Handler sized_reply(size_t size, bool chunked) {
    return [size, chunked](const RecordedRequest&, RawConnection& connection) {
        const std::string body(size, 'x');
        if (!chunked) {
            connection.send(http_response(200, body));
        } else {
            char length[32];
            std::snprintf(length, sizeof length, "%zx", size);
            connection.send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n" +
                            std::string(length) + "\r\n" + body + "\r\n0\r\n\r\n");
        }
        connection.close();
    };
}

UnansweredListener::UnansweredListener() {
    // Linux drops a handshake while the accept queue is full; a backlog of 0 holds one.
    sockaddr_in address{};
    listener_ = listen_on_loopback(0, address);
    port_ = ntohs(address.sin_port);
    queued_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (queued_ < 0 || connect(queued_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        fail("unanswered listener: fill the queue");
}

UnansweredListener::~UnansweredListener() {
    close(queued_);
    close(listener_);
}

UnreadListener::UnreadListener() {
    sockaddr_in address{};
    listener_ = listen_on_loopback(8, address);
    port_ = ntohs(address.sin_port);
}

UnreadListener::~UnreadListener() { close(listener_); }

std::string refused_url() {
    RawTestServer gone({}, RawTestServer::Transport::plain);
    return "https://127.0.0.1:" + std::to_string(gone.port()) + "/";
}
