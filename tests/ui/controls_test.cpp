/*
 * Tests the GBK-facing Qt widgets of the kit. It checks colour references; ListView columns,
 * cells, fonts and double clicks, all counted from one; Label plain-text display, eliding,
 * tooltips and painting; Button disabling; EditBox round trips; TabControl numbering and page
 * placement; and PictureBox decoding. Text values enter and leave as GBK bytes and are compared
 * with QString through text_of. ListViewTest builds a fresh three-column list for each test.
 */
#include "platform/gbk.h"
#include "platform/ui/controls.h"
#include "platform/ui/fonts.h"
#include "platform/ui/kit_base.h"
#include "platform/ui/list_view.h"
#include "platform/ui/picture_box.h"
#include "platform/ui/tab_control.h"
#include "widget_test_main.h"

#include <QBuffer>
#include <QHeaderView>
#include <QImage>
#include <QTest>
#include <QTextDocument>
#include <memory>
#include <utility>
#include <vector>

namespace {

// colour_of takes the low byte as red, the next as green and the third as blue, and ignores the
// top byte. For example, 0x12345678 gives red 0x78, green 0x56 and blue 0x34.
TEST(ColourTest, ColourReferencesAreBlueGreenRed) {
    const std::pair<ColourRef, QColor> cases[] = {
        {0xFF0000, QColor(0, 0, 255)},     {0x008080, QColor(128, 128, 0)},
        {0xECECEC, QColor(236, 236, 236)}, {0x000000, QColor(0, 0, 0)},
        {0x0000FF, QColor(255, 0, 0)},     {0x12345678, QColor(0x78, 0x56, 0x34)},
    };
    for (auto& [ref, colour] : cases) EXPECT_EQ(colour_of(ref), colour) << std::hex << ref;
}

class ListViewTest : public testing::Test {
protected:
    // The three columns are appended in order because no position is given. The third has width
    // zero, which hides it while it still holds cells.
    void SetUp() override {
        list->resize(400, 300);
        list->insert_column(std::nullopt, 60, "序号"_gbk, {"微软雅黑"_gbk, 14, false, 0xECECEC});
        list->insert_column(std::nullopt, 200, "名称"_gbk, {"微软雅黑"_gbk, 15, true, 0xFF0000});
        list->insert_column(std::nullopt, 0, "网址"_gbk, {"微软雅黑"_gbk, 14, false, 0});
    }
    std::vector<Text> titles() const {
        std::vector<Text> result;
        for (int c = 0; c < list->columnCount(); ++c)
            result.push_back(text_of(list->horizontalHeaderItem(c)->text()));
        return result;
    }
    std::unique_ptr<ListView> list = std::make_unique<ListView>();
};

TEST_F(ListViewTest, ColumnsAreInsertedAtTheirPositionsAndWidthZeroHides) {
    EXPECT_EQ(titles(), (std::vector<Text>{"序号"_gbk, "名称"_gbk, "网址"_gbk}));
    EXPECT_FALSE(list->isColumnHidden(0));
    EXPECT_EQ(list->columnWidth(1), 200);
    EXPECT_TRUE(list->isColumnHidden(2));

    // Positions count from one: inserting at 1 puts "A" first, and 3 lands between the first and
    // second original columns. The hidden column moves to 0-based index 4.
    list->insert_column(1, 30, "A"_gbk, {});
    list->insert_column(3, 30, "B"_gbk, {});
    list->insert_column(99, 30, "C"_gbk, {});  // past the last: appended
    EXPECT_EQ(titles(), (std::vector<Text>{"A"_gbk, "序号"_gbk, "B"_gbk, "名称"_gbk, "网址"_gbk, "C"_gbk}));
    EXPECT_TRUE(list->isColumnHidden(4));
}

// append_row returns the new row's 1-based number. set_cell and cell take 1-based row and column,
// so cell(2, 2) is Qt's item(1, 1).
TEST_F(ListViewTest, RowsCountFromOneAndCellsKeepTheirText) {
    EXPECT_EQ(list->append_row(), 1);
    EXPECT_EQ(list->append_row(), 2);
    list->set_cell(2, 2, "复仇者联盟"_gbk);
    list->set_cell(2, 3, "https://x/1.html"_gbk);
    EXPECT_EQ(list->cell(2, 2), "复仇者联盟"_gbk);
    EXPECT_EQ(list->cell(2, 3), "https://x/1.html"_gbk);  // hidden columns hold text too
    EXPECT_EQ(list->cell(1, 2), Text());

    // Outside the list nothing is written and reading gives the empty text.
    const std::pair<int, int> outside[] = {{0, 1}, {3, 1}, {1, 0}, {1, 4}, {-1, -1}};
    for (auto [row, column] : outside) {
        list->set_cell(row, column, "x"_gbk);
        EXPECT_EQ(list->cell(row, column), Text()) << row << "," << column;
    }

    list->delete_all_rows();
    EXPECT_EQ(list->rowCount(), 0);
    EXPECT_EQ(list->append_row(), 1);
    EXPECT_EQ(list->cell(1, 2), Text());
}

TEST_F(ListViewTest, CellsTakeTheirColumnsFontAndColour) {
    list->append_row();
    list->set_cell(1, 1, "1"_gbk);
    list->set_cell(1, 2, "x"_gbk);
    // Qt's own indexes are 0-based, so item(0, 0) is the cell set as (1, 1). Each item takes the
    // font and colour its column was created with. Through colour_of, 0xFF0000 shows as blue.
    QTableWidgetItem* number = list->item(0, 0);
    QTableWidgetItem* name = list->item(0, 1);
    EXPECT_EQ(number->font().pixelSize(), 14);
    EXPECT_FALSE(number->font().bold());
    EXPECT_EQ(number->foreground().color(), QColor(236, 236, 236));
    EXPECT_EQ(name->font().pixelSize(), 15);
    EXPECT_TRUE(name->font().bold());
    EXPECT_EQ(name->font().families().front(), "微软雅黑");
    EXPECT_EQ(name->foreground().color(), QColor(0, 0, 255));
}

// The callback gets 1-based row and column, so a double click on Qt index (1, 1) reports (2, 2).
// Clicks below the last row are ignored, and so are right-button double clicks, which leaves two
// reports.
TEST_F(ListViewTest, DoubleClickOnARowRaisesItsNumberButNotBelowTheRows) {
    std::vector<std::pair<int, int>> clicks;
    list->on_row_double_clicked([&](int row, int column) { clicks.emplace_back(row, column); });
    list->show();
    for (int i = 0; i < 3; ++i) list->append_row();
    QRect row2 = list->visualRect(list->model()->index(1, 1));
    QRect row3 = list->visualRect(list->model()->index(2, 0));

    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row2.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row3.center() + QPoint(0, 60));
    QTest::mouseDClick(list->viewport(), Qt::RightButton, {}, row3.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row3.center());
    EXPECT_EQ(clicks, (std::vector<std::pair<int, int>>{{2, 2}, {3, 1}}));
}

// set_gbk_text forces plain-text format, so tags and images are shown literally, never rendered.
// gbk_text returns the same bytes that went in.
TEST(LabelTest, ShowsMarkupAsPlainText) {
    Label label;
    label.set_gbk_text("<b>粗体</b><img src=x>"_gbk);
    EXPECT_EQ(label.textFormat(), Qt::PlainText);
    EXPECT_EQ(label.text(), "<b>粗体</b><img src=x>");
    EXPECT_EQ(label.gbk_text(), "<b>粗体</b><img src=x>"_gbk);
}

// Only left releases inside the label count. A right click does nothing, and a left release at x =
// 300 lands outside the 184-pixel-wide label.
TEST(LabelTest, LeftButtonReleasedOverTheLabelRaisesItsEventEachTime) {
    Label label;
    label.resize(184, 30);
    label.show();
    int raised = 0;
    label.on_left_button_up([&](int, int) { ++raised; });
    QTest::mouseClick(&label, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseClick(&label, Qt::LeftButton, {}, QPoint(100, 20));
    QTest::mouseClick(&label, Qt::RightButton, {}, QPoint(10, 10));
    QTest::mouseRelease(&label, Qt::LeftButton, {}, QPoint(300, 10));  // released elsewhere
    EXPECT_EQ(raised, 2);
}

// Labels of site text in the sizes and fonts the main window gives them.
struct LabelCase {
    // what names the case in the trace. whole is true when the text should fit unchanged, with no
    // ellipsis and no tooltip.
    const char* what;
    QSize size;
    int pixel_height;
    bool bold;
    bool one_line;
    QString text;
    bool whole;
};

// The megabyte texts make sure eliding finishes on very long input. The markup case has the same
// shape as a long synopsis, but its text must be measured and elided as plain characters.
const LabelCase label_cases[] = {
    {"short title", {319, 40}, 24, true, true, "影片标题", true},
    {"long title", {319, 40}, 24, true, true, "一部名字非常非常长的电影标题之第二部续集", false},
    {"title of two lines", {319, 40}, 24, true, true, "上集\n下集", false},
    {"short counter", {224, 23}, 16, false, true, "共92条数据  当前:1/2页", true},
    {"long counter", {224, 23}, 16, false, true, "共123456789条数据  当前:12345/67890页", false},
    {"short score", {55, 32}, 26, true, true, "6.6", true},
    {"long score", {55, 32}, 26, true, true, "10.0分/满分", false},
    {"short synopsis", {241, 231}, 14, true, false, "两行以内的简介。", true},
    {"long synopsis", {241, 231}, 14, true, false, QString(400, QChar(0x5267)), false},
    {"long word", {241, 231}, 14, true, false, "https://" + QString(200, 'a'), false},
    {"markup", {241, 231}, 14, true, false, "<b>" + QString(400, 'b') + "  </b><img src=x>", false},
    {"a megabyte", {241, 231}, 14, true, false, QString(1 << 20, QChar(0x5267)), false},
    {"a megabyte on one line", {319, 40}, 24, true, true, QString(1 << 20, 'w'), false},
};

// The text a label's tooltip shows.
QString tooltip_text(const Label& label) {
    // A tooltip may hold markup, so it is read through QTextDocument. An empty tooltip maps to a
    // null string so it compares equal to the expected QString().
    QTextDocument document;
    document.setHtml(label.toolTip());
    return label.toolTip().isEmpty() ? QString() : document.toPlainText();
}

// For each case, shown_lines must each fit the label's width. When more than one line is shown,
// their total font height must fit its height. Any text that does not fit must be cut with an
// ellipsis (U+2026) and given as a whole tooltip.
TEST(LabelTest, TextThatDoesNotFitIsElidedWithTheWholeTextAsTooltip) {
    for (const LabelCase& c : label_cases) {
        SCOPED_TRACE(c.what);
        Label label;
        label.resize(c.size);
        label.setFont(kit_font("宋体"_gbk, c.pixel_height, c.bold));
        label.setAlignment(Qt::AlignLeft | (c.one_line ? Qt::AlignVCenter : Qt::AlignTop));
        label.set_one_line(c.one_line);
        label.set_gbk_text(text_of(c.text));
        label.show();

        EXPECT_EQ(label.text(), c.text);
        EXPECT_EQ(label.gbk_text(), text_of(c.text));
        EXPECT_EQ(tooltip_text(label), c.whole ? QString() : c.text);
        const QStringList lines = label.shown_lines();
        ASSERT_FALSE(lines.isEmpty());
        if (c.one_line) {
            EXPECT_EQ(lines.size(), 1);
        }
        if (c.whole) {
            EXPECT_EQ(lines, QStringList{c.text});
        } else {
            EXPECT_TRUE(lines.join(QString()).contains(QChar(0x2026))) << lines.join('|').toStdString();
        }
        const QFontMetrics metrics(label.font());
        int height = 0;
        for (const QString& line : lines) {
            EXPECT_LE(metrics.horizontalAdvance(line), c.size.width()) << line.toStdString();
            height += metrics.height();
        }
        if (lines.size() > 1) {
            EXPECT_LE(height, c.size.height());
        }

        // What is painted keeps to the lines shown: one line's height for a one-line label.
        const QImage image = label.grab().toImage();
        // The bottom-right pixel is taken as background, and the loops find the first and last
        // rows holding any other colour. Drawn text must leave at least one such row, which the
        // ASSERT_GE checks.
        const QRgb background = image.pixel(image.width() - 1, image.height() - 1);
        int top = image.height(), bottom = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != background) top = std::min(top, y), bottom = std::max(bottom, y);
        ASSERT_GE(bottom, top);
        if (c.one_line) {
            EXPECT_LE(bottom - top, metrics.height());
        }
    }
}

// The tooltip is recomputed on each resize and each text change. It appears when the width is 100
// or 319, disappears at 2000, and also disappears when the text becomes a single short character.
TEST(LabelTest, TheTooltipFollowsTheTextAndTheSize) {
    Label label;
    label.resize(319, 40);
    label.setFont(kit_font("微软雅黑"_gbk, 24, true));
    label.set_one_line(true);
    label.set_gbk_text("一部名字非常非常长的电影标题之第二部续集"_gbk);
    label.show();
    EXPECT_FALSE(label.toolTip().isEmpty());
    label.resize(2000, 40);
    EXPECT_EQ(label.toolTip(), QString());
    label.resize(100, 40);
    EXPECT_FALSE(label.toolTip().isEmpty());
    label.set_gbk_text("短"_gbk);
    EXPECT_EQ(label.toolTip(), QString());
}

// Of three clicks, the one made while disabled does not reach on_click, so the count is two.
TEST(ButtonTest, ADisabledButtonTakesNoClicks) {
    Button button;
    button.resize(72, 24);
    button.show();
    int clicks = 0;
    button.on_click([&] { ++clicks; });
    QTest::mouseClick(&button, Qt::LeftButton);
    button.set_disabled(true);
    EXPECT_TRUE(button.is_disabled());
    QTest::mouseClick(&button, Qt::LeftButton);
    button.set_disabled(false);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks, 2);
}

// The surrounding spaces are kept, so the box does no trimming in either direction.
TEST(EditBoxTest, TextRoundTripsAsGbk) {
    EditBox box;
    box.set_gbk_text(" 复仇者联盟 "_gbk);
    EXPECT_EQ(box.gbk_text(), " 复仇者联盟 "_gbk);  // untrimmed
}

// Tabs count from one, and the first tab starts out current. set_current_tab ignores 0, -1 and any
// number past the last tab, and page returns null for those. The child's rectangle is given in
// tab-control coordinates.
TEST(TabControlTest, TabsCountFromOneAndPagesCoverTheControl) {
    TabControl tabs;
    tabs.resize(720, 544);
    QWidget* first = tabs.add_tab("全网搜索"_gbk);
    tabs.add_tab("搜索结果"_gbk);
    QWidget* third = tabs.add_tab("详情页面"_gbk);
    auto* child = add_control<Label>(third, "child", {519, 96, 192, 384});
    tabs.show();

    EXPECT_EQ(tabs.current_tab(), 1);
    EXPECT_TRUE(first->isVisible());
    tabs.set_current_tab(3);
    EXPECT_EQ(tabs.current_tab(), 3);
    EXPECT_TRUE(third->isVisible());
    EXPECT_FALSE(first->isVisible());
    for (int outside : {0, 4, -1}) {
        tabs.set_current_tab(outside);
        EXPECT_EQ(tabs.current_tab(), 3);
    }
    EXPECT_EQ(tabs.page(3), third);
    EXPECT_EQ(tabs.page(4), nullptr);
    // A control on a page is placed relative to the tab control, below its tab bar.
    EXPECT_EQ(child->mapTo(&tabs, QPoint(0, 0)), QPoint(519, 96));
    EXPECT_LE(tabs.tab_bar()->height(), 40);
    EXPECT_EQ(text_of(tabs.tab_bar()->tabText(1)), "搜索结果"_gbk);
}

// Encodes a 40 x 60 red image in the given Qt format into memory and returns its bytes. It fails
// the test if Qt cannot write that format.
Bytes image_file(const char* format) {
    QImage image(40, 60, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format)) << format;
    return Bytes(data.begin(), data.end());
}

// A 1 x 1 GIF (Qt reads GIF but cannot write it).
const Bytes gif_file = bytes_of(std::string_view(
    "GIF89a\x01\x00\x01\x00\x80\x00\x00\xFF\x00\x00\x00\x00\x00\x21\xF9\x04\x01\x00"
    "\x00\x00\x00\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3B", 43));

// A valid picture is loaded before each bad input, so is_empty shows that a failed decode clears
// the box rather than keeping the previous picture. The bad inputs are empty bytes, HTML text and
// a PNG cut to 30 bytes.
TEST(PictureBoxTest, ShowsImageFilesAndStaysEmptyForAnythingElse) {
    PictureBox box;
    box.resize(230, 322);
    const std::pair<Bytes, QSize> images[] = {
        {image_file("PNG"), {40, 60}}, {image_file("JPEG"), {40, 60}}, {gif_file, {1, 1}}};
    for (auto& [bytes, size] : images) {
        box.set_picture(bytes);
        EXPECT_FALSE(box.is_empty()) << size.width();
        EXPECT_EQ(box.picture().size(), size);
    }

    Bytes truncated = image_file("PNG");
    truncated.resize(30);
    const Bytes not_images[] = {{}, bytes_of("<html>404</html>"), truncated};
    for (const Bytes& bytes : not_images) {
        box.set_picture(image_file("PNG"));
        box.set_picture(bytes);
        EXPECT_TRUE(box.is_empty()) << bytes.size();
    }
    box.show();
    box.repaint();  // an empty box paints without trouble
}

}  // namespace
