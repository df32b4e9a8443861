// The platform's plain HTTP GET, used for images.
#pragma once

#include "platform/text.h"

#include <cstddef>
#include <cstdint>

// GETs `address` as passed (bytes an address cannot hold percent-encoded, see web_address
// in curl_common.h): HTTP/1.0, the user agent
// "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)", "Accept: */*", "Pragma: no-cache",
// straight to the host without a proxy, TLS verified for https. Redirects within http and
// https are followed (at most ten; a blank Location makes none, a fragment alone leads to
// the same resource), each address encoded as the one given; a redirect's body is never kept.
// Returns the body whatever the status code; the empty byte string when the address is no
// complete http or https address or holds CR, LF or NUL, the host cannot be reached, the
// transfer fails, stays silent in a phase (connecting, waiting, receiving: head lines and
// interim answers are no silence) longer than `phase_limit_ms` or takes longer than four
// times that in all, or the body is longer than `body_cap` bytes.
inline constexpr std::size_t default_image_body_cap = std::size_t{64} << 20;  // 64 MiB
Bytes http_get_bytes(const Text& address, std::int32_t phase_limit_ms = 15000,
                     std::size_t body_cap = default_image_body_cap);
