#include "platform/http_request_cookies.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <limits>

namespace {

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
        return std::tolower(x) == std::tolower(y);
    });
}

std::string_view without_blanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The name of a cookie entry ("name=value", or a name alone), without surrounding spaces.
std::string_view cookie_name(std::string_view entry) {
    std::string_view name = entry.substr(0, entry.find('='));
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    return name;
}

bool is_line_safe(std::string_view entry) {
    return std::none_of(entry.begin(), entry.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; });
}

// Where a cookie goes or comes from: the host (lower case, no port), the path as sent, and
// whether the scheme is https. Empty host: no address.
struct Place {
    std::string host, path;
    bool https = false;
};

Place place_of(const std::string& url) {
    Place place;
    CURLU* parsed = curl_url();
    if (!parsed) return place;
    char *scheme = nullptr, *host = nullptr, *path = nullptr;
    if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_PATH, &path, 0) == CURLUE_OK) {
        place.host = host;
        std::transform(place.host.begin(), place.host.end(), place.host.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        place.path = path;
        place.https = equals_ignoring_case(scheme, "https");
    }
    curl_free(scheme);
    curl_free(host);
    curl_free(path);
    curl_url_cleanup(parsed);
    return place;
}

// The directory of a request path: where a cookie without a Path attribute belongs.
std::string default_path(const std::string& path) {
    const size_t last = path.rfind('/');
    return !path.starts_with('/') || last == 0 ? "/" : path.substr(0, last);
}

bool path_matches(std::string_view cookie_path, std::string_view path) {
    return path.starts_with(cookie_path) &&
           (path.size() == cookie_path.size() || cookie_path.ends_with('/') || path[cookie_path.size()] == '/');
}

std::int64_t now_seconds() { return std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()); }

// A Max-Age value in whole seconds (a minus sign allowed); nullopt when it is none, and the
// attribute is then ignored. Huge values stop at a few thousand years.
std::optional<std::int64_t> max_age_seconds(std::string_view value) {
    const bool negative = value.starts_with('-');
    const std::string_view digits = value.substr(negative ? 1 : 0);
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c); }))
        return std::nullopt;
    constexpr std::int64_t most = 100'000'000'000;
    std::int64_t seconds = 0;
    for (const char digit : digits) seconds = std::min(most, seconds * 10 + (digit - '0'));
    return negative ? -seconds : seconds;
}

}  // namespace

void ChainCookies::take(const std::string& url, const std::vector<std::string>& header_lines) {
    const Place from = place_of(url);
    if (from.host.empty()) return;
    for (const std::string& line : header_lines) {
        if (line.size() < 11 || !equals_ignoring_case(std::string_view(line).substr(0, 11), "Set-Cookie:")) continue;
        std::string_view rest = std::string_view(line).substr(11);
        const std::string_view entry = without_blanks(rest.substr(0, rest.find(';')));
        if (entry.empty() || entry.size() > max_entry_bytes || !is_line_safe(entry)) continue;

        // Attributes: the last of each name counts; Max-Age before Expires.
        Cookie cookie{from.host, std::string(cookie_name(entry)), default_path(from.path), std::string(entry), false, std::nullopt};
        std::optional<std::int64_t> max_age;
        for (size_t at = rest.find(';'); at != std::string_view::npos;) {
            rest.remove_prefix(at + 1);
            at = rest.find(';');
            const std::string_view attribute = rest.substr(0, at);
            const size_t equals = attribute.find('=');
            const std::string_view name = without_blanks(attribute.substr(0, equals));
            const std::string_view value = equals == std::string_view::npos ? "" : without_blanks(attribute.substr(equals + 1));
            if (equals_ignoring_case(name, "Secure")) {
                cookie.secure = true;
            } else if (equals_ignoring_case(name, "Path")) {
                cookie.path = value.starts_with('/') ? std::string(value) : default_path(from.path);
            } else if (equals_ignoring_case(name, "Max-Age")) {
                if (const auto seconds = max_age_seconds(value)) max_age = seconds;
            } else if (equals_ignoring_case(name, "Expires")) {
                const time_t when = curl_getdate(std::string(value).c_str(), nullptr);
                if (when != -1) cookie.expires = when;
            }
        }
        if (max_age) cookie.expires = *max_age <= 0 ? std::numeric_limits<std::int64_t>::min() : now_seconds() + *max_age;
        if (cookie.secure && !from.https) continue;

        const auto same = std::find_if(cookies_.begin(), cookies_.end(), [&](const Cookie& c) {
            return c.host == cookie.host && c.name == cookie.name && c.path == cookie.path;
        });
        if (cookie.expires && *cookie.expires <= now_seconds()) {
            if (same != cookies_.end()) cookies_.erase(same);
        } else if (same != cookies_.end()) {
            *same = cookie;
        } else if (cookies_.size() < max_cookies) {
            cookies_.push_back(cookie);
        } else {
            continue;
        }
        named_.emplace(from.host, cookie.name);
    }
}

bool ChainCookies::touches(const std::string& url) const {
    const std::string host = place_of(url).host;
    const auto first = named_.lower_bound({host, {}});
    return first != named_.end() && first->first == host;
}

std::string ChainCookies::merged(const std::string& url, std::string_view callers, bool with_set) const {
    const Place to = place_of(url);
    std::string value;
    const auto append = [&](std::string_view entry) { (value += value.empty() ? "" : "; ") += entry; };
    const std::int64_t now = now_seconds();
    if (with_set)
        for (const Cookie& c : cookies_)
            if (c.host == to.host && path_matches(c.path, to.path) && (!c.secure || to.https) &&
                (!c.expires || *c.expires > now))
                append(c.entry);
    for (size_t start = 0; start < callers.size();) {
        const size_t end = std::min(callers.find("; ", start), callers.size());
        const std::string_view entry = callers.substr(start, end - start);
        if (!named_.contains({to.host, std::string(cookie_name(entry))})) append(entry);
        start = end + 2;
    }
    return value;
}
