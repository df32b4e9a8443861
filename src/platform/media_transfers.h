// The transfer loop of media requests: one thread of its own drives every media GET through
// one libcurl multi handle, so connections are kept and reused (at most a few per host, as a
// browser keeps them; requests beyond wait in the loop's queue for the host), and a transfer
// whose reader does not read pauses without holding a thread.
//
// Media goes over HTTP/1.1: a paused transfer then stops reading its socket and the host's
// TCP window holds the rest, so libcurl keeps no more than its receive buffer for it (over
// HTTP/2, libcurl 7.88 grants every stream a fixed 32 MiB window and buffers what a paused
// stream receives). With at most `connections_per_host` transfers moving per host, the bytes
// held for a host stay within that many pipes, however many requests a page opens; and all
// pipes share one budget of unread bytes, whatever hosts they read from.
//
// Each transfer streams its body into a MediaPipe. A full pipe pauses the transfer; the
// reader's next read that makes room resumes it. Limits as a browser has them: a new
// connection (name lookup and TLS included) may take `connect`, and a request may wait in
// the queue for a free connection as long as it takes, unless a connection attempt to its
// host ran out of that limit while no connection to the host works: then every request
// waiting for the host ends with it. A transfer that is not paused by its reader and
// receives nothing for `silence` ends, counted from its last byte; there is no deadline
// while data moves. A transfer whose reader has not read for `reader_idle` gives up its
// connection where a resume can work (its answer was a 206 or said `Accept-Ranges: bytes`);
// when the reader reads again it goes on where it stopped with a ranged request, unseen by
// the reader. The resume asks `If-Range` with the first answer's validator (a strong ETag,
// else Last-Modified) and takes only a 206 from the right byte with the same total length
// and validator; anything else fails the body, so it never joins two versions of a file.
// On a host without ranges the paused transfer keeps its connection. A reader that goes
// (MediaPipe::close_reader) ends its transfer at once.
#pragma once

#include "platform/media_pipe.h"

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

struct MediaLimits {
    std::chrono::milliseconds connect{15000};
    std::chrono::milliseconds silence{15000};
    std::chrono::milliseconds reader_idle{60000};
    long connections_per_host = 6;
    // What the pipes of all transfers may hold unread together, beyond the first
    // `unread_floor` bytes of each (MediaBudget).
    std::int64_t unread_limit = 48 << 20;
    std::int64_t unread_floor = 256 << 10;
};

// The response head of a media request as the transfer received it (the last one after any
// 1xx). Status 0: the transfer ended before a whole head came.
struct MediaHead {
    long status = 0;
    std::string location, content_type, content_range, content_length;
    std::string etag, last_modified, accept_ranges;

    void add_line(std::string_view line);
};

// "bytes a-b/total" of a 206 answer (b and total may be missing from a lax host: "bytes a-",
// "bytes a-b/*"): the first and last byte and the total (-1 for what is not given).
struct ContentRange {
    std::int64_t first = 0, last = -1, total = -1;
};
std::optional<ContentRange> parse_content_range(std::string_view value);

struct MediaRequest {
    std::string address;     // as it goes on the wire
    std::string range;       // "a-b", "a-" or "-n" of a Range header, or empty
    std::string user_agent;
};

class MediaTransfers {
public:
    // Given the whole head of a request's answer, on the loop's thread: true when the body
    // is to stream into the pipe (otherwise a body of up to 64 KiB is read and dropped, so
    // that the connection serves the next request). Also called once with status 0 when the transfer fails
    // before a head came (the result is then ignored). Must not block.
    using Answer = std::function<bool(const MediaHead&)>;

    explicit MediaTransfers(MediaLimits limits = {});
    // Ends every transfer (their pipes end incomplete) and the loop.
    ~MediaTransfers();
    MediaTransfers(const MediaTransfers&) = delete;
    MediaTransfers& operator=(const MediaTransfers&) = delete;

    // Starts a GET from any thread. The pipe's space callback is the loop's from now on, and
    // it shares the loop's budget.
    void start(MediaRequest request, std::shared_ptr<MediaPipe> pipe, Answer answer);

    // Transfers the loop holds (running, paused, parked or waiting to start).
    size_t count() const;

private:
    struct Transfer;
    using Clock = std::chrono::steady_clock;

    void run();
    void take_commands(std::vector<std::unique_ptr<Transfer>>& started, std::vector<std::uint64_t>& poked);
    void poke(std::uint64_t id);
    void admit_waiting();
    bool attach(Transfer& transfer);
    void detach(Transfer& transfer);
    void wake(Transfer& transfer);
    void end(std::uint64_t id, bool complete);
    // Ends the transfers curl finished; true when there were any.
    bool collect_done();
    void watch_limits();

    static size_t on_header(char* data, size_t size, size_t count, void* self);
    static size_t on_body(char* data, size_t size, size_t count, void* self);
    static int on_resolving(void*, void*, void* self);
    static curl_socket_t on_open_socket(void* self, curlsocktype, curl_sockaddr* address);
    static int on_connected(void* self, char*, char*, int, int);

    const MediaLimits limits_;
    const std::shared_ptr<MediaBudget> budget_;
    CURLM* multi_;
    mutable std::mutex mutex_;  // guards the four members below
    std::vector<std::unique_ptr<Transfer>> started_;
    std::vector<std::uint64_t> poked_;
    bool stopping_ = false;
    size_t count_ = 0;
    std::uint64_t next_id_ = 1;
    std::map<std::uint64_t, std::unique_ptr<Transfer>> transfers_;  // the loop's own
    std::map<std::string, std::set<std::uint64_t>> waiting_;  // for a place among a host's connections
    std::map<std::string, long> attached_;  // transfers of a host attached to curl
    std::thread loop_;
};
