// An HTTP proxy on 127.0.0.1 and a free port for tests. It tunnels CONNECT requests and
// forwards plain requests in absolute form (without their Proxy-* lines), each to the
// loopback port routed for its host and port; it never connects anywhere else. Given an
// authorization, it answers 407 to every request that lacks exactly that
// Proxy-Authorization value. Every request it receives is recorded as it came.
//
//     TestProxy proxy("Basic bWU6cHc=");
//     proxy.route("florvane.test:443", server.port());
//     ... request https://florvane.test/ through proxy.address() ...
//     EXPECT_EQ(proxy.requests().at(0).method, "CONNECT");
#pragma once

#include "support/raw_test_server.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

class TestProxy {
public:
    explicit TestProxy(std::string authorization = {});

    // Sends connections for "host:port" to 127.0.0.1:loopback_port.
    void route(const std::string& host_and_port, int loopback_port);
    // "127.0.0.1:<port>".
    std::string address() const;
    std::vector<RecordedRequest> requests() const { return server_.requests(); }

private:
    void serve(const RecordedRequest& request, RawConnection& client);
    int routed_port(const std::string& host_and_port) const;

    const std::string authorization_;
    mutable std::mutex routes_mutex_;
    std::map<std::string, int> routes_;
    RawTestServer server_;  // last: its threads use the members above
};
