#include "support/test_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A connection to 127.0.0.1:port; -1 when it fails.
int connect_loopback(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
    if (fd >= 0) close(fd);
    return -1;
}

// The request as the origin server gets it: origin-form target, no Proxy-* lines.
std::string forwarded(const RecordedRequest& request, const std::string& path) {
    std::string bytes = request.method + " " + path + " " + request.version + "\r\n";
    for (const std::string& line : request.header_lines)
        if (line.rfind("Proxy-", 0) != 0) bytes += line + "\r\n";
    return bytes + "\r\n" + request.body;
}

}  // namespace

TestProxy::TestProxy(std::string authorization)
    : authorization_(std::move(authorization)),
      server_([this](const RecordedRequest& request, RawConnection& client) { serve(request, client); },
              RawTestServer::Transport::plain) {}

void TestProxy::route(const std::string& host_and_port, int loopback_port) {
    std::lock_guard lock(routes_mutex_);
    routes_[host_and_port] = loopback_port;
}

std::string TestProxy::address() const { return "127.0.0.1:" + std::to_string(server_.port()); }

int TestProxy::routed_port(const std::string& host_and_port) const {
    std::lock_guard lock(routes_mutex_);
    const auto found = routes_.find(host_and_port);
    return found == routes_.end() ? 0 : found->second;
}

void TestProxy::serve(const RecordedRequest& request, RawConnection& client) {
    client.close();
    if (!authorization_.empty() && request.header("Proxy-Authorization") != authorization_) {
        client.send(http_response(407, "", {"Proxy-Authenticate: Basic realm=\"test\""}));
        return;
    }
    const bool tunnel = request.method == "CONNECT";
    std::string host_and_port = request.target, path;
    if (!tunnel) {  // "http://host[:port]/path"
        const size_t host = request.target.find("://");
        const size_t slash = host == std::string::npos ? host : request.target.find('/', host + 3);
        if (slash == std::string::npos) return (void)client.send(http_response(400, ""));
        host_and_port = request.target.substr(host + 3, slash - host - 3);
        if (host_and_port.find(':') == std::string::npos) host_and_port += ":80";
        path = request.target.substr(slash);
    }
    const int port = routed_port(host_and_port);
    const int origin = port > 0 ? connect_loopback(port) : -1;
    if (origin < 0) return (void)client.send(http_response(502, ""));
    const std::string opening = tunnel ? "HTTP/1.1 200 Connection established\r\n\r\n" : forwarded(request, path);
    if (tunnel ? client.send(opening) : ::send(origin, opening.data(), opening.size(), MSG_NOSIGNAL) > 0)
        client.relay(origin);
    close(origin);
}
