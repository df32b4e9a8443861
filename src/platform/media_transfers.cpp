#include "platform/media_transfers.h"

#include "platform/curl_common.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include <sys/socket.h>

namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// A whole decimal number of at most 18 digits, or -1.
std::int64_t number(std::string_view digits) {
    std::int64_t value = 0;
    if (digits.empty() || digits.size() > 18) return -1;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return error == std::errc() && end == digits.data() + digits.size() ? value : -1;
}

constexpr std::int64_t dropped_body_limit = 64 << 10;

// "scheme://host:port" of an address: the requests that share its connections.
std::string host_of(const std::string& address) {
    std::string host;
    CURLU* url = curl_url();
    if (!url) return host;
    if (curl_url_set(url, CURLUPART_URL, address.c_str(), 0) == CURLUE_OK) {
        char* parts[3] = {};
        const CURLUPart names[3] = {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT};
        for (int i = 0; i < 3; ++i) curl_url_get(url, names[i], &parts[i], CURLU_DEFAULT_PORT);
        if (parts[0] && parts[1] && parts[2]) host = std::string(parts[0]) + "://" + parts[1] + ":" + parts[2];
        for (char* part : parts) curl_free(part);
    }
    curl_url_cleanup(url);
    return host;
}

// What tells one version of a resource from another: a strong ETag, else Last-Modified.
std::string validator_of(const MediaHead& head) {
    if (!head.etag.empty() && !head.etag.starts_with("W/")) return head.etag;
    return head.last_modified;
}

bool answers_ranges(const MediaHead& head) {
    if (head.status == 206) return true;
    const std::string value = lower(head.accept_ranges);
    for (size_t at = 0; at <= value.size();) {
        const size_t comma = std::min(value.find(',', at), value.size());
        if (trimmed(std::string_view(value).substr(at, comma - at)) == "bytes") return true;
        at = comma + 1;
    }
    return false;
}

}  // namespace

void MediaHead::add_line(std::string_view line) {
    line = trimmed(line);
    if (line.starts_with("HTTP/")) {
        *this = MediaHead{};
        const size_t space = line.find(' ');
        if (space != std::string_view::npos) {
            const std::string_view code = trimmed(line.substr(space + 1)).substr(0, 3);
            status = std::max<long>(static_cast<long>(number(code)), 0);
        }
        return;
    }
    const size_t colon = line.find(':');
    if (colon == 0 || colon == std::string_view::npos) return;
    const std::string name = lower(trimmed(line.substr(0, colon)));
    const std::string value(trimmed(line.substr(colon + 1)));
    if (name == "location") location = value;
    else if (name == "content-type") content_type = value;
    else if (name == "content-range") content_range = value;
    else if (name == "content-length") content_length = value;
    else if (name == "etag") etag = value;
    else if (name == "last-modified") last_modified = value;
    else if (name == "accept-ranges") accept_ranges = value;
}

std::optional<ContentRange> parse_content_range(std::string_view value) {
    value = trimmed(value);
    if (!value.starts_with("bytes ")) return std::nullopt;
    value.remove_prefix(6);
    const size_t dash = value.find('-'), slash = value.find('/');
    if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash) return std::nullopt;
    ContentRange range;
    range.first = number(trimmed(value.substr(0, dash)));
    const std::string_view last = trimmed(value.substr(dash + 1, slash - dash - 1));
    const std::string_view total = trimmed(value.substr(slash + 1));
    range.last = last.empty() ? -1 : number(last);
    range.total = total == "*" ? -1 : number(total);
    if (range.first < 0 || (!last.empty() && range.last < range.first)) return std::nullopt;
    if (total != "*" && (range.total <= range.first || (range.last >= 0 && range.last >= range.total)))
        return std::nullopt;
    return range;
}

struct MediaTransfers::Transfer {
    std::uint64_t id;
    MediaRequest request;
    std::shared_ptr<MediaPipe> pipe;
    Answer answer;

    CurlEasy easy;     // while attached to the loop
    CurlList routes;   // the easy handle refers to it
    CurlList lines;    // the If-Range of a resume; the easy handle refers to it
    std::string host;  // whose connections it shares
    std::string range;  // of the request attached
    MediaHead head;
    bool head_done = false;  // of the request attached
    bool answered = false;   // the answer was given
    bool streaming = false;  // the body goes to the pipe
    bool resuming = false;   // the request attached goes on from `origin + pushed`
    bool failed = false;     // the request attached is to fail
    bool paused = false;     // by a full pipe
    bool parked = false;     // gave up its connection for a reader that stopped reading
    std::optional<Clock::time_point> connecting_since;  // of a new connection for it
    bool connected = false;
    Clock::time_point last_byte;
    std::int64_t origin = 0;  // where the body starts in the resource
    std::int64_t last = -1;   // the last byte of the resource asked for, when known
    std::int64_t total = -1;  // the resource's length by the first answer, when known
    std::string validator;    // of the first answer, or empty
    bool resumable = false;   // the first answer showed that the host answers ranges
    std::int64_t pushed = 0;  // body bytes handed to the pipe
    std::int64_t dropped = 0;  // body bytes of an answer that is not streamed

    // Where the body ends in the resource by the first answer, or -1 when it does not say.
    std::int64_t end() const { return last >= 0 ? last + 1 : total; }
    bool at_end() const { return end() < 0 || origin + pushed == end(); }
};

MediaTransfers::MediaTransfers(MediaLimits limits)
    : limits_(limits), budget_(std::make_shared<MediaBudget>(limits.unread_limit, limits.unread_floor)) {
    new_curl_easy();  // libcurl's global set-up
    multi_ = curl_multi_init();
    loop_ = std::thread([this] { run(); });
}

MediaTransfers::~MediaTransfers() {
    budget_->close();  // its pipes may outlive the loop
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    curl_multi_wakeup(multi_);
    loop_.join();
    curl_multi_cleanup(multi_);
}

void MediaTransfers::start(MediaRequest request, std::shared_ptr<MediaPipe> pipe, Answer answer) {
    auto transfer = std::make_unique<Transfer>();
    transfer->request = std::move(request);
    transfer->pipe = std::move(pipe);
    transfer->answer = std::move(answer);
    transfer->host = host_of(transfer->request.address);
    {
        std::lock_guard lock(mutex_);
        transfer->id = next_id_++;
        ++count_;
    }
    transfer->pipe->on_space([this, id = transfer->id] { poke(id); });
    transfer->pipe->share(budget_);
    {
        std::lock_guard lock(mutex_);
        started_.push_back(std::move(transfer));
    }
    curl_multi_wakeup(multi_);
}

size_t MediaTransfers::count() const {
    std::lock_guard lock(mutex_);
    return count_;
}

void MediaTransfers::poke(std::uint64_t id) {
    {
        std::lock_guard lock(mutex_);
        poked_.push_back(id);
    }
    curl_multi_wakeup(multi_);
}

void MediaTransfers::take_commands(std::vector<std::unique_ptr<Transfer>>& started, std::vector<std::uint64_t>& poked) {
    std::lock_guard lock(mutex_);
    started.swap(started_);
    poked.swap(poked_);
}

void MediaTransfers::run() {
    std::vector<std::unique_ptr<Transfer>> started;
    std::vector<std::uint64_t> poked;
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) break;
        }
        take_commands(started, poked);
        for (auto& transfer : started) {
            const std::uint64_t id = transfer->id;
            Transfer& t = *transfer;
            transfers_.emplace(id, std::move(transfer));
            // A reader that went before the loop heard of its transfer may have gone unheard.
            if (t.pipe->reader_gone()) end(id, false);
            else waiting_[t.host].insert(id);
        }
        started.clear();
        for (const std::uint64_t id : poked)
            if (const auto found = transfers_.find(id); found != transfers_.end()) wake(*found->second);
        poked.clear();
        watch_limits();
        // A transfer that ends gives its place to one waiting for its host at once.
        int running = 0;
        do {
            admit_waiting();
            curl_multi_perform(multi_, &running);
        } while (collect_done());
        // Wakes for the sockets, curl's timers, a command, or the next look at the limits.
        curl_multi_poll(multi_, nullptr, 0, 200, nullptr);
    }
    take_commands(started, poked);
    for (auto& transfer : started) transfers_.emplace(transfer->id, std::move(transfer));
    while (!transfers_.empty()) end(transfers_.begin()->first, false);
}

bool MediaTransfers::attach(Transfer& t) {
    t.easy = new_curl_easy();
    if (!t.easy) return false;
    CURL* c = t.easy.get();
    apply_common_options(c, t.routes);
    curl_easy_setopt(c, CURLOPT_URL, t.request.address.c_str());
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_USERAGENT, t.request.user_agent.c_str());
    t.range = t.request.range;
    if (t.resuming)
        t.range = std::to_string(t.origin + t.pushed) + "-" + (t.last >= 0 ? std::to_string(t.last) : std::string());
    if (!t.range.empty()) curl_easy_setopt(c, CURLOPT_RANGE, t.range.c_str());
    t.lines.reset();
    if (t.resuming && !t.validator.empty()) {
        append_line(t.lines, "If-Range: " + t.validator);
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, t.lines.get());
    }
    curl_easy_setopt(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    // libcurl (8.8 and later) counts the time a transfer waits in its queue for a free
    // connection as connecting, so that a request queued behind six paused ones would fail;
    // the loop times connecting itself, from the start of a new connection's name lookup or
    // socket to its request. curl's own limit only ends a wait in the queue that lasts a day.
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 24L * 3600);
    curl_easy_setopt(c, CURLOPT_RESOLVER_START_FUNCTION, &MediaTransfers::on_resolving);
    curl_easy_setopt(c, CURLOPT_RESOLVER_START_DATA, &t);
    curl_easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, &MediaTransfers::on_open_socket);
    curl_easy_setopt(c, CURLOPT_OPENSOCKETDATA, &t);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &MediaTransfers::on_header);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &MediaTransfers::on_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(c, CURLOPT_PREREQFUNCTION, &MediaTransfers::on_connected);
    curl_easy_setopt(c, CURLOPT_PREREQDATA, &t);
    curl_easy_setopt(c, CURLOPT_PRIVATE, &t);
    t.head = MediaHead{};
    t.head_done = t.failed = t.paused = t.parked = t.connected = false;
    t.connecting_since.reset();
    if (curl_multi_add_handle(multi_, c) != CURLM_OK) {
        t.easy.reset();
        return false;
    }
    ++attached_[t.host];
    return true;
}

// The loop keeps the queue for a host's connections itself: libcurl 7.88 starts a transfer
// waiting in its own queue only now and then when a connection comes free.
void MediaTransfers::admit_waiting() {
    for (auto host = waiting_.begin(); host != waiting_.end();) {
        auto& [name, ids] = *host;
        while (!ids.empty() && (!attached_.contains(name) || attached_[name] < limits_.connections_per_host)) {
            const std::uint64_t id = *ids.begin();
            ids.erase(ids.begin());
            if (!attach(*transfers_.at(id))) end(id, false);
        }
        host = ids.empty() ? waiting_.erase(host) : std::next(host);
    }
}

void MediaTransfers::detach(Transfer& t) {
    if (!t.easy) return;
    if (--attached_[t.host] == 0) attached_.erase(t.host);
    curl_multi_remove_handle(multi_, t.easy.get());
    t.easy.reset();
    t.routes.reset();
    t.lines.reset();
}

// The pipe has room again, or its reader went.
void MediaTransfers::wake(Transfer& t) {
    if (t.pipe->reader_gone()) return end(t.id, false);
    if (t.parked) {
        t.resuming = true;
        t.parked = false;
        waiting_[t.host].insert(t.id);
    } else if (t.paused) {
        t.paused = false;
        t.last_byte = Clock::now();
        curl_easy_pause(t.easy.get(), CURLPAUSE_CONT);
    }
}

void MediaTransfers::end(std::uint64_t id, bool complete) {
    const auto found = transfers_.find(id);
    if (found == transfers_.end()) return;
    Transfer& t = *found->second;
    detach(t);
    if (const auto host = waiting_.find(t.host); host != waiting_.end()) host->second.erase(id);
    if (!t.answered) t.answer(MediaHead{});
    t.pipe->on_space(nullptr);
    t.pipe->finish(complete);
    transfers_.erase(found);
    std::lock_guard lock(mutex_);
    --count_;
}

bool MediaTransfers::collect_done() {
    bool ended = false;
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        Transfer* t = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &t);
        if (t) end(t->id, message->data.result == CURLE_OK && t->streaming && !t->failed && t->at_end());
        ended = true;
    }
    return ended;
}

void MediaTransfers::watch_limits() {
    const auto now = Clock::now();
    std::vector<std::uint64_t> overdue;
    std::set<std::string> working, unreachable;  // hosts
    for (auto& [id, transfer] : transfers_) {
        Transfer& t = *transfer;
        if (!t.easy) continue;
        if (t.connected) working.insert(t.host);
        if (t.paused) {
            // The reader stopped reading: where a resume can work, the connection goes and
            // the pipe and the place stay.
            if (t.resumable && now - t.pipe->last_read() > limits_.reader_idle) {
                detach(t);
                t.paused = false;
                t.parked = true;
            }
        } else if (t.connected ? now - t.last_byte > limits_.silence
                               : t.connecting_since && now - *t.connecting_since > limits_.connect) {
            overdue.push_back(id);
            if (!t.connected) unreachable.insert(t.host);
        }
    }
    // Requests waiting for a host none of whose connections work wait on the attempt that
    // ran out: they end with it rather than each trying alone in turn.
    for (const std::string& host : working) unreachable.erase(host);
    for (const std::string& host : unreachable)
        if (const auto found = waiting_.find(host); found != waiting_.end())
            overdue.insert(overdue.end(), found->second.begin(), found->second.end());
    if (!unreachable.empty())
        for (auto& [id, transfer] : transfers_) {
            const Transfer& t = *transfer;
            if (t.easy && !t.connected && !t.connecting_since && unreachable.contains(t.host)) overdue.push_back(id);
        }
    for (const std::uint64_t id : overdue) end(id, false);
}

int MediaTransfers::on_resolving(void*, void*, void* self) {
    auto& t = *static_cast<Transfer*>(self);
    if (!t.connecting_since) t.connecting_since = Clock::now();
    return 0;
}

curl_socket_t MediaTransfers::on_open_socket(void* self, curlsocktype, curl_sockaddr* address) {
    auto& t = *static_cast<Transfer*>(self);
    if (!t.connecting_since) t.connecting_since = Clock::now();
    return socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

int MediaTransfers::on_connected(void* self, char*, char*, int, int) {
    auto& t = *static_cast<Transfer*>(self);
    t.connected = true;
    t.last_byte = Clock::now();
    return CURL_PREREQFUNC_OK;
}

size_t MediaTransfers::on_header(char* data, size_t size, size_t count, void* self) {
    auto& t = *static_cast<Transfer*>(self);
    const size_t n = size * count;
    t.last_byte = Clock::now();
    if (t.head_done) return n;  // trailers after the body
    const std::string_view line = trimmed(std::string_view(data, n));
    if (!line.empty()) {
        t.head.add_line(line);
        return n;
    }
    if (t.head.status >= 100 && t.head.status < 200) return n;
    t.head_done = true;
    const std::optional<ContentRange> range = parse_content_range(t.head.content_range);
    if (t.resuming) {
        // Only the bytes of the same version from where the body stopped will do.
        if (t.head.status == 206 && range && range->first == t.origin + t.pushed &&
            (t.total < 0 || range->total == t.total) && (t.validator.empty() || validator_of(t.head) == t.validator))
            return n;
        t.failed = true;
        return 0;
    }
    t.answered = true;
    t.streaming = t.answer(t.head);
    if (!t.streaming) return n;  // the body is read and dropped, to keep the connection
    if (t.head.status == 206) {
        if (!range) return t.failed = true, 0;
        t.origin = range->first;
        t.last = range->last;
        t.total = range->total;
    } else {
        t.total = number(t.head.content_length);
    }
    t.validator = validator_of(t.head);
    t.resumable = answers_ranges(t.head);
    return n;
}

size_t MediaTransfers::on_body(char* data, size_t size, size_t count, void* self) {
    auto& t = *static_cast<Transfer*>(self);
    const auto n = static_cast<std::int64_t>(size * count);
    t.last_byte = Clock::now();
    if (!t.streaming) {
        // A small body of an answer that is not streamed (a redirect's, an error page) is
        // dropped so that the connection stays for the next request; a larger one ends it.
        t.dropped += n;
        return t.dropped <= dropped_body_limit ? static_cast<size_t>(n) : 0;
    }
    // Bytes past the last one the first answer promised are no part of the body.
    if (t.failed || n > t.pipe->capacity() || (t.end() >= 0 && t.origin + t.pushed + n > t.end())) return 0;
    if (t.pipe->try_push(data, n)) {
        t.pushed += n;
        return static_cast<size_t>(n);
    }
    if (t.pipe->reader_gone()) return 0;
    t.paused = true;
    return CURL_WRITEFUNC_PAUSE;
}
