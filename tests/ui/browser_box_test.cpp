#include "platform/ui/browser_box.h"

#include "support/browser_test_env.h"
#include "support/test_https_server.h"

#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

const std::string stream_files = FLORVANE_TEST_DATA "/../../tools/sample-site/media/hls/";

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Serves the sample stream under any directory, with no CORS header.
void serve_stream(const httplib::Request& req, httplib::Response& res) {
    const std::string name = req.path.substr(req.path.rfind('/') + 1);
    const std::string body = read_file(stream_files + name);
    if (body.empty()) {
        res.status = 404;
        return;
    }
    res.set_content(body, name.ends_with(".m3u8") ? "application/vnd.apple.mpegurl" : "video/mp2t");
}

// The result of a script run in the page, as JSON text.
QJsonObject evaluate(QWebEnginePage* page, const QString& script) {
    QVariant result;
    bool done = false;
    page->runJavaScript(script, [&](const QVariant& value) {
        result = value;
        done = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
    return QJsonDocument::fromJson(result.toString().toUtf8()).object();
}

bool load(BrowserBox& box, const QString& file, const std::string& html) {
    QFile out(file);
    out.open(QIODevice::WriteOnly);
    out.write(html.data(), static_cast<qint64>(html.size()));
    out.close();
    bool finished = false;
    QObject::connect(box.view(), &QWebEngineView::loadFinished, [&] { finished = true; });
    browser_navigate(box, Text(file.toStdString()));
    return QTest::qWaitFor([&] { return finished; }, 20000);
}

// One page, one browser start: the stand-in's replacements, the silence of the box, and
// playback of a stream whose host sends no CORS header.
TEST(BrowserBox, PlaysFlashEmbedsThroughTheStandIn) {
    TestHttpsServer server(serve_stream);
    QTemporaryDir dir;
    BrowserBox box;
    box.resize(800, 600);
    box.show();
    const std::string stream = server.url("/s/index.m3u8?a=1%26b=2");
    const std::string page =
        "<html>\r\n"
        "<embed src=\"ckplayer/ckplayer.swf\" flashvars=\"video=" + stream +
        "\"  quality=\"high\" width=\"320\" height=\"180\" type=\"application/x-shockwave-flash\"></embed>"
        "<embed id=\"silent\" flashvars=\"start=0\" width=\"100\" height=\"-50\" type=\"Application/X-Shockwave-Flash\"></embed>"
        "<embed id=\"other\" width=\"10\" height=\"10\" type=\"image/svg+xml\"></embed>"
        "<script>document.title = String(confirm('?')) + String(prompt('?')); alert('!');</script>\r\n"
        "</html>";
    ASSERT_TRUE(load(box, dir.filePath("VNTR_Flash.html"), page));

    const QJsonObject shape = evaluate(box.view()->page(), R"(JSON.stringify({
        title: document.title,
        embeds: Array.from(document.querySelectorAll('embed')).map(e => e.id).join(','),
        videos: Array.from(document.querySelectorAll('video'))
                     .map(v => v.offsetWidth + 'x' + v.offsetHeight + (v.currentSrc ? ':src' : '')).join(',')
    }))");
    EXPECT_EQ(shape["title"].toString(), "falsenull");  // dialogs answered as dismissed, none shown
    EXPECT_EQ(shape["embeds"].toString(), "other");
    EXPECT_EQ(shape["videos"].toString(), "320x180:src,100x0");

    // Plays past one second; %26 in the flash variable reached the host as "&".
    const bool played = QTest::qWaitFor([&] {
        return evaluate(box.view()->page(), "JSON.stringify({t: document.querySelector('video').currentTime})")["t"]
                   .toDouble() > 1.0;
    }, 30000);
    EXPECT_TRUE(played);
    const std::vector<RecordedRequest> requests = server.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.front().target, "/s/index.m3u8?a=1&b=2");
    EXPECT_TRUE(std::any_of(requests.begin(), requests.end(),
                            [](const RecordedRequest& r) { return r.target == "/s/seg1.ts"; }));
}

}  // namespace

int main(int argc, char** argv) {
    prepare_browser_test();
    QApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
