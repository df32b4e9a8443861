#include "support/test_certificates.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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
    ~CertificateDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
};

}  // namespace

const TestCertificates& test_certificates() {
    static const CertificateDirectory certificates;
    return certificates.files;
}

void trust_test_ca(bool trusted) {
    if (trusted) setenv("SSL_CERT_FILE", test_certificates().ca_file.c_str(), 1);
    else unsetenv("SSL_CERT_FILE");
}
