// The player window's test fixture, shared by its tests on the offscreen platform and under a
// window manager: a main window with two stream rows of a sample site, a watch on the page
// builds, and a main() with a real browser engine.
#pragma once

#include "app/globals.h"
#include "app/main_window.h"
#include "app/player_page.h"
#include "app/player_window.h"
#include "platform/gbk.h"
#include "platform/rt.h"
#include "platform/ui/browser_box.h"
#include "platform/ui/controls.h"
#include "platform/ui/list_view.h"
#include "platform/ui/window.h"
#include "support/browser_test_env.h"
#include "support/sample_site.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <functional>
#include <string>
#include <vector>

const std::string site = std::string("https://") + FLORVANE_CATALOGUE_HOST;
const Text first_stream = site + "/nocors/hls/1-1/index.m3u8?a=1&b=2";
const Text second_stream = site + "/nocors/hls/1-2/index.m3u8";

inline QString page_path() { return QString::fromStdString(utf8_of(flash_page_path)); }

// The page for a stream in a player window whose whole rectangle has this size.
inline std::string page_for(const Text& url, int window_height = 490, int window_width = 822) {
    return player_page(url, window_height - 35, window_width - 15).str();
}
inline std::string page_for(const Text& url, const QRect& window) {
    return page_for(url, window.height(), window.width());
}

// Watches the page builds from the moment it is made until it goes: the pages the program
// writes, and the navigations of the player's browser box it asks for, as it makes them (not
// as the engine reports them, which may fold a navigation into the next one).
//
// `at_page` runs as each page is written, with the number written so far: that page's build
// then waits a second before it navigates, so timers it starts for less than that fire during
// the wait, however busy the machine (timers set before a click may fire while the window is
// still being made, or between two steps).
class BuildWatch {
public:
    explicit BuildWatch(std::function<void(std::size_t written)> at_page = {}) : at_page_(std::move(at_page)) {
        watch_player_page({[this](const Text& page) {
                               pages_.push_back(page.str());
                               if (at_page_) at_page_(pages_.size());
                           },
                           [this] { ++navigations_; }});
    }
    ~BuildWatch() { watch_player_page({}); }
    BuildWatch(const BuildWatch&) = delete;
    BuildWatch& operator=(const BuildWatch&) = delete;

    const std::vector<std::string>& pages() const { return pages_; }
    int navigations() const { return navigations_; }

    // Waits until `count` navigations have been asked for, and a little longer for any
    // stray one.
    void settle(int count) {
        EXPECT_TRUE(wait_until([&] { return navigations() >= count; }, 15000));
        QTest::qWait(300);
    }

private:
    std::function<void(std::size_t)> at_page_;
    std::vector<std::string> pages_;
    int navigations_ = 0;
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

inline int player_test_main(int argc, char** argv) {
    prepare_browser_test();
    QApplication application(argc, argv);
    start_window_kit();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
