#include "app/main_window.h"

#include "app/detail.h"
#include "app/globals.h"
#include "app/player_window.h"
#include "app/search.h"
#include "platform/files.h"
#include "platform/gbk.h"
#include "platform/ui/controls.h"
#include "platform/ui/fonts.h"
#include "platform/ui/kit_base.h"
#include "platform/ui/list_view.h"
#include "platform/ui/picture_box.h"
#include "platform/ui/shell.h"
#include "platform/ui/skin_frame.h"
#include "platform/ui/tab_control.h"

#include <optional>

namespace {

// The group-join page: a fixed address, never taken from the network.
constexpr const char* group_join_url =
    "https://group.florvane.example/wpa/qunwpa"
    "?idkey=4f0c2b9e7d13a6f58e2c9b0d4a7f16e3c5b8d2a09f7e4c1b6a3d8e5f2c0b9a71";

struct Column {
    const char* title;
    int width;
    int pixel_height;
    bool bold;
    ColourRef colour;
};

constexpr Column result_columns[] = {
    {"序号", 50, 14, false, 0xECECEC},
    {"影片名称", 450, 14, false, 0xECECEC},
    {"影片类别", 100, 14, false, 0xFF0000},
    {"更新时间", 100, 14, false, 0x008080},
    {"网址", 0, 15, true, 0x000000},
};

constexpr Column stream_columns[] = {
    {"序号", 50, 14, false, 0xECECEC},
    {"片源", 150, 14, false, 0xECECEC},
    {"播放链接", 0, 14, false, 0xFF0000},
};

void insert_column(ListView& list, std::optional<int> position, const Column& column) {
    list.insert_column(position, column.width, gbk(column.title),
                       {"微软雅黑"_gbk, column.pixel_height, column.bold, column.colour});
}

QFont font(const char* face, int pixel_height, bool bold = false) {
    return kit_font(gbk(face), pixel_height, bold);
}

template <class T>
T* add(QWidget* parent, const char* name, const QRect& place, const char* text = nullptr) {
    T* control = add_control<T>(parent, QString::fromUtf8(name), place);
    if constexpr (requires { control->setText(QString()); })
        if (text) control->setText(QString::fromUtf8(text));
    return control;
}

// A label of text from the site that keeps to one line.
void add_one_line(QWidget* parent, const char* name, const QRect& place, const char* text, const QFont& font) {
    Label* label = add<Label>(parent, name, place, text);
    label->setFont(font);
    label->set_one_line(true);
}

// Binds the events of main_window and its controls to their handlers: every binding of the
// window is made here.
void bind_events(Window& window) {
    window.on_created(on_main_window_loaded);
    window.control<Label>("AI识别")->on_left_button_up(on_group_label_activated);
    window.control<Button>("an搜索")->on_click(on_search_click);
    window.control<Button>("an上一页")->on_click(on_prev_page_click);
    window.control<Button>("an下一页")->on_click(on_next_page_click);
    window.control<ListView>("lbk搜索结果")->on_row_double_clicked(on_result_activated);
    window.control<ListView>("lbk云播地址")->on_row_double_clicked(on_stream_activated);
}

void build_main_window(Window& window) {
    window.setGeometry(50, 50, 722, 601);
    window.set_caption("Florvane"_gbk);

    add<Label>(&window, "AI识别", {531, 32, 184, 30}, "加入交流群")->setFont(font("微软雅黑", 18, true));

    auto* tabs = add_control<TabControl>(&window, "选择夹EX1", {1, 56, 720, 544});
    QWidget* search = tabs->add_tab("全网搜索"_gbk);
    QWidget* results = tabs->add_tab("搜索结果"_gbk);
    QWidget* detail = tabs->add_tab("详情页面"_gbk);

    add<EditBox>(search, "编辑框EX1", {128, 128, 440, 48}, "复仇者联盟")->setFont(font("宋体", 12));
    add<Button>(search, "an搜索", {240, 248, 200, 72}, "搜索");

    add<ListView>(results, "lbk搜索结果", {0, 40, 720, 472});
    add<Button>(results, "an上一页", {183, 516, 72, 24}, "上一页")->setFont(font("宋体", 12));
    add<Button>(results, "an下一页", {478, 517, 72, 24}, "下一页")->setFont(font("宋体", 12));
    add_one_line(results, "bq状态", {254, 519, 224, 23}, "共92条数据  当前:1/2页", font("宋体", 16));

    add<PictureBox>(detail, "tpk海报", {7, 112, 230, 322});
    add_one_line(detail, "bq影片标题", {256, 48, 319, 40}, "影片标题", font("微软雅黑", 24, true));
    add_one_line(detail, "bq评分", {608, 48, 55, 32}, "6.6", font("宋体", 26, true));
    add<Label>(detail, "标签EX1", {242, 152, 110, 32}, "影片介绍:")->setFont(font("宋体", 20));
    auto* synopsis = add<Label>(detail, "bq影片介绍", {246, 185, 241, 231});
    synopsis->setFont(font("宋体", 14, true));
    synopsis->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    add<ListView>(detail, "lbk云播地址", {519, 96, 192, 384});

    add_control<SkinFrame>(&window, "窗口EX1", {0, 0, 48, 48});
    bind_events(window);
}

}  // namespace

WindowDefinition main_window("main_window", build_main_window);

int load_main_window() {
    rt_load_window(main_window);
    return 0;
}

void on_main_window_loaded() {
    flash_page_path = rt_run_directory() + "/VNTR_Flash.html"_gbk;
    init_result_columns();
    init_stream_columns();
}

void init_result_columns() {
    auto* list = main_window.control<ListView>("lbk搜索结果");
    if (!list) return;
    for (const Column& column : result_columns) insert_column(*list, std::nullopt, column);
    list->refresh();
}

void init_stream_columns() {
    auto* list = main_window.control<ListView>("lbk云播地址");
    if (!list) return;
    int position = 1;
    for (const Column& column : stream_columns) insert_column(*list, position++, column);
}

void on_group_label_activated(int, int) { shell_open_url(group_join_url); }
