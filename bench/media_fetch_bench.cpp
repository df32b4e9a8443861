// The sample stream (its four 1-second segments repeated to 24 s) played for 20 s through a
// loopback relay that holds every chunk 25 ms in each direction, in two set-ups:
//   player window   the program's own road (a double-click on a stream row): HTTPS through
//                   the florvane-https media scheme, from a host that sends no CORS header;
//   browser's own   a plain QWebEngineView playing the same stream with hls.js straight from
//                   an http host that sends CORS headers (the browser's network stack).
// Each round runs each set-up in a fresh process (this program with --child) behind a fresh
// relay, which counts the connections it accepts. The time to the first frame is taken in the
// page: performance.now() at the video's first loadeddata, so it runs from the page's
// navigation (the player window waits 1 s before it navigates; that second is not counted).
// Goal: the player window's medians within 1.2 x the browser's own time to the first frame
// and 1.5 x its connections.
//
//     media_fetch_bench [--rounds N]      (5 rounds unless told)
//
// The platform is the environment's: offscreen unless QT_QPA_PLATFORM or DISPLAY says
// otherwise (run it under xvfb-run for X11 figures).
#include "platform/ui/browser_box.h"

#include "bench_child.h"
#include "bench_site.h"
#include "player_road.h"

#include <httplib.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QUrl>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto relay_delay = std::chrono::milliseconds(25);
constexpr int play_seconds = 20;
constexpr int stream_segments = 24;  // of 1 s: the sample's four, six times
constexpr int child_limit_seconds = 150;
const std::filesystem::path source_root = std::filesystem::path(FLORVANE_SOURCE_DIR);

// ---- The stream hosts -------------------------------------------------------------------------

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// /loop/index.m3u8 lists /loop/0.ts ... /loop/23.ts; segment n is the sample's segment n % 4,
// behind a discontinuity at each repeat. Distinct addresses keep every segment a request of
// its own. With `cors`, every answer allows any origin.
void serve_looped_stream(httplib::Server& server, bool cors) {
    const auto hls = source_root / "tools/sample-site/media/hls";
    std::vector<std::string> segments;
    for (int i = 0; i < 4; ++i) segments.push_back(read_file(hls / ("seg" + std::to_string(i) + ".ts")));
    std::string playlist = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n#EXT-X-PLAYLIST-TYPE:VOD\n";
    for (int n = 0; n < stream_segments; ++n)
        playlist += (n > 0 && n % 4 == 0 ? "#EXT-X-DISCONTINUITY\n" : "") + std::string("#EXTINF:1.000000,\n") +
                    std::to_string(n) + ".ts\n";
    playlist += "#EXT-X-ENDLIST\n";

    server.Get("/loop/index.m3u8", [playlist, cors](const httplib::Request&, httplib::Response& res) {
        res.set_content(playlist, "application/vnd.apple.mpegurl");
        if (cors) res.set_header("Access-Control-Allow-Origin", "*");
    });
    server.Get(R"(/loop/(\d+)\.ts)", [segments, cors](const httplib::Request& req, httplib::Response& res) {
        res.set_content(segments[std::stoul(req.matches[1].str()) % segments.size()], "video/mp2t");
        if (cors) res.set_header("Access-Control-Allow-Origin", "*");
    });
    // Kept connections as a browser's host keeps them, so that only the client decides.
    server.set_keep_alive_max_count(1000);
    server.set_keep_alive_timeout(60);
}

class StreamHost {
public:
    StreamHost(std::unique_ptr<httplib::Server> server, bool cors) : server_(std::move(server)) {
        serve_looped_stream(*server_, cors);
        port_ = server_->bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_->listen_after_bind(); });
        while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~StreamHost() {
        server_->stop();
        thread_.join();
    }
    int port() const { return port_; }

private:
    std::unique_ptr<httplib::Server> server_;
    int port_ = 0;
    std::thread thread_;
};

// ---- The relay --------------------------------------------------------------------------------

// A TCP relay on 127.0.0.1 to a loopback port: every chunk it reads, in either direction, is
// passed on `relay_delay` after it came; an end is passed on after the chunks before it.
// The kernel completes a client's TCP handshake at once, so the round trip it costs on a
// line is paid by holding a connection's first chunk from the client that much longer.
// It counts the connections it accepts. One thread polls all sockets.
class DelayRelay {
public:
    explicit DelayRelay(int target_port) : target_port_(target_port) {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = loopback(0);
        socklen_t length = sizeof address;
        if (listener_ < 0 || pipe(wake_) != 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            listen(listener_, 64) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            std::abort();
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    ~DelayRelay() {
        (void)!write(wake_[1], "x", 1);
        thread_.join();
        for (const Link& link : links_) close_link(link);
        close(listener_);
        close(wake_[0]);
        close(wake_[1]);
    }
    DelayRelay(const DelayRelay&) = delete;
    DelayRelay& operator=(const DelayRelay&) = delete;

    int port() const { return port_; }
    int accepted() const { return accepted_; }

private:
    // One direction of a connection.
    struct Leg {
        int from = -1, to = -1;
        std::deque<std::pair<Clock::time_point, std::string>> held;  // chunks and when they go on
        std::chrono::milliseconds owed{0};  // added to the next chunk's hold
        bool ended = false;                 // `from` has ended (or failed)
        bool shut = false;   // the end has been passed on to `to`
    };
    struct Link {
        Leg up, down;  // client to host, host to client
    };

    static sockaddr_in loopback(int port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        return address;
    }
    static void close_link(const Link& link) {
        close(link.up.from);
        close(link.up.to);
    }

    void accept_one() {
        const int client = accept(listener_, nullptr, nullptr);
        if (client < 0) return;
        ++accepted_;
        const int host = socket(AF_INET, SOCK_STREAM, 0);
        const sockaddr_in address = loopback(target_port_);
        if (host < 0 || connect(host, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            close(client);
            if (host >= 0) close(host);
            return;
        }
        const int on = 1;  // no delay beyond the relay's own
        setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        setsockopt(host, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        Link link;
        link.up.from = link.down.to = client;
        link.up.to = link.down.from = host;
        link.up.owed = 2 * relay_delay;
        links_.push_back(std::move(link));
    }

    static void take(Leg& leg) {
        char buf[64 * 1024];
        const ssize_t n = read(leg.from, buf, sizeof buf);
        if (n <= 0) {
            leg.ended = true;
            return;
        }
        leg.held.emplace_back(Clock::now() + relay_delay + leg.owed, std::string(buf, static_cast<std::size_t>(n)));
        leg.owed = {};
    }

    // Passes on what is due; false when the receiver is gone.
    static bool pass_on(Leg& leg) {
        while (!leg.held.empty() && leg.held.front().first <= Clock::now()) {
            const std::string& chunk = leg.held.front().second;
            for (std::size_t sent = 0; sent < chunk.size();) {
                const ssize_t n = send(leg.to, chunk.data() + sent, chunk.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) return false;
                sent += static_cast<std::size_t>(n);
            }
            leg.held.pop_front();
        }
        if (leg.ended && leg.held.empty() && !leg.shut) {
            shutdown(leg.to, SHUT_WR);
            leg.shut = true;
        }
        return true;
    }

    void run() {
        for (;;) {
            std::vector<pollfd> fds = {{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
            auto next = Clock::time_point::max();
            for (Link& link : links_)
                for (Leg* leg : {&link.up, &link.down}) {
                    fds.push_back({leg->ended ? -1 : leg->from, POLLIN, 0});
                    if (!leg->held.empty()) next = std::min(next, leg->held.front().first);
                }
            int timeout = -1;
            if (next != Clock::time_point::max())
                timeout = static_cast<int>(std::max<long long>(
                    0, std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count()));
            if (poll(fds.data(), fds.size(), timeout) < 0) continue;
            if (fds[0].revents) return;

            std::size_t i = 2;
            for (Link& link : links_)
                for (Leg* leg : {&link.up, &link.down})
                    if (fds[i++].revents) take(*leg);
            for (auto link = links_.begin(); link != links_.end();) {
                const bool alive = pass_on(link->up) && pass_on(link->down);
                if (alive && !(link->up.shut && link->down.shut)) {
                    ++link;
                    continue;
                }
                close_link(*link);
                link = links_.erase(link);
            }
            if (fds[1].revents) accept_one();
        }
    }

    int target_port_;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    int port_ = 0;
    std::atomic<int> accepted_ = 0;
    std::vector<Link> links_;
    std::thread thread_;
};

// ---- The child: one set-up played --------------------------------------------------------

// performance.now() at the first loadeddata of any video of the page, in window.firstFrameAt.
const char* first_frame_watch = R"(
document.addEventListener('loadeddata', function () {
  if (window.firstFrameAt === undefined) window.firstFrameAt = performance.now();
}, true);)";

void watch_first_frames() {
    QWebEngineScript script;
    script.setName(QStringLiteral("first-frame-watch"));
    script.setSourceCode(QString::fromLatin1(first_frame_watch));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    QWebEngineProfile::defaultProfile()->scripts()->insert(script);
}

// Waits for the first frame, then until the video has played play_seconds; prints
// "RESULT <ms from navigation to the first frame>".
int measure(QWebEnginePage* page) {
    QVariant first_frame;
    const auto first_frame_seen = [&] {
        first_frame = page_value(page, QStringLiteral("window.firstFrameAt"));
        return first_frame.isValid();
    };
    const auto played = [&] {
        return page_value(page, QStringLiteral("(function(){ var v = document.querySelector('video');"
                                               " return v ? v.currentTime : 0; })()"))
                   .toDouble() >= play_seconds;
    };
    if (!wait_until(first_frame_seen, 60000) || !wait_until(played, 60000)) return 1;
    std::printf("RESULT %.1f\n", first_frame.toDouble());
    std::fflush(stdout);
    return 0;
}

// As in the player window, where a first player page (with no address yet) starts the view's
// renderer and hls.js, and a second later the page that plays comes in its place.
int play_in_plain_view(const std::string& url) {
    QWebEngineView view;
    set_up_plain_view(view);
    const QString page_file = QDir::temp().filePath(QStringLiteral("florvane-media-fetch-bench-%1.html").arg(getpid()));
    const QString hls_js = QStringLiteral("<script src=\"%1\"></script>")
                               .arg(QUrl::fromLocalFile(QString::fromStdString(
                                                            (source_root / "node_modules/hls.js/dist/hls.min.js").string()))
                                        .toString());
    const QString page = QStringLiteral(
                             "<!DOCTYPE html><html><body style=\"margin:0\">"
                             "<video autoplay width=\"%1\" height=\"%2\"></video>%3<script>"
                             "var hls = new Hls(); hls.loadSource('%4'); hls.attachMedia(document.querySelector('video'));"
                             "</script></body></html>")
                             .arg(player_width)
                             .arg(player_height)
                             .arg(hls_js, QString::fromStdString(url));
    const bool started = show_page_file(view, page_file, hls_js.toUtf8());
    if (started) QTest::qWait(1000);
    const int result = started && show_page_file(view, page_file, page.toUtf8()) ? measure(view.page()) : 1;
    QFile::remove(page_file);
    return result;
}

int run_child(const std::string& mode, const std::string& url, int argc, char** argv) {
    prepare_player_child();
    QApplication application(argc, argv);
    watch_first_frames();
    if (mode == "plain") return play_in_plain_view(url);
    QWebEnginePage* page = open_player_window(url);
    return page ? measure(page) : 1;
}

// ---- The parent: hosts, relays, rounds --------------------------------------------------------

struct SetUp {
    const char* name;
    const char* mode;    // of the child
    const char* scheme;  // of the stream's address
};
// The goals compare the first two, which play from the same http host; the third shows what
// TLS adds to the player window (a host without CORS headers, as stream hosts are).
const SetUp set_ups[] = {
    {"player window", "window", "http"},
    {"browser's own", "plain", "http"},
    {"player, https", "window", "https"},
};

struct Figures {
    std::vector<double> first_frame_ms;
    std::vector<double> connections;
};

// One set-up played once behind a fresh relay; prints its line and adds its figures.
void play_once(const SetUp& setup, int host_port, int round, Figures& figures) {
    DelayRelay relay(host_port);
    const std::string url = std::string(setup.scheme) + "://127.0.0.1:" + std::to_string(relay.port()) + "/loop/index.m3u8";
    const ChildRun run = run_this_program({"--child", setup.mode, url}, child_limit_seconds, true);
    double first_frame_ms = 0;
    const auto at = run.output.find("RESULT ");
    if (at == std::string::npos || std::sscanf(run.output.c_str() + at, "RESULT %lf", &first_frame_ms) != 1) {
        std::printf("%5d  %-14s  did not play: %s\n", round, setup.name, run.failure().c_str());
        return;
    }
    figures.first_frame_ms.push_back(first_frame_ms);
    figures.connections.push_back(relay.accepted());
    std::printf("%5d  %-14s  %14.0f  %11d\n", round, setup.name, first_frame_ms, relay.accepted());
    std::fflush(stdout);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void print_goal(const char* what, double window, double browser, double ratio) {
    std::printf("goal: %s within %.1f x the browser's own: %.1f against %.1f (%.2f x): %s\n", what, ratio, window, browser,
                window / browser, window <= ratio * browser ? "met" : "NOT MET");
}

int run_parent(int rounds) {
    const BenchCertificates certs;
    const StreamHost https_host(std::make_unique<httplib::SSLServer>(certs.cert_file().c_str(), certs.key_file().c_str()),
                                false);
    const StreamHost http_host(std::make_unique<httplib::Server>(), true);

    std::printf("media_fetch_bench: %d rounds; the sample stream played for %d s through a relay that adds %lld ms each way\n"
                "first frame: ms from the page's navigation to the video's first loadeddata (performance.now() in the\n"
                "page); the player window waits 1 s before it navigates, which is not counted\n"
                "connections: TCP connections the relay accepted while the set-up played\n\n",
                rounds, play_seconds, static_cast<long long>(relay_delay.count()));
    std::printf("%5s  %-14s  %14s  %11s\n", "round", "set-up", "first frame ms", "connections");
    Figures figures[std::size(set_ups)];
    for (int round = 1; round <= rounds; ++round)
        for (std::size_t i = 0; i < std::size(set_ups); ++i)
            play_once(set_ups[i], std::string(set_ups[i].scheme) == "https" ? https_host.port() : http_host.port(), round,
                      figures[i]);
    for (const Figures& played : figures) {
        if (played.first_frame_ms.empty()) {
            std::printf("\nno goal judged: a set-up never played\n");
            return 1;
        }
    }
    std::printf("\nmedians\n");
    for (std::size_t i = 0; i < std::size(set_ups); ++i)
        std::printf("       %-14s  %14.0f  %11.1f   (%zu of %d rounds played)\n", set_ups[i].name,
                    median(figures[i].first_frame_ms), median(figures[i].connections), figures[i].first_frame_ms.size(),
                    rounds);
    const Figures& window = figures[0];
    const Figures& browser = figures[1];
    print_goal("time to the first frame", median(window.first_frame_ms), median(browser.first_frame_ms), 1.2);
    print_goal("connections", median(window.connections), median(browser.connections), 1.5);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--child") return run_child(argv[2], argv[3], argc, argv);
    int rounds = 5;
    if (argc == 3 && std::string(argv[1]) == "--rounds" && std::atoi(argv[2]) > 0) rounds = std::atoi(argv[2]);
    else if (argc != 1) {
        std::fprintf(stderr, "usage: %s [--rounds N]\n", argv[0]);
        return 2;
    }
    return run_parent(rounds);
}
