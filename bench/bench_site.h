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

struct BenchSite {
    std::filesystem::path certs;
    std::unique_ptr<SampleSiteProcess> process;

    explicit BenchSite(const std::vector<std::string>& site_arguments = {}) {
        char pattern[] = "/tmp/florvane-bench-XXXXXX";
        certs = mkdtemp(pattern);
        const auto script = std::filesystem::path(__FILE__).parent_path().parent_path() / "tools/sample-site/make-cert.sh";
        if (std::system(("bash " + script.string() + " " + certs.string()).c_str()) != 0) std::abort();
        setenv("SSL_CERT_FILE", (certs / "ca.pem").c_str(), 1);
        process = std::make_unique<SampleSiteProcess>((certs / "server.pem").string(), (certs / "server.key").string(),
                                                      site_arguments);
    }
    ~BenchSite() {
        process.reset();
        std::filesystem::remove_all(certs);
    }
    BenchSite(const BenchSite&) = delete;
    BenchSite& operator=(const BenchSite&) = delete;
};
