// Runs this benchmark program again as a child process (with arguments that make it do one
// measurement) and collects what the child writes on standard output. A child that outlives
// its time limit is killed.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

struct ChildRun {
    bool started = false;
    bool timed_out = false;
    int status = 0;  // as waitpid gives it
    std::string output;

    // Why the child gave no result: "cannot start", "timeout", "crashed, signal N",
    // "failed, exit N" or, for a clean exit, "ended without a result".
    std::string failure() const {
        if (!started) return "cannot start";
        if (timed_out) return "timeout";
        if (WIFSIGNALED(status)) return "crashed, signal " + std::to_string(WTERMSIG(status));
        if (WEXITSTATUS(status) != 0) return "failed, exit " + std::to_string(WEXITSTATUS(status));
        return "ended without a result";
    }
};

// This program with `arguments` after its name; its standard error goes to /dev/null when
// `quiet`, else to ours.
inline ChildRun run_this_program(const std::vector<std::string>& arguments, int limit_seconds, bool quiet) {
    using Clock = std::chrono::steady_clock;
    std::vector<std::string> args = {std::filesystem::read_symlink("/proc/self/exe").string()};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    ChildRun run;
    int out[2];
    if (pipe(out) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    if (quiet) posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    run.started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (!run.started) {
        close(out[0]);
        return run;
    }

    const auto deadline = Clock::now() + std::chrono::seconds(limit_seconds);
    for (char buf[4096];;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd p{out[0], POLLIN, 0};
        if (left <= 0 || poll(&p, 1, static_cast<int>(left)) == 0) {
            run.timed_out = true;
            break;
        }
        const ssize_t n = read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        run.output.append(buf, static_cast<std::size_t>(n));
    }
    close(out[0]);
    if (run.timed_out) kill(pid, SIGKILL);
    waitpid(pid, &run.status, 0);
    return run;
}
