// Cutting saved result and detail pages: the site's usual shape and the broken ones.
#include "app/page_cuts.h"

#include "platform/gbk.h"
#include "platform/rt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A saved page (UTF-8) as the GBK text the fetcher hands over.
Text saved_page(const std::string& name) {
    std::ifstream in(std::string(FLORVANE_TEST_DATA) + "/catalogue/" + name, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    EXPECT_FALSE(out.str().empty()) << name;
    return gbk(out.str());
}

const Text base = "https://site.test/";

struct Row {
    std::string title, category, time, link;
};
struct Counter {
    std::string hits, current, pages;
};
struct ResultCase {
    const char* page;
    std::vector<Row> rows;
    std::optional<Counter> counter;
};

const ResultCase result_cases[] = {
    {"results_three_hits.html",
     {{"流浪地球", "科幻片", "2024-01-05", "https://site.test/?m=vod-detail-id-11.html"},
      {"流浪地球2", "科幻片", "2024-01-06", "https://site.test/?m=vod-detail-id-12.html"},
      {"流浪地球：幕后", "纪录片", "2024-01-07", "https://site.test/?m=vod-detail-id-13.html"}},
     Counter{"3", "1", "1"}},
    // Only the lower-case "<span>" goes; the counter's "&NBSP;" is replaced ignoring case.
    {"results_span_titles.html",
     {{"片名HD</span>", "动作片", "2024-05-18", "https://site.test/?m=vod-detail-id-1.html"},
      {"大片<SPAN>BD</SPAN>", "喜剧片", "2024-05-17", "https://site.test/?m=vod-detail-id-2.html"}},
     Counter{"20", "2", "5"}},
    {"results_no_counter.html",
     {{"让子弹飞", "喜剧片", "2023-05-20", "https://site.test/?m=vod-detail-id-7.html"}},
     std::nullopt},
    // Fewer titles, categories and times than links leave those cells empty; a counter of two
    // parts is no counter.
    {"results_broken_shape.html",
     {{"甲", "动作片", "2024-01-01", "https://site.test/?m=vod-detail-id-1.html"},
      {"乙", "剧情片", "", "https://site.test/?m=vod-detail-id-2.html"},
      {"", "", "", "https://site.test/?m=vod-detail-id-3.html"}},
     std::nullopt},
    // No link: nothing else is cut, not even the counter.
    {"results_no_hits.html", {}, std::nullopt},
};

TEST(CutResultPage, SavedPages) {
    for (const ResultCase& c : result_cases) {
        SCOPED_TRACE(c.page);
        ResultPage page = cut_result_page(saved_page(c.page), base);
        ASSERT_EQ(page.rows.size(), c.rows.size());
        for (std::size_t i = 0; i < c.rows.size(); ++i) {
            EXPECT_EQ(utf8_of(page.rows[i].title), c.rows[i].title) << i;
            EXPECT_EQ(utf8_of(page.rows[i].category), c.rows[i].category) << i;
            EXPECT_EQ(utf8_of(page.rows[i].time), c.rows[i].time) << i;
            EXPECT_EQ(utf8_of(page.rows[i].link), c.rows[i].link) << i;
        }
        ASSERT_EQ(page.counter.has_value(), c.counter.has_value());
        if (c.counter) {
            EXPECT_EQ(utf8_of(page.counter->hits), c.counter->hits);
            EXPECT_EQ(utf8_of(page.counter->current), c.counter->current);
            EXPECT_EQ(utf8_of(page.counter->pages), c.counter->pages);
        }
    }
}

struct Stream {
    std::string source, address;
};
struct DetailCase {
    const char* page;
    std::string poster, synopsis, score;
    std::vector<Stream> streams;
};

const DetailCase detail_cases[] = {
    // The first poster, synopsis and score only; the synopsis keeps its markup; a "_blank"
    // link is no stream; with two "$" the address stops at the second; a leading "$" leaves
    // the source empty.
    {"detail_full.html", "https://img.example/poster.jpg", "太阳即将毁灭，<br/>人类带着地球&nbsp;出发。", "7.9",
     {{"高清", "https://v.example/a/index.m3u8"},
      {"超清", "https://v.example/c"},
      {"", "https://v.example/d/index.m3u8"}}},
    // No poster, synopsis or (lower-case) score; an item without "$" has no address; an item
    // without ".m3u8" runs on into the next one.
    {"detail_broken_shape.html", "", "", "",
     {{"无地址的片源.m3u8", ""},
      {"坏链接</a></li>\n<li><a href=\"z\" target=\"_black\">备用", "https://v.example/z/index.m3u8"},
      {"备用", "https://v.example/z/index.m3u8"}}},
};

TEST(CutDetailPage, SavedPages) {
    for (const DetailCase& c : detail_cases) {
        SCOPED_TRACE(c.page);
        DetailPage page = cut_detail_page(saved_page(c.page));
        EXPECT_EQ(utf8_of(page.poster), c.poster);
        EXPECT_EQ(utf8_of(page.synopsis), c.synopsis);
        EXPECT_EQ(utf8_of(page.score), c.score);
        ASSERT_EQ(page.streams.size(), c.streams.size());
        for (std::size_t i = 0; i < c.streams.size(); ++i) {
            EXPECT_EQ(utf8_of(page.streams[i].source), c.streams[i].source) << i;
            EXPECT_EQ(utf8_of(page.streams[i].address), c.streams[i].address) << i;
        }
    }
}

TEST(CutPages, EmptyAndForeignPagesYieldNothing) {
    for (const Text& page : {Text(), Text("\x81\xff<html>\x80\x80 garbage"), Text("class=\"xing_vb4\"><a href=\"")}) {
        EXPECT_TRUE(cut_result_page(page, base).rows.empty());
        DetailPage detail = cut_detail_page(page);
        EXPECT_TRUE(detail.poster.empty() && detail.synopsis.empty() && detail.score.empty());
        EXPECT_TRUE(detail.streams.empty());
    }
}

// Pages built to blow the cut up: a value's start marker many times, then one end marker.
// Counts the dispatches the cut asks for while it runs.
class HostilePages : public ::testing::Test {
protected:
    void SetUp() override {
        rt_set_do_events_hook([this] { ++dispatches; });
    }
    void TearDown() override { rt_set_do_events_hook({}); }

    static std::string repeated(const std::string& piece, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += piece;
        return s;
    }

    int dispatches = 0;
};

// Only the first poster, synopsis and score are used: every further start marker stays part
// of that first value, and costs no more than the single one (in dispatches too).
TEST_F(HostilePages, DetailValueOfManyStartMarkers) {
    struct Case {
        std::string marker, tail, value;
        Text DetailPage::*field;
    };
    const Case cases[] = {
        {"<label>", "7.9</label>", "7.9", &DetailPage::score},
        {"<img class=\"lazy\" src=\"", "p.jpg\" alt", "p.jpg", &DetailPage::poster},
        {"<!--介绍开始-->", "简介<!--介绍结束-->", "简介", &DetailPage::synopsis},
    };
    constexpr int n = 20000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.marker);
        dispatches = 0;
        cut_detail_page(gbk(c.marker + c.tail));
        const int single = dispatches;

        dispatches = 0;
        const Text page = gbk(repeated(c.marker, n) + c.tail);
        const DetailPage detail = cut_detail_page(page);
        EXPECT_EQ(dispatches, single);
        EXPECT_EQ(detail.*c.field, gbk(repeated(c.marker, n - 1) + c.value));
        EXPECT_LT((detail.*c.field).length(), page.length());
        EXPECT_EQ(detail.poster.length() + detail.synopsis.length() + detail.score.length(),
                  (detail.*c.field).length());
        EXPECT_TRUE(detail.streams.empty());
    }
}

// The counter of a result page: many of its start markers, or many "/" in it.
TEST_F(HostilePages, ResultCounter) {
    const std::string hit = "<span class=\"xing_vb4\"><a href=\"?id=1\" target=\"_blank\">甲</a></span>"
                            "<span class=\"xing_vb5\">剧情片</span><span class=\"xing_vb6\">2024</span>";
    const std::string start = "style=\"margin-bottom:10px;\">";
    struct Case {
        std::function<std::string(int)> counter;
        std::function<std::string(int)> hits;
    };
    const Case cases[] = {
        {[&](int n) { return repeated(start, n) + "共3条数据&nbsp;当前:1/1页&nbsp"; },
         [&](int n) { return repeated(start, n - 1) + "3"; }},
        {[&](int n) { return start + "共3条数据&nbsp;当前:1/1" + repeated("/", n) + "页&nbsp"; },
         [](int) { return std::string("3"); }},
    };
    constexpr int n = 20000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.counter(1));
        dispatches = 0;
        cut_result_page(gbk(hit + c.counter(1)), base);
        const int single = dispatches;

        dispatches = 0;
        const Text page = gbk(hit + c.counter(n));
        const ResultPage result = cut_result_page(page, base);
        EXPECT_EQ(dispatches, single);
        ASSERT_EQ(result.rows.size(), 1u);
        EXPECT_EQ(utf8_of(result.rows[0].title), "甲");
        EXPECT_EQ(result.rows[0].link, base + "?id=1");
        ASSERT_TRUE(result.counter.has_value());
        EXPECT_EQ(result.counter->hits, gbk(c.hits(n)));
        EXPECT_LT(result.counter->hits.length(), page.length());
        EXPECT_EQ(result.counter->current, "1");
        EXPECT_EQ(result.counter->pages, "1");
    }
}

// Lists of which every element is used (the links of a result page, the streams of a detail
// page): many start markers before one end marker would make items of quadratic total size;
// the elements kept stay within max(2 x the page, 16 MiB) and begin with the first.
TEST_F(HostilePages, ListOfManyStartMarkers) {
    struct Case {
        std::string marker, end;
        std::function<std::vector<Text>(const Text&)> elements;
        std::function<Text(int)> first;
    };
    const Case cases[] = {
        {"class=\"xing_vb4\"><a href=\"", "\" target",
         [](const Text& page) {
             std::vector<Text> links;
             for (const ResultRow& row : cut_result_page(page, base).rows) links.push_back(row.link);
             return links;
         },
         [](int n) { return base + Text(repeated("class=\"xing_vb4\"><a href=\"", n - 1)); }},
        {"target=\"_black\">", ".m3u8",
         [](const Text& page) {
             std::vector<Text> sources;
             for (const StreamItem& item : cut_detail_page(page).streams) {
                 EXPECT_TRUE(item.address.empty());
                 sources.push_back(item.source);
             }
             return sources;
         },
         [](int n) { return Text(repeated("target=\"_black\">", n - 1) + ".m3u8"); }},
    };
    constexpr int n = 4000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.marker);
        const Text page(repeated(c.marker, n) + c.end);
        const std::vector<Text> elements = c.elements(page);
        ASSERT_FALSE(elements.empty());
        EXPECT_LT(elements.size(), static_cast<std::size_t>(n));
        EXPECT_EQ(elements[0], c.first(n));
        std::size_t total = 0;
        for (const Text& e : elements) total += e.str().size();
        EXPECT_LE(total, std::max<std::size_t>(2 * page.str().size(), 16 << 20));
    }
}

// A stream item of many "$": the source before the first, the address up to the second.
TEST_F(HostilePages, StreamItemOfManyDollars) {
    struct Case {
        std::string head;
        std::string source, address;
    };
    const Case cases[] = {
        {"", "", ""},
        {"高清$https://v.example/a", "高清", "https://v.example/a"},
        {"高清", "高清", ""},
    };
    const std::string dollars(1 << 20, '$');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.head);
        const DetailPage detail = cut_detail_page(gbk("<a target=\"_black\">" + c.head + dollars + ".m3u8</a>"));
        ASSERT_EQ(detail.streams.size(), 1u);
        EXPECT_EQ(utf8_of(detail.streams[0].source), c.source);
        EXPECT_EQ(utf8_of(detail.streams[0].address), c.address);
    }
}

}  // namespace
