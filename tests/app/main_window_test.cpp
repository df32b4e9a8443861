/*
 * Checks the main window that load_main_window builds: its frame and place, each control's kind,
 * position, text and font, how labels elide long text, the three tabs, the two lists' columns, the
 * player page path, reloading, and the group label's clicks. Each test shares the global
 * main_window through the fixture, which loads it in SetUp after changing the working directory
 * and closes it in TearDown. Controls are looked up by their UTF-8 names, and GBK values are
 * compared as Text through the _gbk literal.
 */
#include "app/globals.h"
#include "app/main_window.h"
#include "platform/gbk.h"
#include "platform/ui/controls.h"
#include "platform/ui/kit_base.h"
#include "platform/ui/list_view.h"
#include "platform/ui/picture_box.h"
#include "platform/ui/skin_frame.h"
#include "platform/ui/tab_control.h"
#include "../ui/widget_test_main.h"

#include <QDesktopServices>
#include <QHeaderView>
#include <QRegularExpression>
#include <QTabBar>
#include <QTest>
#include <QUrlQuery>
#include <filesystem>
#include <vector>

namespace {

// Records the addresses that the shell would open.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    // Every address handed to open, in order, so a test can count the opens and compare them.
    QList<QUrl> opened;
public slots:
    // Must stay a slot, since QDesktopServices calls it by name; that is why the class has
    // Q_OBJECT and the file includes its moc output.
    void open(const QUrl& url) { opened << url; }
};

class MainWindowTest : public testing::Test {
protected:
    void SetUp() override {
        // Start from another directory than the executable's.
        std::filesystem::current_path("/tmp");
        ASSERT_EQ(load_main_window(), 0);
        window = main_window.window();
        ASSERT_NE(window, nullptr);
        // Positions of controls on tab pages are measured from this control's top-left corner.
        tabs = main_window.control<TabControl>("选择夹EX1");
        ASSERT_NE(tabs, nullptr);
    }
    void TearDown() override { close_window(window); }

    template <class T>
    T* control(const char* name) {
        // A missing control is a non-fatal failure that carries its name; callers get nullptr back
        // and skip that case.
        T* found = main_window.control<T>(QString::fromUtf8(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // Header texts are turned into Text so they can be compared with _gbk literals; each column
    // must have a header item, because it is dereferenced without a check.
    static std::vector<Text> titles(ListView* list) {
        std::vector<Text> result;
        for (int c = 0; c < list->columnCount(); ++c)
            result.push_back(text_of(list->horizontalHeaderItem(c)->text()));
        return result;
    }

    Window* window = nullptr;
    TabControl* tabs = nullptr;
};

TEST_F(MainWindowTest, IsASkinnedWindowAtItsPlace) {
    EXPECT_EQ(window->objectName(), "main_window");
    EXPECT_EQ(window->geometry(), QRect(50, 50, 722, 601));
    EXPECT_EQ(window->outer_width(), 722);
    EXPECT_EQ(window->outer_height(), 601);
    EXPECT_EQ(window->caption(), "Florvane"_gbk);
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    auto* frame = control<SkinFrame>("窗口EX1");
    // The skin's title bar spans the full 722-pixel width at the top, SkinFrame::title_height
    // tall.
    EXPECT_EQ(frame->geometry(), QRect(0, 0, 722, SkinFrame::title_height));
    EXPECT_EQ(frame->findChild<QLabel*>("title")->text(), "Florvane");
}

TEST_F(MainWindowTest, ControlsHaveTheirKindPlaceTextAndFont) {
    struct Case {
        const char* name;
        const QMetaObject* kind;
        int tab;  // 0: on the window
        QRect place;
        const char* text;  // nullptr: not checked
        int pixel_height;  // 0: the kit's default font
        bool bold;
    };
    const Case cases[] = {
        {"AI识别", &Label::staticMetaObject, 0, {531, 32, 184, 30}, nullptr, 18, true},
        {"选择夹EX1", &TabControl::staticMetaObject, 0, {1, 56, 720, 544}, nullptr, 0, false},
        {"编辑框EX1", &EditBox::staticMetaObject, 1, {128, 128, 440, 48}, "复仇者联盟", 12, false},
        {"an搜索", &Button::staticMetaObject, 1, {240, 248, 200, 72}, "搜索", 0, false},
        {"lbk搜索结果", &ListView::staticMetaObject, 2, {0, 40, 720, 472}, nullptr, 0, false},
        {"an上一页", &Button::staticMetaObject, 2, {183, 516, 72, 24}, "上一页", 12, false},
        {"an下一页", &Button::staticMetaObject, 2, {478, 517, 72, 24}, "下一页", 12, false},
        {"bq状态", &Label::staticMetaObject, 2, {254, 519, 224, 23}, "共92条数据  当前:1/2页", 16, false},
        {"tpk海报", &PictureBox::staticMetaObject, 3, {7, 112, 230, 322}, nullptr, 0, false},
        {"bq影片标题", &Label::staticMetaObject, 3, {256, 48, 319, 40}, "影片标题", 24, true},
        {"bq评分", &Label::staticMetaObject, 3, {608, 48, 55, 32}, "6.6", 26, true},
        {"标签EX1", &Label::staticMetaObject, 3, {242, 152, 110, 32}, "影片介绍:", 20, false},
        {"bq影片介绍", &Label::staticMetaObject, 3, {246, 185, 241, 231}, "", 14, true},
        {"lbk云播地址", &ListView::staticMetaObject, 3, {519, 96, 192, 384}, nullptr, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* widget = control<QWidget>(c.name);
        if (!widget) continue;
        // For example, 编辑框EX1 is expected at (128,128) from the tab control, which itself sits at
        // (1,56) on the window.
        QWidget* origin = c.tab ? static_cast<QWidget*>(tabs) : window;
        if (c.tab) {
            // Tab numbers here are 1-based: page(1) is the first page, matching current_tab()
            // being 1 at start.
            EXPECT_TRUE(tabs->page(c.tab)->isAncestorOf(widget));
        }
        // mapTo sums the offsets of every parent in between, so the nesting inside a page does not
        // change the result.
        EXPECT_EQ(QRect(widget->mapTo(origin, QPoint(0, 0)), widget->size()), c.place);
        EXPECT_TRUE(widget->metaObject()->inherits(c.kind)) << widget->metaObject()->className();
        // Bold is checked only together with a pixel height; cases with 0 leave the font
        // unchecked.
        if (c.pixel_height) {
            EXPECT_EQ(widget->font().pixelSize(), c.pixel_height);
            EXPECT_EQ(widget->font().bold(), c.bold);
        }
        if (c.text) {
            EXPECT_EQ(widget->property("text").toString(), QString::fromUtf8(c.text));
        }
    }
    // The UTF-8 property text and the GBK text must agree for the same control.
    EXPECT_EQ(control<EditBox>("编辑框EX1")->gbk_text(), "复仇者联盟"_gbk);
    EXPECT_EQ(control<Label>("bq状态")->gbk_text(), "共92条数据  当前:1/2页"_gbk);
    EXPECT_FALSE(control<Label>("AI识别")->gbk_text().empty());
    EXPECT_TRUE(control<PictureBox>("tpk海报")->is_empty());
    EXPECT_FALSE(control<Button>("an上一页")->is_disabled());
    EXPECT_FALSE(control<Button>("an下一页")->is_disabled());
}

TEST_F(MainWindowTest, SiteTextLabelsShowWhatFitsAndKeepTheWholeText) {
    struct Case {
        const char* name;
        Text long_text;
        bool one_line;
    };
    // 60 copies of an 8-character sentence gives 480 characters, more than the synopsis label can
    // show.
    const Text long_synopsis = [] { Text t; for (int i = 0; i < 60; ++i) t += "很长的影片介绍。"_gbk; return t; }();
    const Case cases[] = {
        {"bq影片标题", "复仇者联盟4：终局之战 导演剪辑加长版"_gbk, true},
        {"bq评分", "9.15分"_gbk, true},
        {"bq状态", "共123456789条数据  当前:12345/67890页"_gbk, true},
        {"bq影片介绍", long_synopsis, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Label* label = control<Label>(c.name);
        if (!label) continue;
        EXPECT_EQ(label->toolTip(), QString());  // the initial texts show whole
        // Setting a text that does not fit cuts only what is shown: gbk_text still returns it
        // whole, and the tooltip becomes non-empty.
        label->set_gbk_text(c.long_text);
        EXPECT_EQ(label->gbk_text(), c.long_text);
        EXPECT_FALSE(label->toolTip().isEmpty());
        const QStringList lines = label->shown_lines();
        ASSERT_FALSE(lines.isEmpty());
        // U+2026 is the horizontal ellipsis that marks where the shown text was cut.
        EXPECT_TRUE(lines.back().endsWith(QChar(0x2026))) << lines.back().toStdString();
        if (c.one_line) EXPECT_EQ(lines.size(), 1);
        else EXPECT_LE(lines.size() * label->fontMetrics().height(), label->height());
    }
}

TEST_F(MainWindowTest, HasThreeTabsWithTheFirstCurrent) {
    ASSERT_EQ(tabs->tab_count(), 3);
    EXPECT_EQ(tabs->tab_bar()->tabText(0), "全网搜索");
    EXPECT_EQ(tabs->tab_bar()->tabText(1), "搜索结果");
    EXPECT_EQ(tabs->tab_bar()->tabText(2), "详情页面");
    // Tab bar index 0 is the current tab, reported 1-based as 1.
    EXPECT_EQ(tabs->current_tab(), 1);
}

TEST_F(MainWindowTest, ListsHaveTheirColumnsAndNoRows) {
    auto* results = control<ListView>("lbk搜索结果");
    auto* streams = control<ListView>("lbk云播地址");
    EXPECT_EQ(titles(results), (std::vector<Text>{"序号"_gbk, "影片名称"_gbk, "影片类别"_gbk,
                                                  "更新时间"_gbk, "网址"_gbk}));
    EXPECT_EQ(titles(streams), (std::vector<Text>{"序号"_gbk, "片源"_gbk, "播放链接"_gbk}));
    EXPECT_EQ(results->rowCount(), 0);
    EXPECT_EQ(streams->rowCount(), 0);

    struct Column {
        ListView* list;
        int width;  // 0: hidden
        int pixel_height;
        bool bold;
        QColor colour;
    };
    // Entries follow each list's column order; the link columns (网址, 播放链接) are hidden, so their
    // widths are not checked.
    const Column columns[] = {
        {results, 50, 14, false, {236, 236, 236}}, {results, 450, 14, false, {236, 236, 236}},
        {results, 100, 14, false, {0, 0, 255}},    {results, 100, 14, false, {128, 128, 0}},
        {results, 0, 15, true, {0, 0, 0}},        {streams, 50, 14, false, {236, 236, 236}},
        {streams, 150, 14, false, {236, 236, 236}}, {streams, 0, 14, false, {0, 0, 255}},
    };
    // One row is added so that set_cell has a cell to write and format.
    results->append_row();
    streams->append_row();
    int column = 0;
    ListView* list = nullptr;
    for (const Column& c : columns) {
        // The column counter restarts at 1 whenever the list changes, so the sixth entry is column
        // 1 of streams; set_cell takes 1-based row and column, Qt's item and width calls take
        // 0-based ones.
        column = c.list == list ? column + 1 : 1;
        list = c.list;
        SCOPED_TRACE(column);
        EXPECT_EQ(list->isColumnHidden(column - 1), c.width == 0);
        if (c.width) {
            EXPECT_EQ(list->columnWidth(column - 1), c.width);
        }
        list->set_cell(1, column, "x"_gbk);
        QTableWidgetItem* cell = list->item(0, column - 1);
        // The font and colour are read after set_cell, so they must be applied when a cell is
        // written.
        EXPECT_EQ(cell->font().families().front(), "微软雅黑");
        EXPECT_EQ(cell->font().pixelSize(), c.pixel_height);
        EXPECT_EQ(cell->font().bold(), c.bold);
        EXPECT_EQ(cell->foreground().color(), c.colour);
    }
}

TEST_F(MainWindowTest, PlayerPagePathLiesInTheExecutablesDirectory) {
    // /proc/self/exe links to the running executable on Linux; its parent is the directory the
    // page path must use, converted to GBK.
    const auto exe_dir = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    EXPECT_EQ(flash_page_path, gbk((exe_dir / "VNTR_Flash.html").string()));
}

TEST_F(MainWindowTest, LoadingAgainKeepsTheOpenWindow) {
    control<ListView>("lbk搜索结果")->append_row();
    // A second load reuses the open window: the row added before it survives, and the columns are
    // not added again (still 5).
    EXPECT_EQ(load_main_window(), 0);
    EXPECT_EQ(main_window.window(), window);
    EXPECT_EQ(control<ListView>("lbk搜索结果")->columnCount(), 5);
    EXPECT_EQ(control<ListView>("lbk搜索结果")->rowCount(), 1);
}

TEST_F(MainWindowTest, EachReleaseOverTheGroupLabelOpensTheGroupJoinPage) {
    UrlRecorder recorder;
    // Routes every https open to the recorder, and it is removed before any ASSERT can return
    // early and leave the handler in place.
    QDesktopServices::setUrlHandler("https", &recorder, "open");
    auto* label = control<Label>("AI识别");
    QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(20, 10));
    // A right click opens nothing, while both left clicks, at different points on the label, each
    // open the page, so exactly two equal addresses are expected.
    QTest::mouseClick(label, Qt::RightButton, {}, QPoint(20, 10));
    QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(150, 20));
    QDesktopServices::unsetUrlHandler("https");

    ASSERT_EQ(recorder.opened.size(), 2);
    EXPECT_EQ(recorder.opened[0], recorder.opened[1]);
    const QUrl& url = recorder.opened[0];
    EXPECT_EQ(url.scheme(), "https");
    EXPECT_FALSE(url.host().isEmpty());
    EXPECT_EQ(url.path(), "/wpa/qunwpa");
    QUrlQuery query(url);
    ASSERT_EQ(query.queryItems().size(), 1);
    // The single query item, idkey, must be exactly 64 lower-case hex digits.
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{64}$").match(query.queryItemValue("idkey")).hasMatch());
}

}  // namespace

#include "main_window_test.moc"
