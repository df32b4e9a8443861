#include "app/search.h"

#include "app/catalogue_fetch.h"
#include "app/globals.h"
#include "app/main_window.h"
#include "app/page_cuts.h"
#include "app/road.h"
#include "platform/gbk.h"
#include "platform/rt.h"
#include "platform/ui/controls.h"
#include "platform/ui/list_view.h"
#include "platform/ui/message_box.h"
#include "platform/ui/tab_control.h"
#include "text/codepage.h"

namespace {

constexpr int result_tab = 2;

Text keyword_in_edit_box() {
    auto* edit = main_window.control<EditBox>("编辑框EX1");
    return edit ? edit->gbk_text() : Text();
}

Text result_page_address(std::int32_t page) {
    return catalogue_base_url() + "index.php?m=vod-search-pg-" + rt_to_text(page) + "-wd-";
}

// A page click on the result list on show when its step runs: the list it was clicked on,
// or the one a search showed meanwhile. A button that list disables takes no turn, so the
// turn stays within the list's pages; a turn that shows nothing leaves the page number as it
// was.
void turn_page(const char* button_name, std::int32_t step, const Text& keyword) {
    auto* button = main_window.control<Button>(button_name);
    if (!button || button->is_disabled()) return;  // gone with the window, or at the end
    const std::int32_t shown = current_page;
    current_page = shown + step;
    if (!search_and_show(keyword, result_page_address(current_page), false)) current_page = shown;
}

void take_page_click(const char* button_name, std::int32_t step) {
    road().take(Errand::page_turn,
                [button_name, step, keyword = keyword_in_edit_box()] { turn_page(button_name, step, keyword); });
}

}  // namespace

void failure_tip() {
    show_message_box("提示 :"_gbk, "未搜索到,或者网络异常,请重试或者换关键字!"_gbk, main_window.window(), 3000);
}

bool search_and_show(const Text& keyword, const Text& url, bool post) {
    // The page goes as soon as it is cut.
    const ResultPage result =
        cut_result_page(fetch_site_page(url_encode(keyword, false, true), url, post), catalogue_base_url());
    if (road().stopped()) return false;
    if (result.rows.empty()) {
        failure_tip();
        return false;
    }

    // Looked up only now: handlers that ran while the page was cut may have closed the window.
    auto* list = main_window.control<ListView>("lbk搜索结果");
    auto* status = main_window.control<Label>("bq状态");
    auto* previous = main_window.control<Button>("an上一页");
    auto* next = main_window.control<Button>("an下一页");
    auto* tabs = main_window.control<TabControl>("选择夹EX1");
    if (!list || !status || !previous || !next || !tabs) return false;

    list->delete_all_rows();
    for (const ResultRow& hit : result.rows) {
        const int r = list->append_row();
        list->set_cell(r, 1, rt_to_text(r));
        list->set_cell(r, 2, hit.title);
        list->set_cell(r, 3, hit.category);
        list->set_cell(r, 4, hit.time);
        list->set_cell(r, 5, hit.link);
    }
    list->refresh();

    if (const auto& counter = result.counter) {
        current_page = rt_to_int(counter->current);
        page_count = rt_to_int(counter->pages);
        status->set_gbk_text("共"_gbk + counter->hits + "条数据  当前:"_gbk + counter->current + "/" +
                             counter->pages);
    }
    next->set_disabled(current_page == page_count);
    previous->set_disabled(current_page == 1);
    tabs->set_current_tab(result_tab);
    return true;
}

void on_search_click() {
    road().take(Errand::search, [keyword = keyword_in_edit_box()] {
        if (!main_window.window()) return;  // closed while the click waited
        search_and_show(keyword, catalogue_base_url() + "index.php?m=vod-search", true);
    });
}

void on_prev_page_click() { take_page_click("an上一页", -1); }

void on_next_page_click() { take_page_click("an下一页", 1); }
