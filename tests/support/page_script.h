// Running scripts in a browser page from a test: plain expressions, and async bodies whose
// promise is awaited. Results come back as JSON objects.
#pragma once

#include "support/wait_until.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QWebEnginePage>

#include <gtest/gtest.h>

#include <memory>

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
