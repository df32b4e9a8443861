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

namespace {

constexpr int detail_tab = 3;

void show_detail(int row) {
    auto* results = main_window.control<ListView>("lbk搜索结果");
    auto* title = main_window.control<Label>("bq影片标题");
    // The list may have been filled anew, with fewer rows, while the double-click waited.
    if (!results || !title || row > results->rowCount()) return;
    title->set_gbk_text(results->cell(row, 2));
    const Text address = results->cell(row, 5);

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
    tabs->set_current_tab(detail_tab);
}

}  // namespace

void on_result_activated(int row, int) {
    if (row < 1) return;
    road().take(Errand::detail, [row] { show_detail(row); });
}
