// The player window on the offscreen platform with a real browser engine: a double-click on
// a stream row, the page builds it makes, resizing, closing, and playback of the sample
// site's stream served without a CORS header.
#include "app/player_window.h"

#include "app/globals.h"
#include "app/main_window.h"
#include "app/player_page.h"
#include "platform/gbk.h"
#include "platform/rt.h"
#include "platform/ui/browser_box.h"
#include "platform/ui/controls.h"
#include "platform/ui/list_view.h"
#include "platform/ui/window.h"
#include "support/browser_test_env.h"
#include "support/sample_site.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <memory>

namespace {

const std::string site = std::string("https://") + FLORVANE_CATALOGUE_HOST;
const Text first_stream = site + "/nocors/hls/1-1/index.m3u8?a=1&b=2";
const Text second_stream = site + "/nocors/hls/1-2/index.m3u8";

QString page_path() { return QString::fromStdString(utf8_of(flash_page_path)); }

std::string page_file() {
    QFile file(page_path());
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

// The page for a stream in a player window whose whole rectangle has this size.
std::string page_for(const Text& url, int window_height = 490, int window_width = 822) {
    return player_page(url, window_height - 35, window_width - 15).str();
}
std::string page_for(const Text& url, const QRect& window) {
    return page_for(url, window.height(), window.width());
}

// Watches the page builds from the moment it is made: the contents the page file takes in
// turn (the file is removed first), and the navigations of the player's browser box. Its
// timer runs inside the builds' waits, which dispatch events.
class BuildWatch {
public:
    BuildWatch() {
        QFile::remove(page_path());
        QObject::connect(&timer_, &QTimer::timeout, [this] { look(); });
        timer_.start(5);
    }
    const std::vector<std::string>& pages() { look(); return pages_; }
    int navigations() const { return *navigations_; }

    // Waits until `count` navigations have started, and a little longer for any stray one.
    void settle(int count) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return navigations() >= count; }, 5000));
        QTest::qWait(300);
        look();
    }

private:
    void look() {
        const std::string page = page_file();
        if (!page.empty() && (pages_.empty() || pages_.back() != page)) pages_.push_back(page);
        BrowserBox* box = player_window.control<BrowserBox>(QStringLiteral("超文本浏览框1"));
        if (box && box != box_) {
            box_ = box;
            std::shared_ptr<int> count = navigations_;
            QObject::connect(box->view(), &QWebEngineView::loadStarted, [count] { ++*count; });
        }
    }

    QTimer timer_;
    std::vector<std::string> pages_;
    std::shared_ptr<int> navigations_ = std::make_shared<int>(0);
    QPointer<BrowserBox> box_;
};

class PlayerWindow : public testing::Test {
protected:
    void SetUp() override {
        rt_load_window(main_window);
        main_window.control<Label>(QStringLiteral("bq影片标题"))->set_gbk_text("示例影片"_gbk);
        ListView* streams = main_window.control<ListView>(QStringLiteral("lbk云播地址"));
        add_stream(*streams, "示例云一"_gbk, first_stream);
        add_stream(*streams, "示例云二"_gbk, second_stream);
    }
    void TearDown() override {
        close(player_window.window());
        close(main_window.window());
        play_url = Text();
    }

    static void add_stream(ListView& streams, const Text& source, const Text& url) {
        const int row = streams.append_row();
        streams.set_cell(row, 1, rt_to_text(row));
        streams.set_cell(row, 2, source);
        streams.set_cell(row, 3, url);
    }

    static void double_click_stream(int row) {
        ListView* list = main_window.control<ListView>(QStringLiteral("lbk云播地址"));
        const QRect cell = list->visualRect(list->model()->index(row - 1, 1));
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    }

    // Opens the player on a stream and lets the navigations of its two builds start, so
    // that a watch made afterwards sees none of them.
    static void open_player(int row) {
        BuildWatch watch;
        double_click_stream(row);
        watch.settle(2);
    }

    static void close(QWidget* window) {
        QPointer<QWidget> guard = window;
        if (guard) guard->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    SampleSite site_;
};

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
    EXPECT_EQ(box->view()->url(), QUrl::fromLocalFile(page_path()));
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
    // While the load's first build waits: the activation goes on without a window.
    QTimer::singleShot(300, [] { player_window.window()->close(); });
    double_click_stream(1);
    EXPECT_EQ(player_window.window(), nullptr);
    EXPECT_EQ(play_url, first_stream);

    // While a resize's build waits.
    double_click_stream(2);
    ASSERT_NE(player_window.window(), nullptr);
    Window* player = player_window.window();
    const QSize frame = player->frameGeometry().size() - player->size();
    const std::string page = page_for(second_stream, QRect(QPoint(), QSize(500, 300) + frame));
    QTimer::singleShot(300, [] { player_window.window()->close(); });
    BuildWatch watch;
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
    const bool played = QTest::qWaitFor([&] {
        bool answered = false;
        box->view()->page()->runJavaScript("(function(){ var v = document.querySelector('video'); return v ? v.currentTime : 0; })()",
                                   [&](const QVariant& value) { time = value.toDouble(); answered = true; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return answered; }, 5000));
        return time > 1.0;
    }, 30000);
    EXPECT_TRUE(played) << "current time " << time;
    bool segments = false;
    for (const RecordedRequest& r : site_.requests()) segments |= r.target == "/nocors/hls/1-1/seg1.ts";
    EXPECT_TRUE(segments);
}

// Last, as it runs the message loop to its end.
TEST_F(PlayerWindow, PlayerOutlivesTheMainWindowAndTheLastWindowEndsTheProgram) {
    // The main window closes while the double-click on its list waits in a page build.
    QTimer::singleShot(300, [] { main_window.window()->close(); });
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

int main(int argc, char** argv) {
    prepare_browser_test();
    QApplication application(argc, argv);
    start_window_kit();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
