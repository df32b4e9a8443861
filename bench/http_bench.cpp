// Character-set conversion and web_request beside the bare libraries they stand on, and the
// peak memory of a large body.
#include "platform/curl_common.h"
#include "web/charset.h"
#include "web/web_request.h"

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <iconv.h>
#include <sys/resource.h>

#include <algorithm>
#include <string>
#include <thread>

namespace {

// About 1 MiB of HTML-like UTF-8: Chinese text between ASCII markup.
const Bytes& utf8_page() {
    static const Bytes page = [] {
        std::string s;
        while (s.size() < (1u << 20))
            s += "<li><a href=\"/?m=vod-detail-id-42.html\">\xE4\xB8\xAD\xE6\x96\x87\xE6\xA0\x87\xE9\xA2\x98 "
                 "\xE7\xAC\xAC\xE4\xB8\x80\xE9\x9B\x86</a><span>2024</span></li>\n";
        return bytes_of(s);
    }();
    return page;
}

void BM_ConvertCharset(benchmark::State& state) {
    const Bytes& page = utf8_page();
    for (auto _ : state) benchmark::DoNotOptimize(convert_charset(page));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_ConvertCharset);

void BM_RawIconv(benchmark::State& state) {
    const Bytes& page = utf8_page();
    std::string out(page.size(), '\0');
    for (auto _ : state) {
        iconv_t cd = iconv_open("CP936", "UTF-8");
        char* in = const_cast<char*>(reinterpret_cast<const char*>(page.data()));
        size_t in_left = page.size();
        char* to = out.data();
        size_t out_left = out.size();
        iconv(cd, &in, &in_left, &to, &out_left);
        iconv_close(cd);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_RawIconv);

constexpr size_t large_body_size = size_t{200} << 20;

// A loopback server answering GET /large with a 200 MiB body made as it goes out, and every
// other GET with the same 200 KiB page.
class PageServer {
public:
    PageServer() : page_(200 * 1024, 'x') {
        server_.Get("/large", [](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(large_body_size, "application/octet-stream",
                                     [](size_t, size_t length, httplib::DataSink& sink) {
                                         const std::string chunk(std::min<size_t>(length, 1 << 16), 'x');
                                         return sink.write(chunk.data(), chunk.size());
                                     });
        });
        server_.Get(".*", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(page_, "text/html");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~PageServer() {
        server_.stop();
        thread_.join();
    }
    std::string url(const std::string& path = "/page") const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

private:
    std::string page_;
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

PageServer& page_server() {
    static PageServer server;
    return server;
}

void BM_WebRequest(benchmark::State& state) {
    const Text url(page_server().url());
    for (auto _ : state) {
        const Bytes body = web_request(url);
        if (body.size() != 200 * 1024) state.SkipWithError("short page");
    }
}
BENCHMARK(BM_WebRequest)->UseRealTime();

// The process's peak resident memory so far. Run a large-body row alone
// (--benchmark_filter) to read its own peak.
double peak_mebibytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024;
}

std::shared_ptr<HttpRequest> request_taking_large_bodies() {
    return new_curl_http_request_with_cap(2 * large_body_size);
}

// A 200 MiB body through web_request (an object of its own, past the usual cap).
void BM_WebRequestLargeBody(benchmark::State& state) {
    const HttpRequestFactory usual = set_http_request_factory(&request_taking_large_bodies);
    const Text url(page_server().url("/large"));
    for (auto _ : state) {
        const Bytes body = web_request(url);
        if (body.size() != large_body_size) state.SkipWithError("short body");
    }
    set_http_request_factory(usual);
    state.counters["peak_MiB"] = peak_mebibytes();
}
BENCHMARK(BM_WebRequestLargeBody)->UseRealTime()->Iterations(3);

// The same body read from the object with a copy, as web_request read it before.
void BM_CopiedLargeBody(benchmark::State& state) {
    for (auto _ : state) {
        auto request = request_taking_large_bodies();
        request->Open("GET", Text(page_server().url("/large")), false);
        request->Send(Text());
        const Bytes body = request->ResponseBody();
        if (body.size() != large_body_size) state.SkipWithError("short body");
    }
    state.counters["peak_MiB"] = peak_mebibytes();
}
BENCHMARK(BM_CopiedLargeBody)->UseRealTime()->Iterations(3);

size_t collect(char* data, size_t size, size_t count, void* into) {
    static_cast<std::string*>(into)->append(data, size * count);
    return size * count;
}

void BM_BareCurl(benchmark::State& state) {
    const std::string url = page_server().url();
    for (auto _ : state) {
        CurlEasy curl = new_curl_easy();
        std::string body;
        curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &collect);
        curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &body);
        curl_easy_perform(curl.get());
        if (body.size() != 200 * 1024) state.SkipWithError("short page");
    }
}
BENCHMARK(BM_BareCurl)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
