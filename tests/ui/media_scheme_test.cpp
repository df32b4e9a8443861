// The media schemes in a real browser engine, against loopback hosts that send no CORS
// header: redirects followed by the browser, ranges, the User-Agent, the ports a browser
// refuses, streaming with a bounded buffer, transfers that end when the page goes, and the
// player's playlist check, which costs a large video little.
#include "platform/ui/media_scheme.h"

#include "platform/ui/media_stream.h"
#include "support/browser_page.h"
#include "support/kept_reply.h"
#include "support/page_script.h"
#include "support/raw_test_server.h"
#include "support/test_https_server.h"

#include <QDir>
#include <QTemporaryDir>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <set>
#include <future>
#include <thread>

namespace {

using namespace std::chrono_literals;

std::string pattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    return bytes;
}

QString through_scheme(const std::string& address) { return QString::fromStdString("florvane-" + address); }

// ---- the device, without the browser ----

// Destroying the device (the browser drops the request) tells the pipe's writer at once,
// and its writes fail from then on.
TEST(MediaStream, DestroyedDeviceTellsTheWriter) {
    auto pipe = std::make_shared<MediaPipe>(1000);
    std::atomic<int> told{0};
    pipe->on_space([&] { ++told; });
    auto* stream = new MediaStream(pipe, nullptr);
    ASSERT_TRUE(pipe->try_push(pattern(1000).data(), 1000));
    EXPECT_FALSE(pipe->try_push("x", 1));
    EXPECT_EQ(told.load(), 0);
    delete stream;
    EXPECT_EQ(told.load(), 1);
    EXPECT_TRUE(pipe->reader_gone());
    EXPECT_FALSE(pipe->try_push("x", 1));
}

// The device stands for the whole resource: it reads from the body's first byte on, a seek
// forward drops bytes (held or still to come), a seek back fails; a failed transfer reads -1
// without being at its end.
TEST(MediaStream, SeeksForwardByDroppingBytesAndReportsFailure) {
    struct Case {
        qint64 origin, seek_to;
        bool seeks;
        std::string read;
    };
    const Case cases[] = {
        {0, 0, true, "0123456789ab"},
        {0, 4, true, "456789ab"},
        {100, 103, true, "3456789ab"},
        {0, 12, true, ""},  // past the held bytes: the next ones are dropped as they come
        {100, 50, false, "0123456789ab"},
    };
    for (const Case& c : cases) {
        auto pipe = std::make_shared<MediaPipe>(1 << 10);
        MediaStream stream(pipe, nullptr);
        stream.describe(c.origin, 0);
        ASSERT_TRUE(pipe->try_push("0123456789", 10));
        EXPECT_EQ(stream.seek(c.seek_to), c.seeks) << c.seek_to;
        ASSERT_TRUE(pipe->try_push("ab", 2));
        pipe->finish(true);
        EXPECT_EQ(stream.readAll().toStdString(), c.read) << c.seek_to;
        EXPECT_TRUE(stream.atEnd());
    }
    auto pipe = std::make_shared<MediaPipe>(1 << 10);
    MediaStream stream(pipe, nullptr);
    pipe->finish(false);
    char byte;
    EXPECT_EQ(stream.read(&byte, 1), -1);
    EXPECT_FALSE(stream.atEnd());
}

TEST(MediaScheme, ReachesOnlyWhatABrowserReaches) {
    const struct {
        const char* address;
        bool reachable;
    } cases[] = {
        {"https://127.0.0.1/x", true},      {"http://127.0.0.1:8080/x", true},
        {"HTTPS://example.test:443/", true}, {"https://127.0.0.1:6666/x", false},
        {"http://127.0.0.1:25/", false},     {"https://127.0.0.1:10080/", false},
        {"http://127.0.0.1:1/", false},      {"ftp://127.0.0.1/x", false},
        {"file:///etc/passwd", false},       {"https:///x", false},
    };
    for (const auto& c : cases) EXPECT_EQ(media_reachable(QUrl(c.address)), c.reachable) << c.address;
}

// The start of an answer tells "no playlist" only where the player page cannot decide
// otherwise from the same bytes: the type, a first ASCII character that is no "#EXTM3U", or
// more blanks than the page looks through. A charset other than UTF-8 or a character outside
// ASCII past the blanks leaves it to the page.
TEST(MediaScheme, TellsWhatTheStartOfAnAnswerShows) {
    using enum PlaylistSign;
    const std::string blanks(1024, ' ');
    const struct {
        const char* type;
        std::string start;
        PlaylistSign sign;
    } cases[] = {
        {"video/mp4", std::string("\0\0\0\x20" "ftypisom", 12), no_playlist},
        {"video/mp2t", "G@\x11", no_playlist},
        {"text/plain; charset=UTF-8", "<html>", no_playlist},
        {"text/plain", "#EXTX", no_playlist},
        {"text/plain", "#EXT\xC3\xA4", no_playlist},
        {"", blanks + "#EXTM3U", no_playlist},
        {"application/vnd.apple.mpegurl", "<html>", playlist},
        {"Audio/X-MpegURL", "", playlist},
        {"text/plain", "#EXTM3U\n", playlist},
        {"", "\xEF\xBB\xBF \r\n\t\xEF\xBB\xBF#EXTM3U", playlist},
        {"", blanks.substr(1) + "#EXTM3U", playlist},
        {"text/plain; charset=utf-16le", std::string("#\0E\0", 4), playlist},
        {"application/octet-stream", std::string("\xFF\xFE#\0E\0", 6), playlist},
        {"application/octet-stream", "\xC2\xA0#EXTM3U", playlist},
        {"text/plain", "", unknown_yet},
        {"text/plain", "  #EXT", unknown_yet},
        {"video/mp4", "\xEF\xBB", unknown_yet},
        {"video/mp4", blanks, unknown_yet},
    };
    for (const auto& c : cases)
        EXPECT_EQ(playlist_sign(c.type, c.start), c.sign) << c.type << " " << testing::PrintToString(c.start.substr(0, 12));
}

// ---- in the browser ----

// A page of the test server opened through the scheme, so that its scripts fetch through
// the scheme from their own origin.
class SchemePage {
public:
    explicit SchemePage(const std::string& page_address) : page_(QWebEngineProfile::defaultProfile()) {
        install_media_schemes(QWebEngineProfile::defaultProfile());
        bool loaded = false;
        const auto connection = QObject::connect(&page_, &QWebEnginePage::loadFinished, [&](bool ok) { loaded = ok; });
        page_.load(QUrl(through_scheme(page_address)));
        EXPECT_TRUE(wait_until([&] { return loaded; }, 20000)) << page_address;
        QObject::disconnect(connection);
    }
    QWebEnginePage& page() { return page_; }

    // A GET of `address` by XMLHttpRequest with the given request headers: status,
    // Content-Range and body, or an error.
    QJsonObject get(const QString& address, const QString& headers = QStringLiteral("{}")) {
        return page_await(page_, QStringLiteral(
            "const x = new XMLHttpRequest();"
            "x.open('GET', '%1');"
            "for (const [name, value] of Object.entries(%2)) x.setRequestHeader(name, value);"
            "return await new Promise((resolve, reject) => {"
            "  x.onload = () => resolve({status: x.status, range: x.getResponseHeader('Content-Range'),"
            "                            body: x.responseText});"
            "  x.onerror = () => reject(new Error('failed'));"
            "  x.send();"
            "});").arg(address, headers));
    }

private:
    QWebEnginePage page_;
};

void serve_page(const httplib::Request&, httplib::Response& res) {
    res.set_content("<html><body>media</body></html>", "text/html");
}

// Ranges reach the host and come back as 206 with the right Content-Range, also from a
// host that ignores them and sends the whole body; a host that answers with other bytes
// than asked fails the request. Every request carries the User-Agent.
TEST(MediaSchemeBrowser, AnswersRangesAs206) {
    const std::string body = pattern(1000);
    TestHttpsServer honours([&](const httplib::Request& req, httplib::Response& res) {
        if (req.path == "/body") res.set_content(body, "video/mp2t");
        else serve_page(req, res);
    });
    // Ignores ranges, or answers from later on than asked.
    RawTestServer raw([&](const RecordedRequest& request, RawConnection& connection) {
        if (request.target == "/late")
            connection.send(http_response(206, body.substr(150, 50), {"Content-Range: bytes 150-199/1000"}));
        else connection.send(http_response(200, body, {"Content-Type: video/mp2t"}));
    });
    SchemePage page(honours.url("/page.html"));
    const struct {
        std::string address;
        const char* range;
        int status;
        const char* content_range;
        size_t from, to;
    } cases[] = {
        {honours.url("/body"), "bytes=100-199", 206, "bytes 100-199/1000", 100, 200},
        {honours.url("/body"), "bytes=900-", 206, "bytes 900-999/1000", 900, 1000},
        {honours.url("/body"), nullptr, 200, nullptr, 0, 1000},
        {raw.url("/body"), "bytes=100-199", 206, "bytes 100-199/1000", 100, 200},
        {raw.url("/late"), "bytes=100-199", 0, nullptr, 0, 0},  // fails: wrong bytes
    };
    for (const auto& c : cases) {
        const QString headers = c.range ? QStringLiteral("{Range: '%1'}").arg(c.range) : QStringLiteral("{}");
        const QJsonObject result = page.get(through_scheme(c.address), headers);
        if (c.status == 0) {
            EXPECT_TRUE(result.contains("error") || result["status"].toInt() >= 400) << c.address;
            continue;
        }
        EXPECT_EQ(result["status"].toInt(), c.status) << c.range;
        EXPECT_EQ(result["range"].toString(), QString(c.content_range ? c.content_range : "")) << c.range;
        EXPECT_EQ(result["body"].toString().toStdString(), body.substr(c.from, c.to - c.from)) << c.range;
    }
    const std::vector<RecordedRequest> requests = honours.requests();
    ASSERT_EQ(requests.size(), 4u);  // the page and three fetches
    EXPECT_EQ(requests[1].header("Range").value_or(""), "bytes=100-199");
    for (const RecordedRequest& r : requests)
        EXPECT_EQ(r.header("User-Agent").value_or(""), media_user_agent.toStdString()) << r.target;
    EXPECT_EQ(raw.requests().at(0).header("User-Agent").value_or(""), media_user_agent.toStdString());
}

// A listening socket on a port a browser refuses, or -1 when none of them is free here.
int listen_on_refused_port(int& port) {
    for (int candidate : {10080, 6566, 3659, 4045, 6697, 5061}) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(candidate));
        if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(fd, 4) == 0) {
            port = candidate;
            return fd;
        }
        if (fd >= 0) close(fd);
    }
    return -1;
}

// Refused ports and schemes other than http(s) are never fetched, neither named directly
// nor as a redirect's target; a redirect loop ends after as many redirects as a browser
// follows, whatever spelling its addresses take.
TEST(MediaSchemeBrowser, FetchesNothingABrowserWouldNot) {
    int port = 0;
    const int listener = listen_on_refused_port(port);
    if (listener < 0) GTEST_SKIP() << "no refused port is free on 127.0.0.1";
    const std::string refused = "https://127.0.0.1:" + std::to_string(port) + "/x.ts";
    TestHttpsServer server([&](const httplib::Request& req, httplib::Response& res) {
        if (req.path == "/to-refused") res.set_redirect(refused, 302);
        else if (req.path == "/to-file") res.set_redirect("file:///etc/hostname", 302);
        else if (req.path.starts_with("/loop")) res.set_redirect(req.path == "/loop" ? "/loop" : "/./loop%7e/\xc3\xa4 b//", 302);
        else serve_page(req, res);
    });
    SchemePage page(server.url("/page.html"));
    for (const std::string& address : {refused, server.url("/to-refused"), server.url("/to-file"), server.url("/loop"),
                                       server.url("/loop~")}) {
        const QJsonObject result = page.get(through_scheme(address));
        EXPECT_TRUE(result.contains("error")) << address;
    }
    pollfd pending{listener, POLLIN, 0};
    EXPECT_EQ(poll(&pending, 1, 0), 0) << "a connection reached port " << port;
    close(listener);
    const std::vector<RecordedRequest> requests = server.requests();
    const auto loops = std::count_if(requests.begin(), requests.end(), [](const RecordedRequest& r) { return r.target.starts_with("/loop"); });
    EXPECT_GE(loops, 4);
    EXPECT_LE(loops, 50);
}

// A transfer ends when its request is cancelled or its page goes away, while the host
// still has more to send: of the body, or of a head it sends slowly.
TEST(MediaSchemeBrowser, TransferEndsWithItsRequest) {
    enum class End { abort, page_goes };
    const struct {
        const char* path;
        End end;
    } cases[] = {{"/endless", End::abort}, {"/endless", End::page_goes}, {"/slow-head", End::abort}};
    for (const auto& c : cases) {
        std::atomic<int> pieces{0};
        std::atomic<bool> ended{false};
        RawTestServer server([&](const RecordedRequest& request, RawConnection& connection) {
            if (request.target == "/page.html") {
                connection.send(http_response(200, "<html>media</html>", {"Content-Type: text/html"}));
                return;
            }
            const bool body = request.target == "/endless";
            connection.send(body ? "HTTP/1.1 200 OK\r\nContent-Type: video/mp2t\r\n\r\n" : "HTTP/1.1 200 OK\r\n");
            const std::string more = body ? pattern(16 << 10) : "X-Wait: 1\r\n";
            while (connection.send(more) && !connection.wait_or_stop(10ms)) ++pieces;
            ended = true;
        });
        auto page = std::make_unique<SchemePage>(server.url("/page.html"));
        page_value(page->page(), QStringLiteral("window.x = new XMLHttpRequest(); x.open('GET', '%1'); x.send(); '{}'")
                                     .arg(c.path));
        // The host goes on sending while the request is open.
        ASSERT_TRUE(wait_until([&] { return pieces.load() >= 30; }, 20000)) << c.path;
        EXPECT_FALSE(ended.load()) << c.path;
        if (c.end == End::abort) page_value(page->page(), "x.abort(); '{}'");
        else page.reset();
        // Well within the 15 s a silent host is given, so it is the cancellation that ends it.
        EXPECT_TRUE(wait_until([&] { return ended.load(); }, 8000)) << c.path;
    }
}

// ---- playback through the stand-in ----

// A browser box showing the player page of one stream address, as the player window does.
class PlayerBox {
public:
    explicit PlayerBox(const std::string& stream) {
        box_.resize(400, 300);
        box_.show();
        shown_ = load_page(box_, dir_.filePath("VNTR_Flash.html"),
                           "<html>\r\n<embed src=\"ckplayer/ckplayer.swf\" flashvars=\"video=" + stream +
                               "\"  quality=\"high\" width=\"320\" height=\"180\" "
                               "type=\"application/x-shockwave-flash\"></embed>\r\n</html>");
    }
    // Whether the page loaded.
    bool shown() const { return shown_; }
    // What a script that gives JSON text gives in the page.
    QJsonObject value(const QString& script) { return evaluate(box_, script); }
    // The video's time played and its source address.
    QJsonObject video() {
        return value("JSON.stringify({time: document.querySelector('video').currentTime,"
                     "                src: document.querySelector('video').currentSrc})");
    }
    // Whether the video plays past its first second.
    bool plays() {
        return wait_until([&] { return video()["time"].toDouble() > 1.0; }, 30000);
    }

private:
    QTemporaryDir dir_;
    BrowserBox box_;
    bool shown_ = false;
};

// A playlist that moved (302 to another folder) names its segments relatively: they are
// fetched from the folder it moved to, and the stream plays.
TEST(MediaSchemeBrowser, RedirectedPlaylistPlaysFromWhereItMoved) {
    TestHttpsServer server([](const httplib::Request& req, httplib::Response& res) {
        if (req.path == "/old/index.m3u8") return res.set_redirect("/new/index.m3u8", 302);
        const std::string body = req.path.starts_with("/new/") ? sample_stream_file(req.path.substr(5)) : "";
        if (body.empty()) res.status = 404;
        else res.set_content(body, req.path.ends_with(".m3u8") ? "application/vnd.apple.mpegurl" : "video/mp2t");
    });
    PlayerBox player(server.url("/old/index.m3u8"));
    ASSERT_TRUE(player.shown());
    EXPECT_TRUE(player.plays());
    const std::vector<RecordedRequest> requests = server.requests();
    EXPECT_TRUE(std::any_of(requests.begin(), requests.end(), [](const RecordedRequest& r) { return r.target == "/new/seg1.ts"; }));
    for (const RecordedRequest& r : requests) {
        EXPECT_FALSE(r.target.starts_with("/old/seg")) << r.target;
        EXPECT_EQ(r.header("User-Agent").value_or(""), media_user_agent.toStdString()) << r.target;
    }
}

// A playlist of 10,000 lines whose segments are missing: the player reads it whole (it asks
// for the first segment) and the program goes on.
TEST(MediaSchemeBrowser, HugePlaylistEndsWithoutHarm) {
    std::string playlist = "#EXTM3U\n#EXT-X-TARGETDURATION:1\n";
    for (int i = 0; i < 4998; ++i) playlist += "#EXTINF:1.0,\nmissing-" + std::to_string(i) + ".ts\n";
    playlist += "#EXT-X-ENDLIST\n";
    TestHttpsServer server([&](const httplib::Request& req, httplib::Response& res) {
        if (req.path == "/big.m3u8") res.set_content(playlist, "application/vnd.apple.mpegurl");
        else res.status = 404;
    });
    PlayerBox player(server.url("/big.m3u8"));
    ASSERT_TRUE(player.shown());
    EXPECT_TRUE(wait_until([&] {
        const std::vector<RecordedRequest> requests = server.requests();
        return std::any_of(requests.begin(), requests.end(), [](const RecordedRequest& r) { return r.target == "/missing-0.ts"; });
    }, 30000));
    EXPECT_EQ(player.value("JSON.stringify({n: document.querySelectorAll('video').length})")["n"].toInt(), 1);
    EXPECT_EQ(server.requests().at(0).target, "/big.m3u8");
}

// 40 segments of a stream played through the scheme cross at most six connections: the
// host sees them kept and reused as a browser keeps them.
TEST(MediaSchemeBrowser, StreamCrossesAtMostSixConnections) {
    constexpr int segments = 40;
    std::string playlist = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n#EXT-X-PLAYLIST-TYPE:VOD\n";
    for (int i = 0; i < segments; ++i)
        playlist += std::string(i > 0 && i % 4 == 0 ? "#EXT-X-DISCONTINUITY\n" : "") + "#EXTINF:1.000000,\nseg" +
                    std::to_string(i) + ".ts\n";
    playlist += "#EXT-X-ENDLIST\n";
    std::string files[4];
    for (int i = 0; i < 4; ++i) files[i] = sample_stream_file("seg" + std::to_string(i) + ".ts");
    ConnectionCount connections;
    RawTestServer server([&](const RecordedRequest& request, RawConnection& connection) {
        connections.note();
        if (request.target == "/live/index.m3u8") return send_kept(request, connection, playlist, "application/vnd.apple.mpegurl");
        const int n = request.target.starts_with("/live/seg") ? std::atoi(request.target.c_str() + 9) : -1;
        if (n < 0 || n >= segments) return send_kept(request, connection, "", "text/plain");
        send_kept(request, connection, files[n % 4], "video/mp2t");
    });
    PlayerBox player(server.url("/live/index.m3u8"));
    ASSERT_TRUE(player.shown());
    ASSERT_TRUE(player.plays());
    auto fetched = [&] {
        std::set<int> numbers;
        for (const RecordedRequest& r : server.requests())
            if (r.target.starts_with("/live/seg")) numbers.insert(std::atoi(r.target.c_str() + 9));
        return numbers;
    };
    // The player fetches ahead of where it plays: seek to the first segment not fetched yet,
    // let it fetch what follows, and again, until every one has been.
    for (int round = 0; round < 8; ++round) {
        const std::set<int> numbers = fetched();
        int missing = 0;
        while (numbers.count(missing)) ++missing;
        if (missing == segments) break;
        player.value(QStringLiteral("document.querySelector('video').currentTime = %1; '{}'").arg(missing + 0.1));
        if (!wait_until([&] { return fetched().count(missing) > 0; }, 15000)) break;
        for (size_t before = 0; before != fetched().size();) {
            before = fetched().size();
            QTest::qWait(2000);
        }
    }
    EXPECT_EQ(fetched().size(), size_t{segments});
    EXPECT_GE(connections.count(), 1);
    EXPECT_LE(connections.count(), 6);
}

// The sample MP4 (moov first) with `gap` bytes inserted in its media data before the chunk in
// the middle: a video that must fetch past the gap to play on. `split` is where the gap starts.
std::string sample_mp4_with_gap(size_t gap, size_t& split) {
    std::string mp4 = sample_media_file("sample.mp4");
    if (mp4.empty()) return {};
    auto u32 = [&](size_t at) {
        return uint32_t(uint8_t(mp4[at])) << 24 | uint32_t(uint8_t(mp4[at + 1])) << 16 | uint32_t(uint8_t(mp4[at + 2])) << 8 |
               uint8_t(mp4[at + 3]);
    };
    auto put32 = [&](size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i) mp4[at + i] = char(value >> (24 - 8 * i));
    };
    std::vector<size_t> chunk_entries;  // where the chunk offsets stand in the file
    size_t mdat = 0;
    std::function<void(size_t, size_t)> walk = [&](size_t from, size_t to) {
        for (size_t at = from; at + 8 <= to && u32(at) >= 8;) {
            const size_t size = u32(at);
            const std::string type = mp4.substr(at + 4, 4);
            if (type == "moov" || type == "trak" || type == "mdia" || type == "minf" || type == "stbl") walk(at + 8, at + size);
            else if (type == "stco")
                for (uint32_t i = 0; i < u32(at + 12); ++i) chunk_entries.push_back(at + 16 + 4 * i);
            else if (type == "mdat") mdat = at;
            at += size;
        }
    };
    walk(0, mp4.size());
    if (chunk_entries.empty() || mdat == 0) return {};
    std::vector<uint32_t> offsets;
    for (size_t entry : chunk_entries) offsets.push_back(u32(entry));
    std::sort(offsets.begin(), offsets.end());
    split = offsets[offsets.size() / 2];
    for (size_t entry : chunk_entries)
        if (u32(entry) >= split) put32(entry, static_cast<uint32_t>(u32(entry) + gap));
    put32(mdat, static_cast<uint32_t>(u32(mdat) + gap));
    return mp4.substr(0, split) + std::string(gap, '\0') + mp4.substr(split);
}

// Gives the listening socket on `port` (one of this process's) a send buffer of a fixed size,
// which the connections it accepts inherit. Without it the kernel takes up to 4 MiB of a
// reply on loopback before the client has read a byte: bytes that never leave the host when
// the client goes, but that its writes would count as sent. True when the socket was found.
bool fix_send_buffer(int port, int bytes) {
    QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& name : fds.entryList(QDir::Files | QDir::System)) {
        const int fd = name.toInt();
        sockaddr_in address{};
        socklen_t length = sizeof address;
        int listening = 0;
        socklen_t flag_length = sizeof listening;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0 && address.sin_family == AF_INET &&
            ntohs(address.sin_port) == port &&
            getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &flag_length) == 0 && listening)
            return setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes) == 0;
    }
    return false;
}

// What the host wrote, counted piece by piece as the kernel takes it.
void send_counted(RawConnection& connection, std::string_view body, std::atomic<size_t>& sent) {
    constexpr size_t piece = 16 << 10;
    for (size_t at = 0; at < body.size(); at += piece) {
        if (!connection.send(body.substr(at, piece))) return connection.close();
        sent += std::min(piece, body.size() - at);
    }
}

// The player first asks for a stream's address as a playlist (without a Range). For a large
// progressive file that check costs the host its first bytes only, and the video then plays
// through the video element by ranges.
TEST(MediaSchemeBrowser, PlaylistCheckOfALargeVideoTakesLittle) {
    size_t split = 0;
    const std::string movie = sample_mp4_with_gap(size_t{40} << 20, split);
    ASSERT_FALSE(movie.empty());
    std::atomic<int> checks{0};
    std::atomic<size_t> check_sent{0};
    RawTestServer server([&](const RecordedRequest& request, RawConnection& connection) {
        if (request.header("Range")) return send_kept(request, connection, movie, "video/mp4");
        ++checks;
        if (connection.send("HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\nAccept-Ranges: bytes\r\nContent-Length: " +
                            std::to_string(movie.size()) + "\r\n\r\n"))
            send_counted(connection, movie, check_sent);
    });
    ASSERT_TRUE(fix_send_buffer(server.port(), 128 << 10));
    PlayerBox player(server.url("/movie.mp4"));
    ASSERT_TRUE(player.shown());
    EXPECT_TRUE(player.plays());
    EXPECT_EQ(checks.load(), 1);
    EXPECT_LE(check_sent.load(), size_t{2} << 20);
    EXPECT_TRUE(player.video()["src"].toString().startsWith("florvane-https:"));
}

// A playlist is never cut, however large and whatever type its host gives it: this one
// names its segments only after a megabyte of comment lines.
TEST(MediaSchemeBrowser, LargePlaylistOfAnyTypePlaysWhole) {
    std::string playlist = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n";
    while (playlist.size() < (size_t{1} << 20)) playlist += "# " + pattern(1000) + "\n";
    for (int i = 0; i < 4; ++i) playlist += "#EXTINF:1.000000,\nseg" + std::to_string(i) + ".ts\n";
    playlist += "#EXT-X-ENDLIST\n";
    std::atomic<size_t> playlist_sent{0};
    RawTestServer server([&](const RecordedRequest& request, RawConnection& connection) {
        if (request.target != "/list.mp4") return send_kept(request, connection, sample_stream_file(request.target.substr(1)), "video/mp2t");
        if (connection.send("HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\nContent-Length: " +
                            std::to_string(playlist.size()) + "\r\n\r\n"))
            send_counted(connection, playlist, playlist_sent);
    });
    PlayerBox player(server.url("/list.mp4"));
    ASSERT_TRUE(player.shown());
    EXPECT_TRUE(player.plays());
    EXPECT_EQ(playlist_sent.load(), playlist.size());
    EXPECT_TRUE(player.video()["src"].toString().startsWith("blob:"));
}

// A progressive video paused for 70 s plays on when resumed: the transfer its reader left
// alone gave up its connection meanwhile, and the player sees no error.
TEST(MediaSchemeBrowserLong, PausedVideoPlaysOnWhenResumed) {
    size_t split = 0;
    const std::string movie = sample_mp4_with_gap(size_t{96} << 20, split);
    ASSERT_FALSE(movie.empty());
    RawTestServer server([&](const RecordedRequest& request, RawConnection& connection) {
        if (request.target == "/page.html")
            send_kept(request, connection, "<html><body><video src=\"/movie.mp4\" muted></video></body></html>", "text/html");
        else send_kept(request, connection, movie, "video/mp4");
    });
    SchemePage page(server.url("/page.html"));
    page.page().settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    auto played = [&] {
        return page_value(page.page(), "JSON.stringify({t: document.querySelector('video').currentTime})")["t"].toDouble();
    };
    page_value(page.page(), "document.querySelector('video').play(); '{}'");
    ASSERT_TRUE(wait_until([&] { return played() > 1.0; }, 30000));
    page_value(page.page(), "document.querySelector('video').pause(); '{}'");
    const double paused_at = played();
    QTest::qWait(70000);
    EXPECT_NEAR(played(), paused_at, 0.1);
    page_value(page.page(), "document.querySelector('video').play(); '{}'");
    EXPECT_TRUE(wait_until([&] { return played() > 6.0; }, 30000)) << played();
    const QJsonObject state = page_value(page.page(), "JSON.stringify({e: !!document.querySelector('video').error})");
    EXPECT_FALSE(state["e"].toBool());
}

}  // namespace

int main(int argc, char** argv) { return run_browser_tests(argc, argv); }
