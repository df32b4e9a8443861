// Cutting the catalogue site's result and detail pages (GBK text) into the values the main
// window shows, by the site's fixed markers. A page that lacks a value leaves it empty.
#pragma once

#include "platform/text.h"

#include <optional>
#include <vector>

// One hit of a result page.
struct ResultRow {
    Text title;     // every "<span>" removed
    Text category;
    Text time;
    Text link;      // catalogue_base_url followed by the link as found
};

// The first page counter, "共" hits "条数据&nbsp;当前:" current "/" pages, in its three parts
// as the page wrote them.
struct PageCounter {
    Text hits;
    Text current;
    Text pages;
};

struct ResultPage {
    std::vector<ResultRow> rows;         // one per link, in page order
    std::optional<PageCounter> counter;  // none without a counter that splits into three parts
};

// Cuts the links first; a page without a link yields no rows and nothing else is cut. A hit
// whose title, category or time the page lacks gets that cell empty.
ResultPage cut_result_page(const Text& page, const Text& base_url);

struct StreamItem {
    Text source;   // the text before the item's first "$"
    Text address;  // the text between its first and second "$"; empty without a "$"
};

struct DetailPage {
    Text poster;    // the first of each; empty when the page has none
    Text synopsis;
    Text score;
    std::vector<StreamItem> streams;
};

DetailPage cut_detail_page(const Text& page);
