// Character-set conversion and web_request beside the bare libraries they stand on.
#include "platform/curl_common.h"
#include "web/charset.h"
#include "web/web_request.h"

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <iconv.h>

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

// A loopback server answering every GET with the same 200 KiB page.
class PageServer {
public:
    PageServer() : page_(200 * 1024, 'x') {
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
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/page"; }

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
