// A real nginx on 127.0.0.1 and a free port, over TLS with the test certificates, offering
// HTTP/2 beside HTTP/1.1 (or HTTP/1.1 alone), serving the files of a directory of its own
// with their ETag, Last-Modified and byte ranges. One process, started by the constructor
// with a configuration written for it, stopped by the destructor. Its log has one line per
// request, written when the request ends: "<connection number> <protocol> <status>".
//
//     NginxServer nginx;
//     nginx.put("movie.mp4", bytes);
//     ... request nginx.url("/movie.mp4") ...
//     EXPECT_EQ(nginx.log().size(), 1u);
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

class NginxServer {
public:
    // Trusts the test CA (trust_test_ca). A server that does not start ends the process
    // with a message.
    explicit NginxServer(bool http2 = true);
    ~NginxServer();
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    std::string url(const std::string& path) const;
    // Writes (or replaces) a served file, `name` relative to the served directory, with a
    // modification time `age_seconds` in the past: a file replaced within the same second
    // still shows a new version when its age differs.
    void put(const std::string& name, std::string_view bytes, int age_seconds = 0);
    std::vector<std::string> log() const;

private:
    std::string directory_;
    int port_ = 0;
    pid_t pid_ = -1;
};
