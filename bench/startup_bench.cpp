// Start-up of the program to its main window shown, and its resident memory once shown,
// beside the minimal Qt Widgets program empty_window. Each iteration starts a fresh process,
// which reports its resident memory through a pipe once its window has painted. The program
// is this executable run with --child, which starts up as main() of florvane does.
//
// The platform is the environment's: offscreen unless QT_QPA_PLATFORM or DISPLAY says
// otherwise (run it under xvfb-run for X11 figures).
#include "app/main_window.h"
#include "platform/ui/browser_box.h"
#include "platform/ui/window.h"
#include "report_when_painted.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <chrono>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/wait.h>

extern char** environ;

namespace {

int run_program(int argc, char** argv) {
    prepare_browser_engine();
    QApplication application(argc, argv);
    ReportWhenPainted reporter;
    start_window_kit();
    load_main_window();
    main_window.window()->installEventFilter(&reporter);
    return run_message_loop();
}

std::string bench_directory;

// Runs the program until it reports; gives its resident memory in kB, or -1.
long run_until_shown(std::string path, const char* arg) {
    int out[2];
    if (pipe(out) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string argument = arg ? arg : "";
    char* args[] = {path.data(), arg ? argument.data() : nullptr, nullptr};
    pid_t pid = -1;
    bool spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, args, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    char report[32] = {};
    ssize_t n = spawned ? read(out[0], report, sizeof report - 1) : 0;
    close(out[0]);
    if (spawned) waitpid(pid, nullptr, 0);
    return n > 0 ? std::atol(report) : -1;
}

void startup(benchmark::State& state, const char* program, const char* arg) {
    double resident_total = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        long resident = run_until_shown(bench_directory + program, arg);
        auto end = std::chrono::steady_clock::now();
        if (resident < 0) {
            state.SkipWithError("the program did not report");
            return;
        }
        resident_total += resident;
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.counters["resident_MB"] = resident_total / 1024 / state.iterations();
}

BENCHMARK_CAPTURE(startup, main_window, "startup_bench", "--child")
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(startup, empty_window_program, "empty_window", nullptr)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--child") == 0) return run_program(argc, argv);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM") && !qEnvironmentVariableIsSet("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    bench_directory.assign(self, n > 0 ? n : 0);
    bench_directory.resize(bench_directory.rfind('/') + 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
