// The sample catalogue site: HTTPS on 127.0.0.1, pages in the catalogue site's shape.
//
//   florvane-sample-site --cert FILE --key FILE [--port N] [--log FILE] [--media DIR]
//                        [--page-size N] [--generated N]
//
// --port 0 (the default) takes a free port. Once listening, the site prints
// "listening on 127.0.0.1:PORT" on a line of its own. --log appends every request as it came
// over the wire. --generated adds N numbered titles "示例影片 NNNN" (for measurements).
//
// Addresses (at "/" and "/index.php" alike):
//   ?m=vod-search                       search form (POST wd=...&submit=search): page 1
//   ?m=vod-search-pg-N-wd-KEYWORD.html  result page N (GET); KEYWORD percent-encoded UTF-8
//   ?m=vod-detail-id-N.html             detail page of title N (GET or POST)
//   /upload/vod/poster-N.jpg            posters
//   /hls/ANY/index.m3u8, /hls/ANY/segN.ts         a short HLS stream, with
//                                                  Access-Control-Allow-Origin: *
//   /nocors/hls/ANY/...                 the same stream without any CORS header
#include "catalogue.h"
#include "tls_front.h"

#include <httplib.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#ifndef SAMPLE_SITE_MEDIA
#define SAMPLE_SITE_MEDIA "media"
#endif

namespace {

struct Options {
    std::string cert, key, log, media = SAMPLE_SITE_MEDIA;
    int port = 0;
    int page_size = 10;
    int generated = 0;
};

bool parse_options(int argc, char** argv, Options& o) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i], value = argv[i + 1];
        if (name == "--cert") o.cert = value;
        else if (name == "--key") o.key = value;
        else if (name == "--log") o.log = value;
        else if (name == "--media") o.media = value;
        else if (name == "--port") o.port = std::atoi(value.c_str());
        else if (name == "--page-size") o.page_size = std::max(1, std::atoi(value.c_str()));
        else if (name == "--generated") o.generated = std::max(0, std::atoi(value.c_str()));
        else return false;
    }
    return argc % 2 == 1 && !o.cert.empty() && !o.key.empty();
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The value of name in a form body, percent-decoded; empty when absent.
std::string form_value(std::string_view form, std::string_view name) {
    while (!form.empty()) {
        auto amp = form.find('&');
        auto pair = form.substr(0, amp);
        auto eq = pair.find('=');
        if (pair.substr(0, eq) == name) return eq == std::string_view::npos ? "" : percent_decode(pair.substr(eq + 1));
        if (amp == std::string_view::npos) break;
        form.remove_prefix(amp + 1);
    }
    return {};
}

// Reads "N-wd-KEYWORD.html" (N may be negative) into page and keyword.
bool parse_paging(std::string_view rest, int& page, std::string& keyword) {
    auto wd = rest.find("-wd-", 1);
    if (wd == std::string_view::npos) return false;
    page = std::atoi(std::string(rest.substr(0, wd)).c_str());
    keyword = rest.substr(wd + 4);
    if (keyword.size() >= 5 && keyword.ends_with(".html")) keyword.resize(keyword.size() - 5);
    return true;
}

void serve_html(httplib::Response& res, const std::string& html, int status = 200) {
    res.status = status;
    res.set_content(html, "text/html; charset=utf-8");
}

void add_routes(httplib::Server& server, const Catalogue& catalogue, const Options& o, int port) {
    auto pages = [&catalogue, &o, port](const httplib::Request& req, httplib::Response& res) {
        const std::string m = req.get_param_value("m");  // already percent-decoded
        const std::string origin = "https://" + (req.has_header("Host") ? req.get_header_value("Host")
                                                                        : "127.0.0.1:" + std::to_string(port));
        std::string keyword;
        int page = 1;
        if (m == "vod-search") {
            keyword = form_value(req.body, "wd");
            serve_html(res, result_page(catalogue.search(keyword), 1, o.page_size, keyword));
        } else if (m.starts_with("vod-search-pg-") && parse_paging(std::string_view(m).substr(14), page, keyword)) {
            serve_html(res, result_page(catalogue.search(keyword), page, o.page_size, keyword));
        } else if (m.starts_with("vod-detail-id-")) {
            const Title* title = catalogue.find(std::atoi(m.c_str() + 14));
            if (title) serve_html(res, detail_page(*title, origin));
            else serve_html(res, not_found_page(), 404);
        } else {
            serve_html(res, home_page());
        }
    };
    for (const char* path : {"/", "/index.php"}) {
        server.Get(path, pages);
        server.Post(path, pages);
    }

    const std::string media = o.media;
    server.Get(R"(/upload/vod/(poster-[1-6]\.jpg))", [media](const httplib::Request& req, httplib::Response& res) {
        res.set_content(read_file(media + "/" + req.matches[1].str()), "image/jpeg");
    });
    auto stream = [media](bool cors) {
        return [media, cors](const httplib::Request& req, httplib::Response& res) {
            const std::string name = req.matches[1].str();
            const bool playlist = name.ends_with(".m3u8");
            res.set_content(read_file(media + "/hls/" + name),
                            playlist ? "application/vnd.apple.mpegurl" : "video/mp2t");
            if (cors) res.set_header("Access-Control-Allow-Origin", "*");
        };
    };
    server.Get(R"(/hls/[^/]+/(index\.m3u8|seg[0-9]+\.ts))", stream(true));
    server.Get(R"(/nocors/hls/[^/]+/(index\.m3u8|seg[0-9]+\.ts))", stream(false));
    server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        serve_html(res, not_found_page(), res.status);
    });
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse_options(argc, argv, options)) {
        std::cerr << "usage: florvane-sample-site --cert FILE --key FILE [--port N] [--log FILE]\n"
                     "       [--media DIR] [--page-size N] [--generated N]\n";
        return 2;
    }
    std::signal(SIGPIPE, SIG_IGN);
    // The site lives only as long as whatever started it (a test, a benchmark, the run
    // script): a crashed test must not leave it holding the test runner's output open.
    const pid_t parent = getppid();
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) return 0;

    RequestLog log(options.log);
    if (!log.ok()) {
        std::cerr << "cannot open the log " << options.log << "\n";
        return 1;
    }
    Catalogue catalogue(options.generated);
    httplib::Server backend;
    const int backend_port = backend.bind_to_any_port("127.0.0.1");
    TlsFront front(options.cert, options.key, backend_port, log);
    if (backend_port < 0 || !front.ok()) {
        std::cerr << "cannot start: no loopback port, or the certificate or key is unusable\n";
        return 1;
    }
    const int port = front.bind(options.port);
    if (port < 0) {
        std::cerr << "cannot listen on 127.0.0.1:" << options.port << "\n";
        return 1;
    }
    add_routes(backend, catalogue, options, port);
    std::thread([&backend] { backend.listen_after_bind(); }).detach();
    while (!backend.is_running()) std::this_thread::yield();

    std::cout << "listening on 127.0.0.1:" << port << std::endl;
    front.serve();
}
