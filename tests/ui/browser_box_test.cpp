#include "platform/ui/browser_box.h"

#include "support/browser_page.h"
#include "support/test_https_server.h"

#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// One page, one browser start: the stand-in's replacements, the silence of the box, and
// playback of a stream whose host sends no CORS header.
TEST(BrowserBox, PlaysFlashEmbedsThroughTheStandIn) {
    TestHttpsServer server(serve_sample_stream);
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
    ASSERT_TRUE(load_page(box, dir.filePath("VNTR_Flash.html"), page));

    const QJsonObject shape = evaluate(box, R"(JSON.stringify({
        title: document.title,
        embeds: Array.from(document.querySelectorAll('embed')).map(e => e.id).join(','),
        videos: Array.from(document.querySelectorAll('video'))
                     .map(v => v.offsetWidth + 'x' + v.offsetHeight + (v.currentSrc ? ':src' : '')).join(',')
    }))");
    EXPECT_EQ(shape["title"].toString(), "falsenull");  // dialogs answered as dismissed, none shown
    EXPECT_EQ(shape["embeds"].toString(), "other");
    EXPECT_EQ(shape["videos"].toString(), "320x180:src,100x0");

    // Plays past one second; %26 in the flash variable reached the host as "&".
    const bool played = wait_until([&] {
        return evaluate(box, "JSON.stringify({t: document.querySelector('video').currentTime})")["t"]
                   .toDouble() > 1.0;
    }, 30000);
    EXPECT_TRUE(played);
    const std::vector<RecordedRequest> requests = server.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.front().target, "/s/index.m3u8?a=1&b=2");
    EXPECT_TRUE(std::any_of(requests.begin(), requests.end(),
                            [](const RecordedRequest& r) { return r.target == "/s/seg1.ts"; }));
}

// A box far larger than its window, placed off its top-left corner as the player's is: the
// box keeps its place and size, the browser covers the box from its corner to the edges of
// the window, through every resize of the window.
TEST(BrowserBox, BrowserCoversOnlyWhatTheWindowShows) {
    QWidget window;
    auto* box = new BrowserBox(&window);
    box->setGeometry(-12, -17, 3000, 3000);
    window.resize(822, 490);
    window.show();
    const struct { QSize window; QRect browser; } cases[] = {
        {{822, 490}, {0, 0, 834, 507}},
        {{400, 300}, {0, 0, 412, 317}},
        {{4000, 4000}, {0, 0, 3000, 3000}},
        {{1, 1}, {0, 0, 13, 18}},
    };
    for (const auto& c : cases) {
        window.resize(c.window);
        EXPECT_EQ(box->geometry(), QRect(-12, -17, 3000, 3000));
        EXPECT_EQ(box->view()->geometry(), c.browser) << c.window.width() << "x" << c.window.height();
    }
}

// The stand-in's video carries the usual controls once it plays. When the page takes it to
// full screen on a click, it fills the screen, and Esc brings it back into the box.
TEST(BrowserBox, VideoGoesFullScreenAndEscBringsItBack) {
    TestHttpsServer server(serve_sample_stream);
    QTemporaryDir dir;
    QWidget window;
    auto* box = new BrowserBox(&window);
    box->setGeometry(-12, -17, 3000, 3000);
    window.resize(600, 400);
    window.show();
    const std::string page = "<html><embed flashvars=\"video=" + server.url("/f/index.m3u8") +
                             "\" width=\"400\" height=\"240\" type=\"application/x-shockwave-flash\"></embed>"
                             "<script>document.onclick = () => document.querySelector('video').requestFullscreen();"
                             "</script></html>";
    ASSERT_TRUE(load_page(*box, dir.filePath("page.html"), page));
    const QString state = QStringLiteral(R"(JSON.stringify({
        controls: document.querySelector('video').controls,
        full: document.fullscreenElement ? document.fullscreenElement.tagName : '',
        width: document.querySelector('video').offsetWidth
    }))");
    EXPECT_TRUE(wait_until([&] { return evaluate(*box, state)["controls"].toBool(); }, 30000));

    QWidget* input = box->view()->focusProxy();
    ASSERT_NE(input, nullptr);
    QTest::mouseClick(input, Qt::LeftButton, {}, QPoint(8 + 200, 8 + 100));
    EXPECT_TRUE(wait_until([&] { return evaluate(*box, state)["full"].toString() == "VIDEO"; }, 10000));
    EXPECT_TRUE(box->view()->isFullScreen());
    EXPECT_EQ(box->view()->geometry(), box->view()->screen()->geometry());
    EXPECT_TRUE(wait_until([&] {
        return evaluate(*box, state)["width"].toInt() == box->view()->screen()->geometry().width();
    }, 10000));

    QTest::keyClick(box->view()->focusProxy(), Qt::Key_Escape);
    EXPECT_TRUE(wait_until([&] { return evaluate(*box, state)["full"].toString().isEmpty(); }, 10000));
    EXPECT_EQ(box->view()->parentWidget(), box);
    EXPECT_EQ(box->view()->geometry(), QRect(0, 0, 612, 417));
    EXPECT_TRUE(wait_until([&] { return evaluate(*box, state)["width"].toInt() == 400; }, 10000));
}

}  // namespace

int main(int argc, char** argv) { return run_browser_tests(argc, argv); }
