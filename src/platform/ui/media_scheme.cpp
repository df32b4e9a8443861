#include "platform/ui/media_scheme.h"

#include "platform/media_transfers.h"
#include "platform/ui/media_stream.h"

#include <QMap>
#include <QMetaObject>
#include <QPointer>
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

const QByteArray media_user_agent =
    "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131.0.0.0 Safari/537.36";

const QByteArray playlist_check_accept = "application/vnd.apple.mpegurl, */*";

namespace {

using Job = QWebEngineUrlRequestJob;

const QByteArray prefix = "florvane-";
const QByteArray schemes[] = {"florvane-http", "florvane-https"};

// What a transfer holds of a body that the browser has not read yet; a playlist check holds
// less, so that its host has sent little by the time the browser reads the first bytes.
constexpr std::int64_t pipe_capacity = 4 << 20;
constexpr std::int64_t check_pipe_capacity = 128 << 10;

// How far into a body the player page looks for the playlist mark, in characters.
constexpr size_t playlist_mark_within = 1024;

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

// The answer to a playlist check: its bytes stream through until those read show that it is
// no playlist; then its transfer ends and the browser reads nothing more (the request stays
// open until the page, deciding from the same bytes, gives it up). Read on the browser's
// thread.
class PlaylistCheckStream : public MediaStream {
public:
    using MediaStream::MediaStream;

    // The answer's Content-Type, before the device is handed to the browser.
    void set_type(QByteArray type) { type_ = std::move(type); }

    qint64 bytesAvailable() const override { return cut_ ? 0 : MediaStream::bytesAvailable(); }

protected:
    qint64 readData(char* data, qint64 max) override {
        if (cut_) return 0;
        const qint64 count = MediaStream::readData(data, max);
        if (count <= 0 || told_) return count;
        start_.append(data, static_cast<qsizetype>(std::min<qint64>(count, start_limit - start_.size())));
        const PlaylistSign sign = playlist_sign(type_.toStdString(), start_.toStdString());
        // What is still unknown this far into the body, the page decides alone.
        told_ = sign != PlaylistSign::unknown_yet || start_.size() >= start_limit;
        if (sign == PlaylistSign::no_playlist) {
            cut_ = true;
            pipe_->close_reader();
        }
        return count;
    }

private:
    // Enough for the page's look at the body's start: every character at most 3 bytes.
    static constexpr qsizetype start_limit = 3 * playlist_mark_within + 16;

    QByteArray type_;
    QByteArray start_;   // the body's first bytes read
    bool told_ = false;  // whether they have told all they can
    bool cut_ = false;
};

// What the browser is told of a media request's answer: a redirect for it to follow, a
// failure, or the body, which then streams through `stream`. Called on the transfer loop's
// thread; the job is answered on the user-interface thread.
class MediaAnswer {
public:
    MediaAnswer(QObject* context, RedirectChains* chains, int hops, QPointer<Job> job, MediaStream* stream,
                QUrl address, QByteArray range)
        : context_(context), chains_(chains), hops_(hops), job_(std::move(job)), stream_(stream),
          address_(std::move(address)), range_(std::move(range)) {}

    // True when the body is to stream.
    bool operator()(const MediaHead& head) const {
        const long status = head.status;
        if (status >= 300 && status < 400 && !head.location.empty()) {
            const QUrl target = address_.resolved(QUrl(QString::fromStdString(head.location)));
            if (!media_reachable(target)) return fail(Job::RequestDenied);
            post([chains = chains_, hops = hops_ + 1, next = through_scheme(target)](Job* job, MediaStream*) {
                if (chains->add(next, hops)) job->redirect(next);
                else job->fail(Job::RequestFailed);
            });
            return false;
        }
        if (status < 200 || status >= 300) return fail(status == 0 ? Job::RequestFailed : error_of_status(status));
        qint64 origin = 0, total = 0;
        if (status == 206) {
            const std::optional<ContentRange> range = parse_content_range(head.content_range);
            if (!range) return fail(Job::RequestFailed);
            origin = range->first;
            total = std::max<qint64>(range->total, 0);
        } else {
            total = std::max<qint64>(QByteArray::fromStdString(head.content_length).toLongLong(), 0);
        }
        // The browser reads from byte `asked` of the body on; one that starts later cannot
        // serve it, and only a 206 says where a range counted from the end starts.
        const qint64 asked = asked_from();
        if (asked < 0 ? status != 206 : origin > asked) return fail(Job::RequestFailed);
        QByteArray type = QByteArray::fromStdString(head.content_type);
        if (type.isEmpty() || std::any_of(type.begin(), type.end(), [](char c) { return c < 0x20 || c > 0x7e; }))
            type = "application/octet-stream";
        post([type, origin, total](Job* job, MediaStream* stream) {
            stream->describe(origin, total);
            if (auto* check = dynamic_cast<PlaylistCheckStream*>(stream)) check->set_type(type);
            job->reply(type, stream);
        });
        return true;
    }

private:
    bool fail(Job::Error error) const {
        post([error](Job* job, MediaStream*) { job->fail(error); });
        return false;
    }

    // The first byte of the range asked for: 0 without a range, -1 for the last n bytes.
    qint64 asked_from() const {
        if (range_.isEmpty()) return 0;
        return range_.startsWith('-') ? -1 : range_.left(range_.indexOf('-')).toLongLong();
    }

    // Runs `act` on the user-interface thread unless the browser has dropped the job.
    template <class Act>
    void post(Act act) const {
        QMetaObject::invokeMethod(context_, [job = job_, stream = stream_, act] {
            if (job) act(job.data(), stream);
        }, Qt::QueuedConnection);
    }

    QObject* context_;
    RedirectChains* chains_;  // the context's, used on the user-interface thread only
    int hops_;
    QPointer<Job> job_;    // read on the user-interface thread only
    MediaStream* stream_;  // a child of the job, used on the user-interface thread only
    QUrl address_;
    QByteArray range_;
};

// "a-b" of a single-range "bytes=a-b" request header; empty otherwise.
QByteArray range_of(Job* job) {
    const QByteArray value = job->requestHeaders().value("Range").trimmed();
    if (!value.startsWith("bytes=") || value.contains(',')) return {};
    return value.mid(6);
}

class MediaSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    explicit MediaSchemeHandler(QObject* parent) : QWebEngineUrlSchemeHandler(parent) {}

    void requestStarted(Job* job) override {
        const QUrl target = web_address(job->requestUrl());
        if (job->requestMethod() != "GET") return job->fail(Job::RequestDenied);
        if (!target.isValid() || target.host().isEmpty()) return job->fail(Job::UrlInvalid);
        if (!media_reachable(target)) return job->fail(Job::RequestDenied);
        const QByteArray range = range_of(job);
        const bool check = range.isEmpty() && job->requestHeaders().value("Accept") == playlist_check_accept;
        auto pipe = std::make_shared<MediaPipe>(check ? check_pipe_capacity : pipe_capacity);
        // The device goes with the job.
        MediaStream* stream = check ? new PlaylistCheckStream(pipe, job) : new MediaStream(pipe, job);
        MediaAnswer answer(this, &chains_, chains_.hops_to(job->requestUrl()), QPointer<Job>(job), stream, target, range);
        transfers_.start({target.toEncoded().toStdString(), range.toStdString(), media_user_agent.toStdString()},
                         std::move(pipe), std::move(answer));
    }

private:
    RedirectChains chains_;
    MediaTransfers transfers_;  // goes first, ending the transfers still running
};

}  // namespace

PlaylistSign playlist_sign(std::string_view content_type, std::string_view start) {
    const QByteArray type = QByteArray(content_type.data(), static_cast<qsizetype>(content_type.size())).toLower();
    if (type.contains("mpegurl")) return PlaylistSign::playlist;
    const qsizetype charset = type.indexOf("charset");
    if (charset >= 0 && type.indexOf("utf-8", charset) < 0) return PlaylistSign::playlist;
    constexpr std::string_view mark = "#EXTM3U", bom = "\xEF\xBB\xBF";
    size_t at = 0;
    for (size_t blanks = 0; at < start.size(); ++blanks) {
        if (blanks >= playlist_mark_within) return PlaylistSign::no_playlist;
        const std::string_view rest = start.substr(at);
        if (rest[0] == ' ' || (rest[0] >= '\t' && rest[0] <= '\r')) ++at;
        else if (rest.starts_with(bom)) at += bom.size();
        else if (bom.starts_with(rest)) return PlaylistSign::unknown_yet;  // a byte order mark cut short
        else break;
    }
    const std::string_view rest = start.substr(at);
    if (rest.empty()) return PlaylistSign::unknown_yet;
    // Past the blanks a character outside ASCII may be a blank of another kind.
    if (static_cast<unsigned char>(rest[0]) >= 0x80) return PlaylistSign::playlist;
    const size_t compared = std::min(rest.size(), mark.size());
    if (rest.substr(0, compared) != mark.substr(0, compared)) return PlaylistSign::no_playlist;
    return compared == mark.size() ? PlaylistSign::playlist : PlaylistSign::unknown_yet;
}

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
