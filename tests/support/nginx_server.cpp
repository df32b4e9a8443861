/*
 * Runs a private nginx process for tests. The constructor makes a temporary directory, picks a
 * free loopback port, writes a configuration that keeps every file nginx writes inside that
 * directory, spawns nginx and polls the port until it accepts. While it runs, put writes into the
 * directory's www folder and log reads its access.log. The destructor stops the process and
 * removes the directory. Any setup failure ends the whole test process through fail rather than
 * throwing.
 */
#include "support/nginx_server.h"

#include "support/test_certificates.h"

#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// The spawned nginx inherits this process's environment through posix_spawnp.
extern char** environ;

namespace {

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "nginx test server: %s\n", what.c_str());
    std::exit(1);
}

sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    return address;
}

// A port on 127.0.0.1 that nothing listens on now.
int free_port() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        fail("no free port");
    close(fd);
    return ntohs(address.sin_port);
}

// A completed TCP connect is taken as proof that nginx is listening.
bool accepts(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = loopback(port);
    const bool connected = fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0) close(fd);
    return connected;
}

void write_file(const std::string& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

NginxServer::NginxServer(bool http2) {
    const TestCertificates& certificates = test_certificates();
    trust_test_ca(true);
    // mkdtemp fills in the XXXXXX suffix in place, so pattern then names the created directory.
    char pattern[] = "/tmp/florvane-nginx-XXXXXX";
    if (!mkdtemp(pattern)) fail("no temporary directory");
    directory_ = pattern;
    std::filesystem::create_directory(directory_ + "/www");
    port_ = free_port();
    const std::string d = directory_;
    // With no daemon and no master process, the spawned pid is the very process that serves, so
    // the destructor's SIGTERM and waitpid stop and reap it.
    std::string conf = "daemon off;\nmaster_process off;\nworker_processes 1;\npid " + d + "/nginx.pid;\n";
    conf += "error_log " + d + "/error.log;\nevents { worker_connections 4096; }\nhttp {\n";
    // Each access line records the connection serial, the protocol and the status, which lets
    // tests count connections and see HTTP/2 use.
    conf += "  log_format transfers '$connection $server_protocol $status';\n";
    conf += "  access_log " + d + "/access.log transfers;\n";
    // Temporary paths are pointed into the private directory so nginx never needs its built-in
    // locations.
    for (const char* temp : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
        conf += "  " + std::string(temp) + "_temp_path " + d + "/" + temp + ";\n";
    // The high request limit keeps nginx from closing a kept connection partway through a test,
    // which would change the connection numbers in the log.
    conf += "  default_type application/octet-stream;\n  keepalive_requests 100000;\n";
    conf += "  server {\n    listen 127.0.0.1:" + std::to_string(port_) + " ssl" + (http2 ? " http2" : "") + ";\n";
    conf += "    ssl_certificate " + certificates.cert_file + ";\n    ssl_certificate_key " + certificates.key_file + ";\n";
    conf += "    root " + d + "/www;\n  }\n}\n";
    write_file(d + "/nginx.conf", conf);
    // -e sends startup errors to the private log even before the configuration has been read.
    std::vector<std::string> args = {"nginx", "-p", d, "-c", d + "/nginx.conf", "-e", d + "/error.log"};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, "nginx", nullptr, nullptr, argv.data(), environ) != 0) fail("cannot start nginx");
    // The port is polled every 10 ms for up to 500 tries, about five seconds. The wait gives up
    // early if the child has already exited.
    for (int tries = 0; !accepts(port_); ++tries) {
        if (tries == 500 || waitpid(pid_, nullptr, WNOHANG) == pid_) fail("nginx did not start; see " + d + "/error.log");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

NginxServer::~NginxServer() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing if removal fails.
    std::filesystem::remove_all(directory_, ignored);
}

std::string NginxServer::url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + path;
}

void NginxServer::put(const std::string& name, std::string_view bytes, int age_seconds) {
    const std::string path = directory_ + "/www/" + name;
    // The file is written beside its target and renamed over it, so a request never sees a
    // half-written file.
    write_file(path + ".new", bytes);
    // For example, age_seconds 5 sets the modification time five seconds before now, so nginx's
    // Last-Modified and ETag differ from those of a file written at age 0.
    std::filesystem::last_write_time(path + ".new", std::filesystem::file_time_type::clock::now() -
                                                        std::chrono::seconds(age_seconds));
    std::filesystem::rename(path + ".new", path);
}

// The whole access.log is reread on each call. A request shows up only after nginx has finished
// it.
std::vector<std::string> NginxServer::log() const {
    std::vector<std::string> lines;
    std::ifstream file(directory_ + "/access.log");
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
}
