// What every curl transfer of the program shares: handle ownership, the address check, the
// safe defaults, the per-phase time limits, the deadline and the body cap.
#pragma once

#include "platform/text.h"

#include <curl/curl.h>

#include <chrono>
#include <cstddef>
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
struct CurlMultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;
using CurlList = std::unique_ptr<curl_slist, CurlListDeleter>;
using CurlMulti = std::unique_ptr<CURLM, CurlMultiDeleter>;

// A new easy handle (libcurl's global set-up is done once, first), or null.
CurlEasy new_curl_easy();

// Runs the transfer set up on `curl` to its end, as curl_easy_perform does, but through
// `multi`, which keeps the connections for the next transfer, and with curl woken at least
// every 100 ms however quiet the transfer: a PhaseWatch's checks, made at each wake, come on
// time (curl_easy_perform wakes once a second). Without a multi handle (null), it is
// curl_easy_perform.
CURLcode perform_transfer(CURLM* multi, CURL* curl);

// Appends one line to a curl string list; a list that cannot grow stays as it was.
void append_line(CurlList& list, const std::string& line);

// The address as it goes on the wire, when it is an absolute http or https address with a
// host (scheme letters in any case): spaces and the other bytes an address cannot hold are
// percent-encoded as a browser does (bytes 0x80 and above as %XX of each byte as given),
// and spaces and control bytes at either end are dropped. An address holding CR, LF or NUL
// is refused (nullopt), as is one that is no such address.
std::optional<std::string> web_address(std::string_view address);

// `s` without the spaces and control bytes at either end.
std::string_view trimmed(std::string_view s);

// The address a redirect's Location value (a reference, relative or absolute) leads to from
// `base`, an address as web_address gives it: the reference is resolved first and then
// encoded as web_address encodes, so an address goes out the same whatever its source.
// nullopt when the value holds CR, LF or NUL or leads to no http or https address.
std::optional<std::string> redirect_address(std::string_view location, const std::string& base);

// Whether an answer with this status is a redirect to follow (301, 302, 303, 307, 308). A
// Location value that is empty or blank makes none: the answer is the response.
bool is_redirect_status(long status);
bool is_blank_location(std::string_view location);

// Sets what every transfer needs on a fresh or reset handle: only http and https, redirects
// included; peers verified against the trust store (curl does not read SSL_CERT_FILE and
// SSL_CERT_DIR itself, so they are read here); no proxy, not even one from the environment;
// no signals; the loopback routes of the test seam (http_route.h). The handle refers to
// `routes`, which must live until the transfer ends.
void apply_common_options(CURL* curl, CurlList& routes);

// What the owner of a transfer makes of the heads that arrive.
class HeadReader {
public:
    // What becomes of the body that follows a final head.
    enum class Body {
        keep,    // kept, within the cap: a length announced past it fails the transfer at once
        drop,    // read and dropped (a redirect's, when it is followed); once it runs past the
                 // cap, announced or received, the transfer ends there, as done
        end,     // none is read: the transfer ends with the head, as done
        absent,  // none follows (the answer to curl's HEAD)
    };
    // Each line of every head, interim (1xx) heads' included, without its line end; the empty
    // line ends a head. False fails the transfer.
    virtual bool head_line(std::string_view line) = 0;
    // After the head of a final answer (status 200 and above).
    virtual Body body_after(long status) = 0;

protected:
    ~HeadReader() = default;
};

// Bounds one transfer in time and size: name resolution and connecting (TCP and TLS) share
// one limit, the larger of `resolve_limit` and `connect_limit`; once connected, the request
// body may stall at most `send_limit`, and the wait for the response and every silence while
// it arrives at most `receive_limit`: every byte that arrives counts as activity, head lines
// (of interim 1xx answers too) as much as body bytes (checked at each of curl's wakes, so a
// transfer run with perform_transfer ends within a fifth of a second after its limit); the
// whole transfer, redirects included, ends at a deadline, the sum of the four limits; and a
// kept response body (announced or received) longer than `body_cap` bytes fails the
// transfer. A limit or cap of zero means none.
class PhaseWatch {
public:
    PhaseWatch(std::chrono::milliseconds resolve_limit, std::chrono::milliseconds connect_limit,
               std::chrono::milliseconds send_limit, std::chrono::milliseconds receive_limit, size_t body_cap);

    // Installs the callbacks and limits; the heads go to `reader`, a kept body to `body`
    // through the cap. The watch, `body` and `reader` must live until the transfer ends. A
    // watch attached again for the next request of a chain (a redirect followed by hand)
    // keeps its deadline from the first attach.
    void attach(CURL* curl, Bytes& body, HeadReader& reader);

    // Whether the transfer that curl ended with `result` gave a whole answer. One ended on
    // purpose after its head (HeadReader::Body end, or a dropped body past the cap) did,
    // though curl reports a write error.
    bool succeeded(CURLcode result) const {
        return result == CURLE_OK || (result == CURLE_WRITE_ERROR && ended_after_head_);
    }

private:
    using Clock = std::chrono::steady_clock;
    static int on_connected(void* self, char*, char*, int, int);
    static int on_progress(void* self, curl_off_t, curl_off_t downloaded, curl_off_t upload_total,
                           curl_off_t uploaded);
    static size_t on_header(char* data, size_t size, size_t count, void* self);
    static size_t on_body(char* data, size_t size, size_t count, void* self);
    bool start_body(HeadReader::Body use);

    std::chrono::milliseconds send_limit_;
    std::chrono::milliseconds receive_limit_;
    std::chrono::milliseconds connect_limit_;
    std::chrono::milliseconds deadline_{0};
    size_t body_cap_ = 0;
    CURL* curl_ = nullptr;
    Bytes* body_ = nullptr;
    HeadReader* reader_ = nullptr;
    HeadReader::Body body_use_ = HeadReader::Body::keep;
    size_t received_ = 0;
    bool in_head_ = false;
    bool ended_after_head_ = false;
    std::optional<Clock::time_point> started_;
    bool connected_ = false;
    Clock::time_point last_activity_{};
    curl_off_t downloaded_ = 0;
    curl_off_t uploaded_ = 0;
};
