/*
 * Drives a caller-supplied fetch through all 256 byte values placed into one address's path, query
 * and fragment, and checks what reaches a plain RawTestServer. The server's request count is read
 * before and after each fetch to see how many requests that byte caused.
 */
#include "support/address_bytes.h"

#include "support/raw_test_server.h"

#include <gtest/gtest.h>

#include <algorithm>

void expect_every_address_byte_sent_safely(const std::function<void(const std::string& address)>& fetch) {
    RawTestServer server({}, RawTestServer::Transport::plain);
    std::vector<std::string> header_names;
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE("byte " + std::to_string(b));
        const std::string byte(1, static_cast<char>(b));
        const size_t before = server.requests().size();
        // Each byte appears three times, so a byte must be handled correctly in path, query and
        // fragment at once.
        fetch(server.url("/a" + byte + "b?q=" + byte + "#" + byte));
        const auto requests = server.requests();
        // The difference is unsigned, so a fetch that sent two requests fails here as surely as
        // one that sent none.
        ASSERT_EQ(requests.size() - before, b == '\r' || b == '\n' ? 0u : 1u);
        if (requests.size() == before) continue;
        const std::string& target = requests.back().target;
        // Only 0x21 to 0x7E may appear, so even a space must be escaped before it reaches the
        // request line.
        EXPECT_TRUE(std::all_of(target.begin(), target.end(), [](unsigned char c) { return c > 0x20 && c < 0x7F; }))
            << target;
        // The byte 0 request is ordinary and sets the reference list that every later byte's
        // header names must fall within.
        if (header_names.empty()) header_names = requests.back().header_names();
        for (const std::string& name : requests.back().header_names())
            EXPECT_NE(std::find(header_names.begin(), header_names.end(), name), header_names.end()) << name;
    }
}
