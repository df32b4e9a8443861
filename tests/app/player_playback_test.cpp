// The player page as the player window writes it, played in a real browser box against a
// loopback HTTPS server that sends no CORS header: addresses with Chinese characters, and
// the notice shown for every stream that cannot be played, hostile addresses included.
#include "app/player_page.h"
#include "platform/gbk.h"
#include "platform/ui/browser_box.h"
#include "support/browser_page.h"
#include "support/test_https_server.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>
#include <random>

namespace {

// What the page shows in place of its embed.
const QString player_state = QStringLiteral(R"(JSON.stringify((function () {
    var video = document.querySelector('video');
    var notice = document.querySelector('.florvane-failure');
    var box = video.parentElement.getBoundingClientRect();
    var covered = notice ? notice.getBoundingClientRect() : null;
    return {
        time: video.currentTime,
        notice: notice ? notice.textContent : '',
        covers: !!covered && covered.left === box.left && covered.top === box.top &&
                covered.width === box.width && covered.height === box.height && box.width === 807
    };
})()))");

class PlayerPlayback : public testing::Test {
protected:
    void SetUp() override {
        box_.resize(822, 490);
        box_.show();
    }

    // Writes the player page for url (GBK) as the player window does and shows it.
    void play(const Text& url) {
        ASSERT_TRUE(load_page(box_, dir_.filePath("VNTR_Flash.html"), player_page(url, 455, 807).str()));
    }
    QJsonObject state() { return evaluate(box_, player_state); }
    bool plays() {
        return QTest::qWaitFor([&] { return state()["time"].toDouble() > 1.0; }, 30000);
    }

    TestHttpsServer server_{serve_sample_stream};
    QTemporaryDir dir_;
    BrowserBox box_;
};

// The page file is GBK: the address reaches the host as the UTF-8 of its characters.
TEST_F(PlayerPlayback, PlaysAnAddressWithChineseCharacters) {
    play(gbk(server_.url("/中文/第01集.m3u8")));
    EXPECT_TRUE(plays());
    const std::vector<RecordedRequest> requests = server_.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.front().target, "/%E4%B8%AD%E6%96%87/%E7%AC%AC01%E9%9B%86.m3u8");
    EXPECT_TRUE(std::any_of(requests.begin(), requests.end(), [](const RecordedRequest& r) {
        return r.target == "/%E4%B8%AD%E6%96%87/seg1.ts";
    }));
}

// Every address that gives nothing to play ends in the notice over the whole player, and
// plays nothing. Hostile addresses among them: markup, bytes of every value, a long one, and
// a playlist whose segment is a local file (a real segment, which would play if read).
TEST_F(PlayerPlayback, UnplayableStreamsShowTheNotice) {
    const std::string local_segment = dir_.filePath("seg0.ts").toStdString();
    {
        std::ofstream out(local_segment, std::ios::binary);
        out << sample_stream_file("seg0.ts");
    }
    server_.set_handler([&](const httplib::Request& req, httplib::Response& res) {
        if (req.path.starts_with("/missing/")) return void(res.status = 404);
        if (req.path == "/page.html") return res.set_content("<html>no video</html>", "text/html");
        if (req.path == "/local/index.m3u8")
            return res.set_content("#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\nfile://" + local_segment +
                                       "\n#EXT-X-ENDLIST\n",
                                   "application/vnd.apple.mpegurl");
        serve_sample_stream(req, res);
    });
    std::string any_bytes;
    std::mt19937 random(7);
    for (int i = 0; i < 4096; ++i) any_bytes += static_cast<char>(1 + random() % 255);

    const struct { const char* name; Text url; } cases[] = {
        {"not found", server_.url("/missing/index.m3u8")},
        {"no video", server_.url("/page.html")},
        {"local segment", server_.url("/local/index.m3u8")},
        {"empty", ""},
        {"not a web address", "ftp://127.0.0.1/index.m3u8"},
        {"markup", "\"><script>document.title='x'</script><video src=\"x"},
        {"any bytes", Text(any_bytes)},
        {"long", server_.url("/" + std::string(100000, 'a') + ".m3u8")},
        {"longer than a page the browser takes whole", server_.url("/" + std::string(1000000, 'a') + ".m3u8")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        play(c.url);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !state()["notice"].toString().isEmpty(); }, 60000));
        const QJsonObject shown = state();
        EXPECT_EQ(shown["notice"].toString(), QStringLiteral("视频加载失败"));
        EXPECT_TRUE(shown["covers"].toBool());
        EXPECT_EQ(shown["time"].toDouble(), 0.0);
    }
}

}  // namespace

int main(int argc, char** argv) { return run_browser_tests(argc, argv); }
