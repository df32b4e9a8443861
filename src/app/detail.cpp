#include "app/detail.h"

#include "app/catalogue_fetch.h"
#include "app/main_window.h"
#include "app/page_cuts.h"
#include "app/road.h"
#include "platform/http_get.h"
#include "platform/rt.h"
#include "platform/ui/controls.h"
#include "platform/ui/list_view.h"
#include "platform/ui/picture_box.h"
#include "platform/ui/tab_control.h"

#include <QPointer>

namespace {

constexpr int detail_tab = 3;

// While a detail load has put its title on the label ahead of its streams: that label, and
// the title of the stream rows on show.
QPointer<Label> label_ahead;
Text title_behind;

Label* title_label() { return main_window.control<Label>("bq影片标题"); }

void show_detail(const Text& title_text, const Text& address) {
    auto* title = title_label();
    if (!title) return;  // closed while the double-click waited
    if (title != label_ahead) {
        label_ahead = title;
        title_behind = title->gbk_text();
    }
    title->set_gbk_text(title_text);

    const DetailPage detail = cut_detail_page(fetch_site_page(Text(), address, true));
    if (road().stopped()) return;
    const Bytes picture = http_get_bytes(detail.poster);
    if (road().stopped()) return;

    // Looked up only now: handlers that ran while the page was cut may have closed the window.
    auto* score = main_window.control<Label>("bq评分");
    auto* poster = main_window.control<PictureBox>("tpk海报");
    auto* synopsis = main_window.control<Label>("bq影片介绍");
    auto* streams = main_window.control<ListView>("lbk云播地址");
    auto* tabs = main_window.control<TabControl>("选择夹EX1");
    if (!score || !poster || !synopsis || !streams || !tabs) return;

    score->set_gbk_text(detail.score);
    poster->set_picture(picture);
    synopsis->set_gbk_text(detail.synopsis);
    streams->delete_all_rows();
    for (const StreamItem& item : detail.streams) {
        const int r = streams->append_row();
        streams->set_cell(r, 1, rt_to_text(r));
        streams->set_cell(r, 2, item.source);
        streams->set_cell(r, 3, item.address);
    }
    streams->refresh();
    label_ahead = nullptr;
    tabs->set_current_tab(detail_tab);
}

}  // namespace

void on_result_activated(int row, int) {
    auto* results = main_window.control<ListView>("lbk搜索结果");
    if (row < 1 || !results || row > results->rowCount()) return;
    road().take(Errand::detail,
                [title = results->cell(row, 2), address = results->cell(row, 5)] { show_detail(title, address); });
}

Text title_of_streams() {
    auto* title = title_label();
    if (!title) return Text();
    return title == label_ahead ? title_behind : title->gbk_text();
}
