// The road from the click on the search button to the filled result list, for a page of 100
// hits from the sample site on loopback, beside a bare libcurl fetch of the same page from
// the same server. Goal: the road within 1.5 times the bare fetch.
#include "app/main_window.h"
#include "platform/gbk.h"
#include "platform/http_route.h"
#include "platform/ui/controls.h"
#include "platform/ui/list_view.h"
#include "platform/ui/tab_control.h"
#include "platform/ui/window.h"

#include "bench_site.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

const std::string host_and_port = FLORVANE_CATALOGUE_HOST;
const std::string search_url = "https://" + host_and_port + "/index.php?m=vod-search";
// "示例影片" percent-encoded: every one of the 100 generated titles matches.
const std::string keyword = "示例影片";
const std::string search_body = "wd=%E7%A4%BA%E4%BE%8B%E5%BD%B1%E7%89%87&submit=search";

// The site serves 100 generated titles on a page; the catalogue host is routed to it.
struct Site : BenchSite {
    std::string connect_to;

    Site() : BenchSite({"--page-size", "100", "--generated", "100"}) {
        const auto colon = host_and_port.rfind(':');
        const std::string host = host_and_port.substr(0, colon);
        const int port = std::stoi(host_and_port.substr(colon + 1));
        http_route_add(host, port, process->port());
        connect_to = host + ":" + std::to_string(port) + ":127.0.0.1:" + std::to_string(process->port());
    }
};

Site& site() {
    static Site s;
    return s;
}

void search_click_to_filled_list(benchmark::State& state) {
    site();
    auto* edit = main_window.control<EditBox>("编辑框EX1");
    auto* button = main_window.control<Button>("an搜索");
    auto* tabs = main_window.control<TabControl>("选择夹EX1");
    auto* list = main_window.control<ListView>("lbk搜索结果");
    edit->set_gbk_text(gbk(keyword));
    tabs->set_current_tab(1);
    for (auto _ : state) {
        button->click();
        if (list->rowCount() != 100) state.SkipWithError("the list was not filled");
        // Back to the search tab, and the list painted, outside the measured road.
        state.PauseTiming();
        tabs->set_current_tab(1);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(search_click_to_filled_list)->Unit(benchmark::kMillisecond)->UseRealTime();

size_t keep_body(char* data, size_t size, size_t n, void* body) {
    static_cast<std::string*>(body)->append(data, size * n);
    return size * n;
}

void bare_libcurl_fetch(benchmark::State& state) {
    Site& s = site();
    for (auto _ : state) {
        std::string body;
        CURL* curl = curl_easy_init();
        curl_slist* connect_to = curl_slist_append(nullptr, s.connect_to.c_str());
        curl_easy_setopt(curl, CURLOPT_URL, search_url.c_str());
        curl_easy_setopt(curl, CURLOPT_CONNECT_TO, connect_to);
        curl_easy_setopt(curl, CURLOPT_CAINFO, (s.certs.folder / "ca.pem").c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, search_body.c_str());
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, keep_body);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
        if (curl_easy_perform(curl) != CURLE_OK || body.find("xing_vb4") == std::string::npos)
            state.SkipWithError("the fetch failed");
        curl_slist_free_all(connect_to);
        curl_easy_cleanup(curl);
    }
}
BENCHMARK(bare_libcurl_fetch)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    start_window_kit();
    load_main_window();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
