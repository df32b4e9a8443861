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

// Faults a server certificate can have, to be combined.
enum CertificateFault : unsigned {
    unknown_authority = 1,  // signed by a CA nobody trusts
    expired = 2,
    not_yet_valid = 4,
    wrong_name = 8,         // names only elsewhere.test
    client_only = 16,       // its extended key usage allows client authentication only
};

// A server certificate for 127.0.0.1, localhost and florvane.test (and its key) with
// exactly the faults given, made with the `openssl` command on the first call for them.
// ca_file is the test CA's. A failure ends the test process with a message.
const TestCertificates& faulty_certificate(unsigned faults);

// The program reads the trust store's location from SSL_CERT_FILE on every transfer.
// trust_test_ca(true) points it at the test CA (the test servers do this when they start);
// trust_test_ca(false) removes it, so only the system's trust store counts.
void trust_test_ca(bool trusted);
