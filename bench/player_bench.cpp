// Playing the sample stream for 20 seconds in the player window (the program's own road: a
// double-click on a stream row), beside the same page in a plain QWebEngineView of the
// window's size. Each runs in a fresh process (this executable with --child), which reports
// the CPU time spent while playing and the peak resident memory, both summed over itself and
// its browser processes. Goal: the player window within 1.2 times the plain view on both.
//
// The platform is the environment's: offscreen unless QT_QPA_PLATFORM or DISPLAY says
// otherwise (run it under xvfb-run for X11 figures).
#include "app/player_page.h"
#include "platform/ui/browser_box.h"
#include "platform/ui/flash_standin.h"
#include "platform/ui/media_scheme.h"

#include "bench_child.h"
#include "bench_site.h"
#include "player_road.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr int play_seconds = 20;

// CPU ticks and peak resident kB of one process, from /proc.
struct ProcessUse {
    long long ticks = 0;
    long long peak_kb = 0;
};

// The fields of /proc/<pid>/stat from the state on (field 3 of the table in proc(5));
// none when the process is gone.
std::vector<std::string> stat_fields(const std::string& pid) {
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto command_end = line.rfind(')');
    if (command_end == std::string::npos) return {};
    std::istringstream in(line.substr(command_end + 1));
    std::vector<std::string> fields;
    for (std::string field; in >> field;) fields.push_back(field);
    return fields;
}

ProcessUse use_of(const std::string& pid) {
    ProcessUse use;
    const std::vector<std::string> fields = stat_fields(pid);
    if (fields.size() > 12) use.ticks = std::stoll(fields[11]) + std::stoll(fields[12]);  // utime + stime
    std::ifstream status("/proc/" + pid + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:")) use.peak_kb = std::stoll(line.substr(6));
    return use;
}

// This process and every process below it (the browser's helper processes), by pid.
std::map<std::string, ProcessUse> family_use() {
    std::map<std::string, std::string> parents;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename();
        if (!std::isdigit(static_cast<unsigned char>(pid[0]))) continue;
        const std::vector<std::string> fields = stat_fields(pid);
        if (fields.size() > 1) parents[pid] = fields[1];
    }
    std::map<std::string, ProcessUse> family;
    family[std::to_string(getpid())] = {};
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& [pid, parent] : parents)
            if (family.count(parent) && !family.count(pid)) grew = family.emplace(pid, ProcessUse{}).second;
    }
    for (auto& [pid, use] : family) use = use_of(pid);
    return family;
}

bool video_playing(QWebEnginePage* page) {
    return page_value(page, QStringLiteral("(function(){ var v = document.querySelector('video'); if (v) v.loop = true;"
                                           " return v ? v.currentTime : 0; })()"))
               .toDouble() > 0;
}

// Plays until the video runs, then for play_seconds more; prints "cpu_seconds peak_kb".
int measure(QWebEnginePage* page) {
    if (!wait_until([&] { return video_playing(page); }, 60000)) return 1;
    const std::map<std::string, ProcessUse> before = family_use();
    QTest::qWait(play_seconds * 1000);
    if (!video_playing(page)) return 1;
    double ticks = 0;
    long long peak_kb = 0;
    for (const auto& [pid, use] : family_use()) {
        const auto earlier = before.find(pid);
        ticks += use.ticks - (earlier == before.end() ? 0 : earlier->second.ticks);
        peak_kb += use.peak_kb;
    }
    std::printf("%f %lld\n", ticks / static_cast<double>(sysconf(_SC_CLK_TCK)), peak_kb);
    return 0;
}

int play_in_player_window(const std::string& url) {
    QWebEnginePage* page = open_player_window(url);
    return page ? measure(page) : 1;
}

int play_in_plain_view(const std::string& url) {
    QWebEngineProfile* profile = QWebEngineProfile::defaultProfile();
    install_media_schemes(profile);
    install_flash_standin(profile);
    QWebEngineView view;
    set_up_plain_view(view);
    const QString page_file = QDir::temp().filePath(QStringLiteral("florvane-player-bench-%1.html").arg(getpid()));
    const std::string page = player_page(Text(url), player_height, player_width).str();
    const int result = show_page_file(view, page_file, QByteArray::fromStdString(page)) ? measure(view.page()) : 1;
    QFile::remove(page_file);
    return result;
}

int run_child(const std::string& mode, const std::string& url, int argc, char** argv) {
    prepare_player_child();
    QApplication application(argc, argv);
    return mode == "window" ? play_in_player_window(url) : play_in_plain_view(url);
}

struct Site : BenchSite {
    std::string stream() const {
        return "https://127.0.0.1:" + std::to_string(process->port()) + "/nocors/hls/1-1/index.m3u8";
    }
};

void play(benchmark::State& state, const char* mode) {
    static Site site;
    for (auto _ : state) {
        const ChildRun run = run_this_program({"--child", mode, site.stream()}, 300, false);
        double cpu_seconds = 0;
        long long peak_kb = 0;
        if (std::sscanf(run.output.c_str(), "%lf %lld", &cpu_seconds, &peak_kb) != 2)
            return state.SkipWithError("the player did not play");
        state.counters["cpu_percent"] = 100 * cpu_seconds / play_seconds;
        state.counters["peak_MB"] = static_cast<double>(peak_kb) / 1024;
    }
}
BENCHMARK_CAPTURE(play, player_window, "window")->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK_CAPTURE(play, plain_view, "plain")->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--child") return run_child(argv[2], argv[3], argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
