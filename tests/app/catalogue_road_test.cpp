// The catalogue road end to end: the main window on the offscreen platform, the sample site
// (or a misbehaving server) on loopback over real HTTPS, from the button click or the
// double-click on.
#include "arriving_during_work.h"
#include "app/catalogue_fetch.h"
#include "app/globals.h"
#include "app/main_window.h"
#include "platform/gbk.h"
#include "platform/http_request.h"
#include "platform/ui/controls.h"
#include "platform/ui/list_view.h"
#include "platform/ui/picture_box.h"
#include "platform/ui/tab_control.h"
#include "platform/ui/window.h"
#include "support/raw_test_server.h"
#include "support/sample_site.h"
#include "support/test_https_server.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTest>
#include <QTimer>

#include <fstream>
#include <random>
#include <sstream>

namespace {

const std::string base_url = std::string("https://") + FLORVANE_CATALOGUE_HOST + "/";
// "复仇者联盟" as the program sends it.
const std::string avengers = "%E5%A4%8D%E4%BB%87%E8%80%85%E8%81%94%E7%9B%9F";

template <class T>
T* control(const char* name) {
    T* c = main_window.control<T>(QString::fromUtf8(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}

std::string text_of_label(const char* name) { return utf8_of(control<Label>(name)->gbk_text()); }

void type_keyword(const std::string& keyword) {
    control<EditBox>("编辑框EX1")->set_gbk_text(gbk(keyword));
}

void click(const char* button) {
    QTest::mouseClick(control<Button>(button), Qt::LeftButton);
}

void search_for(const std::string& keyword) {
    control<TabControl>("选择夹EX1")->set_current_tab(1);
    type_keyword(keyword);
    click("an搜索");
}

void double_click_row(int row) {
    ListView* list = control<ListView>("lbk搜索结果");
    const QRect cell = list->visualRect(list->model()->index(row - 1, 1));
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cell.center());
}

std::vector<std::string> row_texts(const char* list_name, int row) {
    ListView* list = control<ListView>(list_name);
    std::vector<std::string> cells;
    for (int column = 1; column <= list->columnCount(); ++column) cells.push_back(utf8_of(list->cell(row, column)));
    return cells;
}

// What the result tab shows, and the paging state behind it.
struct ResultState {
    int rows;
    std::vector<std::string> first_row;
    std::string status;
    bool previous_disabled, next_disabled;
    int tab, page, pages;
    bool operator==(const ResultState&) const = default;
};

ResultState result_state() {
    return {control<ListView>("lbk搜索结果")->rowCount(),
            row_texts("lbk搜索结果", 1),
            text_of_label("bq状态"),
            control<Button>("an上一页")->is_disabled(),
            control<Button>("an下一页")->is_disabled(),
            control<TabControl>("选择夹EX1")->current_tab(),
            current_page,
            page_count};
}

// Watches for the tip box while a handler runs: records its caption and text, and closes it
// at once unless it is to close by itself.
class TipWatch {
public:
    explicit TipWatch(bool close_at_once) {
        QObject::connect(&poll_, &QTimer::timeout, [this, close_at_once] {
            QWidget* box = QApplication::activeModalWidget();
            if (!box || box->objectName() != "message_box" || shown_) return;
            shown_ = true;
            caption_ = box->windowTitle().toStdString();
            text_ = utf8_of(box->findChild<Label*>("text")->gbk_text());
            if (close_at_once) box->findChild<Button*>("ok")->click();
        });
        poll_.start(20);
    }
    bool shown() const { return shown_; }
    const std::string& caption() const { return caption_; }
    const std::string& text() const { return text_; }

private:
    QTimer poll_;
    bool shown_ = false;
    std::string caption_, text_;
};

void expect_failure_tip(const TipWatch& tip) {
    EXPECT_TRUE(tip.shown());
    EXPECT_EQ(tip.caption().rfind("提示 :", 0), 0u) << tip.caption();
    EXPECT_EQ(tip.text(), "未搜索到,或者网络异常,请重试或者换关键字!");
}

// The catalogue headers as they arrive. The HTTP layer sends Host first (where libcurl puts
// it) and the true body length in place of the set's constant (none on a GET); the other
// seven keep the set's order.
void expect_catalogue_headers(const RecordedRequest& request) {
    const std::vector<std::string> in_order = {"Accept", "Referer", "Accept-Language", "User-Agent",
                                               "Content-Type", "Connection", "Cache-Control"};
    std::vector<std::string> names;
    for (const std::string& name : request.header_names())
        if (std::find(in_order.begin(), in_order.end(), name) != in_order.end()) names.push_back(name);
    EXPECT_EQ(names, in_order);
    EXPECT_EQ(request.header("Accept"), "application/x-ms-application, image/jpeg, application/xaml+xml, "
                                        "image/gif, image/pjpeg, application/x-ms-xbap, */*");
    EXPECT_EQ(request.header("Referer"), base_url + "?m=vod-type-id-4.html");
    EXPECT_EQ(request.header("Accept-Language"), "zh-CN");
    EXPECT_EQ(request.header("User-Agent"), "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 "
                                            "(KHTML, like Gecko) Chrome/73.0.3683.75 Safari/537.36");
    EXPECT_EQ(request.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(request.header("Host"), FLORVANE_CATALOGUE_HOST);
    EXPECT_EQ(request.header("Connection"), "Keep-Alive");
    EXPECT_EQ(request.header("Cache-Control"), "no-cache");
    const auto length = request.header("Content-Length");
    EXPECT_EQ(length.value_or("0"), std::to_string(request.body.size()));
}

TEST(CatalogueHeaderSet, NinePairsInTheirOrder) {
    EXPECT_EQ(utf8_of(catalogue_header_set().to_header_text()),
              "Accept: application/x-ms-application, image/jpeg, application/xaml+xml, image/gif, "
              "image/pjpeg, application/x-ms-xbap, */*\r\n"
              "Referer: " + base_url + "?m=vod-type-id-4.html\r\n"
              "Accept-Language: zh-CN\r\n"
              "User-Agent: Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
              "Chrome/73.0.3683.75 Safari/537.36\r\n"
              "Content-Type: application/x-www-form-urlencoded\r\n"
              "Host: " FLORVANE_CATALOGUE_HOST "\r\n"
              "Content-Length: 62\r\n"
              "Connection: Keep-Alive\r\n"
              "Cache-Control: no-cache");
}

class CatalogueRoad : public ::testing::Test {
protected:
    void SetUp() override {
        current_page = 0;
        page_count = 0;
    }
};

TEST_F(CatalogueRoad, SearchFillsTheResultTab) {
    SampleSite site;
    search_for("复仇者联盟");

    ListView* list = control<ListView>("lbk搜索结果");
    ASSERT_EQ(list->rowCount(), 10);
    EXPECT_EQ(row_texts("lbk搜索结果", 1),
              (std::vector<std::string>{"1", "复仇者联盟", "动作片", "2024-05-18", base_url + "?m=vod-detail-id-1.html"}));
    EXPECT_EQ(row_texts("lbk搜索结果", 10)[0], "10");
    EXPECT_EQ(text_of_label("bq状态"), "共12条数据  当前:1/2");
    EXPECT_TRUE(control<Button>("an上一页")->is_disabled());
    EXPECT_FALSE(control<Button>("an下一页")->is_disabled());
    EXPECT_EQ(control<TabControl>("选择夹EX1")->current_tab(), 2);
    EXPECT_EQ(current_page, 1);
    EXPECT_EQ(page_count, 2);

    const auto requests = site.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/index.php?m=vod-search");
    EXPECT_EQ(requests[0].body, "wd=" + avengers + "&submit=search");
    expect_catalogue_headers(requests[0]);
}

TEST_F(CatalogueRoad, PagingAsksForTheNeighbouringPagesWithTheKeywordReadAnew) {
    SampleSite site;
    search_for("复仇者联盟");

    click("an下一页");
    EXPECT_EQ(control<ListView>("lbk搜索结果")->rowCount(), 2);
    EXPECT_EQ(row_texts("lbk搜索结果", 1)[1], "复仇者联盟 第一季");
    EXPECT_EQ(text_of_label("bq状态"), "共12条数据  当前:2/2");
    EXPECT_FALSE(control<Button>("an上一页")->is_disabled());
    EXPECT_TRUE(control<Button>("an下一页")->is_disabled());

    click("an上一页");
    EXPECT_EQ(control<ListView>("lbk搜索结果")->rowCount(), 10);
    EXPECT_TRUE(control<Button>("an上一页")->is_disabled());
    EXPECT_FALSE(control<Button>("an下一页")->is_disabled());

    // The keyword is read from the edit box at each click.
    type_keyword("复仇者");
    click("an下一页");
    EXPECT_EQ(control<ListView>("lbk搜索结果")->rowCount(), 2);

    // Spaces are not trimmed: they are encoded and sent.
    search_for("联盟 ");
    EXPECT_EQ(control<ListView>("lbk搜索结果")->rowCount(), 2);

    const auto requests = site.requests();
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests[1].method, "GET");
    EXPECT_EQ(requests[1].target, "/index.php?m=vod-search-pg-2-wd-" + avengers + ".html");
    EXPECT_EQ(requests[1].body, "");
    expect_catalogue_headers(requests[1]);
    EXPECT_EQ(requests[2].target, "/index.php?m=vod-search-pg-1-wd-" + avengers + ".html");
    EXPECT_EQ(requests[3].target, "/index.php?m=vod-search-pg-2-wd-%E5%A4%8D%E4%BB%87%E8%80%85.html");
    EXPECT_EQ(requests[4].body, "wd=%E8%81%94%E7%9B%9F%20&submit=search");
}

TEST_F(CatalogueRoad, NoHitsShowsTheTipWhichClosesByItselfAndChangesNothing) {
    SampleSite site;
    search_for("复仇者联盟");
    const ResultState before = result_state();

    QElapsedTimer clock;
    clock.start();
    TipWatch tip(false);
    search_for("没有这部片子");
    EXPECT_GE(clock.elapsed(), 2900);
    expect_failure_tip(tip);
    control<TabControl>("选择夹EX1")->set_current_tab(2);
    EXPECT_EQ(result_state(), before);
}

// A page click that shows nothing leaves the page number, counter and buttons as before it,
// so the next click asks for the page beside the one shown.
TEST_F(CatalogueRoad, StoppedServerShowsTheTipAndThePageClickIsUndone) {
    SampleSite site;
    search_for("复仇者联盟");
    const ResultState page_one = result_state();
    site.stop();

    QElapsedTimer clock;
    clock.start();
    TipWatch tip(false);
    click("an下一页");
    EXPECT_GE(clock.elapsed(), 2900);
    expect_failure_tip(tip);
    EXPECT_EQ(result_state(), page_one);

    SampleSite again;
    click("an下一页");
    const ResultState page_two = result_state();
    EXPECT_EQ(page_two.page, 2);
    EXPECT_EQ(page_two.status, "共12条数据  当前:2/2");
    again.stop();
    TipWatch second_tip(true);
    click("an上一页");
    expect_failure_tip(second_tip);
    EXPECT_EQ(result_state(), page_two);

    SampleSite third;
    click("an上一页");
    EXPECT_EQ(result_state(), page_one);
    const auto requests = again.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/index.php?m=vod-search-pg-2-wd-" + avengers + ".html");
    ASSERT_EQ(third.requests().size(), 1u);
    EXPECT_EQ(third.requests()[0].target, "/index.php?m=vod-search-pg-1-wd-" + avengers + ".html");
}

// A click that reaches the button through the event queue.
void queue_click(const char* button) {
    QMetaObject::invokeMethod(control<Button>(button), &QAbstractButton::click, Qt::QueuedConnection);
}

void queue_double_click_row(int row) {
    QMetaObject::invokeMethod(control<ListView>("lbk搜索结果"), [row] { double_click_row(row); }, Qt::QueuedConnection);
}

// A stuck mouse button: thousands of search clicks queued while a page of 400 hits is cut.
// They fold into one search after the running one, which stops without writing: one result
// page shows, the site sees two requests, and no click runs inside another.
TEST_F(CatalogueRoad, ThousandsOfSearchClicksDuringASearchEndInOneResultPage) {
    SampleSite site({"--page-size", "400", "--generated", "3000"});
    ArrivingDuringWork clicks(1, [] {
        for (int i = 0; i < 3000; ++i) queue_click("an搜索");
    });
    search_for("示例影片");

    EXPECT_EQ(clicks.deepest(), 1);
    ListView* list = control<ListView>("lbk搜索结果");
    ASSERT_EQ(list->rowCount(), 400);
    EXPECT_EQ(row_texts("lbk搜索结果", 1)[1], "示例影片 0001");
    EXPECT_EQ(row_texts("lbk搜索结果", 400)[0], "400");
    EXPECT_EQ(text_of_label("bq状态"), "共3000条数据  当前:1/8");
    EXPECT_TRUE(control<Button>("an上一页")->is_disabled());
    EXPECT_FALSE(control<Button>("an下一页")->is_disabled());
    EXPECT_EQ(current_page, 1);
    EXPECT_EQ(page_count, 8);
    const auto requests = site.requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const RecordedRequest& request : requests) EXPECT_EQ(request.target, "/index.php?m=vod-search");

    // The same for page clicks: they fold into one turn, to the page beside the one shown.
    ArrivingDuringWork page_clicks(1, [] {
        for (int i = 0; i < 3000; ++i) queue_click("an下一页");
    });
    click("an下一页");
    EXPECT_EQ(page_clicks.deepest(), 1);
    EXPECT_EQ(text_of_label("bq状态"), "共3000条数据  当前:2/8");
    EXPECT_EQ(row_texts("lbk搜索结果", 1)[1], "示例影片 0401");
    EXPECT_EQ(site.requests().size(), 4u);
    EXPECT_EQ(site.requests().back().target, "/index.php?m=vod-search-pg-2-wd-%E7%A4%BA%E4%BE%8B%E5%BD%B1%E7%89%87.html");
}

// The later of two searches decides the result tab, whichever of them is cut first.
TEST_F(CatalogueRoad, SearchDuringASearchLeavesTheLaterOnesResults) {
    SampleSite site;
    search_for("联盟 ");
    const ResultState later_alone = result_state();
    search_for("复仇者");  // something else on show

    ArrivingDuringWork later(1, [] {
        type_keyword("联盟 ");
        queue_click("an搜索");
    });
    search_for("复仇者联盟");
    EXPECT_EQ(later.deepest(), 1);
    EXPECT_EQ(result_state(), later_alone);
    EXPECT_EQ(site.requests().back().body, "wd=%E8%81%94%E7%9B%9F%20&submit=search");
}

// "Next page" clicked on the list on show while a search for another keyword runs waits for
// the search: its results show, and the click then turns from the page it shows, within its
// pages (a list of one page turns none).
TEST_F(CatalogueRoad, PageClickDuringASearchWaitsForItAndTurnsWithinItsPages) {
    SampleSite site;
    struct Case {
        const char* keyword;
        int page;
        std::size_t requests;  // of the search and the click
    };
    for (const Case c : {Case{"流浪地球", 1, 1}, Case{"复仇者", 2, 2}}) {
        SCOPED_TRACE(c.keyword);
        search_for("复仇者联盟");  // page 1 of 2 on show
        const std::size_t before = site.requests().size();
        TipWatch tip(true);
        ArrivingDuringWork clicks(1, [] { queue_click("an下一页"); });
        search_for(c.keyword);
        EXPECT_EQ(clicks.deepest(), 1);
        EXPECT_FALSE(tip.shown());
        EXPECT_EQ(current_page, c.page);
        EXPECT_EQ(text_of_label("bq状态"), "共" + std::to_string(c.page == 1 ? 2 : 12) + "条数据  当前:" +
                                               std::to_string(c.page) + "/" + std::to_string(c.page));
        const auto requests = site.requests();
        ASSERT_EQ(requests.size(), before + c.requests);
        EXPECT_EQ(requests[before].target, "/index.php?m=vod-search");
    }
}

// What the detail tab shows.
struct DetailState {
    std::string title, score, synopsis;
    QImage poster;
    std::vector<std::vector<std::string>> streams;
    int tab;
    bool operator==(const DetailState&) const = default;
};

DetailState detail_state() {
    DetailState state{text_of_label("bq影片标题"), text_of_label("bq评分"), text_of_label("bq影片介绍"),
                      control<PictureBox>("tpk海报")->picture().toImage(), {},
                      control<TabControl>("选择夹EX1")->current_tab()};
    for (int row = 1; row <= control<ListView>("lbk云播地址")->rowCount(); ++row)
        state.streams.push_back(row_texts("lbk云播地址", row));
    return state;
}

TEST_F(CatalogueRoad, DoubleClickDuringADetailLoadLeavesTheLaterRowWhole) {
    SampleSite site;
    search_for("复仇者联盟");
    double_click_row(3);
    const DetailState row_three = detail_state();
    ASSERT_EQ(row_three.title, "复仇者联盟3：无限战争");
    double_click_row(5);  // something else on show

    ArrivingDuringWork later(1, [] { queue_double_click_row(3); });
    double_click_row(1);
    EXPECT_EQ(later.deepest(), 1);
    EXPECT_EQ(detail_state(), row_three);
    // Row 1's page was stopped before its poster was asked for.
    const auto requests = site.requests();
    ASSERT_GE(requests.size(), 3u);
    EXPECT_EQ(requests[requests.size() - 3].target, "/?m=vod-detail-id-1.html");
    EXPECT_EQ(requests[requests.size() - 2].target, "/?m=vod-detail-id-3.html");
    EXPECT_EQ(requests.back().target, "/upload/vod/poster-3.jpg");
}

// A double-click on a hit of the list on show while a new search runs opens the hit that was
// clicked, once the search's results show: on a row the new list holds otherwise, and on one
// past its end.
TEST_F(CatalogueRoad, DoubleClickDuringASearchOpensTheHitClicked) {
    SampleSite site;
    struct Case {
        int page, row;
        const char* keyword;
        int rows;  // of the search
        const char* title;
        int id;
    };
    for (const Case c : {Case{2, 2, "复仇者联盟", 10, "复仇者联盟 第二季", 12},
                         Case{1, 7, "联盟 ", 2, "复仇者联盟3：无限战争（粤语版）", 7}}) {
        SCOPED_TRACE(c.title);
        search_for("复仇者联盟");
        if (c.page == 2) click("an下一页");
        ASSERT_EQ(row_texts("lbk搜索结果", c.row)[1], c.title);
        ArrivingDuringWork clicks(1, [row = c.row] { queue_double_click_row(row); });
        search_for(c.keyword);
        EXPECT_EQ(clicks.deepest(), 1);
        EXPECT_EQ(control<ListView>("lbk搜索结果")->rowCount(), c.rows);
        EXPECT_EQ(text_of_label("bq影片标题"), c.title);
        EXPECT_EQ(control<TabControl>("选择夹EX1")->current_tab(), 3);
        const auto requests = site.requests();
        ASSERT_GE(requests.size(), 2u);
        EXPECT_EQ(requests[requests.size() - 2].target, "/?m=vod-detail-id-" + std::to_string(c.id) + ".html");
    }
}

// Clicks of every kind arriving at every dispatch of a search, a page turn and a detail
// load: each ends in the state its last click makes, and no click runs inside another.
TEST_F(CatalogueRoad, MixedClicksDuringWorkEndAsTheirLastOnes) {
    SampleSite site;
    search_for("复仇者联盟");
    double_click_row(2);
    const DetailState row_two = detail_state();
    click("an下一页");
    const ResultState page_two = result_state();

    search_for("复仇者联盟");
    ArrivingDuringWork clicks(1, [] {
        queue_double_click_row(4);
        queue_click("an下一页");
        queue_click("an搜索");
        queue_double_click_row(2);
        queue_click("an下一页");
    });
    double_click_row(1);
    EXPECT_EQ(clicks.deepest(), 1);
    EXPECT_EQ(detail_state().title, row_two.title);
    EXPECT_EQ(detail_state().streams, row_two.streams);
    // The search and the page clicks fold into the last page click, from page 1, which
    // also decides the tab.
    EXPECT_EQ(result_state(), page_two);
}

// The main window closes while a search is cut, with clicks of every kind waiting: the work
// ends without touching the window, and the waiting clicks do nothing.
TEST_F(CatalogueRoad, ClosingTheMainWindowDuringWorkEndsCleanly) {
    SampleSite site;
    search_for("复仇者联盟");
    const std::size_t requests_before = site.requests().size();
    ArrivingDuringWork closing(1, [] {
        queue_click("an搜索");
        queue_double_click_row(1);
        queue_click("an下一页");
        QMetaObject::invokeMethod(main_window.window(), &QWidget::close, Qt::QueuedConnection);
        queue_click("an搜索");
    });
    search_for("复仇者联盟");
    EXPECT_EQ(main_window.window(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(site.requests().size(), requests_before + 1);  // the search that was cut
    load_main_window();
}

TEST_F(CatalogueRoad, DoubleClickOnAHitFillsTheDetailTab) {
    SampleSite site;
    search_for("复仇者联盟");
    double_click_row(3);

    EXPECT_EQ(text_of_label("bq影片标题"), "复仇者联盟3：无限战争");
    EXPECT_EQ(text_of_label("bq评分"), "8.2");
    EXPECT_EQ(text_of_label("bq影片介绍"),
              "灭霸为集齐六颗无限宝石踏上征途，复仇者联盟与银河护卫队并肩作战，迎来前所未有的浩劫。");
    PictureBox* poster = control<PictureBox>("tpk海报");
    ASSERT_FALSE(poster->is_empty());
    EXPECT_EQ(poster->picture().size(), QSize(120, 168));
    ListView* streams = control<ListView>("lbk云播地址");
    ASSERT_EQ(streams->rowCount(), 3);
    EXPECT_EQ(row_texts("lbk云播地址", 1),
              (std::vector<std::string>{"1", "高清", base_url + "hls/3-1/index.m3u8"}));
    EXPECT_EQ(row_texts("lbk云播地址", 3),
              (std::vector<std::string>{"3", "备用线路", base_url + "hls/3-3/index.m3u8"}));
    EXPECT_EQ(control<TabControl>("选择夹EX1")->current_tab(), 3);

    const auto requests = site.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(requests[1].target, "/?m=vod-detail-id-3.html");
    EXPECT_EQ(requests[1].body, "wd=&submit=search");
    expect_catalogue_headers(requests[1]);
    EXPECT_EQ(requests[2].target, "/upload/vod/poster-3.jpg");

    // The same hit again: the stream list is rebuilt, not added to.
    double_click_row(3);
    EXPECT_EQ(streams->rowCount(), 3);
    EXPECT_EQ(row_texts("lbk云播地址", 3)[0], "3");
    EXPECT_EQ(site.requests().size(), 5u);
    // A hit with fewer streams leaves only its own.
    double_click_row(5);
    EXPECT_EQ(text_of_label("bq影片标题"), "复仇者联盟（国语版）");
    EXPECT_EQ(streams->rowCount(), 1);
}

// A loopback HTTPS server standing in for the catalogue host, answering from a table.
class FakeCatalogue {
public:
    FakeCatalogue() : server_([this](const httplib::Request& req, httplib::Response& res) { answer(req, res); }) {
        route_catalogue_host(server_.port());
    }
    ~FakeCatalogue() { route_catalogue_host(0); }

    std::string page;
    int page_status = 200;
    std::string poster;
    std::vector<RecordedRequest> requests() const { return server_.requests(); }

private:
    void answer(const httplib::Request& req, httplib::Response& res) {
        const bool image = req.path.starts_with("/poster");
        res.status = image ? 200 : page_status;
        res.set_content(image ? poster : page, image ? "image/jpeg" : "text/html");
    }
    TestHttpsServer server_;
};

std::string random_bytes(std::size_t n) {
    std::mt19937 random(7);
    std::string bytes(n, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    return bytes;
}

std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string sample_poster() {
    return file_bytes(std::string(FLORVANE_TEST_DATA) + "/../../tools/sample-site/media/poster-1.jpg");
}

std::string saved_page(const std::string& name) {
    return file_bytes(std::string(FLORVANE_TEST_DATA) + "/catalogue/" + name);
}

const std::string hit = "<li><span class=\"xing_vb4\"><a href=\"?m=vod-detail-id-1.html\" target=\"_blank\">"
                        "甲</a></span><span class=\"xing_vb5\">动作片</span><span class=\"xing_vb6\">2024</span></li>";

TEST_F(CatalogueRoad, SearchRepliesWithoutHitsShowTheTipAndChangeNothing) {
    SampleSite site;
    search_for("复仇者联盟");
    const ResultState before = result_state();
    FakeCatalogue fake;
    struct Case {
        const char* name;
        std::string page;
        int status;
    };
    const Case cases[] = {
        {"empty reply", "", 200},
        {"server error page", "<html><body><h1>500 Internal Server Error</h1></body></html>", 500},
        {"random bytes", random_bytes(64 * 1024), 200},
        {"invalid UTF-8", "\xff\xfe<html>\xc3\x28\xe4\xbd</html>", 200},
        {"20 MiB without a hit", std::string(20 << 20, 'x'), 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake.page = c.page;
        fake.page_status = c.status;
        TipWatch tip(true);
        search_for("复仇者联盟");
        expect_failure_tip(tip);
        control<TabControl>("选择夹EX1")->set_current_tab(2);
        EXPECT_EQ(result_state(), before);
    }

    // Hits are found in a large page, and behind bytes that are no UTF-8.
    fake.page = std::string(20 << 20, ' ') + "\xff\xfe" + hit;
    search_for("甲");
    EXPECT_EQ(control<ListView>("lbk搜索结果")->rowCount(), 1);
    EXPECT_EQ(row_texts("lbk搜索结果", 1)[1], "甲");
}

// A page that trickles on, or one past the request object's cap, is a failed request: the
// click returns and the tip box shows.
TEST_F(CatalogueRoad, TricklingOrOversizedPagesShowTheTipAndChangeNothing) {
    SampleSite site;
    search_for("复仇者联盟");
    const ResultState before = result_state();
    RawTestServer server;
    route_catalogue_host(server.port());
    set_catalogue_phase_seconds(1);
    struct Case {
        const char* name;
        RawTestServer::Handler reply;
    };
    const Case cases[] = {
        {"trickling page", trickle_reply(std::chrono::milliseconds(200))},
        {"page announced past the cap", trickle_reply(std::chrono::milliseconds(200), default_response_body_cap + 1)},
        {"chunked page past the cap", sized_reply(default_response_body_cap + 1, true)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.set_handler(c.reply);
        QElapsedTimer clock;
        clock.start();
        TipWatch tip(true);
        search_for("复仇者联盟");
        EXPECT_LT(clock.elapsed(), 12000);  // the deadline is 4 s
        expect_failure_tip(tip);
        control<TabControl>("选择夹EX1")->set_current_tab(2);
        EXPECT_EQ(result_state(), before);
    }
    set_catalogue_phase_seconds(0);
}

// Hits without a (three-part) counter: the rows are filled, while the counter label and the
// page numbers stay, and the buttons follow the page numbers from before.
TEST_F(CatalogueRoad, HitsWithoutACounterKeepTheCounterAndPageNumbers) {
    FakeCatalogue fake;
    for (const char* page : {"results_no_counter.html", "results_broken_shape.html"}) {
        SCOPED_TRACE(page);
        fake.page = saved_page(page);
        const std::string status = text_of_label("bq状态");
        current_page = 0;
        page_count = 0;
        search_for("x");
        EXPECT_GE(control<ListView>("lbk搜索结果")->rowCount(), 1);
        EXPECT_EQ(text_of_label("bq状态"), status);
        EXPECT_EQ(current_page, 0);
        EXPECT_EQ(page_count, 0);
        EXPECT_TRUE(control<Button>("an下一页")->is_disabled());
        EXPECT_FALSE(control<Button>("an上一页")->is_disabled());
        EXPECT_EQ(control<TabControl>("选择夹EX1")->current_tab(), 2);
    }
    // The broken page's missing cells are empty.
    EXPECT_EQ(row_texts("lbk搜索结果", 3),
              (std::vector<std::string>{"3", "", "", "", base_url + "?m=vod-detail-id-3.html"}));
}

TEST_F(CatalogueRoad, BrokenDetailRepliesLeaveTheirControlsEmpty) {
    FakeCatalogue fake;
    const std::string poster_address = base_url + "poster.jpg";
    const std::string good_page = "<img class=\"lazy\" src=\"" + poster_address + "\" alt=\"\"><label>9.1</label>"
                                  "<!--介绍开始-->简介<!--介绍结束-->"
                                  "<a target=\"_black\">高清$https://v.test/a.m3u8</a>";
    struct Case {
        const char* name;
        std::string detail_address;
        std::string page;
        int status;
        std::string poster;
        std::string score, synopsis;
        int streams;
        bool picture;
    };
    const std::string big_image = sample_poster() + std::string(50 << 20, '\0');
    const Case cases[] = {
        {"well formed", base_url + "?m=vod-detail-id-1.html", good_page, 200, sample_poster(), "9.1", "简介", 1, true},
        {"empty reply", base_url + "?m=vod-detail-id-1.html", "", 200, sample_poster(), "", "", 0, false},
        {"server error page", base_url + "x", "<h1>500</h1>", 500, sample_poster(), "", "", 0, false},
        {"random bytes", base_url + "x", random_bytes(64 * 1024), 200, sample_poster(), "", "", 0, false},
        {"20 MiB page", base_url + "x", std::string(20 << 20, 'a') + good_page, 200, sample_poster(), "9.1", "简介", 1, true},
        {"invalid UTF-8 in the synopsis", base_url + "x",
         "<label>7</label><!--介绍开始-->\xff好\xc3<!--介绍结束-->", 200, "", "7", "?好?", 0, false},
        {"poster that is no image", base_url + "x", good_page, 200, random_bytes(4096), "9.1", "简介", 1, false},
        {"poster of 50 MiB", base_url + "x", good_page, 200, big_image, "9.1", "简介", 1, true},
        {"detail address that is no web address", "file:///etc/passwd", good_page, 200, sample_poster(), "", "", 0, false},
    };
    ListView* list = control<ListView>("lbk搜索结果");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake.page = c.page;
        fake.page_status = c.status;
        fake.poster = c.poster;
        list->delete_all_rows();
        const int row = list->append_row();
        list->set_cell(row, 2, "片名"_gbk);
        list->set_cell(row, 5, Text(c.detail_address));
        double_click_row(row);
        EXPECT_EQ(text_of_label("bq影片标题"), "片名");
        EXPECT_EQ(text_of_label("bq评分"), c.score);
        EXPECT_EQ(text_of_label("bq影片介绍"), c.synopsis);
        EXPECT_EQ(control<ListView>("lbk云播地址")->rowCount(), c.streams);
        EXPECT_EQ(!control<PictureBox>("tpk海报")->is_empty(), c.picture);
        EXPECT_EQ(control<TabControl>("选择夹EX1")->current_tab(), 3);
    }
}

TEST_F(CatalogueRoad, PosterAddressesOtherThanWebAddressesAreNeverFetched) {
    FakeCatalogue fake;
    ListView* list = control<ListView>("lbk搜索结果");
    for (const std::string poster : {"file:///etc/hostname", "ftp://127.0.0.1/poster.jpg", "/poster.jpg",
                                     "gopher://localhost/1"}) {
        SCOPED_TRACE(poster);
        fake.page = "<img class=\"lazy\" src=\"" + poster + "\" alt=\"\"><label>1</label>";
        fake.poster = sample_poster();
        list->delete_all_rows();
        list->set_cell(list->append_row(), 5, Text(base_url + "?m=vod-detail-id-1.html"));
        const std::size_t before = fake.requests().size();
        double_click_row(1);
        EXPECT_EQ(text_of_label("bq评分"), "1");
        EXPECT_TRUE(control<PictureBox>("tpk海报")->is_empty());
        EXPECT_EQ(fake.requests().size(), before + 1);  // the detail page only
    }
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    start_window_kit();
    load_main_window();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
