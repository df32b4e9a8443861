// Helpers for tests that load pages into a browser box: their main(), loading a page file,
// running a script in the page, and serving the sample stream from a test server.
#pragma once

#include "platform/ui/browser_box.h"
#include "support/browser_test_env.h"
#include "support/page_script.h"

#include <httplib.h>

#include <QApplication>
#include <QFile>
#include <QJsonObject>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

// Writes the page's bytes to file and navigates the box there; true once the load finished.
inline bool load_page(BrowserBox& box, const QString& file, const std::string& page) {
    QFile out(file);
    out.open(QIODevice::WriteOnly);
    out.write(page.data(), static_cast<qint64>(page.size()));
    out.close();
    bool finished = false;
    const QMetaObject::Connection watch =
        QObject::connect(box.view(), &QWebEngineView::loadFinished, [&] { finished = true; });
    browser_navigate(box, Text(file.toStdString()));
    const bool loaded = wait_until([&] { return finished; }, 20000);
    QObject::disconnect(watch);
    return loaded;
}

// Runs a script that gives JSON text in the box's page, and parses what it gives.
inline QJsonObject evaluate(BrowserBox& box, const QString& script) { return page_value(*box.view()->page(), script); }

// The sample site's media file at this path under its media folder ("" when there is none).
inline std::string sample_media_file(const std::string& path) {
    std::ifstream in(FLORVANE_TEST_DATA "/../../tools/sample-site/media/" + path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The sample stream's file of this name ("" when there is none).
inline std::string sample_stream_file(const std::string& name) { return sample_media_file("hls/" + name); }

// Serves the sample stream under any folder, with no CORS header: every playlist name gives
// the sample playlist, a segment name the segment; anything else is not found.
inline void serve_sample_stream(const httplib::Request& req, httplib::Response& res) {
    const std::string name = req.path.substr(req.path.rfind('/') + 1);
    const bool playlist = name.ends_with(".m3u8");
    const std::string body = sample_stream_file(playlist ? "index.m3u8" : name);
    if (body.empty()) {
        res.status = 404;
        return;
    }
    res.set_content(body, playlist ? "application/vnd.apple.mpegurl" : "video/mp2t");
}

// The main() of a test program of browser boxes: the engine prepared, then every test run.
inline int run_browser_tests(int argc, char** argv) {
    prepare_browser_test();
    QApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
