#include "platform/http_route.h"

#include <mutex>
#include <vector>

namespace {

std::mutex routes_mutex;
std::vector<std::string> routes;  // "host:port:127.0.0.1:loopback_port"

}  // namespace

void http_route_add(const std::string& host, int port, int loopback_port) {
    std::string route = host + ":" + (port > 0 ? std::to_string(port) : "") + ":127.0.0.1:" +
                        std::to_string(loopback_port);
    std::lock_guard lock(routes_mutex);
    routes.push_back(std::move(route));
}

void http_route_clear() {
    std::lock_guard lock(routes_mutex);
    routes.clear();
}

CurlList http_route_connect_to() {
    CurlList list;
    std::lock_guard lock(routes_mutex);
    for (const std::string& route : routes) append_line(list, route);
    return list;
}
