#include "app/page_cuts.h"

#include "platform/gbk.h"
#include "platform/rt.h"
#include "text/markers.h"

namespace {

// The element at a 0-based index, or the empty text past the end.
Text element_or_empty(const TextArray& items, std::size_t i) {
    return i < items.size() ? items[i] : Text();
}

// The first item extract_all_between (page, start, end, items) collects, found the same way
// and followed by the same three dispatches; the later pairs are not sought. Where only the
// first value is used, a page of many start markers then costs one item, not one per marker.
Text first_between(const Text& page, const Text& start, const Text& end) {
    const std::int32_t start_at = rt_find(page, start);
    if (start_at == -1) return {};
    const std::int32_t from = start_at + start.length();
    const std::int32_t end_at = rt_find(page, end, from);
    if (end_at == -1) return {};
    Text item = rt_mid(page, from, end_at - from);
    rt_do_events();
    rt_do_events();
    rt_do_events();
    return item;
}

}  // namespace

ResultPage cut_result_page(const Text& page, const Text& base_url) {
    ResultPage result;
    TextArray links, titles, categories, times;
    extract_all_between(page, "class=\"xing_vb4\"><a href=\"", "\" target", links, false, 0, base_url);
    if (links.empty()) return result;
    extract_all_between(page, "target=\"_blank\">", "</a></", titles);
    const Text counter = first_between(page, "style=\"margin-bottom:10px;\">", "页&nbsp"_gbk);
    for (Text& title : titles) title = rt_replace(title, "<span>", "", 1, std::nullopt, true);
    extract_all_between(page, "class=\"xing_vb5\">", "</span>", categories);
    extract_all_between(page, "class=\"xing_vb6\">", "</span>", times);

    result.rows.reserve(links.size());
    for (std::size_t i = 0; i < links.size(); ++i)
        result.rows.push_back({element_or_empty(titles, i), element_or_empty(categories, i),
                               element_or_empty(times, i), std::move(links[i])});
    const Text s = replace_pairs(counter, std::nullopt, 0, false, "共"_gbk, "",
                                 "条数据&nbsp;当前:"_gbk, "/");
    // Only the first three parts are used, so a counter of many "/" is not cut further.
    const TextArray parts = rt_split(s, "/", 3);
    if (parts.size() >= 3) result.counter = PageCounter{parts[0], parts[1], parts[2]};
    return result;
}

DetailPage cut_detail_page(const Text& page) {
    TextArray items;
    DetailPage detail;
    detail.poster = first_between(page, "<img class=\"lazy\" src=\"", "\" alt");
    detail.synopsis = first_between(page, "<!--介绍开始-->"_gbk, "<!--介绍结束-->"_gbk);
    extract_all_between(page, "target=\"_black\">", ".m3u8", items, false, 0, "", ".m3u8");
    detail.score = first_between(page, "<label>", "</label>");

    detail.streams.reserve(items.size());
    for (const Text& item : items) {
        // Only the source (before the first "$") and the address (up to the second) are used,
        // so the rest of the item is not cut into pieces.
        const TextArray parts = rt_split(item, "$", 2);
        detail.streams.push_back({element_or_empty(parts, 0), element_or_empty(parts, 1)});
    }
    return detail;
}
