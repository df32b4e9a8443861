// Memory of the media transfer loop when a page opens many requests and reads none: 200 GETs
// of an 8 MiB file from a real nginx over TLS, with HTTP/2 offered and with HTTP/1.1 alone,
// each into a pipe of the media scheme's 4 MiB. Each row runs in a child process of its own
// (nginx is a process of its own too, so only the program's memory counts) and prints its
// resident memory 10 s after the requests were made, the CPU the process spent in those
// 10 s, and its peak while every body is then read whole. Goal: under 160 MiB resident.
//
//     build/bench/bench/media_memory_bench
#include "bench_child.h"
#include "platform/media_transfers.h"
#include "support/nginx_server.h"

#include <sys/resource.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int requests = 200;
constexpr std::int64_t file_size = 8 << 20;
constexpr std::int64_t pipe_capacity = 4 << 20;
constexpr double goal_mib = 160;

// A line of /proc/self/status ("VmRSS", "VmHWM") in MiB.
double status_mib(const std::string& name) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(name + ":")) return std::stod(line.substr(name.size() + 1)) / 1024;
    return -1;
}

double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// One row, in this process: prints "<rss> <cpu %> <peak> <read seconds> <bodies whole>".
int measure(bool http2) {
    NginxServer nginx(http2);
    nginx.put("movie.mp4", std::string(file_size, 'v'));
    MediaTransfers transfers;
    std::vector<std::shared_ptr<MediaPipe>> pipes;
    for (int i = 0; i < requests; ++i) {
        pipes.push_back(std::make_shared<MediaPipe>(pipe_capacity));
        transfers.start({nginx.url("/movie.mp4?" + std::to_string(i)), "", "bench"}, pipes.back(),
                        [](const MediaHead& head) { return head.status == 200; });
    }
    const double cpu_before = cpu_seconds();
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const double rss = status_mib("VmRSS");
    const double cpu = (cpu_seconds() - cpu_before) / 10 * 100;
    const auto start = Clock::now();
    int whole = 0;
    std::string buffer(256 << 10, '\0');
    for (auto& pipe : pipes) {
        for (std::int64_t n; (n = pipe->pop(buffer.data(), static_cast<std::int64_t>(buffer.size()))) != -1;)
            if (n == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
        whole += pipe->drained();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("%.1f %.1f %.1f %.1f %d\n", rss, cpu, status_mib("VmHWM"), seconds, whole);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--row") return measure(std::string(argv[2]) == "http2");
    bool met = true;
    for (const char* row : {"http2", "http1.1"}) {
        const ChildRun run = run_this_program({"--row", row}, 300, true);
        double rss = 0, cpu = 0, peak = 0, seconds = 0;
        int whole = 0;
        if (std::sscanf(run.output.c_str(), "%lf %lf %lf %lf %d", &rss, &cpu, &peak, &seconds, &whole) != 5) {
            std::printf("%-8s %s\n", row, run.failure().c_str());
            met = false;
            continue;
        }
        const bool ok = rss < goal_mib && peak < goal_mib && whole == requests;
        met = met && ok;
        std::printf("%-8s %d unread requests: resident %.1f MiB after 10 s, loop CPU %.1f %%; read on: peak %.1f MiB, "
                    "%d/%d bodies whole in %.1f s; goal < %.0f MiB %s\n",
                    row, requests, rss, cpu, peak, whole, requests, seconds, goal_mib, ok ? "met" : "NOT met");
    }
    return met ? 0 : 1;
}
