// The platform's plain HTTP GET, used for images.
#pragma once

#include "platform/text.h"

#include <cstdint>

// GETs `address` as passed (bytes an address cannot hold percent-encoded, see web_address
// in curl_common.h): HTTP/1.0, the user agent
// "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)", "Accept: */*", "Pragma: no-cache",
// straight to the host without a proxy, TLS verified for https. Redirects within http and
// https are followed. Returns the body whatever the status code; the empty byte string when
// the address is no complete http or https address or holds CR or LF, the host cannot be
// reached, or the transfer fails or stays silent in a phase (connecting, waiting,
// receiving) longer than `phase_limit_ms`.
Bytes http_get_bytes(const Text& address, std::int32_t phase_limit_ms = 15000);
