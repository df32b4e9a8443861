// The sample site on loopback for benchmarks, with a certificate authority of its own made
// in a temporary folder and trusted through SSL_CERT_FILE by this process and the children
// it starts. The folder goes with the site.
#pragma once

#include "../tools/sample-site/sample_site_process.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// A certificate authority and a server certificate for localhost and 127.0.0.1 (ca.pem,
// server.pem, server.key) in a temporary folder, the authority trusted through SSL_CERT_FILE
// by this process and the children it starts. The folder goes with it.
struct BenchCertificates {
    std::filesystem::path folder;

    BenchCertificates() {
        char pattern[] = "/tmp/florvane-bench-XXXXXX";
        folder = mkdtemp(pattern);
        const auto script = std::filesystem::path(FLORVANE_SOURCE_DIR) / "tools/sample-site/make-cert.sh";
        if (std::system(("bash " + script.string() + " " + folder.string()).c_str()) != 0) std::abort();
        setenv("SSL_CERT_FILE", (folder / "ca.pem").c_str(), 1);
    }
    ~BenchCertificates() { std::filesystem::remove_all(folder); }
    BenchCertificates(const BenchCertificates&) = delete;
    BenchCertificates& operator=(const BenchCertificates&) = delete;

    std::string cert_file() const { return (folder / "server.pem").string(); }
    std::string key_file() const { return (folder / "server.key").string(); }
};

struct BenchSite {
    BenchCertificates certs;
    std::unique_ptr<SampleSiteProcess> process;

    explicit BenchSite(const std::vector<std::string>& site_arguments = {})
        : process(std::make_unique<SampleSiteProcess>(certs.cert_file(), certs.key_file(), site_arguments)) {}
    BenchSite(const BenchSite&) = delete;
    BenchSite& operator=(const BenchSite&) = delete;
};
