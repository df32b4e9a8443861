// The cookies that the redirect answers of one exchange set, kept as a browser keeps them
// for the rest of the chain (RFC 6265): each for the host whose answer set it, whatever the
// scheme or port; on its path (Path, or the directory of the address that set it); a Secure
// one taken only from an https answer and sent only over https; one whose Max-Age or Expires
// has passed deletes the cookie of its name and path instead. A Domain attribute is not
// followed: every cookie stays with the host that set it. Only name and value are sent.
//
// Bounded like a browser's store: at most 300 cookies of at most 4096 bytes each; an entry
// holding a control byte is dropped, so nothing can break a line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class ChainCookies {
public:
    // Takes the Set-Cookie lines among the header lines of an answer from `url`.
    void take(const std::string& url, const std::vector<std::string>& header_lines);

    // Whether the chain set or deleted cookies for the host of `url`.
    bool touches(const std::string& url) const;

    // The Cookie value for a request to `url`: the chain's cookies for it (when `with_set`),
    // then the entries of `callers` (a cookie text, "; " between entries) whose names the
    // chain has set or deleted for that host left out.
    std::string merged(const std::string& url, std::string_view callers, bool with_set) const;

private:
    static constexpr size_t max_cookies = 300;
    static constexpr size_t max_entry_bytes = 4096;
    struct Cookie {
        std::string host, name, path;
        std::string entry;  // "name=value" as set
        bool secure = false;
        std::optional<std::int64_t> expires;  // seconds since 1970
    };
    std::vector<Cookie> cookies_;                         // in the order first set
    std::set<std::pair<std::string, std::string>> named_;  // (host, name) set or deleted
};
