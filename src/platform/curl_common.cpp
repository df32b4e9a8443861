#include "platform/curl_common.h"

#include "platform/http_route.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <string>

CurlEasy new_curl_easy() {
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return initialised ? CurlEasy(curl_easy_init()) : CurlEasy();
}

CURLcode perform_transfer(CURLM* multi, CURL* curl) {
    if (!multi || curl_multi_add_handle(multi, curl) != CURLM_OK) return curl_easy_perform(curl);
    CURLcode result = CURLE_OK;
    for (int running = 1; running;) {
        if (curl_multi_perform(multi, &running) != CURLM_OK ||
            (running && curl_multi_poll(multi, nullptr, 0, 100, nullptr) != CURLM_OK)) {
            result = CURLE_OUT_OF_MEMORY;
            break;
        }
    }
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left))
        if (message->msg == CURLMSG_DONE && message->easy_handle == curl) result = message->data.result;
    curl_multi_remove_handle(multi, curl);
    return result;
}

void append_line(CurlList& list, const std::string& line) {
    if (curl_slist* longer = curl_slist_append(list.get(), line.c_str())) {
        list.release();
        list.reset(longer);
    }
}

namespace {

// Whether a browser percent-encodes the byte in the path (and before it), the query or the
// fragment of an address.
enum class Part { path, query, fragment };
bool needs_encoding(unsigned char c, Part part) {
    if (c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>') return true;
    switch (part) {
        case Part::path: return c == '`' || c == '{' || c == '}';
        case Part::query: return c == '\'';
        case Part::fragment: return c == '`';
    }
    return false;
}

std::string percent_encoded(std::string_view address) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(address.size());
    Part part = Part::path;
    for (const char byte : address) {
        const auto c = static_cast<unsigned char>(byte);
        if (c == '?' && part == Part::path) part = Part::query;
        else if (c == '#') part = Part::fragment;
        if (needs_encoding(c, part)) {
            encoded += '%';
            encoded += hex[c >> 4];
            encoded += hex[c & 0xF];
        } else {
            encoded += byte;
        }
    }
    return encoded;
}

bool is_web_address(const std::string& address) {
    CURLU* url = curl_url();
    if (!url) return false;
    bool ok = false;
    if (curl_url_set(url, CURLUPART_URL, address.c_str(), 0) == CURLUE_OK) {
        char* scheme = nullptr;
        char* host = nullptr;
        if (curl_url_get(url, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
            curl_url_get(url, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
            const std::string_view s(scheme);  // curl gives the scheme in lower case
            ok = (s == "http" || s == "https") && *host != '\0';
        }
        curl_free(scheme);
        curl_free(host);
    }
    curl_url_cleanup(url);
    return ok;
}

bool has_line_break_or_nul(std::string_view s) {
    return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// `reference` resolved against `base` by curl; both hold only bytes an address may hold, so
// curl has nothing to encode. nullopt when curl cannot resolve it.
std::optional<std::string> resolved(const std::string& reference, const std::string& base) {
    CURLU* url = curl_url();
    if (!url) return std::nullopt;
    std::optional<std::string> target;
    char* joined = nullptr;
    if (curl_url_set(url, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK &&
        curl_url_set(url, CURLUPART_URL, reference.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
        curl_url_get(url, CURLUPART_URL, &joined, 0) == CURLUE_OK)
        target = joined;
    curl_free(joined);
    curl_url_cleanup(url);
    return target;
}

}  // namespace

std::string_view trimmed(std::string_view s) {
    const auto is_blank = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

std::optional<std::string> web_address(std::string_view address) {
    if (has_line_break_or_nul(address)) return std::nullopt;
    std::string encoded = percent_encoded(trimmed(address));
    if (!is_web_address(encoded)) return std::nullopt;
    return encoded;
}

std::optional<std::string> redirect_address(std::string_view location, const std::string& base) {
    if (has_line_break_or_nul(location)) return std::nullopt;
    const std::string reference = percent_encoded(trimmed(location));
    // A fragment alone names the base resource itself (curl would resolve it to the base's
    // directory).
    if (reference.starts_with('#')) return web_address(base.substr(0, base.find('#')) + reference);
    const std::optional<std::string> target = resolved(reference, base);
    return target ? web_address(*target) : std::nullopt;
}

bool is_redirect_status(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool is_blank_location(std::string_view location) {
    return !has_line_break_or_nul(location) && trimmed(location).empty();
}

void apply_common_options(CURL* curl, CurlList& routes) {
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (const char* file = std::getenv("SSL_CERT_FILE"); file && *file)
        curl_easy_setopt(curl, CURLOPT_CAINFO, file);
    if (const char* dir = std::getenv("SSL_CERT_DIR"); dir && *dir)
        curl_easy_setopt(curl, CURLOPT_CAPATH, dir);
    routes = http_route_connect_to();
    if (routes) curl_easy_setopt(curl, CURLOPT_CONNECT_TO, routes.get());
}

PhaseWatch::PhaseWatch(std::chrono::milliseconds resolve_limit, std::chrono::milliseconds connect_limit,
                       std::chrono::milliseconds send_limit, std::chrono::milliseconds receive_limit,
                       size_t body_cap)
    : send_limit_(send_limit), receive_limit_(receive_limit), connect_limit_(std::max(resolve_limit, connect_limit)),
      body_cap_(body_cap) {
    for (const auto limit : {resolve_limit, connect_limit, send_limit, receive_limit})
        if (limit.count() > 0) deadline_ += limit;
}

void PhaseWatch::attach(CURL* curl, Bytes& body, HeadReader& reader) {
    curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, &PhaseWatch::on_connected);
    curl_easy_setopt(curl, CURLOPT_PREREQDATA, this);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &PhaseWatch::on_progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    if (connect_limit_.count() > 0) curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connect_limit_.count()));
    const auto now = Clock::now();
    if (!started_) started_ = now;
    connected_ = false;
    if (deadline_.count() > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - (now - *started_));
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<std::int64_t>(left.count(), 1)));
    }
    curl_ = curl;
    body_ = &body;
    reader_ = &reader;
    body_use_ = HeadReader::Body::keep;
    received_ = 0;
    in_head_ = false;
    ended_after_head_ = false;
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &PhaseWatch::on_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &PhaseWatch::on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
}

// Every head line is activity. The empty line after a final answer's status line starts its
// body; trailer lines after a chunked body end with an empty line too, and start nothing.
size_t PhaseWatch::on_header(char* data, size_t size, size_t count, void* self) {
    auto& watch = *static_cast<PhaseWatch*>(self);
    const size_t n = size * count;
    if (watch.connected_) watch.last_activity_ = Clock::now();
    std::string_view line(data, n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (!watch.reader_->head_line(line)) return 0;
    if (line.starts_with("HTTP/")) watch.in_head_ = true;
    if (!line.empty() || !watch.in_head_) return n;
    watch.in_head_ = false;
    long status = 0;
    curl_easy_getinfo(watch.curl_, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200) return n;
    return watch.start_body(watch.reader_->body_after(status)) ? n : 0;
}

// Sets up for the body of the answer whose head has just ended; false ends the transfer.
bool PhaseWatch::start_body(HeadReader::Body use) {
    using Body = HeadReader::Body;
    body_use_ = use;
    received_ = 0;
    body_->clear();
    curl_off_t announced = -1;
    curl_easy_getinfo(curl_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    const bool past_cap = body_cap_ > 0 && announced > static_cast<curl_off_t>(body_cap_);
    if (use == Body::end || (use == Body::drop && past_cap)) {
        ended_after_head_ = true;
        return false;
    }
    if (use != Body::keep) return true;
    if (past_cap) return false;
    // Room for the announced body; the rest, if it runs longer, grows as it comes.
    if (announced > 0 && body_cap_ > 0) {
        try {
            body_->reserve(static_cast<size_t>(announced));
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    return true;
}

// Counts every body byte of the answer against the cap: one past it fails the transfer
// before it is stored (or, for a dropped body, ends it as done), and so does running out of
// memory.
size_t PhaseWatch::on_body(char* data, size_t size, size_t count, void* self) {
    auto& watch = *static_cast<PhaseWatch*>(self);
    const size_t n = size * count;
    const bool dropped = watch.body_use_ == HeadReader::Body::drop;
    if (watch.body_cap_ > 0 && n > watch.body_cap_ - watch.received_) {
        watch.ended_after_head_ = dropped;
        return 0;
    }
    watch.received_ += n;
    if (dropped) return n;
    try {
        watch.body_->insert(watch.body_->end(), data, data + n);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return n;
}

// Called once a connection stands (TLS included), before each request of the transfer.
int PhaseWatch::on_connected(void* self, char*, char*, int, int) {
    auto& watch = *static_cast<PhaseWatch*>(self);
    watch.connected_ = true;
    watch.last_activity_ = Clock::now();
    watch.downloaded_ = watch.uploaded_ = 0;
    return CURL_PREREQFUNC_OK;
}

int PhaseWatch::on_progress(void* self, curl_off_t, curl_off_t downloaded, curl_off_t upload_total,
                            curl_off_t uploaded) {
    auto& watch = *static_cast<PhaseWatch*>(self);
    if (!watch.connected_) return 0;
    const auto now = Clock::now();
    if (downloaded != watch.downloaded_ || uploaded != watch.uploaded_) {
        watch.downloaded_ = downloaded;
        watch.uploaded_ = uploaded;
        watch.last_activity_ = now;
        return 0;
    }
    const bool sending = uploaded < upload_total;
    const auto limit = sending ? watch.send_limit_ : watch.receive_limit_;
    return limit.count() > 0 && now - watch.last_activity_ > limit ? 1 : 0;
}
