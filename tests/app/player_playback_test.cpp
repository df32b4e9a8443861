// The player page as the player window writes it, played in a real browser box against a
// loopback HTTPS server that sends no CORS header: addresses with Chinese characters, the
// start of a stream, and the notice shown for every stream that cannot be played, hostile
// addresses included.
#include "player_page_fixture.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <random>

namespace {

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

// A stream whose segments are slow to come: from the start the player shows that it loads
// and carries its controls; the loading sign goes with the first frame, and it plays.
TEST_F(PlayerPlayback, ShowsLoadingAndControlsFromTheStart) {
    // Kept by the server's handler, which may still run when the test has ended.
    const auto segments_held = std::make_shared<std::atomic<bool>>(true);
    server_.set_handler([this, segments_held](const httplib::Request& req, httplib::Response& res) {
        while (req.path.ends_with(".ts") && *segments_held)
            if (server_.wait_or_stop(std::chrono::milliseconds(20))) return;
        serve_sample_stream(req, res);
    });
    play(server_.url("/slow/index.m3u8"));
    EXPECT_TRUE(wait_until([&] {
        const auto requests = server_.requests();
        return std::any_of(requests.begin(), requests.end(),
                           [](const RecordedRequest& r) { return r.target == "/slow/seg0.ts"; });
    }, 30000));
    QJsonObject shown = state();
    EXPECT_TRUE(shown["loading"].toBool());
    EXPECT_TRUE(shown["controls"].toBool());
    EXPECT_FALSE(shown["frame"].toBool());

    *segments_held = false;
    EXPECT_TRUE(plays());
    shown = state();
    EXPECT_FALSE(shown["loading"].toBool());
    EXPECT_TRUE(shown["controls"].toBool());
    EXPECT_TRUE(shown["frame"].toBool());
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
        EXPECT_TRUE(wait_until([&] { return !state()["notice"].toString().isEmpty(); }, 60000));
        const QJsonObject shown = state();
        EXPECT_EQ(shown["notice"].toString(), QStringLiteral("视频加载失败"));
        EXPECT_TRUE(shown["covers"].toBool());
        EXPECT_FALSE(shown["loading"].toBool());
        EXPECT_EQ(shown["time"].toDouble(), 0.0);
    }
}

}  // namespace

int main(int argc, char** argv) { return run_browser_tests(argc, argv); }
