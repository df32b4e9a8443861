// The site's TLS end: accepts HTTPS connections on loopback, relays the plain stream to the
// HTTP server behind it, and logs every request exactly as it came over the wire (header
// lines in their order, body included), which the HTTP server itself cannot tell.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

typedef struct ssl_ctx_st SSL_CTX;

// Appends each request to a file: a line "=== request N", its N raw bytes, and a line break.
class RequestLog {
public:
    explicit RequestLog(const std::string& path);  // an empty path logs nothing
    ~RequestLog();
    RequestLog(const RequestLog&) = delete;
    RequestLog& operator=(const RequestLog&) = delete;

    bool ok() const { return ok_; }
    void write(std::string_view request);

private:
    std::FILE* file_ = nullptr;
    bool ok_ = true;
    std::mutex mutex_;
};

// Cuts a client's byte stream into whole requests (header block plus Content-Length bytes).
class RequestSplitter {
public:
    template <typename Sink>
    void feed(std::string_view bytes, Sink&& sink) {
        if (gave_up_) return;
        pending_ += bytes;
        while (auto n = next_request_length()) {
            sink(std::string_view(pending_).substr(0, n));
            pending_.erase(0, n);
        }
    }

private:
    // Length of the first complete request in pending_, or 0 while it is incomplete.
    std::size_t next_request_length();
    std::string pending_;
    bool gave_up_ = false;  // a body without a length: the rest is not split
};

class TlsFront {
public:
    TlsFront(const std::string& cert_path, const std::string& key_path, int backend_port,
             RequestLog& log);
    ~TlsFront();
    TlsFront(const TlsFront&) = delete;
    TlsFront& operator=(const TlsFront&) = delete;

    // Whether the certificate chain and key were loaded.
    bool ok() const { return ctx_ != nullptr; }
    // Binds 127.0.0.1:port (0: a free port) and returns the port bound, or -1.
    int bind(int port);
    // Accepts connections, each relayed on a thread of its own, until the process ends.
    void serve();

private:
    void relay(int client);

    SSL_CTX* ctx_ = nullptr;
    int backend_port_;
    RequestLog& log_;
    int listener_ = -1;
};
