// Test seam: connections meant for a host and port go to a loopback port instead, for every
// curl transfer of the program (as curl's connect-to does). The address, the Host header
// and the TLS name check stay as the caller wrote them. Empty unless a test adds routes.
#pragma once

#include "platform/curl_common.h"

#include <string>

// Sends connections for `host`:`port` (port 0: any port) to 127.0.0.1:`loopback_port`.
void http_route_add(const std::string& host, int port, int loopback_port);
void http_route_clear();

// The routes as curl's connect-to list; null when there are none.
CurlList http_route_connect_to();
