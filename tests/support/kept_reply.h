// A RawTestServer reply that keeps its connection open for the next request, as a real
// host does, and counts the connections it was asked on.
//
//     ConnectionCount connections;
//     RawTestServer server(kept_reply(body, "video/mp2t", &connections));
//     ... 40 requests ...
//     EXPECT_LE(connections.count(), 6);
#pragma once

#include "support/raw_test_server.h"

#include <atomic>
#include <string>
#include <string_view>

// Counts connections by the thread that serves them: RawTestServer serves each connection on
// a thread of its own, so a thread's first request is its connection's first.
class ConnectionCount {
public:
    void note() {
        thread_local const ConnectionCount* counted = nullptr;
        if (counted == this) return;
        counted = this;
        ++count_;
    }
    int count() const { return count_; }

private:
    std::atomic<int> count_{0};
};

// Answers `request` with `body` (200), or the part a single "Range: bytes=a-b", "bytes=a-"
// or "bytes=-n" asks for (206 with Content-Range; 416 past the end), with Content-Length and
// without closing the connection.
void send_kept(const RecordedRequest& request, RawConnection& connection, std::string_view body,
               std::string_view content_type);

// Answers every request as send_kept does with `body`, noting each request's connection in
// `connections` if given.
RawTestServer::Handler kept_reply(std::string body, std::string content_type, ConnectionCount* connections = nullptr);
