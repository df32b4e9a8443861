#include "platform/ui/media_scheme.h"

#include "platform/curl_common.h"
#include "platform/ui/media_stream.h"

#include <QMap>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>
#include <QUrl>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

#include <algorithm>
#include <chrono>
#include <deque>
#include <iterator>
#include <memory>
#include <vector>

const QByteArray media_user_agent =
    "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131.0.0.0 Safari/537.36";

namespace {

using Job = QWebEngineUrlRequestJob;

const QByteArray prefix = "florvane-";
const QByteArray schemes[] = {"florvane-http", "florvane-https"};

// Connecting, waiting for the response and every pause in it may each take this long; the
// whole transfer at most the three together.
constexpr std::chrono::milliseconds phase_limit{15000};
constexpr std::chrono::milliseconds total_limit = 3 * phase_limit;
// What a transfer holds of a body that the browser has not read yet.
constexpr qint64 pipe_capacity = 4 << 20;

// Chromium's list of ports that belong to other protocols and are never fetched.
constexpr int restricted_ports[] = {
    1,    7,    9,    11,   13,   15,   17,   19,   20,   21,   22,   23,   25,   37,   42,
    43,   53,   69,   77,   79,   87,   95,   101,  102,  103,  104,  109,  110,  111,  113,
    115,  117,  119,  123,  135,  137,  139,  143,  161,  179,  389,  427,  465,  512,  513,
    514,  515,  526,  530,  531,  532,  540,  548,  554,  556,  563,  587,  601,  636,  989,
    990,  993,  995,  1719, 1720, 1723, 2049, 3659, 4045, 5060, 5061, 6000, 6566, 6665, 6666,
    6667, 6668, 6669, 6697, 10080};

// An http(s) address as the browser names it through our schemes, and back.
QUrl through_scheme(QUrl address) {
    address.setScheme(QString::fromLatin1(prefix) + address.scheme());
    return address;
}
QUrl web_address(QUrl address) {
    address.setScheme(address.scheme().mid(prefix.size()));
    address.setFragment({});
    return address;
}

QWebEngineUrlRequestJob::Error error_of_status(long status) {
    if (status == 404 || status == 410) return Job::UrlNotFound;
    if (status == 401 || status == 403) return Job::RequestDenied;
    return Job::RequestFailed;
}

// "bytes a-b/total" of a 206 answer: the first byte and the total (0 when "*").
bool parse_content_range(const QByteArray& value, qint64& first, qint64& total) {
    const QByteArray v = value.trimmed();
    if (!v.startsWith("bytes ")) return false;
    const qsizetype dash = v.indexOf('-'), slash = v.indexOf('/');
    if (dash < 0 || slash < dash) return false;
    bool ok_first = false, ok_total = false;
    first = v.mid(6, dash - 6).toLongLong(&ok_first);
    const QByteArray size = v.mid(slash + 1);
    total = size == "*" ? 0 : size.toLongLong(&ok_total);
    return ok_first && first >= 0 && (size == "*" || (ok_total && total > first));
}

// Counts redirects across requests: the browser follows each one with a new request, and
// for its own schemes it sets no limit, so a host redirecting in a circle would never stop.
// Kept on the user-interface thread.
class RedirectChains {
public:
    static constexpr int limit = 20;  // as Chromium allows for the web

    // The redirects that led to this request (0 for a fresh one).
    int hops_to(const QUrl& address) {
        forget_old();
        const auto found = std::find_if(pending_.begin(), pending_.end(),
                                        [&](const Pending& p) { return p.target == address; });
        if (found == pending_.end()) return 0;
        const int hops = found->hops;
        pending_.erase(found);
        return hops;
    }
    // Notes a redirect to `target` that ends a chain of `hops`; false when that is too many.
    bool add(const QUrl& target, int hops) {
        if (hops > limit) return false;
        forget_old();
        if (pending_.size() >= 256) pending_.pop_front();
        pending_.push_back({target, hops, MediaPipe::Clock::now()});
        return true;
    }

private:
    struct Pending {
        QUrl target;
        int hops;
        MediaPipe::Clock::time_point when;
    };
    // A redirect not followed within a minute never will be.
    void forget_old() {
        const auto old = MediaPipe::Clock::now() - std::chrono::minutes(1);
        while (!pending_.empty() && pending_.front().when < old) pending_.pop_front();
    }
    std::deque<Pending> pending_;  // oldest first
};

// The response head as it arrives, and what the browser is told once it is whole.
struct Head {
    long status = 0;
    QByteArray location, content_type, content_range, content_length;

    void add_line(const QByteArray& line) {
        if (line.startsWith("HTTP/")) {
            *this = Head{};
            const QList<QByteArray> parts = line.simplified().split(' ');
            if (parts.size() >= 2) status = parts[1].toLong();
            return;
        }
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) return;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "location") location = value;
        else if (name == "content-type") content_type = value;
        else if (name == "content-range") content_range = value;
        else if (name == "content-length") content_length = value;
    }
};

// What one media request does: a GET of `address` whose answer goes to the job: a redirect
// for the browser to follow, a failure, or the body streamed through `stream`.
class MediaFetch {
public:
    MediaFetch(QObject* context, RedirectChains* chains, int hops, QPointer<Job> job, MediaStream* stream,
               std::shared_ptr<MediaPipe> pipe, QUrl address, QByteArray range)
        : context_(context), chains_(chains), hops_(hops), job_(std::move(job)), stream_(stream),
          pipe_(std::move(pipe)), address_(std::move(address)), range_(std::move(range)) {}

    void run() {
        deadline_ = MediaPipe::Clock::now() + total_limit;
        const bool complete = perform();
        pipe_->finish(complete);
        if (!answered_) fail(Job::RequestFailed);
    }

private:
    bool perform() {
        CurlEasy curl = new_curl_easy();
        if (!curl) return false;
        CurlList routes;
        CURL* c = curl.get();
        apply_common_options(c, routes);
        const QByteArray url = address_.toEncoded();
        curl_easy_setopt(c, CURLOPT_URL, url.constData());
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(c, CURLOPT_USERAGENT, media_user_agent.constData());
        if (!range_.isEmpty()) curl_easy_setopt(c, CURLOPT_RANGE, range_.constData());
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(phase_limit.count()));
        curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(total_limit.count()));
        // Waiting for the answer or a pause in it: under one byte a second for the phase
        // limit ends the transfer.
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(phase_limit.count() / 1000));
        curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &MediaFetch::on_header);
        curl_easy_setopt(c, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &MediaFetch::on_body);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, this);
        // Called at least about once a second: a request the browser dropped ends promptly.
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &MediaFetch::on_progress);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, this);
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
        return curl_easy_perform(c) == CURLE_OK && streaming_;
    }

    static size_t on_header(char* data, size_t size, size_t count, void* self) {
        auto& fetch = *static_cast<MediaFetch*>(self);
        if (fetch.answered_) return size * count;  // trailers after the body
        const QByteArray line = QByteArray(data, static_cast<qsizetype>(size * count)).trimmed();
        if (!line.isEmpty()) {
            fetch.head_.add_line(line);
            return size * count;
        }
        if (fetch.head_.status >= 100 && fetch.head_.status < 200) return size * count;
        // The head is whole: a body to stream goes on; anything else ends the transfer here.
        return fetch.answer() ? size * count : 0;
    }

    static size_t on_body(char* data, size_t size, size_t count, void* self) {
        auto& fetch = *static_cast<MediaFetch*>(self);
        const auto bytes = static_cast<qint64>(size * count);
        if (!fetch.streaming_ || !fetch.pipe_->push(data, bytes, fetch.deadline_)) return 0;
        return size * count;
    }

    static int on_progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        return static_cast<MediaFetch*>(self)->pipe_->reader_gone() ? 1 : 0;
    }

    // Tells the browser what the head says; true when the body is to stream.
    bool answer() {
        const long status = head_.status;
        if (status >= 300 && status < 400 && !head_.location.isEmpty()) {
            const QUrl target = address_.resolved(QUrl(QString::fromUtf8(head_.location)));
            if (!media_reachable(target)) return fail(Job::RequestDenied);
            post([chains = chains_, hops = hops_ + 1, next = through_scheme(target)](Job* job, MediaStream*) {
                if (chains->add(next, hops)) job->redirect(next);
                else job->fail(Job::RequestFailed);
            });
            answered_ = true;
            return false;
        }
        if (status < 200 || status >= 300) return fail(error_of_status(status));
        qint64 origin = 0, total = 0;
        if (status == 206) {
            if (!parse_content_range(head_.content_range, origin, total)) return fail(Job::RequestFailed);
        } else {
            total = std::max<qint64>(head_.content_length.toLongLong(), 0);
        }
        // The browser reads from byte `asked` of the body on; one that starts later cannot
        // serve it, and only a 206 says where a range counted from the end starts.
        const qint64 asked = asked_from();
        if (asked < 0 ? status != 206 : origin > asked) return fail(Job::RequestFailed);
        QByteArray type = head_.content_type;
        if (type.isEmpty() || std::any_of(type.begin(), type.end(), [](char c) { return c < 0x20 || c > 0x7e; }))
            type = "application/octet-stream";
        post([type, origin, total](Job* job, MediaStream* stream) {
            stream->describe(origin, total);
            job->reply(type, stream);
        });
        answered_ = streaming_ = true;
        return true;
    }

    bool fail(Job::Error error) {
        post([error](Job* job, MediaStream*) { job->fail(error); });
        answered_ = true;
        return false;
    }

    // The first byte of the range asked for: 0 without a range, -1 for the last n bytes.
    qint64 asked_from() const {
        if (range_.isEmpty()) return 0;
        return range_.startsWith('-') ? -1 : range_.left(range_.indexOf('-')).toLongLong();
    }

    // Runs `act` on the user-interface thread unless the browser has dropped the job.
    template <class Act>
    void post(Act act) {
        QMetaObject::invokeMethod(context_, [job = job_, stream = stream_, act] {
            if (job) act(job.data(), stream);
        }, Qt::QueuedConnection);
    }

    QObject* context_;
    RedirectChains* chains_;  // the context's, used on the user-interface thread only
    int hops_;
    QPointer<Job> job_;     // read on the user-interface thread only
    MediaStream* stream_;   // a child of the job, used on the user-interface thread only
    std::shared_ptr<MediaPipe> pipe_;
    QUrl address_;
    QByteArray range_;
    MediaPipe::Clock::time_point deadline_;
    Head head_;
    bool answered_ = false;
    bool streaming_ = false;
};

// "a-b" of a single-range "bytes=a-b" request header; empty otherwise.
QByteArray range_of(Job* job) {
    const QByteArray value = job->requestHeaders().value("Range").trimmed();
    if (!value.startsWith("bytes=") || value.contains(',')) return {};
    return value.mid(6);
}

class MediaSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    // A fetch may wait for the browser to read; enough threads that others still run.
    explicit MediaSchemeHandler(QObject* parent) : QWebEngineUrlSchemeHandler(parent) {
        workers_.setMaxThreadCount(16);
    }
    // Fetches still running are told that nobody reads them any more, so that the pool's
    // wait for them is short.
    ~MediaSchemeHandler() override {
        for (const std::weak_ptr<MediaPipe>& open : pipes_)
            if (const auto pipe = open.lock()) pipe->close_reader();
    }

    void requestStarted(Job* job) override {
        const QUrl target = web_address(job->requestUrl());
        if (job->requestMethod() != "GET") return job->fail(Job::RequestDenied);
        if (!target.isValid() || target.host().isEmpty()) return job->fail(Job::UrlInvalid);
        if (!media_reachable(target)) return job->fail(Job::RequestDenied);
        auto pipe = std::make_shared<MediaPipe>(pipe_capacity);
        std::erase_if(pipes_, [](const std::weak_ptr<MediaPipe>& open) { return open.expired(); });
        pipes_.push_back(pipe);
        auto* stream = new MediaStream(pipe, job);  // goes with the job
        auto fetch = std::make_shared<MediaFetch>(this, &chains_, chains_.hops_to(job->requestUrl()),
                                                  QPointer<Job>(job), stream, pipe, target, range_of(job));
        workers_.start([fetch] { fetch->run(); });
    }

private:
    RedirectChains chains_;
    std::vector<std::weak_ptr<MediaPipe>> pipes_;  // of the fetches that may still run
    QThreadPool workers_;  // waits for its running fetches when the handler goes
};

}  // namespace

bool media_reachable(const QUrl& address) {
    const QString scheme = address.scheme().toLower();
    if ((scheme != "http" && scheme != "https") || address.host().isEmpty()) return false;
    const int port = address.port(scheme == "https" ? 443 : 80);
    return std::find(std::begin(restricted_ports), std::end(restricted_ports), port) == std::end(restricted_ports);
}

void register_media_schemes() {
    const int default_ports[] = {80, 443};
    for (int i = 0; i < 2; ++i) {
        QWebEngineUrlScheme scheme(schemes[i]);
        scheme.setSyntax(QWebEngineUrlScheme::Syntax::HostAndPort);
        scheme.setDefaultPort(default_ports[i]);
        scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
        QWebEngineUrlScheme::registerScheme(scheme);
    }
}

void install_media_schemes(QWebEngineProfile* profile) {
    if (profile->urlSchemeHandler(schemes[0])) return;
    auto* handler = new MediaSchemeHandler(profile);
    for (const QByteArray& scheme : schemes) profile->installUrlSchemeHandler(scheme, handler);
}
