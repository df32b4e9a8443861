#include "support/test_https_server.h"

#include "support/test_certificates.h"

#include <cstdio>
#include <cstdlib>

TestHttpsServer::TestHttpsServer(Handler handler) : record_(std::move(handler)) {
    const TestCertificates& certificates = test_certificates();
    trust_test_ca(true);
    server_ = std::make_unique<httplib::SSLServer>(certificates.cert_file.c_str(),
                                                   certificates.key_file.c_str());
    auto serve = [this](const httplib::Request& req, httplib::Response& res) { this->serve(req, res); };
    server_->Get(".*", serve).Post(".*", serve).Put(".*", serve).Patch(".*", serve)
        .Delete(".*", serve).Options(".*", serve);
    server_->set_keep_alive_timeout(1);
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) {
        std::fprintf(stderr, "test https server: cannot bind to 127.0.0.1\n");
        std::exit(1);
    }
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TestHttpsServer::~TestHttpsServer() {
    record_.stop();
    server_->stop();
    thread_.join();
}

std::string TestHttpsServer::url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + path;
}

void TestHttpsServer::serve(const httplib::Request& req, httplib::Response& res) {
    RecordedRequest record{req.method, req.target, req.version, {}, req.body};
    for (const auto& [name, value] : req.headers) {
        // cpp-httplib adds the peer's and its own address as headers of its own.
        if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT")
            continue;
        record.header_lines.push_back(name + ": " + value);
    }
    const Handler handler = record_.add(std::move(record));
    if (handler) handler(req, res);
    else res.set_content("ok", "text/plain");
}
