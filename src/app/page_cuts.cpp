#include "app/page_cuts.h"

#include "platform/gbk.h"
#include "platform/rt.h"
#include "text/markers.h"

namespace {

// The element at a 0-based index, or the empty text past the end.
Text element_or_empty(const TextArray& items, std::size_t i) {
    return i < items.size() ? items[i] : Text();
}

}  // namespace

ResultPage cut_result_page(const Text& page, const Text& base_url) {
    ResultPage result;
    TextArray links, titles, counters, categories, times;
    extract_all_between(page, "class=\"xing_vb4\"><a href=\"", "\" target", links, false, 0, base_url);
    if (links.empty()) return result;
    extract_all_between(page, "target=\"_blank\">", "</a></", titles);
    extract_all_between(page, "style=\"margin-bottom:10px;\">", "页&nbsp"_gbk, counters);
    for (Text& title : titles) title = rt_replace(title, "<span>", "", 1, std::nullopt, true);
    extract_all_between(page, "class=\"xing_vb5\">", "</span>", categories);
    extract_all_between(page, "class=\"xing_vb6\">", "</span>", times);

    for (std::size_t i = 0; i < links.size(); ++i)
        result.rows.push_back({element_or_empty(titles, i), element_or_empty(categories, i),
                               element_or_empty(times, i), links[i]});
    if (!counters.empty()) {
        Text s = replace_pairs(counters[0], std::nullopt, 0, false, "共"_gbk, "",
                               "条数据&nbsp;当前:"_gbk, "/");
        TextArray parts = rt_split(s, "/");
        if (parts.size() >= 3) result.counter = PageCounter{parts[0], parts[1], parts[2]};
    }
    return result;
}

DetailPage cut_detail_page(const Text& page) {
    TextArray posters, synopses, items, scores;
    extract_all_between(page, "<img class=\"lazy\" src=\"", "\" alt", posters);
    extract_all_between(page, "<!--介绍开始-->"_gbk, "<!--介绍结束-->"_gbk, synopses);
    extract_all_between(page, "target=\"_black\">", ".m3u8", items, false, 0, "", ".m3u8");
    extract_all_between(page, "<label>", "</label>", scores);

    DetailPage detail{element_or_empty(posters, 0), element_or_empty(synopses, 0),
                      element_or_empty(scores, 0), {}};
    for (const Text& item : items) {
        TextArray parts = rt_split(item, "$");
        detail.streams.push_back({element_or_empty(parts, 0), element_or_empty(parts, 1)});
    }
    return detail;
}
