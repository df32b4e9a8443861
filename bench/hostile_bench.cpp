// Hostile pages and servers against the real handlers of the search and the detail page, and
// the list, cookie and search helpers on hostile sizes, beside an ordinary search of 100 hits;
// and a search of 400 hits during which 3,000 search clicks arrive, beside the search alone.
// Every row runs in a child process of its own (this program started again with the row's
// name), so the peak resident memory it reports (VmHWM) is that row's alone; a row that
// outlives its time limit is killed and shows "timeout". The HTTPS server and the stalling
// listeners live in the parent; the child routes the catalogue host to them.
//
//     hostile_bench [--limit SECONDS] [ROW...]      (all rows when none is named)
#include "app/detail.h"
#include "app/main_window.h"
#include "app/search.h"
#include "platform/gbk.h"
#include "platform/http_get.h"
#include "platform/http_request.h"
#include "platform/http_route.h"
#include "platform/rt.h"
#include "platform/ui/controls.h"
#include "platform/ui/list_view.h"
#include "platform/ui/window.h"
#include "text/lists.h"
#include "web/cookies.h"

#include "bench_child.h"
#include "bench_site.h"

#include <httplib.h>

#include <QApplication>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t MiB = 1 << 20;

const std::string host_and_port = FLORVANE_CATALOGUE_HOST;
const std::string base = "https://" + host_and_port + "/";

std::string repeated_to(const std::string& piece, std::size_t size) {
    std::string s;
    s.reserve(size + piece.size());
    while (s.size() < size) s += piece;
    return s;
}

std::string hit_line(int i) {
    const std::string n = std::to_string(i);
    return "<li><span class=\"xing_vb4\"><a href=\"?m=vod-detail-id-" + n + ".html\" target=\"_blank\">示例影片" + n +
           "</a></span> <span class=\"xing_vb5\">剧情片</span> <span class=\"xing_vb6\">2024-01-01</span></li>\n";
}

// A result page of `hits` hits, then `filler` (UTF-8, as the site sends it).
std::string result_page(int hits, const std::string& filler = {}) {
    std::string page = "<html><body><ul>\n";
    for (int i = 1; i <= hits; ++i) page += hit_line(i);
    page += "</ul>" + filler + "<div style=\"margin-bottom:10px;\">共" + std::to_string(hits) +
            "条数据&nbsp;当前:1/1页&nbsp;</div></body></html>";
    return page;
}

// ---- Measurements, in the child -------------------------------------------------------------

struct Measure {
    double seconds = 0;
    std::string note;
};

template <class F>
double timed(F&& work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

Measure search_click() {
    Measure m;
    m.seconds = timed(on_search_click);
    m.note = "rows " + std::to_string(main_window.control<ListView>("lbk搜索结果")->rowCount());
    return m;
}

// The search with `clicks` more search clicks queued at its first dispatch, as a stuck
// mouse button sends them while the page is cut.
Measure search_click_flood(int clicks) {
    auto* button = main_window.control<Button>("an搜索");
    bool queued = false;
    rt_set_do_events_hook([&] {
        if (!std::exchange(queued, true))
            for (int i = 0; i < clicks; ++i)
                QMetaObject::invokeMethod(button, &QAbstractButton::click, Qt::QueuedConnection);
        QCoreApplication::processEvents();
    });
    Measure m = search_click();
    m.note += ", " + std::to_string(clicks) + " clicks";
    return m;
}

Measure detail_double_click() {
    auto* results = main_window.control<ListView>("lbk搜索结果");
    const int row = results->append_row();
    results->set_cell(row, 2, "示例影片"_gbk);
    results->set_cell(row, 5, Text(base + "?m=vod-detail-id-1.html"));
    Measure m;
    m.seconds = timed([&] { on_result_activated(row, 0); });
    m.note = "streams " + std::to_string(main_window.control<ListView>("lbk云播地址")->rowCount());
    return m;
}

// Distinct decimal pieces joined by ",", about `size` bytes.
Text distinct_pieces(std::size_t size, const std::string& prefix, const std::string& suffix,
                     const std::string& separator) {
    std::string s;
    for (int i = 0; s.size() < size; ++i) s += prefix + std::to_string(i) + suffix + separator;
    return Text(std::move(s));
}

Measure split_unique_of(std::size_t size) {
    const Text text = distinct_pieces(size, "", "", ",");
    Text kept;
    const double seconds = timed([&] { kept = split_unique(text, ",", true); });
    return {seconds, "kept " + std::to_string(kept.length()) + " bytes"};
}

Measure merge_cookies_of(std::size_t size) {
    Text old_cookies = distinct_pieces(size, "old", "=1", "; ");
    Text new_cookies = distinct_pieces(size, "new", "=1", "; ");
    const double seconds = timed([&] { merge_cookies(old_cookies, new_cookies); });
    return {seconds, "merged " + std::to_string(old_cookies.length()) + " bytes"};
}

// A sought text of half the text's length, starting with a letter, in a text of that letter in
// the other case: each start matches nearly all the way.
Measure find_ignoring_case_of(std::size_t size) {
    const Text text(std::string(size, 'A'));
    const Text sought(std::string(size / 2 - 1, 'a') + "b");
    std::int32_t found = 0;
    const double seconds = timed([&] { found = rt_find(text, sought, 1, true); });
    return {seconds, "found at " + std::to_string(found)};
}

// ---- What the parent's server sends ---------------------------------------------------------

enum class Serve { page, trickle, endless };

struct Row {
    const char* name;
    const char* what;
    std::function<Measure()> measure;  // in the child
    Serve serve = Serve::page;
    std::function<std::string()> page{};  // the page of Serve::page; none: the empty page
    enum { catalogue, no_tcp_handshake, no_tls_handshake } route = catalogue;
};

const std::vector<Row>& rows() {
    static const std::vector<Row> all = {
        {"ordinary-search", "search, 100 hits", search_click, Serve::page, [] { return result_page(100); }},
        {"search-400", "search, 400 hits", search_click, Serve::page, [] { return result_page(400); }},
        {"click-flood-3000", "search, 400 hits, 3,000 clicks queued meanwhile", [] { return search_click_flood(3000); },
         Serve::page, [] { return result_page(400); }},
        {"result-bomb-1m", "result page: link start marker x N, one end marker", search_click, Serve::page,
         [] { return repeated_to("class=\"xing_vb4\"><a href=\"", MiB) + "\" target"; }},
        {"detail-bomb-1m", "detail page: <label> x N, one </label>", detail_double_click, Serve::page,
         [] { return repeated_to("<label>", MiB) + "</label>"; }},
        {"stream-dollars-16m", "detail page: one stream item of 16 MiB of $", detail_double_click, Serve::page,
         [] { return "<a target=\"_black\">" + std::string(16 * MiB, '$') + ".m3u8</a>"; }},
        {"trickle", "search: headers, then a byte every 5 s", search_click, Serve::trickle},
        {"no-tcp-handshake", "search: the TCP handshake never answered", search_click, Serve::page, {},
         Row::no_tcp_handshake},
        {"no-tls-handshake", "search: the TLS handshake never answered", search_click, Serve::page, {},
         Row::no_tls_handshake},
        {"chinese-1m", "search: 1 hit in 1 MiB of Chinese text", search_click, Serve::page,
         [] { return result_page(1, repeated_to("中文影片标题", MiB)); }},
        {"gbk-lacking-1m", "search: 1 hit in 1 MiB of characters GBK lacks", search_click, Serve::page,
         [] { return result_page(1, repeated_to("😀한", MiB)); }},
        {"endless-page", "search: a body that never ends", search_click, Serve::endless},
        {"endless-poster", "detail page whose poster never ends", detail_double_click, Serve::page,
         [] { return "<img class=\"lazy\" src=\"" + base + "endless.jpg\" alt=\"\"><label>7.9</label>"; }},
        {"split-unique-1m", "split_unique, distinct pieces, 1 MiB", [] { return split_unique_of(MiB); }},
        {"split-unique-4m", "split_unique, distinct pieces, 4 MiB", [] { return split_unique_of(4 * MiB); }},
        {"merge-cookies-1m", "merge_cookies, 2 x 1 MiB", [] { return merge_cookies_of(MiB); }},
        {"merge-cookies-4m", "merge_cookies, 2 x 4 MiB", [] { return merge_cookies_of(4 * MiB); }},
        {"find-nocase-1m", "rt_find ignoring case, 512 KiB in 1 MiB", [] { return find_ignoring_case_of(MiB); }},
        {"find-nocase-4m", "rt_find ignoring case, 2 MiB in 4 MiB", [] { return find_ignoring_case_of(4 * MiB); }},
    };
    return all;
}

const Row* row_named(const std::string& name) {
    for (const Row& r : rows())
        if (name == r.name) return &r;
    return nullptr;
}

// ---- The child: one row -------------------------------------------------------------------------

long peak_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

int run_child(int& argc, char** argv, const Row& row, const std::map<std::string, int>& ports) {
    // A runaway row fails its own allocation instead of drawing on the machine's memory.
    const rlimit limit{3UL << 30, 3UL << 30};
    setrlimit(RLIMIT_DATA, &limit);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    start_window_kit();
    load_main_window();
    const auto colon = host_and_port.rfind(':');
    const char* listener = row.route == Row::no_tcp_handshake   ? "no-tcp"
                           : row.route == Row::no_tls_handshake ? "no-tls"
                                                                : "https";
    http_route_add(host_and_port.substr(0, colon), std::stoi(host_and_port.substr(colon + 1)), ports.at(listener));
    const Measure m = row.measure();
    std::printf("RESULT %.3f %ld %s\n", m.seconds, peak_kib(), m.note.c_str());
    std::fflush(stdout);
    std::_Exit(0);  // the window kit's teardown is no part of the row
}

// ---- The parent: the server, the listeners, the rows -----------------------------------------

class Stop {
public:
    // True once stopping: waits at most `time` for it.
    bool wait(std::chrono::milliseconds time) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, time, [this] { return stopping_; });
    }
    void stop() {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool stopping_ = false;
};

class Server {
public:
    explicit Server(const BenchCertificates& certs) : server_(certs.cert_file().c_str(), certs.key_file().c_str()) {
        const auto handler = [this](const httplib::Request& req, httplib::Response& res) { serve(req, res); };
        server_.Get(".*", handler);
        server_.Post(".*", handler);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~Server() {
        stop_.stop();
        server_.stop();
        thread_.join();
    }
    int port() const { return port_; }

    void set_row(const Row& row) {
        std::lock_guard lock(mutex_);
        serve_ = row.serve;
        page_ = row.page ? row.page() : std::string();
    }

private:
    void serve(const httplib::Request& req, httplib::Response& res) {
        std::unique_lock lock(mutex_);
        const Serve how = req.path.rfind("/endless", 0) == 0 ? Serve::endless : serve_;
        if (how == Serve::page) {
            res.set_content(page_, "text/html; charset=utf-8");
            return;
        }
        lock.unlock();
        if (how == Serve::trickle) {
            res.set_chunked_content_provider("text/html", [this](std::size_t, httplib::DataSink& sink) {
                return sink.write("x", 1) && !stop_.wait(std::chrono::seconds(5));
            });
        } else {
            res.set_chunked_content_provider("text/html", [chunk = std::string(64 * 1024, 'x')](
                                                              std::size_t, httplib::DataSink& sink) {
                return sink.write(chunk.data(), chunk.size());
            });
        }
    }

    httplib::SSLServer server_;
    int port_ = 0;
    std::thread thread_;
    Stop stop_;
    std::mutex mutex_;
    Serve serve_ = Serve::page;
    std::string page_;
};

// A loopback listener that never accepts. With `full` its queue is filled at once, so the
// kernel answers no further handshake; otherwise handshakes complete and nothing answers.
class SilentListener {
public:
    explicit SilentListener(bool full) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        bind(fd_, reinterpret_cast<sockaddr*>(&address), length);
        listen(fd_, full ? 0 : 64);
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        for (int i = 0; full && i < 2; ++i) {
            const int client = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            connect(client, reinterpret_cast<sockaddr*>(&address), length);
            fillers_.push_back(client);
        }
        if (full) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ~SilentListener() {
        for (int fd : fillers_) close(fd);
        close(fd_);
    }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
    std::vector<int> fillers_;
};

struct Outcome {
    bool finished = false;
    double seconds = 0;
    double peak_mib = 0;
    std::string note;
};

Outcome run_row(const Row& row, const std::map<std::string, int>& ports, int limit_seconds) {
    std::vector<std::string> args = {"--child", row.name};
    for (const auto& [name, port] : ports) args.push_back(name + "=" + std::to_string(port));
    const ChildRun run = run_this_program(args, limit_seconds, true);

    Outcome o;
    long kib = 0;
    char note[256] = "";
    const auto at = run.output.find("RESULT ");
    if (!run.timed_out && at != std::string::npos &&
        std::sscanf(run.output.c_str() + at, "RESULT %lf %ld %255[^\n]", &o.seconds, &kib, note) >= 2) {
        o.finished = true;
        o.peak_mib = kib / 1024.0;
        o.note = note;
    } else {
        o.note = run.failure();
    }
    return o;
}

// A goal over the outcomes of the run; rows it needs that did not run leave it unjudged.
struct Goal {
    const char* row;
    std::string text;
    std::vector<const char*> needs;
    std::function<bool(const std::map<std::string, Outcome>&)> met;
};

std::vector<Goal> goals() {
    using Outcomes = std::map<std::string, Outcome>;
    const auto peak_within = [](const char* row, double page_mib) {
        return Goal{row, "ends; peak <= ordinary + 4 x " + std::to_string(int(page_mib)) + " MiB + 64 MiB",
                    {row, "ordinary-search"}, [=](const Outcomes& o) {
                        return o.at(row).finished &&
                               o.at(row).peak_mib <= o.at("ordinary-search").peak_mib + 4 * page_mib + 64;
                    }};
    };
    const auto ends_within = [](const char* row, double seconds, std::string why) {
        return Goal{row, "ends within " + std::to_string(int(seconds)) + " s (" + why + ")", {row},
                    [=](const Outcomes& o) { return o.at(row).finished && o.at(row).seconds <= seconds; }};
    };
    const auto grows = [](const char* row, const char* base_row, double ratio) {
        char text[64];
        std::snprintf(text, sizeof text, "time <= %.0f x %s", ratio, base_row);
        return Goal{row, text, {row, base_row}, [=](const Outcomes& o) {
                        return o.at(row).finished && o.at(base_row).finished &&
                               o.at(row).seconds <= ratio * o.at(base_row).seconds;
                    }};
    };
    // The failure tip that follows a failed search stays 3 s; 2 s more for slack.
    return {
        Goal{"click-flood-3000", "ends; peak <= search-400 + 16 MiB", {"click-flood-3000", "search-400"},
             [](const Outcomes& o) {
                 return o.at("click-flood-3000").finished &&
                        o.at("click-flood-3000").peak_mib <= o.at("search-400").peak_mib + 16;
             }},
        peak_within("result-bomb-1m", 1),
        peak_within("detail-bomb-1m", 1),
        peak_within("stream-dollars-16m", 16),
        ends_within("trickle", 65, "4 phases x 15 s, tip 3 s"),
        ends_within("no-tcp-handshake", 20, "15 s, tip 3 s"),
        ends_within("no-tls-handshake", 20, "15 s, tip 3 s"),
        grows("gbk-lacking-1m", "chinese-1m", 3),
        peak_within("endless-page", double(default_response_body_cap) / MiB),
        peak_within("endless-poster", double(default_image_body_cap) / MiB),
        grows("split-unique-4m", "split-unique-1m", 5),
        grows("merge-cookies-4m", "merge-cookies-1m", 5),
        grows("find-nocase-4m", "find-nocase-1m", 5),
    };
}

int run_parent(const std::vector<std::string>& names, int limit_seconds) {
    signal(SIGPIPE, SIG_IGN);

    std::map<std::string, Outcome> outcomes;
    {
        const BenchCertificates certs;
        Server server(certs);
        SilentListener no_tcp(true), no_tls(false);
        const std::map<std::string, int> ports = {
            {"https", server.port()}, {"no-tcp", no_tcp.port()}, {"no-tls", no_tls.port()}};
        for (const Row& row : rows()) {
            if (!names.empty() && std::find(names.begin(), names.end(), row.name) == names.end()) continue;
            server.set_row(row);
            const Outcome o = run_row(row, ports, limit_seconds);
            outcomes[row.name] = o;
            std::fprintf(stderr, "%s: %s\n", row.name, o.finished ? "done" : o.note.c_str());
        }
    }

    std::printf("%-20s %-52s %17s %9s  %-58s %s\n", "row", "case", "time s", "peak MiB", "goal", "met");
    for (const Row& row : rows()) {
        const auto it = outcomes.find(row.name);
        if (it == outcomes.end()) continue;
        const Outcome& o = it->second;
        std::string goal_text = "(reference)", met;
        for (const Goal& g : goals()) {
            if (g.row != std::string(row.name)) continue;
            goal_text = g.text;
            const bool judged = std::all_of(g.needs.begin(), g.needs.end(),
                                            [&](const char* n) { return outcomes.count(n) != 0; });
            met = judged ? (g.met(outcomes) ? "yes" : "NO") : "-";
        }
        char time[32], peak[32];
        std::snprintf(time, sizeof time, "%.3f", o.seconds);
        std::snprintf(peak, sizeof peak, "%.1f", o.peak_mib);
        std::printf("%-20s %-52s %17s %9s  %-58s %-4s %s\n", row.name, row.what, o.finished ? time : o.note.c_str(),
                    o.finished ? peak : "-", goal_text.c_str(), met.c_str(), o.finished ? o.note.c_str() : "");
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::string(argv[1]) == "--child") {
        const Row* row = row_named(argv[2]);
        std::map<std::string, int> ports;
        for (int i = 3; i < argc; ++i) {
            const std::string a = argv[i];
            ports[a.substr(0, a.find('='))] = std::atoi(a.c_str() + a.find('=') + 1);
        }
        int app_argc = 1;
        return row ? run_child(app_argc, argv, *row, ports) : 2;
    }
    int limit_seconds = 120;
    std::vector<std::string> names;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--limit" && i + 1 < argc) limit_seconds = std::atoi(argv[++i]);
        else if (row_named(argv[i])) names.push_back(argv[i]);
        else {
            std::fprintf(stderr, "usage: %s [--limit SECONDS] [ROW...]\n", argv[0]);
            return 2;
        }
    }
    return run_parent(names, limit_seconds);
}
