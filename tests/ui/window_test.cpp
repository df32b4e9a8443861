#include "platform/gbk.h"
#include "platform/rt.h"
#include "platform/ui/controls.h"
#include "platform/ui/kit_base.h"
#include "platform/ui/skin_frame.h"
#include "platform/ui/window.h"
#include "widget_test_main.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <string>
#include <vector>

namespace {

std::vector<std::string> events;

// Builds a window that logs its events, named after its definition.
WindowDefinition::Builder logging_window(std::string name) {
    return [name](Window& window) {
        window.setGeometry(40, 40, 300, 200);
        add_control<Button>(&window, "button", {10, 40, 80, 30});
        window.on_created([name] { events.push_back(name + " created"); });
        window.on_size_changed([name] { events.push_back(name + " size"); });
        window.on_activated([name] { events.push_back(name + " activated"); });
    };
}

WindowDefinition first("first", logging_window("first"));
WindowDefinition skinned("skinned", [](Window& window) {
    logging_window("skinned")(window);
    window.set_caption("Florvane"_gbk);
    add_control<SkinFrame>(&window, "frame", {0, 0, 48, 48});
});
WindowDefinition second("second", logging_window("second"));

std::vector<std::string> load_and_size_events() {
    std::vector<std::string> kept;
    for (auto& e : events)
        if (e.find("activated") == std::string::npos) kept.push_back(e);
    return kept;
}

class WindowTest : public testing::Test {
protected:
    void SetUp() override { events.clear(); }
    void TearDown() override {
        close_window(first.window());
        close_window(second.window());
        close_window(skinned.window());
    }
};

using Events = std::vector<std::string>;

TEST_F(WindowTest, LoadRaisesCreatedThenSizeChangedOnceBeforeItReturns) {
    ASSERT_TRUE(rt_load_window(first));
    EXPECT_EQ(load_and_size_events(), (Events{"first created", "first size"}));
    ASSERT_NE(first.window(), nullptr);
    EXPECT_TRUE(first.window()->isVisible());
    EXPECT_EQ(first.window()->objectName(), "first");

    QTest::qWait(50);  // nothing more arrives once the loop runs
    EXPECT_EQ(load_and_size_events(), (Events{"first created", "first size"}));
}

TEST_F(WindowTest, AWindowClosedWhileAHandlerRunsIsDestroyedAfterIt) {
    rt_load_window(first);
    QPointer<Window> window = first.window();
    bool alive_after_close = false;
    first.control<Button>("button")->on_click([&] {
        window->close();
        EXPECT_EQ(first.window(), nullptr);  // closed counts as gone at once
        EXPECT_EQ(Window::open_count(), 0);
        QEventLoop nested;  // a handler that waits lets deferred deletions run
        QTimer::singleShot(50, &nested, &QEventLoop::quit);
        nested.exec();
        alive_after_close = !window.isNull();
    });
    QTest::mouseClick(first.control<Button>("button"), Qt::LeftButton);
    EXPECT_TRUE(alive_after_close);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
}

TEST_F(WindowTest, LoadingAnOpenWindowRaisesNoLoadEventsAndKeepsTheWindow) {
    rt_load_window(first);
    Window* window = first.window();
    events.clear();
    ASSERT_TRUE(rt_load_window(first));
    EXPECT_EQ(first.window(), window);
    EXPECT_EQ(load_and_size_events(), Events{});
    EXPECT_EQ(Window::open_count(), 1);
}

TEST_F(WindowTest, LoadingAMinimisedWindowRestoresIt) {
    rt_load_window(first);
    first.window()->showMinimized();
    QTest::qWait(20);
    EXPECT_EQ(load_and_size_events(), (Events{"first created", "first size", "first size"}));
    events.clear();

    rt_load_window(first);
    QTest::qWait(20);
    EXPECT_FALSE(first.window()->isMinimized());
    // No created event; the restore itself is a size change.
    EXPECT_EQ(load_and_size_events(), Events{"first size"});
}

TEST_F(WindowTest, EveryLaterSizeChangeRaisesSizeChanged) {
    rt_load_window(first);
    Window* window = first.window();
    // Each change once, given time for the platform to settle it.
    const std::vector<std::function<void()>> changes = {
        [&] { window->resize(420, 260); },   [&] { window->showMinimized(); },
        [&] { window->showNormal(); },       [&] { window->showMaximized(); },
        [&] { window->showNormal(); },
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        events.clear();
        changes[i]();
        QTest::qWait(20);
        EXPECT_EQ(load_and_size_events(), Events{"first size"}) << "change " << i;
    }
}

TEST_F(WindowTest, ActivatingTheWindowRaisesActivated) {
    rt_load_window(first);
    first.window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(first.window()));
    EXPECT_NE(std::find(events.begin(), events.end(), "first activated"), events.end());
}

TEST_F(WindowTest, ControlsAreFoundByNameOnlyWhileTheWindowIsOpen) {
    EXPECT_EQ(first.control<Button>("button"), nullptr);
    rt_load_window(first);
    EXPECT_NE(first.control<Button>("button"), nullptr);
    EXPECT_EQ(first.control<Label>("button"), nullptr);  // wrong kind
    EXPECT_EQ(first.control<Button>("missing"), nullptr);
    close_window(first.window());
    EXPECT_EQ(first.window(), nullptr);
    EXPECT_EQ(first.control<Button>("button"), nullptr);
}

TEST_F(WindowTest, AClosedWindowIsLoadedAfresh) {
    rt_load_window(first);
    first.window()->close();  // not destroyed yet: it still counts as closed
    events.clear();
    rt_load_window(first);
    EXPECT_EQ(load_and_size_events(), (Events{"first created", "first size"}));
    EXPECT_TRUE(first.window()->isVisible());
}

TEST_F(WindowTest, AModalLoadReturnsWhenTheWindowHasClosed) {
    QTimer::singleShot(100, [] { first.window()->close(); });
    QElapsedTimer clock;
    clock.start();
    rt_load_window(first, nullptr, true);
    EXPECT_GE(clock.elapsed(), 90);
    EXPECT_EQ(first.window(), nullptr);
    EXPECT_EQ(load_and_size_events(), (Events{"first created", "first size"}));
}

TEST_F(WindowTest, TheMessageLoopEndsOnlyWhenTheLastWindowHasClosed) {
    EXPECT_EQ(run_message_loop(), 0);  // no window: returns at once

    rt_load_window(first);
    rt_load_window(second);
    bool checked = false, timed_out = false;
    QTimer::singleShot(50, [] { first.window()->close(); });
    QTimer::singleShot(150, [&] {
        checked = first.window() == nullptr && second.window() != nullptr;
        second.window()->close();
    });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] { timed_out = true; QCoreApplication::quit(); });
    guard.start(3000);

    run_message_loop();
    EXPECT_TRUE(checked);
    EXPECT_FALSE(timed_out);
    EXPECT_EQ(Window::open_count(), 0);
}

TEST_F(WindowTest, TheSkinnedFrameIsTheTitleBar) {
    rt_load_window(skinned);
    Window* window = skinned.window();
    auto* frame = skinned.control<SkinFrame>("frame");
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(frame->geometry(), QRect(0, 0, 300, SkinFrame::title_height));
    auto* title = frame->findChild<QLabel*>("title");
    EXPECT_EQ(title->text(), "Florvane");
    window->set_caption("正在播放"_gbk);
    EXPECT_EQ(title->text(), "正在播放");
    window->resize(500, 200);
    EXPECT_EQ(frame->width(), 500);

    // Dragging the bar moves the window.
    QPoint from = window->pos();
    QTest::mousePress(frame, Qt::LeftButton, {}, QPoint(100, 10));
    QTest::mouseMove(frame, QPoint(130, 50));
    QTest::mouseRelease(frame, Qt::LeftButton, {}, QPoint(130, 50));
    EXPECT_EQ(window->pos(), from + QPoint(30, 40));

    events.clear();
    QTest::mouseClick(frame->findChild<QAbstractButton*>("minimise"), Qt::LeftButton);
    EXPECT_TRUE(window->isMinimized());
    EXPECT_EQ(load_and_size_events(), Events{"skinned size"});
    window->showNormal();
    QTest::qWait(20);
    QTest::mouseClick(frame->findChild<QAbstractButton*>("close"), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(skinned.window(), nullptr);
}

TEST_F(WindowTest, DoEventsDispatchesWaitingEvents) {
    bool ran = false;
    QMetaObject::invokeMethod(qApp, [&] { ran = true; }, Qt::QueuedConnection);
    rt_do_events();
    EXPECT_TRUE(ran);
}

}  // namespace
