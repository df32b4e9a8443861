// Certificates for the loopback test servers, made once per test process with the `openssl`
// command in a temporary directory that is removed at exit: a test CA, and a server
// certificate it signs for 127.0.0.1, localhost, florvane.test, *.florvane.test and the
// host of the catalogue build setting.
#pragma once

#include <string>

struct TestCertificates {
    std::string ca_file;    // the CA certificate (PEM)
    std::string cert_file;  // the server certificate (PEM)
    std::string key_file;   // the server's private key (PEM)
};

// Makes them on the first call; a failure ends the test process with a message.
const TestCertificates& test_certificates();

// The program reads the trust store's location from SSL_CERT_FILE on every transfer.
// trust_test_ca(true) points it at the test CA (the test servers do this when they start);
// trust_test_ca(false) removes it, so only the system's trust store counts.
void trust_test_ca(bool trusted);
