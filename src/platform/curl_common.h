// What every curl transfer of the program shares: handle ownership, the address check, the
// safe defaults and the per-phase time limits.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct CurlEasyDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct CurlListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;
using CurlList = std::unique_ptr<curl_slist, CurlListDeleter>;

// A new easy handle (libcurl's global set-up is done once, first), or null.
CurlEasy new_curl_easy();

// Appends one line to a curl string list; a list that cannot grow stays as it was.
void append_line(CurlList& list, const std::string& line);

// The address as it goes on the wire, when it is an absolute http or https address with a
// host (scheme letters in any case): spaces and the other bytes an address cannot hold are
// percent-encoded as a browser does (bytes 0x80 and above as %XX of each byte as given),
// and spaces and control bytes at either end are dropped. An address holding CR, LF or NUL
// is refused (nullopt), as is one that is no such address.
std::optional<std::string> web_address(std::string_view address);

// Sets what every transfer needs on a fresh or reset handle: only http and https, redirects
// included; peers verified against the trust store (curl does not read SSL_CERT_FILE and
// SSL_CERT_DIR itself, so they are read here); no proxy, not even one from the environment;
// no signals; the loopback routes of the test seam (http_route.h). The handle refers to
// `routes`, which must live until the transfer ends.
void apply_common_options(CURL* curl, CurlList& routes);

// Ends a transfer that stays silent too long once connected. Connecting (name resolution,
// TCP and TLS) is bounded by curl's own connect time-out; after that, the request body may
// stall at most `send_limit`, and the wait for the response and every pause while it
// arrives at most `receive_limit`. A limit of zero means none. Checked about once a second
// while nothing moves, so a transfer ends within a second after its limit.
class PhaseWatch {
public:
    PhaseWatch(std::chrono::milliseconds send_limit, std::chrono::milliseconds receive_limit)
        : send_limit_(send_limit), receive_limit_(receive_limit) {}
    // Installs the callbacks; the watch must live until the transfer ends.
    void attach(CURL* curl);

private:
    using Clock = std::chrono::steady_clock;
    static int on_connected(void* self, char*, char*, int, int);
    static int on_progress(void* self, curl_off_t, curl_off_t downloaded, curl_off_t upload_total,
                           curl_off_t uploaded);

    std::chrono::milliseconds send_limit_;
    std::chrono::milliseconds receive_limit_;
    bool connected_ = false;
    Clock::time_point last_activity_{};
    curl_off_t downloaded_ = 0;
    curl_off_t uploaded_ = 0;
};
