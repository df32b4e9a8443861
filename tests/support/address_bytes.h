// A check that no byte of an address can split a request or reach the wire raw.
#pragma once

#include <functional>
#include <string>

// Calls `fetch` with a plain loopback server's address whose path and query hold the byte
// b, for every b from 0x00 to 0xFF. CR and LF must reach nothing; every other byte exactly
// one request, whose target holds only printable ASCII and whose header names are among
// those of the first (byte 0 ends the address, so the first is an ordinary request).
void expect_every_address_byte_sent_safely(const std::function<void(const std::string& address)>& fetch);
