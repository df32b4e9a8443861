#include "support/test_certificates.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>

namespace {

// The host of the catalogue build setting, without its port.
std::string catalogue_host() {
#ifdef FLORVANE_CATALOGUE_HOST
    const std::string host = FLORVANE_CATALOGUE_HOST;
    return host.substr(0, host.find(':'));
#else
    return {};
#endif
}

void run(const std::string& command) {
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) {
        std::fprintf(stderr, "test certificates: failed: %s\n", command.c_str());
        std::exit(1);
    }
}

struct CertificateDirectory {
    std::filesystem::path dir;
    TestCertificates files;

    CertificateDirectory() {
        char pattern[] = "/tmp/florvane-certs-XXXXXX";
        if (!mkdtemp(pattern)) {
            std::perror("test certificates: mkdtemp");
            std::exit(1);
        }
        dir = pattern;
        const std::string d = dir.string() + "/";
        files = {d + "ca.pem", d + "server.pem", d + "server.key"};

        std::string names = "DNS:localhost,IP:127.0.0.1,DNS:florvane.test,DNS:*.florvane.test";
        if (const std::string host = catalogue_host();
            !host.empty() && host != "localhost" && host != "127.0.0.1")
            names += ",DNS:" + host;
        std::ofstream(d + "server.ext") << "subjectAltName=" << names << "\n"
                                        << "basicConstraints=CA:FALSE\n"
                                        << "keyUsage=critical,digitalSignature,keyEncipherment\n"
                                        << "extendedKeyUsage=serverAuth\n";
        const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
        run("openssl req -x509" + ec + " -keyout " + d + "ca.key -out " + files.ca_file +
            " -days 3 -subj '/CN=Florvane Test CA'" +
            " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign");
        run("openssl req" + ec + " -keyout " + files.key_file + " -out " + d + "server.csr" +
            " -subj /CN=florvane.test");
        run("openssl x509 -req -in " + d + "server.csr -CA " + files.ca_file + " -CAkey " + d +
            "ca.key -CAcreateserial -days 3 -extfile " + d + "server.ext -out " + files.cert_file);
    }

    // Signs the server key anew with the faults asked for, with `openssl ca`, which can set
    // dates in the past and the future.
    TestCertificates faulty(unsigned faults) {
        const std::string d = dir.string() + "/";
        if (!std::filesystem::exists(d + "ca.cnf")) {
            std::ofstream(d + "index.txt");
            std::ofstream(d + "serial") << "1000\n";
            std::ofstream(d + "ca.cnf") << "[ca]\ndefault_ca = test\n[test]\ndatabase = " << d
                                        << "index.txt\nnew_certs_dir = " << d << "\nserial = " << d
                                        << "serial\ndefault_md = sha256\npolicy = any\nunique_subject = no\n"
                                        << "[any]\ncommonName = supplied\n";
            run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout " + d +
                "stranger.key -out " + d + "stranger.pem -days 3 -subj '/CN=Stranger CA'" +
                " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign");
        }
        const std::string name = d + "faulty-" + std::to_string(faults);
        std::ofstream(name + ".ext") << "subjectAltName="
                                     << (faults & wrong_name ? "DNS:elsewhere.test"
                                                             : "DNS:localhost,IP:127.0.0.1,DNS:florvane.test")
                                     << "\nbasicConstraints=CA:FALSE\n"
                                     << "extendedKeyUsage=" << (faults & client_only ? "clientAuth" : "serverAuth") << "\n";
        const std::string signer = faults & unknown_authority ? d + "stranger" : d + "ca";
        std::string dates = " -days 3";
        if (faults & expired) dates = " -startdate 20200101000000Z -enddate 20210101000000Z";
        if (faults & not_yet_valid) dates = " -startdate 20990101000000Z -enddate 21000101000000Z";
        run("openssl ca -batch -notext -config " + d + "ca.cnf -cert " + signer + ".pem -keyfile " + signer +
            ".key -in " + d + "server.csr -extfile " + name + ".ext" + dates + " -out " + name + ".pem");
        return {files.ca_file, name + ".pem", files.key_file};
    }
    ~CertificateDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
};

CertificateDirectory& certificate_directory() {
    static CertificateDirectory certificates;
    return certificates;
}

}  // namespace

const TestCertificates& test_certificates() { return certificate_directory().files; }

const TestCertificates& faulty_certificate(unsigned faults) {
    static std::mutex mutex;
    static std::map<unsigned, TestCertificates> made;
    std::lock_guard lock(mutex);
    auto found = made.find(faults);
    if (found == made.end()) found = made.emplace(faults, certificate_directory().faulty(faults)).first;
    return found->second;
}

void trust_test_ca(bool trusted) {
    if (trusted) setenv("SSL_CERT_FILE", test_certificates().ca_file.c_str(), 1);
    else unsetenv("SSL_CERT_FILE");
}
