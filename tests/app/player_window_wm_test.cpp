// The player window under a window manager, which frames a window only after it is shown:
// its place and size, and the page builds of a fresh load; resizing it many times a second.
#include "player_window_fixture.h"

#include <QWindow>

namespace {

QMargins frame_of(Window* window) { return window->windowHandle()->frameMargins(); }

TEST_F(PlayerWindow, TheWholeRectangleHoldsWhenTheFrameArrives) {
    play_url = "https://previous.test/p.m3u8";
    BuildWatch watch;
    double_click_stream(1);  // returns when both builds have navigated

    Window* player = player_window.window();
    ASSERT_NE(player, nullptr);
    ASSERT_FALSE(frame_of(player).isNull()) << "no window manager framed the window";
    EXPECT_TRUE(QTest::qWaitFor([&] { return player->frameGeometry() == QRect(50, 50, 822, 490); }, 5000))
        << "whole rectangle " << player->frameGeometry().x() << "," << player->frameGeometry().y() << " "
        << player->frameGeometry().width() << "x" << player->frameGeometry().height();
    EXPECT_EQ(player->size(), QSize(822, 490).shrunkBy(frame_of(player)));
    // Both builds of the load have the size of the whole rectangle.
    EXPECT_EQ(watch.pages(), (std::vector<std::string>{page_for("https://previous.test/p.m3u8"), page_for(first_stream)}));
    EXPECT_EQ(player_height, 455);
    EXPECT_EQ(player_width, 807);

    // The frameless main window keeps its place too.
    EXPECT_EQ(main_window.window()->frameGeometry(), QRect(50, 50, 722, 601));
}

TEST_F(PlayerWindow, ResizingManyTimesASecondKeepsTheWindowResponding) {
    double_click_stream(1);
    Window* player = player_window.window();
    ASSERT_NE(player, nullptr);
    BuildWatch watch;
    // A new size every 20 ms for a second, each starting a build that waits inside the
    // ones before it; a heartbeat counts how often the loop comes round meanwhile.
    constexpr int resizes = 50;
    auto size_at = [](int i) { return QSize(500 + i % 7 * 20, 300 + i % 5 * 20); };
    int done = 0, ticks = 0, ticks_during = 0;
    for (int i = 1; i <= resizes; ++i)
        QTimer::singleShot(20 * i, player, [&, i] {
            player->resize(size_at(i));
            if (++done == resizes) ticks_during = ticks;
        });
    QTimer heartbeat;
    QObject::connect(&heartbeat, &QTimer::timeout, [&] { ++ticks; });
    heartbeat.start(100);
    EXPECT_TRUE(QTest::qWaitFor([&] { return done == resizes; }, 30000));
    EXPECT_GE(ticks_during, 1);

    // The page written last has the window's final size.
    const QSize final = size_at(resizes).grownBy(frame_of(player));
    EXPECT_TRUE(QTest::qWaitFor([&] { return player->frameGeometry().size() == final; }, 5000));
    const std::string last = page_for(first_stream, QRect(QPoint(), final));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !watch.pages().empty() && watch.pages().back() == last; }, 15000));
    QTest::qWait(1500);  // the last build's wait ends
    ASSERT_NE(player_window.window(), nullptr);
    EXPECT_EQ(watch.pages().back(), last);
    EXPECT_EQ(player_width, final.width() - 15);
    EXPECT_EQ(player_height, final.height() - 35);
}

}  // namespace

int main(int argc, char** argv) { return player_test_main(argc, argv); }
