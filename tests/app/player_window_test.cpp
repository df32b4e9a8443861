// The player window on the offscreen platform with a real browser engine: a double-click on
// a stream row, the page builds it makes, resizing, closing, and playback of the sample
// site's stream served without a CORS header.
#include "arriving_during_work.h"
#include "player_window_fixture.h"
#include "support/page_script.h"

#include "platform/ui/tab_control.h"

#include <QFile>

namespace {

TEST_F(PlayerWindow, DoubleClickOpensThePlayerAndBuildsThePageTwice) {
    play_url = "https://previous.test/p.m3u8";
    BuildWatch watch;
    double_click_stream(1);

    Window* player = player_window.window();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(utf8_of(player->caption()), "正在播放:示例影片 示例云一 播放异常重试几次即可.请勿相信视频内的广告!");
    EXPECT_EQ(player->frameGeometry(), QRect(50, 50, 822, 490));
    EXPECT_EQ(player->windowIcon().availableSizes(), QList<QSize>{QSize(128, 128)});
    BrowserBox* box = player_window.control<BrowserBox>(QStringLiteral("超文本浏览框1"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->geometry(), QRect(-12, -17, 3000, 3000));

    // First with the previous address while the window loads, then with the new one.
    watch.settle(2);
    EXPECT_EQ(watch.pages(), (std::vector<std::string>{page_for("https://previous.test/p.m3u8"), page_for(first_stream)}));
    EXPECT_EQ(watch.navigations(), 2);
    EXPECT_EQ(play_url, first_stream);
    EXPECT_EQ(player_height, 455);
    EXPECT_EQ(player_width, 807);
    EXPECT_TRUE(wait_until([&] { return box->view()->url() == QUrl::fromLocalFile(page_path()); }, 15000));
    QFile file(page_path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(), page_for(first_stream));
}

TEST_F(PlayerWindow, OpenWindowBuildsOnceAndAMinimisedOneIsRestoredFirst) {
    open_player(1);
    {
        BuildWatch watch;
        double_click_stream(2);
        watch.settle(1);
        EXPECT_EQ(watch.pages(), std::vector<std::string>{page_for(second_stream)});
        EXPECT_EQ(watch.navigations(), 1);
        EXPECT_EQ(utf8_of(player_window.window()->caption()),
                  "正在播放:示例影片 示例云二 播放异常重试几次即可.请勿相信视频内的广告!");
    }
    {
        BuildWatch watch;  // minimising is a size change too
        player_window.window()->showMinimized();
        watch.settle(1);
        EXPECT_EQ(watch.navigations(), 1);
    }
    BuildWatch watch;
    double_click_stream(1);
    EXPECT_FALSE(player_window.window()->isMinimized());
    watch.settle(2);
    EXPECT_EQ(watch.pages(), (std::vector<std::string>{page_for(second_stream), page_for(first_stream)}));
    EXPECT_EQ(watch.navigations(), 2);
}

TEST_F(PlayerWindow, ResizeRebuildsThePage) {
    open_player(2);
    Window* player = player_window.window();
    BuildWatch watch;
    player->resize(415, 235);
    watch.settle(1);
    EXPECT_EQ(watch.pages(), std::vector<std::string>{page_for(second_stream, player->frameGeometry())});
    EXPECT_EQ(player_height, player->frameGeometry().height() - 35);
    EXPECT_EQ(player_width, player->frameGeometry().width() - 15);
    // Sizes are not clamped: a window at most 15 wide and 35 high gives 0 or less.
    player->resize(4, 8);
    watch.settle(2);
    ASSERT_LE(player->frameGeometry().width(), 15);
    EXPECT_EQ(watch.pages().back(), page_for(second_stream, player->frameGeometry()));
    EXPECT_LE(player_height, 0);
    EXPECT_LE(player_width, 0);
}

TEST_F(PlayerWindow, ClosingThePlayerWhileABuildWaits) {
    auto close_in_the_first_wait = [](std::size_t written) {
        if (written == 1)
            QTimer::singleShot(300, [] { if (Window* player = player_window.window()) player->close(); });
    };
    {
        // While the load's first build waits: the activation goes on without a window.
        BuildWatch watch(close_in_the_first_wait);
        double_click_stream(1);
        EXPECT_EQ(player_window.window(), nullptr);
        EXPECT_EQ(play_url, first_stream);
    }

    // While a resize's build waits.
    double_click_stream(2);
    ASSERT_NE(player_window.window(), nullptr);
    Window* player = player_window.window();
    const QSize frame = player->frameGeometry().size() - player->size();
    const std::string page = page_for(second_stream, QRect(QPoint(), QSize(500, 300) + frame));
    BuildWatch watch(close_in_the_first_wait);
    player->resize(500, 300);  // builds and waits before it returns
    EXPECT_TRUE(QTest::qWaitFor([] { return player_window.window() == nullptr; }, 5000));
    QTest::qWait(1200);
    EXPECT_EQ(player_window.window(), nullptr);
    EXPECT_EQ(watch.pages(), std::vector<std::string>{page});
}

TEST_F(PlayerWindow, PlaysAStreamWhoseHostSendsNoCorsHeader) {
    double_click_stream(1);
    BrowserBox* box = player_window.control<BrowserBox>(QStringLiteral("超文本浏览框1"));
    ASSERT_NE(box, nullptr);
    double time = 0;
    const bool played = wait_until([&] {
        time = page_value(*box->view()->page(),
                          "JSON.stringify({t: (function(){ var v = document.querySelector('video'); return v ? v.currentTime : 0; })()})")["t"]
                   .toDouble();
        return time > 1.0;
    }, 30000);
    EXPECT_TRUE(played) << "current time " << time;
    bool segments = false;
    for (const RecordedRequest& r : site_.requests()) segments |= r.target == "/nocors/hls/1-1/seg1.ts";
    EXPECT_TRUE(segments);
}

// A later stream chosen while a fresh load's build waits stops that build before it shows
// its page; the later stream then plays in the window the load opened, under its caption.
TEST_F(PlayerWindow, LaterStreamDuringABuildsWaitReplacesIt) {
    play_url = "https://previous.test/p.m3u8";
    BuildWatch watch([](std::size_t written) {
        if (written == 1) QTimer::singleShot(300, [] { double_click_stream(2); });
    });
    double_click_stream(1);
    watch.settle(1);
    EXPECT_EQ(watch.pages(), (std::vector<std::string>{page_for("https://previous.test/p.m3u8"), page_for(second_stream)}));
    EXPECT_EQ(watch.navigations(), 1);
    EXPECT_EQ(play_url, second_stream);
    EXPECT_EQ(utf8_of(player_window.window()->caption()),
              "正在播放:示例影片 示例云二 播放异常重试几次即可.请勿相信视频内的广告!");
}

// Resizes, another stream and the player's close, all during a fresh load's wait: the work
// ends without the window, and the next double-click opens the player afresh.
TEST_F(PlayerWindow, ClicksResizesAndACloseDuringALoadEndCleanly) {
    auto resize = [](int width, int height) {
        if (Window* player = player_window.window()) player->resize(width, height);
    };
    // The load's first build waits with the old address; the second stream's build, which
    // takes its place, waits in turn.
    BuildWatch watch([=](std::size_t written) {
        if (written == 1) {
            for (int i = 1; i <= 5; ++i) QTimer::singleShot(50 * i, [=] { resize(400 + 10 * i, 300); });
            QTimer::singleShot(300, [] { double_click_stream(2); });
        } else if (written == 2) {
            QTimer::singleShot(50, [=] { resize(600, 400); });
            QTimer::singleShot(100, [] { close(player_window.window()); });
        }
    });
    double_click_stream(1);  // returns when all of it has ended
    EXPECT_EQ(player_window.window(), nullptr);
    EXPECT_EQ(play_url, second_stream);
    EXPECT_EQ(watch.navigations(), 0);

    double_click_stream(1);
    watch.settle(2);
    ASSERT_NE(player_window.window(), nullptr);
    EXPECT_EQ(play_url, first_stream);
    EXPECT_EQ(watch.pages().back(), page_for(first_stream));
}

ListView* hit_list() { return main_window.control<ListView>(QStringLiteral("lbk搜索结果")); }

void double_click_hit(int row) {
    ListView* hits = hit_list();
    const QRect cell = hits->visualRect(hits->model()->index(row - 1, 1));
    QTest::mouseDClick(hits->viewport(), Qt::LeftButton, {}, cell.center());
}

// Runs `arrive` as clicks queued while hit `row`'s detail page is cut.
void double_click_hit_with(int row, std::function<void()> arrive) {
    ArrivingDuringWork later(1, [&] { QMetaObject::invokeMethod(hit_list(), arrive, Qt::QueuedConnection); });
    double_click_hit(row);
    EXPECT_EQ(later.deepest(), 1);
}

void search_initial_keyword() {
    main_window.control<EditBox>(QStringLiteral("编辑框EX1"))->set_gbk_text("复仇者联盟"_gbk);
    QTest::mouseClick(main_window.control<Button>(QStringLiteral("an搜索")), Qt::LeftButton);
    ASSERT_GE(hit_list()->rowCount(), 5);
}

std::string caption_for(const std::string& title, const std::string& source) {
    return "正在播放:" + title + " " + source + " 播放异常重试几次即可.请勿相信视频内的广告!";
}

// The road from the search on: a double-click on hit 3 while hit 1's detail page is cut
// leaves hit 3 on the detail tab, and its first stream then plays under its title.
TEST_F(PlayerWindow, StreamOfTheHitDoubleClickedLastPlaysUnderItsTitle) {
    search_initial_keyword();
    double_click_hit_with(1, [] { double_click_hit(3); });
    EXPECT_EQ(utf8_of(main_window.control<Label>(QStringLiteral("bq影片标题"))->gbk_text()), "复仇者联盟3：无限战争");
    ListView* streams = main_window.control<ListView>(QStringLiteral("lbk云播地址"));
    ASSERT_EQ(streams->rowCount(), 3);
    const Text hit_three_stream = site + "/hls/3-1/index.m3u8";
    EXPECT_EQ(streams->cell(1, 3), hit_three_stream);

    BuildWatch watch;
    double_click_stream(1);
    watch.settle(2);
    EXPECT_EQ(utf8_of(player_window.window()->caption()), caption_for("复仇者联盟3：无限战争", "高清"));
    EXPECT_EQ(play_url, hit_three_stream);
    EXPECT_EQ(watch.pages().back(), page_for(hit_three_stream));
}

// A double-click on a stream of the detail on show while another hit's detail loads plays
// the stream clicked, under the title it was listed with; the other hit's detail shows.
TEST_F(PlayerWindow, StreamClickedDuringADetailLoadPlaysUnderItsOwnTitle) {
    search_initial_keyword();
    double_click_hit(3);
    BuildWatch watch;
    double_click_hit_with(5, [] { double_click_stream(1); });
    EXPECT_EQ(utf8_of(main_window.control<Label>(QStringLiteral("bq影片标题"))->gbk_text()), "复仇者联盟（国语版）");
    EXPECT_EQ(main_window.control<ListView>(QStringLiteral("lbk云播地址"))->rowCount(), 1);
    ASSERT_NE(player_window.window(), nullptr);
    EXPECT_EQ(utf8_of(player_window.window()->caption()), caption_for("复仇者联盟3：无限战争", "高清"));
    const Text clicked = site + "/hls/3-1/index.m3u8";
    EXPECT_EQ(play_url, clicked);
    watch.settle(2);
    EXPECT_EQ(watch.pages().back(), page_for(clicked));
}

// The player resized during a detail load, then a double-click on a stream row that the new
// detail no longer has: the stream clicked plays, in one page of the window's new size.
TEST_F(PlayerWindow, ResizeAndStreamClickDuringADetailLoadEndInAPageOfTheWindowsSize) {
    search_initial_keyword();
    double_click_hit(3);
    open_player(1);
    Window* player = player_window.window();
    BuildWatch watch;
    double_click_hit_with(5, [player] {
        player->resize(504, 304);
        double_click_stream(3);
    });
    const Text clicked = site + "/hls/3-3/index.m3u8";
    watch.settle(1);
    EXPECT_EQ(watch.pages(), std::vector<std::string>{page_for(clicked, player->frameGeometry())});
    EXPECT_EQ(watch.navigations(), 1);
    EXPECT_EQ(utf8_of(player->caption()), caption_for("复仇者联盟3：无限战争", "备用线路"));
}

// Thousands of clicks of every kind queued while a search is cut, the stream list emptied
// behind them: each errand runs once, for its last click, on what that click pointed at.
TEST_F(PlayerWindow, ThousandsOfClicksOfEveryKindDuringASearchEndAsTheLastOnes) {
    search_initial_keyword();
    double_click_hit(3);
    open_player(1);
    Window* player = player_window.window();
    auto* next = main_window.control<Button>(QStringLiteral("an下一页"));
    auto* streams = main_window.control<ListView>(QStringLiteral("lbk云播地址"));
    BuildWatch watch;
    ArrivingDuringWork clicks(1, [&] {
        for (int i = 1; i <= 1000; ++i) {
            QMetaObject::invokeMethod(hit_list(), [i] { double_click_hit(1 + i % 10); }, Qt::QueuedConnection);
            QMetaObject::invokeMethod(player, [player, i] { player->resize(500 + i % 7, 300); }, Qt::QueuedConnection);
            QMetaObject::invokeMethod(streams, [i] { double_click_stream(1 + i % 3); }, Qt::QueuedConnection);
            QMetaObject::invokeMethod(next, &QAbstractButton::click, Qt::QueuedConnection);
        }
        QMetaObject::invokeMethod(streams, [streams] { streams->delete_all_rows(); }, Qt::QueuedConnection);
        QMetaObject::invokeMethod(streams, [] { double_click_stream(1); }, Qt::QueuedConnection);
    });
    QTest::mouseClick(main_window.control<Button>(QStringLiteral("an搜索")), Qt::LeftButton);
    EXPECT_EQ(clicks.deepest(), 1);

    EXPECT_EQ(current_page, 2);
    EXPECT_EQ(utf8_of(main_window.control<Label>(QStringLiteral("bq影片标题"))->gbk_text()), "复仇者联盟");
    const Text clicked = site + "/hls/3-2/index.m3u8";
    EXPECT_EQ(play_url, clicked);
    EXPECT_EQ(utf8_of(player->caption()), caption_for("复仇者联盟3：无限战争", "超清"));
    EXPECT_EQ(player->size(), QSize(506, 300));
    EXPECT_EQ(watch.pages(), std::vector<std::string>{page_for(clicked, player->frameGeometry())});
    EXPECT_EQ(watch.navigations(), 1);
}

// Last, as it runs the message loop to its end.
TEST_F(PlayerWindow, PlayerOutlivesTheMainWindowAndTheLastWindowEndsTheProgram) {
    // The main window closes while the double-click on its list waits in a page build.
    BuildWatch watch([](std::size_t written) {
        if (written == 1) QTimer::singleShot(300, [] { if (Window* main = main_window.window()) main->close(); });
    });
    double_click_stream(1);
    EXPECT_TRUE(QTest::qWaitFor([] { return main_window.window() == nullptr; }, 5000));
    ASSERT_NE(player_window.window(), nullptr);
    EXPECT_TRUE(player_window.window()->isVisible());
    EXPECT_EQ(Window::open_count(), 1);
    QTimer::singleShot(500, [] { close(player_window.window()); });
    EXPECT_EQ(run_message_loop(), 0);
    EXPECT_EQ(Window::open_count(), 0);
}

}  // namespace

int main(int argc, char** argv) { return player_test_main(argc, argv); }
