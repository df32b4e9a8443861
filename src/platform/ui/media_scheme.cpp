#include "platform/ui/media_scheme.h"

#include "platform/curl_common.h"

#include <QBuffer>
#include <QByteArray>
#include <QMap>
#include <QPointer>
#include <QThreadPool>
#include <QUrl>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

#include <chrono>

namespace {

const QByteArray prefix = "florvane-";
const QByteArray schemes[] = {"florvane-http", "florvane-https"};
constexpr std::chrono::milliseconds phase_limit{15000};

struct MediaReply {
    QWebEngineUrlRequestJob::Error error = QWebEngineUrlRequestJob::NoError;
    QByteArray content_type;
    QByteArray body;
};

size_t append_body(char* data, size_t size, size_t count, void* body) {
    static_cast<QByteArray*>(body)->append(data, static_cast<qsizetype>(size * count));
    return size * count;
}

QWebEngineUrlRequestJob::Error error_of_status(long status) {
    if (status == 404 || status == 410) return QWebEngineUrlRequestJob::UrlNotFound;
    if (status == 401 || status == 403) return QWebEngineUrlRequestJob::RequestDenied;
    if (status >= 400) return QWebEngineUrlRequestJob::RequestFailed;
    return QWebEngineUrlRequestJob::NoError;
}

// A GET with the settings of every transfer of the program (TLS verified, http and https
// only, redirects followed) and 15 seconds for each phase.
MediaReply fetch(const QByteArray& address, const QByteArray& range) {
    MediaReply reply{QWebEngineUrlRequestJob::RequestFailed, {}, {}};
    CurlEasy curl = new_curl_easy();
    if (!curl) return reply;
    CurlList routes;
    apply_common_options(curl.get(), routes);
    PhaseWatch watch(phase_limit, phase_limit);
    watch.attach(curl.get());
    curl_easy_setopt(curl.get(), CURLOPT_URL, address.constData());
    curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(phase_limit.count()));
    if (!range.isEmpty()) curl_easy_setopt(curl.get(), CURLOPT_RANGE, range.constData());
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, append_body);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &reply.body);
    if (curl_easy_perform(curl.get()) != CURLE_OK) return reply;
    long status = 0;
    const char* type = nullptr;
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(curl.get(), CURLINFO_CONTENT_TYPE, &type);
    reply.error = error_of_status(status);
    reply.content_type = type ? QByteArray(type) : QByteArray("application/octet-stream");
    return reply;
}

// "bytes=a-b" of a Range request header, without the unit.
QByteArray range_of(QWebEngineUrlRequestJob* job) {
    const QByteArray value = job->requestHeaders().value("Range").trimmed();
    return value.startsWith("bytes=") ? value.mid(6) : QByteArray();
}

class MediaSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

    void requestStarted(QWebEngineUrlRequestJob* job) override {
        QUrl target = job->requestUrl();
        target.setScheme(target.scheme().mid(prefix.size()));
        target.setFragment({});
        if (job->requestMethod() != "GET") return job->fail(QWebEngineUrlRequestJob::RequestDenied);
        if (!target.isValid() || target.host().isEmpty())
            return job->fail(QWebEngineUrlRequestJob::UrlInvalid);
        const QByteArray address = target.toEncoded();
        const QByteArray range = range_of(job);
        QPointer<QWebEngineUrlRequestJob> waiting(job);
        workers_.start([this, waiting, address, range] {
            MediaReply reply = fetch(address, range);
            // Back on the user-interface thread; the job is gone when the browser cancelled it.
            QMetaObject::invokeMethod(this, [waiting, reply] {
                if (!waiting) return;
                if (reply.error != QWebEngineUrlRequestJob::NoError) return waiting->fail(reply.error);
                auto* body = new QBuffer(waiting);
                body->setData(reply.body);
                waiting->reply(reply.content_type, body);
            }, Qt::QueuedConnection);
        });
    }

private:
    QThreadPool workers_;  // waits for its running fetches when the handler goes
};

}  // namespace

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
