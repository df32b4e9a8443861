#include "tls_front.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <thread>

RequestLog::RequestLog(const std::string& path) {
    if (path.empty()) return;
    file_ = std::fopen(path.c_str(), "ab");
    ok_ = file_ != nullptr;
}

RequestLog::~RequestLog() {
    if (file_) std::fclose(file_);
}

void RequestLog::write(std::string_view request) {
    if (!file_) return;
    std::lock_guard lock(mutex_);
    std::fprintf(file_, "=== request %zu\n", request.size());
    std::fwrite(request.data(), 1, request.size(), file_);
    std::fputc('\n', file_);
    std::fflush(file_);
}

std::size_t RequestSplitter::next_request_length() {
    const auto header_end = pending_.find("\r\n\r\n");
    if (header_end == std::string::npos) return 0;
    std::string header = pending_.substr(0, header_end + 2);
    std::transform(header.begin(), header.end(), header.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::size_t body = 0;
    if (auto p = header.find("\r\ncontent-length:"); p != std::string::npos)
        body = std::strtoul(header.c_str() + p + 17, nullptr, 10);
    if (header.find("\r\ntransfer-encoding:") != std::string::npos) {
        gave_up_ = true;
        return header_end + 4;
    }
    const std::size_t total = header_end + 4 + body;
    return pending_.size() >= total ? total : 0;
}

TlsFront::TlsFront(const std::string& cert_path, const std::string& key_path, int backend_port,
                   RequestLog& log)
    : backend_port_(backend_port), log_(log) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (ctx && SSL_CTX_use_certificate_chain_file(ctx, cert_path.c_str()) == 1 &&
        SSL_CTX_use_PrivateKey_file(ctx, key_path.c_str(), SSL_FILETYPE_PEM) == 1 &&
        SSL_CTX_check_private_key(ctx) == 1) {
        ctx_ = ctx;
    } else {
        ERR_print_errors_fp(stderr);
        SSL_CTX_free(ctx);
    }
}

TlsFront::~TlsFront() {
    if (listener_ >= 0) close(listener_);
    SSL_CTX_free(ctx_);
}

int TlsFront::bind(int port) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) return -1;
    int yes = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    socklen_t len = sizeof addr;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(listener_, 64) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return -1;
    return ntohs(addr.sin_port);
}

void TlsFront::serve() {
    for (;;) {
        int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        std::thread([this, client] { relay(client); }).detach();
    }
}

namespace {

int connect_backend(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
    if (fd >= 0) close(fd);
    return -1;
}

bool send_all(int fd, const char* data, std::size_t n) {
    while (n > 0) {
        ssize_t sent = send(fd, data, n, MSG_NOSIGNAL);
        if (sent <= 0) return false;
        data += sent;
        n -= static_cast<std::size_t>(sent);
    }
    return true;
}

}  // namespace

void TlsFront::relay(int client) {
    // A client that stalls in the handshake or mid-record is dropped after 15 seconds.
    timeval timeout{15, 0};
    setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    int yes = 1;
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    SSL* ssl = SSL_new(ctx_);
    int backend = -1;
    if (ssl && SSL_set_fd(ssl, client) == 1 && SSL_accept(ssl) == 1 &&
        (backend = connect_backend(backend_port_)) >= 0) {
        setsockopt(backend, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        RequestSplitter splitter;
        char buf[64 * 1024];
        for (;;) {
            pollfd fds[2] = {{client, POLLIN, 0}, {backend, POLLIN, 0}};
            if (SSL_pending(ssl) == 0 && poll(fds, 2, -1) < 0) break;
            if (SSL_pending(ssl) > 0 || fds[0].revents) {
                int n = SSL_read(ssl, buf, sizeof buf);
                if (n <= 0) break;
                splitter.feed({buf, static_cast<std::size_t>(n)},
                              [this](std::string_view request) { log_.write(request); });
                if (!send_all(backend, buf, static_cast<std::size_t>(n))) break;
            }
            if (fds[1].revents) {
                ssize_t n = recv(backend, buf, sizeof buf, 0);
                if (n <= 0 || SSL_write(ssl, buf, static_cast<int>(n)) <= 0) break;
            }
        }
        SSL_shutdown(ssl);
    }
    if (backend >= 0) close(backend);
    SSL_free(ssl);
    close(client);
}
