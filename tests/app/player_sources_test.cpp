// What the player page plays besides a plain playlist, in a real browser box against a
// loopback HTTPS server that sends no CORS header: progressive files, told from playlists by
// their answer whatever their address says, and addresses with characters outside ASCII,
// which reach the host as UTF-8 escapes wherever they stand.
#include "player_page_fixture.h"

#include <atomic>
#include <memory>

namespace {

const std::string movie = sample_media_file("sample.mp4");

bool has_range(const RecordedRequest& request) { return request.header("Range").has_value(); }

// The sample movie under every address of a folder /movie/, the sample stream elsewhere.
void serve_movie_or_stream(const httplib::Request& req, httplib::Response& res) {
    if (req.path.starts_with("/movie/")) return res.set_content(movie, "video/mp4");
    serve_sample_stream(req, res);
}

// A progressive MP4 plays through the video element itself, asked for by ranges, and a seek
// moves it on from where it was sent.
TEST_F(PlayerPlayback, PlaysAProgressiveFileAndSeeks) {
    ASSERT_FALSE(movie.empty());
    server_.set_handler(serve_movie_or_stream);
    play(server_.url("/movie/sample.mp4"));
    EXPECT_TRUE(plays());
    EXPECT_EQ(state()["source"].toString(), "florvane-https");
    const std::vector<RecordedRequest> requests = server_.requests();
    EXPECT_TRUE(std::any_of(requests.begin(), requests.end(), has_range));

    evaluate(box_, "JSON.stringify({seek: document.querySelector('video').currentTime = 6})");
    EXPECT_TRUE(wait_until([&] { return state()["time"].toDouble() > 6.5; }, 30000));
    EXPECT_TRUE(state()["notice"].toString().isEmpty());
}

// The answer decides, the address's extension does not: what is not a playlist plays in the
// video element, a playlist (marked by its type or by its first line) through hls.js.
TEST_F(PlayerPlayback, TheAnswerDecidesWhatPlaysIt) {
    const std::string playlist = sample_stream_file("index.m3u8");
    server_.set_handler([&](const httplib::Request& req, httplib::Response& res) {
        if (req.path == "/a/clip.bin") return res.set_content(movie, "application/octet-stream");
        if (req.path == "/b/index.m3u8") return res.set_content(movie, "video/mp4");
        if (req.path == "/c/stream.mp4") return res.set_content(playlist, "application/x-mpegURL");
        if (req.path == "/d/list") return res.set_content("\xEF\xBB\xBF" + playlist, "text/plain");
        serve_sample_stream(req, res);
    });
    const struct { const char* path; const char* source; } cases[] = {
        {"/a/clip.bin", "florvane-https"},
        {"/b/index.m3u8", "florvane-https"},
        {"/c/stream.mp4", "blob"},
        {"/d/list", "blob"},
        {"/e/index.m3u8", "blob"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        play(server_.url(c.path));
        EXPECT_TRUE(plays());
        EXPECT_EQ(state()["source"].toString(), c.source);
    }
}

// Deciding costs the first bytes of an answer, never the whole of it: a large body that is
// no playlist (and no video either) ends in the notice after a small part of it was sent,
// also when it starts with more blank characters than any playlist does.
TEST_F(PlayerPlayback, ALargeAnswerIsNotReadWholeToTellItIsNoPlaylist) {
    constexpr size_t size = size_t{512} << 20;
    for (const char filler : {'\0', ' '}) {
        SCOPED_TRACE(static_cast<int>(filler));
        // Kept by the server's handlers, which may still send while the next case starts.
        const auto sent = std::make_shared<std::atomic<size_t>>(0);
        server_.set_handler([sent, filler](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(size, "application/octet-stream",
                                     [sent, filler](size_t, size_t length, httplib::DataSink& sink) {
                                         const std::string part(std::min<size_t>(length, 64 << 10), filler);
                                         *sent += part.size();
                                         return sink.write(part.data(), part.size());
                                     });
        });
        play(server_.url("/big/index.m3u8"));
        EXPECT_TRUE(wait_until([&] { return !state()["notice"].toString().isEmpty(); }, 60000));
        EXPECT_LT(sent->load(), size_t{64} << 20);
    }
}

// Characters outside ASCII, in the path and the query of the address, escaped in the flash
// variable or not, and in the segment lines of its playlist, go out as UTF-8 escapes; escapes
// that the flash variable still holds once decoded go out as they are.
TEST_F(PlayerPlayback, AddressesReachTheHostInUtf8) {
    const std::string chinese = "/%E4%B8%AD%E6%96%87";  // 中文
    server_.set_handler([&](const httplib::Request& req, httplib::Response& res) {
        if (req.path == "/中文/list.m3u8")
            return res.set_content("#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\n段0.ts?u=中文\n"
                                   "#EXTINF:1.0,\nseg1.ts\n#EXTINF:1.0,\nseg2.ts\n#EXT-X-ENDLIST\n",
                                   "application/vnd.apple.mpegurl");
        if (req.path == "/中文/段0.ts") return res.set_content(sample_stream_file("seg0.ts"), "video/mp2t");
        serve_movie_or_stream(req, res);
    });
    const struct { std::string url, first_target, other_target; } cases[] = {
        {"/中文/index.m3u8?u=中文", chinese + "/index.m3u8?u=%E4%B8%AD%E6%96%87", chinese + "/seg1.ts"},
        {"/s/index.m3u8?u=%E4%B8%AD%E6%96%87", "/s/index.m3u8?u=%E4%B8%AD%E6%96%87", "/s/seg1.ts"},
        {"/s/index.m3u8?u=%25E4%25B8%25AD", "/s/index.m3u8?u=%E4%B8%AD", "/s/seg1.ts"},
        {"/中文/list.m3u8", chinese + "/list.m3u8", chinese + "/%E6%AE%B50.ts?u=%E4%B8%AD%E6%96%87"},
        {"/movie/影片.mp4?u=中文", "/movie/%E5%BD%B1%E7%89%87.mp4?u=%E4%B8%AD%E6%96%87", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const size_t before = server_.requests().size();
        play(gbk(server_.url(c.url)));
        EXPECT_TRUE(plays());
        std::vector<RecordedRequest> requests = server_.requests();
        requests.erase(requests.begin(), requests.begin() + static_cast<std::ptrdiff_t>(before));
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests.front().target, c.first_target);
        if (c.other_target.empty()) {
            // A progressive file: every request, ranged ones included, names the same address.
            for (const RecordedRequest& r : requests) EXPECT_EQ(r.target, c.first_target);
        } else {
            EXPECT_TRUE(std::any_of(requests.begin(), requests.end(),
                                    [&](const RecordedRequest& r) { return r.target == c.other_target; }));
        }
    }
}

}  // namespace

int main(int argc, char** argv) { return run_browser_tests(argc, argv); }
