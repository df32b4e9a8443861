// The media transfer loop against loopback HTTPS hosts: kept connections, pauses by a full
// pipe that hold no thread, the silence limit, and a reader that stops for long and reads on.
#include "platform/media_transfers.h"

#include "support/kept_reply.h"
#include "support/nginx_server.h"
#include "support/raw_test_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <set>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string pattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    return bytes;
}

std::string to_hex(size_t value) {
    char digits[32];
    return std::string(digits, static_cast<size_t>(std::snprintf(digits, sizeof digits, "%zx", value)));
}

// One media GET through the loop and its reader.
class Fetch {
public:
    Fetch(MediaTransfers& transfers, const std::string& address, const std::string& range = {},
          std::int64_t capacity = 4 << 20)
        : pipe_(std::make_shared<MediaPipe>(capacity)) {
        transfers.start({address, range, "test"}, pipe_, [status = status_](const MediaHead& head) {
            *status = head.status;
            return head.status >= 200 && head.status < 300;
        });
    }
    ~Fetch() { pipe_->close_reader(); }

    // Reads until the body ends, `piece` bytes at a time with `pause` after each read, or
    // until `limit` bytes have come.
    std::string read(std::int64_t limit = INT64_MAX, std::chrono::microseconds pause = 0us,
                     std::int64_t piece = 64 << 10) {
        std::string body;
        std::string buffer(static_cast<size_t>(piece), '\0');
        while (static_cast<std::int64_t>(body.size()) < limit) {
            const std::int64_t n = pipe_->pop(buffer.data(), std::min<std::int64_t>(piece, limit - body.size()));
            if (n < 0) break;
            body.append(buffer.data(), static_cast<size_t>(n));
            if (n == 0) std::this_thread::sleep_for(1ms);
            else if (pause > 0us) std::this_thread::sleep_for(pause);
        }
        return body;
    }
    bool whole() const { return pipe_->drained(); }
    long status() const { return *status_; }
    MediaPipe& pipe() { return *pipe_; }

private:
    std::shared_ptr<MediaPipe> pipe_;
    std::shared_ptr<std::atomic<long>> status_ = std::make_shared<std::atomic<long>>(-1);
};

// Waits up to `limit` for `done`.
template <class Done>
bool wait_for(Done done, std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// ---- the pipe ----

// A body many times the pipe's capacity streams through it whole and in order; the writer,
// refused on a full pipe, hears when its write fits.
TEST(MediaPipe, StreamsALargeBodyWithinItsCapacity) {
    constexpr std::int64_t capacity = 64 << 10;
    const std::string body = pattern(40 * capacity + 123);
    MediaPipe pipe(capacity);
    std::mutex mutex;
    std::condition_variable room;
    bool told = false;
    pipe.on_space([&] {
        std::lock_guard lock(mutex);
        told = true;
        room.notify_all();
    });
    std::thread writer([&] {
        for (size_t at = 0; at < body.size(); at += 7001) {
            const std::int64_t size = std::min<std::int64_t>(7001, body.size() - at);
            while (!pipe.try_push(body.data() + at, size)) {
                std::unique_lock lock(mutex);
                room.wait(lock, [&] { return told; });
                told = false;
            }
        }
        pipe.finish(true);
    });
    std::string received;
    char piece[5003];
    for (std::int64_t n; (n = pipe.pop(piece, sizeof piece)) != -1;) {
        EXPECT_LE(pipe.held(), capacity);
        received.append(piece, static_cast<size_t>(n));
        if (n == 0) std::this_thread::sleep_for(1ms);
    }
    writer.join();
    EXPECT_TRUE(pipe.drained());
    EXPECT_TRUE(received == body);
}

// A write that does not fit is refused whole; the writer is told once when it would fit,
// and when the reader goes, after which every write fails.
TEST(MediaPipe, RefusesWholeAndTellsTheWriterWhenItFits) {
    MediaPipe pipe(1000);
    int told = 0;
    pipe.on_space([&] { ++told; });
    const std::string bytes = pattern(1000);
    ASSERT_TRUE(pipe.try_push(bytes.data(), 900));
    EXPECT_FALSE(pipe.try_push(bytes.data(), 300));
    EXPECT_EQ(pipe.held(), 900);
    char out[200];
    EXPECT_EQ(pipe.pop(out, 100), 100);
    EXPECT_EQ(told, 0);  // 200 free, 300 wanted
    EXPECT_EQ(pipe.pop(out, 150), 150);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(pipe.pop(out, 10), 10);
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(pipe.try_push(bytes.data(), 300));
    pipe.close_reader();
    EXPECT_EQ(told, 2);
    EXPECT_FALSE(pipe.try_push("x", 1));
}

// Pipes sharing a budget: past its limit a pipe takes bytes only up to the floor, and a
// refused one is told when others' reads free an eighth of the limit, or when its own
// reader makes room within the floor.
TEST(MediaPipe, SharesABudget) {
    auto budget = std::make_shared<MediaBudget>(800, 100);
    MediaPipe a(1000), b(1000);
    int told_b = 0;
    b.on_space([&] { ++told_b; });
    a.share(budget);
    b.share(budget);
    const std::string bytes = pattern(1000);
    char out[1000];
    ASSERT_TRUE(a.try_push(bytes.data(), 750));
    EXPECT_FALSE(b.try_push(bytes.data(), 200));  // 950 > 800, and 200 > the floor
    ASSERT_TRUE(b.try_push(bytes.data(), 60));    // within the floor
    EXPECT_FALSE(b.try_push(bytes.data(), 60));
    EXPECT_EQ(budget->held(), 810);
    EXPECT_EQ(b.pop(out, 60), 60);  // its own reader makes room within the floor
    EXPECT_EQ(told_b, 1);
    EXPECT_EQ(a.pop(out, 10), 10);  // 740 held: less than an eighth free
    EXPECT_EQ(told_b, 1);
    EXPECT_EQ(a.pop(out, 100), 100);  // each refusal is told
    EXPECT_EQ(told_b, 3);
    EXPECT_EQ(budget->held(), 640);
    EXPECT_TRUE(b.try_push(bytes.data(), 150));
    {
        MediaPipe gone(1000);
        gone.share(budget);
        ASSERT_TRUE(gone.try_push(bytes.data(), 100));
    }
    EXPECT_EQ(budget->held(), 790);  // a pipe that goes gives its bytes back
}

TEST(ContentRange, ParsesWhatAHostSends) {
    const struct {
        const char* value;
        bool valid;
        std::int64_t first, last, total;
    } cases[] = {
        {"bytes 100-199/1000", true, 100, 199, 1000}, {" bytes 0-0/1 ", true, 0, 0, 1},
        {"bytes 5-9/*", true, 5, 9, -1},              {"bytes 5-/*", true, 5, -1, -1},
        {"bytes 9-5/1000", false, 0, 0, 0},                    {"bytes 100-199/150", false, 0, 0, 0},
        {"bytes 100-199", false, 0, 0, 0},                     {"bytes -5/1000", false, 0, 0, 0},
        {"items 0-1/2", false, 0, 0, 0},                       {"bytes 99999999999999999999-1/2", false, 0, 0, 0},
        {"bytes 1-2/x", false, 0, 0, 0},                       {"", false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const std::optional<ContentRange> range = parse_content_range(c.value);
        ASSERT_EQ(range.has_value(), c.valid) << c.value;
        if (!range) continue;
        EXPECT_EQ(range->first, c.first) << c.value;
        EXPECT_EQ(range->last, c.last) << c.value;
        EXPECT_EQ(range->total, c.total) << c.value;
    }
}

// ---- the loop ----

// 40 segments of a stream, fetched one after another as a player does or all at once, cross
// at most six connections, and every body comes whole.
TEST(MediaTransfers, KeepsAtMostSixConnectionsPerHost) {
    const std::string body = pattern(200 << 10);
    for (const size_t at_once : {size_t{1}, size_t{40}}) {
        ConnectionCount connections;
        RawTestServer server(kept_reply(body, "video/mp2t", &connections));
        MediaTransfers transfers;
        for (int done = 0; done < 40; done += static_cast<int>(at_once)) {
            std::vector<std::unique_ptr<Fetch>> fetches;
            for (size_t i = 0; i < at_once; ++i)
                fetches.push_back(std::make_unique<Fetch>(transfers, server.url("/seg" + std::to_string(done + i) + ".ts")));
            for (auto& fetch : fetches) {
                EXPECT_TRUE(fetch->read() == body);
                EXPECT_TRUE(fetch->whole());
            }
        }
        EXPECT_EQ(server.requests().size(), 40u);
        EXPECT_GE(connections.count(), 1);
        EXPECT_LE(connections.count(), 6) << at_once << " at once";
        EXPECT_TRUE(wait_for([&] { return transfers.count() == 0; }, 10s));
    }
}

// A redirect or an error page with a small body leaves its connection to the next request;
// one with a large body does not hold the transfer up: its connection goes.
TEST(MediaTransfers, AnswersNotStreamedKeepTheirConnection) {
    ConnectionCount connections;
    RawTestServer server([&](const RecordedRequest& request, RawConnection& connection) {
        connections.note();
        const std::string page = request.target == "/large-error" ? pattern(1 << 20) : "<html>moved</html>";
        if (request.target == "/moved")
            connection.send("HTTP/1.1 302 Found\r\nLocation: /x\r\nContent-Length: " + std::to_string(page.size()) + "\r\n\r\n" + page);
        else if (request.target == "/x") send_kept(request, connection, "body", "video/mp2t");
        else connection.send("HTTP/1.1 404 Not Found\r\nContent-Length: " + std::to_string(page.size()) + "\r\n\r\n" + page);
    });
    MediaTransfers transfers;
    const struct {
        const char* path;
        long status;
        int connections;  // so far
    } steps[] = {{"/moved", 302, 1}, {"/x", 200, 1}, {"/missing", 404, 1}, {"/large-error", 404, 1}, {"/x", 200, 2}};
    for (const auto& step : steps) {
        Fetch fetch(transfers, server.url(step.path));
        EXPECT_EQ(fetch.read(), step.status == 200 ? "body" : "") << step.path;
        EXPECT_EQ(fetch.status(), step.status) << step.path;
        EXPECT_EQ(connections.count(), step.connections) << step.path;
    }
}

// Sends a head and then body bytes until the client leaves or the server stops; counts the
// replies still sending.
RawTestServer::Handler endless_reply(std::atomic<int>& sending) {
    return [&sending](const RecordedRequest&, RawConnection& connection) {
        ++sending;
        const std::string piece = pattern(16 << 10);
        if (connection.send("HTTP/1.1 200 OK\r\nContent-Type: video/mp2t\r\n\r\n"))
            while (connection.send(piece)) {}
        connection.close();
        --sending;
    };
}

// 200 requests whose readers never read pause in their full pipes; a small request to another
// host meanwhile is answered at once. When the readers go, their transfers end at once and
// leave no connection behind.
TEST(MediaTransfers, StalledReadersDelayNoOtherRequest) {
    std::atomic<int> sending{0};
    RawTestServer stalled(endless_reply(sending));
    RawTestServer small(kept_reply("0123456789", "text/plain"));
    MediaTransfers transfers;
    std::vector<std::unique_ptr<Fetch>> fetches;
    for (int i = 0; i < 200; ++i) fetches.push_back(std::make_unique<Fetch>(transfers, stalled.url("/v" + std::to_string(i))));
    // The pipes of the six transfers that got a connection are full.
    ASSERT_TRUE(wait_for([&] {
        return std::count_if(fetches.begin(), fetches.end(), [](auto& f) { return f->pipe().held() == 4 << 20; }) == 6;
    }, 20s));
    const auto asked = Clock::now();
    Fetch other(transfers, small.url("/small"));
    EXPECT_EQ(other.read(), "0123456789");
    EXPECT_LT(Clock::now() - asked, 2s);
    EXPECT_EQ(sending.load(), 6);
    fetches.clear();
    EXPECT_TRUE(wait_for([&] { return transfers.count() == 0 && sending == 0; }, 10s));
}

// A host that goes silent, after part of its body or before its head, ends the transfer
// between 15 and 17 seconds after its last byte.
TEST(MediaTransfers, SilentHostEndsAfterFifteenSeconds) {
    std::atomic<Clock::rep> last_sent[2] = {0, 0};
    RawTestServer server([&](const RecordedRequest& request, RawConnection& connection) {
        const bool part = request.target == "/part";
        const bool sent = part ? connection.send("HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n" + pattern(300000))
                               : true;
        last_sent[part].store(Clock::now().time_since_epoch().count());
        if (sent) connection.wait_or_stop(60s);
        connection.close();
    });
    MediaTransfers transfers;
    auto ended_after = [&](const char* path, int which) {
        Fetch fetch(transfers, server.url(path));
        const size_t received = fetch.read().size();
        const Clock::duration silence = Clock::now().time_since_epoch() - Clock::duration(last_sent[which].load());
        EXPECT_FALSE(fetch.whole()) << path;
        EXPECT_EQ(received, which ? 300000u : 0u) << path;
        return silence;
    };
    auto part = std::async(std::launch::async, ended_after, "/part", 1);
    auto silent = std::async(std::launch::async, ended_after, "/silent", 0);
    for (const Clock::duration silence : {part.get(), silent.get()}) {
        EXPECT_GE(silence, 15s);
        EXPECT_LE(silence, 17s);
    }
}

// The head of a 206 answer with `size` bytes from `first` of a resource of `total` bytes,
// with more header lines (each ending in CRLF).
std::string partial_head(size_t first, size_t size, size_t total, const std::string& lines = {}) {
    return "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(first) + "-" +
           std::to_string(first + size - 1) + "/" + std::to_string(total) + "\r\n" + lines +
           "Content-Length: " + std::to_string(size) + "\r\n\r\n";
}

// A reader that stops reading for longer than the idle limit gives up its connection; when
// it reads on, the body goes on with a ranged request (If-Range with the first answer's
// validator) and it gets exactly the bytes that follow, unless the host answers that
// request with other bytes, another version of the file, more bytes than its range or
// fewer than the rest: then the body fails, holding only bytes of the first version.
TEST(MediaTransfers, IdleReaderReadsOnThroughARange) {
    const std::string body = pattern(1 << 20);
    const std::string etag = "\"v1\"", date = "Sat, 01 Jan 2000 00:00:00 GMT";
    enum class Host { honest, wrong_start, whole_again, other_etag, other_date, other_total, longer_body, short_answer };
    const struct {
        Host host;
        const char* range;    // of the first request
        const char* version;  // header lines of every answer (each ending in CRLF)
        const char* if_range;  // expected on the resume
        size_t from;
    } cases[] = {
        {Host::honest, "", "", "", 0},
        {Host::honest, "1000-", "", "", 1000},
        {Host::honest, "-300000", "", "", body.size() - 300000},
        {Host::honest, "", "ETag: \"v1\"\r\nLast-Modified: Sat, 01 Jan 2000 00:00:00 GMT\r\n", "\"v1\"", 0},
        {Host::honest, "1000-", "ETag: W/\"v1\"\r\nLast-Modified: Sat, 01 Jan 2000 00:00:00 GMT\r\n",
         "Sat, 01 Jan 2000 00:00:00 GMT", 1000},
        {Host::wrong_start, "", "", "", 0},
        {Host::whole_again, "", "ETag: \"v1\"\r\n", "\"v1\"", 0},
        {Host::other_etag, "", "ETag: \"v1\"\r\n", "\"v1\"", 0},
        {Host::other_etag, "1000-", "ETag: \"v1\"\r\n", "\"v1\"", 1000},
        {Host::other_date, "", "Last-Modified: Sat, 01 Jan 2000 00:00:00 GMT\r\n", "Sat, 01 Jan 2000 00:00:00 GMT", 0},
        {Host::other_total, "", "", "", 0},
        {Host::other_total, "1000-", "", "", 1000},
        {Host::longer_body, "", "", "", 0},
        {Host::short_answer, "1000-", "", "", 1000},
    };
    MediaLimits limits;
    limits.reader_idle = 1s;
    for (const auto& c : cases) {
        const std::string name = std::string(c.range) + " " + c.version + std::to_string(static_cast<int>(c.host));
        std::atomic<int> served{0};
        ConnectionCount connections;
        RawTestServer server([&](const RecordedRequest& request, RawConnection& connection) {
            connections.note();
            const std::string range = request.header("Range").value_or("bytes=0-");
            const size_t first = range[6] == '-' ? body.size() - std::stoull(range.substr(7)) : std::stoull(range.substr(6));
            const size_t rest = body.size() - first;
            const std::string version = c.version;
            const bool resumed = served++ > 0;
            const auto send = [&](const std::string& head, size_t from, size_t size) {
                if (!connection.send(head) || !connection.send(std::string_view(body).substr(from, size))) connection.close();
            };
            if (!resumed && !request.header("Range"))
                send("HTTP/1.1 200 OK\r\nAccept-Ranges: bytes\r\n" + version + "Content-Length: " +
                     std::to_string(body.size()) + "\r\n\r\n", 0, body.size());
            else if (!resumed || c.host == Host::honest) send(partial_head(first, rest, body.size(), version), first, rest);
            else if (c.host == Host::wrong_start) send(partial_head(0, 10, body.size()), 0, 10);
            else if (c.host == Host::whole_again)
                send("HTTP/1.1 200 OK\r\nETag: \"v2\"\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n", 0, body.size());
            else if (c.host == Host::other_etag) send(partial_head(first, rest, body.size(), "ETag: \"v2\"\r\n"), first, rest);
            else if (c.host == Host::other_date)
                send(partial_head(first, rest, body.size(), "Last-Modified: Sun, 02 Jan 2000 00:00:00 GMT\r\n"), first, rest);
            else if (c.host == Host::other_total) send(partial_head(first, rest, body.size() + 1), first, rest);
            else if (c.host == Host::short_answer) send(partial_head(first, 100, body.size()), first, 100);
            else if (c.host == Host::longer_body)  // says the right range, sends 100 bytes more
                send("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(first) + "-" +
                     std::to_string(body.size() - 1) + "/" + std::to_string(body.size()) + "\r\nContent-Length: " +
                     std::to_string(rest + 100) + "\r\n\r\n" + body.substr(first) + std::string(100, '!'), 0, 0);
        });
        MediaTransfers transfers(limits);
        Fetch fetch(transfers, server.url("/movie.mp4"), c.range, 64 << 10);
        std::string received = fetch.read(10000);
        std::this_thread::sleep_for(2500ms);
        received += fetch.read();
        const std::vector<RecordedRequest> requests = server.requests();
        ASSERT_EQ(requests.size(), 2u) << name;
        EXPECT_EQ(connections.count(), 2) << name;  // the first one was given up
        const std::string resumed_range = requests[1].header("Range").value_or("");
        const size_t resumed_from = std::stoull(resumed_range.substr(6));
        EXPECT_GE(resumed_from, c.from + 10000) << name;
        EXPECT_TRUE(resumed_range.ends_with("-" + std::to_string(body.size() - 1)) || resumed_range.ends_with("-"))
            << resumed_range;
        EXPECT_EQ(requests[1].header("If-Range").value_or(""), c.if_range) << name;
        if (c.host == Host::honest) {
            EXPECT_TRUE(fetch.whole()) << name;
            EXPECT_TRUE(received == body.substr(c.from)) << name;
        } else {
            EXPECT_FALSE(fetch.whole()) << name;
            EXPECT_TRUE(received == body.substr(c.from, received.size())) << name;
            if (c.host == Host::short_answer) {
                EXPECT_EQ(received.size(), resumed_from - c.from + 100) << name;
            } else if (c.host != Host::longer_body) {
                EXPECT_EQ(received.size(), resumed_from - c.from) << name;
            }
        }
        EXPECT_TRUE(wait_for([&] { return transfers.count() == 0; }, 10s)) << name;
    }
}

// A host that answers no ranges (a plain or a chunked 200) keeps the connection of a reader
// idle for longer than the limit: the body comes whole when it reads on, in one request.
TEST(MediaTransfers, IdleReaderKeepsItsConnectionWithoutRanges) {
    const std::string body = pattern(8 << 20);
    MediaLimits limits;
    limits.reader_idle = 1s;
    for (const bool chunked : {false, true}) {
        RawTestServer server([&](const RecordedRequest&, RawConnection& connection) {
            bool open = connection.send(chunked ? "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                                : "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n");
            constexpr size_t piece = 100000;
            for (size_t at = 0; open && at < body.size(); at += piece) {
                const std::string_view part = std::string_view(body).substr(at, piece);
                open = chunked ? connection.send(to_hex(part.size()) + "\r\n" + std::string(part) + "\r\n") : connection.send(part);
            }
            if (open && chunked) connection.send("0\r\n\r\n");
        });
        MediaTransfers transfers(limits);
        Fetch fetch(transfers, server.url("/live.ts"), "", 64 << 10);
        std::string received = fetch.read(10000);
        std::this_thread::sleep_for(2500ms);
        received += fetch.read();
        EXPECT_TRUE(fetch.whole()) << chunked;
        EXPECT_EQ(received.size(), body.size()) << chunked;
        EXPECT_TRUE(received == body) << chunked;
        EXPECT_EQ(server.requests().size(), 1u) << chunked;
    }
}

// A reader that reads a little, many times a second, pausing and resuming its transfer each
// time, gets every byte; one that goes mid-body ends its transfer at once.
TEST(MediaTransfers, ReaderPausingOftenGetsEveryByte) {
    const std::string body = pattern(3 << 20);
    std::atomic<int> sending{0};
    RawTestServer server([&](const RecordedRequest& request, RawConnection& connection) {
        if (request.target == "/endless") return endless_reply(sending)(request, connection);
        kept_reply(body, "video/mp4")(request, connection);
    });
    MediaTransfers transfers;
    Fetch fetch(transfers, server.url("/file.mp4"), "", 64 << 10);
    EXPECT_TRUE(fetch.read(INT64_MAX, 200us, 3000) == body);
    EXPECT_TRUE(fetch.whole());
    {
        Fetch endless(transfers, server.url("/endless"), "", 64 << 10);
        EXPECT_EQ(endless.read(1 << 20, 100us, 5000).size(), size_t{1} << 20);
    }
    EXPECT_TRUE(wait_for([&] { return transfers.count() == 0 && sending == 0; }, 10s));
}


// Hosts that announce a huge body and close early, cut their body, or trickle without end:
// each transfer ends failed once the host or the reader stops, and none is left behind.
TEST(MediaTransfers, BadHostsEndCleanly) {
    RawTestServer huge([](const RecordedRequest&, RawConnection& connection) {
        connection.send("HTTP/1.1 200 OK\r\nContent-Length: 999999999999999999\r\n\r\n" + std::string(1000, 'x'));
        connection.close();
    });
    RawTestServer cut(cut_reply());
    RawTestServer trickle(trickle_reply(10ms, std::nullopt));
    MediaTransfers transfers;
    for (const std::string& address : {huge.url("/huge"), cut.url("/cut")}) {
        Fetch fetch(transfers, address);
        EXPECT_LE(fetch.read().size(), 1000u) << address;
        EXPECT_FALSE(fetch.whole()) << address;
        EXPECT_EQ(fetch.status(), 200) << address;
    }
    {
        Fetch fetch(transfers, trickle.url("/trickle"));
        EXPECT_GT(fetch.read(20).size(), 0u);
    }
    EXPECT_TRUE(wait_for([&] { return transfers.count() == 0; }, 10s));
}


// A body that arrives steadily for a minute (longer than any limit) comes whole: no
// deadline cuts a transfer while data moves. Run as a test entry of its own.
TEST(MediaTransfersLong, SteadyBodyOfAMinuteArrivesWhole) {
    constexpr size_t piece = 32 << 10;
    constexpr int pieces = 600;  // one every 100 ms
    const std::string body = pattern(piece * pieces);
    RawTestServer server([&](const RecordedRequest&, RawConnection& connection) {
        bool open = connection.send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n");
        const auto start = Clock::now();
        for (int i = 0; open && i < pieces; ++i) {
            std::this_thread::sleep_until(start + i * 100ms);
            open = connection.send(std::string_view(body).substr(i * piece, piece));
        }
    });
    MediaTransfers transfers;
    const auto start = Clock::now();
    Fetch fetch(transfers, server.url("/steady.mp4"));
    const std::string received = fetch.read();
    EXPECT_GE(Clock::now() - start, 59s);
    EXPECT_TRUE(fetch.whole());
    EXPECT_EQ(received.size(), body.size());
    EXPECT_TRUE(received == body);
}


// Connecting ends at the connect limit: a host that never answers the TCP handshake, or one
// that never answers TLS. A request that waits in the queue for one of the host's six
// connections waits longer than that and then comes whole.
TEST(MediaTransfers, ConnectLimitLeavesTheQueueAlone) {
    MediaLimits limits;
    limits.connect = 1s;
    MediaTransfers transfers(limits);
    UnansweredListener unanswered;
    RawTestServer mute(silent_reply(), RawTestServer::Transport::plain);
    const std::string tls_to_plain = "https://127.0.0.1:" + std::to_string(mute.port()) + "/";
    for (const std::string& address : {unanswered.url(), tls_to_plain}) {
        const auto start = Clock::now();
        Fetch fetch(transfers, address);
        EXPECT_EQ(fetch.read(), "") << address;
        EXPECT_FALSE(fetch.whole());
        EXPECT_EQ(fetch.status(), 0);
        EXPECT_GE(Clock::now() - start, 1s);
        EXPECT_LT(Clock::now() - start, 3s);
    }
    const std::string body = pattern(6 << 20);
    RawTestServer host(kept_reply(body, "video/mp4"));
    std::vector<std::unique_ptr<Fetch>> fetches;
    for (int i = 0; i < 8; ++i) fetches.push_back(std::make_unique<Fetch>(transfers, host.url("/v" + std::to_string(i))));
    std::this_thread::sleep_for(2500ms);
    fetches.erase(fetches.begin(), fetches.begin() + 2);
    for (auto& fetch : fetches) {
        EXPECT_TRUE(fetch->read() == body);
        EXPECT_TRUE(fetch->whole());
    }
}

// Ten requests at once to a host that never connects (it never answers the TCP handshake,
// or accepts it and never answers TLS) all end within the connect limit and 2 s, those
// waiting for one of its connections included.
TEST(MediaTransfers, UnreachableHostFailsEveryRequestWithinTheConnectLimit) {
    MediaLimits limits;
    limits.connect = 1s;
    UnansweredListener unanswered;
    RawTestServer mute(silent_reply(), RawTestServer::Transport::plain);
    for (const std::string& address : {unanswered.url(), "https://127.0.0.1:" + std::to_string(mute.port()) + "/"}) {
        MediaTransfers transfers(limits);
        const auto start = Clock::now();
        std::vector<std::unique_ptr<Fetch>> fetches;
        for (int i = 0; i < 10; ++i) fetches.push_back(std::make_unique<Fetch>(transfers, address + "v" + std::to_string(i)));
        for (auto& fetch : fetches) {
            EXPECT_EQ(fetch->read(), "") << address;
            const auto waited = Clock::now() - start;
            EXPECT_GE(waited, 1s) << address;
            EXPECT_LE(waited, 3s) << address;
            EXPECT_EQ(fetch->status(), 0) << address;
        }
    }
}

// The connection numbers and protocols of an nginx log.
std::set<std::string> connections_in(const std::vector<std::string>& log) {
    std::set<std::string> connections;
    for (const std::string& line : log) connections.insert(line.substr(0, line.find(' ')));
    return connections;
}

// 200 requests that a page opens at once and never reads, to a host offering HTTP/2 and to
// one with HTTP/1.1 alone: only the transfers of the host's six connections hold bytes,
// each within its pipe, however long they stay; read on afterwards, every body comes whole
// over HTTP/1.1 (where libcurl holds no more than its receive buffer for a paused transfer).
TEST(MediaTransfers, UnreadRequestsHoldBoundedBytes) {
    constexpr std::int64_t capacity = 1 << 20;
    const std::string body = pattern(2 << 20);
    for (const bool http2 : {true, false}) {
        NginxServer nginx(http2);
        nginx.put("movie.mp4", body);
        MediaTransfers transfers;
        std::vector<std::unique_ptr<Fetch>> fetches;
        for (int i = 0; i < 200; ++i)
            fetches.push_back(std::make_unique<Fetch>(transfers, nginx.url("/movie.mp4?" + std::to_string(i)), "", capacity));
        // Pipes holding bytes, and those holding nearly all they can (a write that does not fit
        // is refused whole).
        const auto holding = [&] {
            std::pair<int, int> pipes;
            for (auto& fetch : fetches) {
                pipes.first += fetch->pipe().held() > 0;
                pipes.second += fetch->pipe().held() > capacity - (64 << 10);
            }
            return pipes;
        };
        ASSERT_TRUE(wait_for([&] { return holding().second == 6; }, 20s)) << http2;
        std::this_thread::sleep_for(1s);
        EXPECT_EQ(holding(), std::pair(6, 6)) << http2;
        for (auto& fetch : fetches) {
            EXPECT_TRUE(fetch->read() == body) << http2;
            EXPECT_TRUE(fetch->whole()) << http2;
        }
        const std::vector<std::string> log = nginx.log();
        EXPECT_EQ(log.size(), 200u) << http2;
        EXPECT_LE(connections_in(log).size(), 6u) << http2;
        for (const std::string& line : log) EXPECT_TRUE(line.ends_with("HTTP/1.1 200")) << line;
    }
}

// Against nginx: an idle reader's resume of an unchanged file comes whole; of a file replaced
// meanwhile (nginx then answers its If-Range with the whole new file) it fails, holding
// only bytes of the first version.
TEST(MediaTransfers, ResumeNeverJoinsTwoVersions) {
    const std::string first = pattern(2 << 20), second(2 << 20, '#');
    MediaLimits limits;
    limits.reader_idle = 1s;
    NginxServer nginx;
    for (const bool replaced : {false, true}) {
        nginx.put("movie.mp4", first, 10);
        MediaTransfers transfers(limits);
        Fetch fetch(transfers, nginx.url("/movie.mp4"), "", 64 << 10);
        std::string received = fetch.read(10000);
        std::this_thread::sleep_for(2500ms);
        if (replaced) nginx.put("movie.mp4", second);
        received += fetch.read();
        EXPECT_EQ(fetch.whole(), !replaced);
        EXPECT_EQ(received.size() == first.size(), !replaced);
        EXPECT_TRUE(received == first.substr(0, received.size())) << replaced;
    }
    ASSERT_TRUE(wait_for([&] { return nginx.log().size() == 4; }, 5s));  // logged as each ends
    const std::vector<std::string> log = nginx.log();
    EXPECT_TRUE(log[1].ends_with(" 206"));  // the resume of the unchanged file
    EXPECT_TRUE(log[3].ends_with(" 200"));  // the replaced one's, given up at its head
}

// Requests to 20 hosts that are never read hold no more than the shared budget and the floor
// of each pipe; meanwhile a request to another host comes whole, and a stalled reader that
// reads on gets its bytes.
TEST(MediaTransfers, UnreadRequestsToManyHostsShareOneBudget) {
    MediaLimits limits;
    limits.unread_limit = 4 << 20;
    limits.unread_floor = 256 << 10;
    std::atomic<int> sending{0};
    std::vector<std::unique_ptr<RawTestServer>> hosts;
    for (int i = 0; i < 20; ++i) hosts.push_back(std::make_unique<RawTestServer>(endless_reply(sending)));
    MediaTransfers transfers(limits);
    std::vector<std::unique_ptr<Fetch>> fetches;
    for (auto& host : hosts) fetches.push_back(std::make_unique<Fetch>(transfers, host->url("/live.ts")));
    const auto held = [&] {
        std::int64_t bytes = 0;
        for (auto& fetch : fetches) bytes += fetch->pipe().held();
        return bytes;
    };
    const std::int64_t bound = limits.unread_limit + 20 * limits.unread_floor;
    ASSERT_TRUE(wait_for([&] { return held() >= limits.unread_limit; }, 20s));
    std::this_thread::sleep_for(1s);
    EXPECT_LE(held(), bound);
    const std::string body = pattern(2 << 20);
    RawTestServer other(kept_reply(body, "video/mp4"));
    Fetch fetch(transfers, other.url("/movie.mp4"));
    EXPECT_TRUE(fetch.read() == body);
    EXPECT_TRUE(fetch.whole());
    EXPECT_EQ(fetches[0]->read(8 << 20).size(), size_t{8} << 20);
    EXPECT_LE(held(), bound);
    fetches.clear();
    EXPECT_TRUE(wait_for([&] { return transfers.count() == 0 && sending == 0; }, 5s));
}

}  // namespace
