// Runs the sample site as a child process on a free loopback port, for the tests and
// benchmarks of the catalogue road, and reads back its request log. The program is looked
// for beside the caller's build: <build>/tools/sample-site/florvane-sample-site, where the
// caller's executable lies one folder below <build>.
#pragma once

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

class SampleSiteProcess {
public:
    // Starts the site with these certificate files and further options (--page-size, ...);
    // throws std::runtime_error when it does not come up within ten seconds.
    SampleSiteProcess(const std::string& cert_file, const std::string& key_file,
                      std::vector<std::string> options = {}) {
        char log_name[] = "/tmp/florvane-sample-site-log-XXXXXX";
        const int log_fd = mkstemp(log_name);
        if (log_fd < 0) throw std::runtime_error("no log file for the sample site");
        close(log_fd);
        log_path_ = log_name;

        const std::string program = program_path();
        std::vector<std::string> args = {program, "--cert", cert_file, "--key", key_file, "--log", log_path_};
        args.insert(args.end(), options.begin(), options.end());
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);

        int out[2];
        if (pipe(out) != 0) throw std::runtime_error("no pipe for the sample site");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const int spawned = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        if (spawned != 0) {
            close(out[0]);
            pid_ = -1;
            throw std::runtime_error("cannot start " + program);
        }
        port_ = read_port(out[0]);
        close(out[0]);
        if (port_ <= 0) {
            stop();
            throw std::runtime_error("the sample site did not start");
        }
    }

    ~SampleSiteProcess() {
        stop();
        std::remove(log_path_.c_str());
    }
    SampleSiteProcess(const SampleSiteProcess&) = delete;
    SampleSiteProcess& operator=(const SampleSiteProcess&) = delete;

    int port() const { return port_; }

    // Ends the site; its port then refuses connections.
    void stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    // Every request so far, each exactly as it came over the wire.
    std::vector<std::string> raw_requests() const {
        std::ifstream in(log_path_, std::ios::binary);
        std::vector<std::string> requests;
        std::string line;
        while (std::getline(in, line)) {
            std::size_t size = 0;
            if (std::sscanf(line.c_str(), "=== request %zu", &size) != 1) break;
            std::string request(size, '\0');
            if (!in.read(request.data(), static_cast<std::streamsize>(size))) break;
            requests.push_back(std::move(request));
            in.ignore(1);  // the line break after the request
        }
        return requests;
    }

    static std::string program_path() {
        return (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() /
                "tools/sample-site/florvane-sample-site").string();
    }

private:
    // Reads "listening on 127.0.0.1:PORT" from the site's output; 0 when it does not come.
    static int read_port(int fd) {
        std::string text;
        char buf[256];
        while (text.find('\n') == std::string::npos) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 10000) <= 0) return 0;
            const ssize_t n = read(fd, buf, sizeof buf);
            if (n <= 0) return 0;
            text.append(buf, static_cast<std::size_t>(n));
        }
        const auto colon = text.rfind(':', text.find('\n'));
        return colon == std::string::npos ? 0 : std::atoi(text.c_str() + colon + 1);
    }

    std::string log_path_;
    pid_t pid_ = -1;
    int port_ = 0;
};
