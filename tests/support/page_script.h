// Running scripts in a browser page from a test: plain expressions, and async bodies whose
// promise is awaited. Results come back as JSON objects.
#pragma once

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QWebEnginePage>

#include <gtest/gtest.h>

#include <memory>

// Waits until `done` gives true, for at most `limit_ms`; true when it did. Events are
// processed for 10 ms at a time between checks. (QTest::qWaitFor gives the event loop a
// single pass between sleeps of 10 ms; the browser engine does its own user-interface work
// on this thread, and a page that animates, such as a loading sign, then takes those few
// passes while its requests wait.)
template <class Done>
bool wait_until(Done done, int limit_ms) {
    const QDeadlineTimer deadline(limit_ms);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QTest::qWait(10);
    }
    return true;
}

// The JSON object that `expression` (a script giving a JSON text) evaluates to; empty when
// the page gave nothing within ten seconds. The answer goes into state of its own, so one
// that comes after the wait has ended writes nowhere it can harm.
inline QJsonObject page_value(QWebEnginePage& page, const QString& expression) {
    struct Answer {
        QString text;
        bool done = false;
    };
    const auto answer = std::make_shared<Answer>();
    page.runJavaScript(expression, [answer](const QVariant& value) {
        answer->text = value.toString();
        answer->done = true;
    });
    EXPECT_TRUE(wait_until([&] { return answer->done; }, 10000));
    return QJsonDocument::fromJson(answer->text.toUtf8()).object();
}

// Runs `body`, the body of an async function returning an object, and gives that object
// once its promise settles ({"error": message} when it is rejected), or an empty object
// after `limit_ms`.
inline QJsonObject page_await(QWebEnginePage& page, const QString& body, int limit_ms = 30000) {
    page.runJavaScript(QStringLiteral("window.__settled = undefined; (async () => {") + body +
                       QStringLiteral("})().then(r => window.__settled = JSON.stringify(r),"
                                      " e => window.__settled = JSON.stringify({error: String(e)}));"));
    QJsonObject result;
    (void)wait_until([&] {
        result = page_value(page, QStringLiteral("window.__settled || '{}'"));
        return !result.isEmpty();
    }, limit_ms);
    return result;
}
