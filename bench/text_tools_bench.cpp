// The marker tools, rt_find, rt_replace, split_unique and url_encode on a generated catalogue
// result page, each run beside a baseline over std::string_view doing the same work. Rows
// come in pairs: routine, then its baseline, for the same input. Then the hostile inputs, at
// 1 and 4 MiB, whose times should grow about fourfold: many distinct pieces and cookies, a
// case-ignoring search for a long sought text that nearly matches everywhere, a page of
// nested markers, a page of items each given a prefix of 100 bytes or of 1 MiB, and conversion of characters GBK lacks beside valid Chinese text. Last,
// NameValueList's remove by name, front first, at 10,000 and 40,000 pairs beside a plain
// vector's search and erase.

#include "platform/gbk.h"
#include "platform/rt.h"
#include "text/codepage.h"
#include "text/lists.h"
#include "text/markers.h"
#include "text/name_value_list.h"
#include "web/charset.h"
#include "web/cookies.h"

#include <benchmark/benchmark.h>
#include <iconv.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace {

constexpr int hits_per_mib = 2000;

// The hit markers the result-page parser uses, and a marker the page never holds.
const char* const link_start = "class=\"xing_vb4\"><a href=\"";
const char* const link_end = "\" target";
const char* const absent_marker = "class=\"xing_vb9\">";
const char* const frequent_pair = "\">";
const char* const pair_replacement = "'>";

// `text` repeated, cut to `n` bytes on a character boundary of GBK text and padded with
// spaces to exactly `n`.
std::string filled(const Text& gbk_text, std::size_t n) {
    std::string out;
    while (out.size() < n) out += gbk_text.str();
    std::size_t cut = 0;
    while (cut < n) {
        const std::size_t step = static_cast<unsigned char>(out[cut]) >= 0x80 ? 2 : 1;
        if (cut + step > n) break;
        cut += step;
    }
    out.resize(cut);
    out.append(n - cut, ' ');
    return out;
}

// A catalogue result page of exactly `mib` MiB holding 2,000 hits per MiB: each hit a
// detail link with a Chinese title, a category, an update time and a short synopsis.
Text result_page(int mib) {
    static const Text titles[] = {"星际穿越"_gbk, "长安十二时辰"_gbk, "庆余年"_gbk,
                                  "繁花"_gbk, "流浪地球"_gbk, "大江大河"_gbk};
    static const Text categories[] = {"国产剧"_gbk, "动作片"_gbk, "喜剧片"_gbk,
                                      "科幻片"_gbk, "动漫"_gbk};
    static const Text synopsis = "讲述了一段跨越时空的冒险故事，主人公在困境中寻找希望。"_gbk;
    static const Text episode = "第"_gbk;
    static const Text episode_end = "集"_gbk;
    const std::string head =
        "<!DOCTYPE html><html><head><meta charset=\"gbk\"><title>" + "搜索结果"_gbk.str() +
        "</title></head><body><div class=\"xing_vb\">";
    const std::string foot = "<div class=\"pages\" style=\"margin-bottom:10px;\">" +
                             "共"_gbk.str() + std::to_string(hits_per_mib * mib) +
                             "条数据&nbsp;当前:1/1页&nbsp;"_gbk.str() + "</div></div></body></html>";

    const std::size_t size = static_cast<std::size_t>(mib) << 20;
    const int hits = hits_per_mib * mib;
    const std::size_t per_hit = (size - head.size() - foot.size()) / hits;
    std::string page = head;
    page.reserve(size);
    for (int i = 0; i < hits; ++i) {
        char date[32];
        std::snprintf(date, sizeof date, "2024-%02d-%02d 12:%02d:%02d", i % 12 + 1, i % 28 + 1,
                      i % 60, (i * 7) % 60);
        std::string hit = "<ul><li><span class=\"tt\"></span><span class=\"xing_vb4\"><a href=\"/?m=vod-detail-id-" +
                          std::to_string(10000 + i) + ".html\" target=\"_blank\">" +
                          titles[i % 6].str() + " " + episode.str() + std::to_string(i % 40 + 1) +
                          episode_end.str() + "<span>HD</span></a></span><span class=\"xing_vb5\">" +
                          categories[i % 5].str() + "</span><span class=\"xing_vb6\">" + date +
                          "</span></li><p class=\"intro\">";
        const std::string close = "</p></ul>\n";
        page += hit + filled(synopsis, per_hit - hit.size() - close.size()) + close;
    }
    page += foot;
    page.append(size - page.size(), ' ');
    return Text(std::move(page));
}

const Text& page_of(int mib) {
    static std::map<int, Text> pages;
    auto it = pages.find(mib);
    if (it == pages.end()) it = pages.emplace(mib, result_page(mib)).first;
    return it->second;
}

// 500 cookie entries, every fifth an exact copy of an earlier one.
Text cookie_text() {
    std::string text;
    for (int i = 0; i < 500; ++i) {
        const int n = i % 5 == 4 ? i / 2 : i;
        if (i) text += "; ";
        text += "cookie" + std::to_string(n) + "=value" + std::to_string(n * 7919);
    }
    return Text(std::move(text));
}

// A 1 KiB keyword of Chinese and ASCII.
Text keyword() { return Text(filled("星际穿越 Interstellar 2014 "_gbk, 1024)); }

// --- baselines over std::string_view ---

void baseline_extract(std::string_view text, std::string_view start, std::string_view end,
                      std::vector<std::string>& items) {
    items.clear();
    std::size_t pos = 0;
    for (;;) {
        const std::size_t s = text.find(start, pos);
        if (s == std::string_view::npos) break;
        pos = s + start.size();
        const std::size_t e = text.find(end, pos);
        if (e == std::string_view::npos) break;
        items.emplace_back(text.substr(pos, e - pos));
    }
}

std::string baseline_replace(std::string_view text, std::string_view sought,
                             std::string_view replacement) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    for (std::size_t hit; (hit = text.find(sought, pos)) != std::string_view::npos;) {
        out.append(text.substr(pos, hit - pos)).append(replacement);
        pos = hit + sought.size();
    }
    out.append(text.substr(pos));
    return out;
}

std::string baseline_split_unique(std::string_view text, std::string_view separator) {
    std::unordered_set<std::string_view> seen;
    std::string out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t hit = text.find(separator, pos);
        if (hit == std::string_view::npos) hit = text.size();
        const std::string_view piece = text.substr(pos, hit - pos);
        if (seen.insert(piece).second) out.append(piece).append(separator);
        pos = hit + separator.size();
    }
    out.resize(out.size() - std::min(out.size(), separator.size()));
    return out;
}

std::string baseline_url_encode(std::string_view gbk_text) {
    iconv_t cd = iconv_open("UTF-8", "CP936");
    std::string utf8(gbk_text.size() * 2, '\0');
    char* in = const_cast<char*>(gbk_text.data());
    std::size_t in_left = gbk_text.size();
    char* out = utf8.data();
    std::size_t out_left = utf8.size();
    iconv(cd, &in, &in_left, &out, &out_left);
    iconv_close(cd);
    utf8.resize(utf8.size() - out_left);
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(utf8.size() * 3);
    for (const unsigned char c : utf8) {
        encoded += '%';
        encoded += digits[c >> 4];
        encoded += digits[c & 0x0F];
    }
    return encoded;
}

// --- benchmark bodies: state.range(0) is the page size in MiB ---

void set_page_bytes(benchmark::State& state) {
    state.SetBytesProcessed(state.iterations() * (state.range(0) << 20));
}

void bm_extract_all_between(benchmark::State& state) {
    const Text& page = page_of(static_cast<int>(state.range(0)));
    TextArray items;
    for (auto _ : state) benchmark::DoNotOptimize(extract_all_between(page, link_start, link_end, items));
    set_page_bytes(state);
}

void bm_baseline_extract(benchmark::State& state) {
    const Text& page = page_of(static_cast<int>(state.range(0)));
    std::vector<std::string> items;
    for (auto _ : state) {
        baseline_extract(page.view(), link_start, link_end, items);
        benchmark::DoNotOptimize(items.data());
    }
    set_page_bytes(state);
}

void bm_rt_find_absent(benchmark::State& state) {
    const Text& page = page_of(static_cast<int>(state.range(0)));
    const Text sought = absent_marker;
    for (auto _ : state) benchmark::DoNotOptimize(rt_find(page, sought));
    set_page_bytes(state);
}

void bm_baseline_find_absent(benchmark::State& state) {
    const Text& page = page_of(static_cast<int>(state.range(0)));
    const std::string_view sought = absent_marker;
    for (auto _ : state) benchmark::DoNotOptimize(page.view().find(sought));
    set_page_bytes(state);
}

void bm_rt_replace(benchmark::State& state) {
    const Text& page = page_of(static_cast<int>(state.range(0)));
    const Text sought = frequent_pair, replacement = pair_replacement;
    for (auto _ : state) benchmark::DoNotOptimize(rt_replace(page, sought, replacement));
    set_page_bytes(state);
}

void bm_baseline_replace(benchmark::State& state) {
    const Text& page = page_of(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(baseline_replace(page.view(), frequent_pair, pair_replacement));
    set_page_bytes(state);
}

void bm_split_unique(benchmark::State& state) {
    const Text cookies = cookie_text();
    for (auto _ : state) benchmark::DoNotOptimize(split_unique(cookies, "; ", true));
}

void bm_baseline_split_unique(benchmark::State& state) {
    const Text cookies = cookie_text();
    for (auto _ : state) benchmark::DoNotOptimize(baseline_split_unique(cookies.view(), "; "));
}

void bm_url_encode(benchmark::State& state) {
    const Text text = keyword();
    for (auto _ : state) benchmark::DoNotOptimize(url_encode(text, false, true));
    state.SetBytesProcessed(state.iterations() * text.length());
}

void bm_baseline_url_encode(benchmark::State& state) {
    const Text text = keyword();
    for (auto _ : state) benchmark::DoNotOptimize(baseline_url_encode(text.view()));
    state.SetBytesProcessed(state.iterations() * text.length());
}

// --- hostile inputs: state.range(0) is the input size in MiB ---

std::size_t mib_bytes(const benchmark::State& state) { return static_cast<std::size_t>(state.range(0)) << 20; }

// Distinct entries "<stem><number>=<number>" joined by "; ", to `size` bytes.
Text distinct_entries(const char* stem, std::size_t size) {
    std::string text;
    for (int i = 0; text.size() < size; ++i) {
        if (i) text += "; ";
        text += stem + std::to_string(i) + "=" + std::to_string(i);
    }
    return Text(std::move(text));
}

void bm_split_unique_distinct(benchmark::State& state) {
    const Text text = distinct_entries("piece", mib_bytes(state));
    for (auto _ : state) benchmark::DoNotOptimize(split_unique(text, "; ", true));
    set_page_bytes(state);
}

void bm_merge_cookies(benchmark::State& state) {
    const Text old_text = distinct_entries("old", mib_bytes(state) / 2);
    const Text new_text = distinct_entries("new", mib_bytes(state) / 2);
    for (auto _ : state) {
        Text old_cookies = old_text, new_cookies = new_text;
        benchmark::DoNotOptimize(merge_cookies(old_cookies, new_cookies));
    }
    set_page_bytes(state);
}

// "a" repeated, sought for as "A" repeated over half its length and then "B": every start is
// a near miss.
void bm_rt_find_ignore_case_near_misses(benchmark::State& state) {
    const Text text(std::string(mib_bytes(state), 'a'));
    const Text sought(std::string(mib_bytes(state) / 2, 'A') + "B");
    for (auto _ : state) benchmark::DoNotOptimize(rt_find(text, sought, 1, true));
    set_page_bytes(state);
}

// "<label>" repeated, then one "</label>": every item runs to the page's end.
void bm_extract_nested_markers(benchmark::State& state) {
    std::string page;
    while (page.size() + 15 < mib_bytes(state)) page += "<label>";
    const Text text(page + "</label>");
    TextArray items;
    for (auto _ : state) benchmark::DoNotOptimize(extract_all_between(text, "<label>", "</label>", items));
    set_page_bytes(state);
}

// "[]" repeated: an item every two bytes, each given the prefix. The affix budget holds the
// items to 32 bytes of prefix for each byte of page and prefix: a 100-byte prefix fills it at
// about a third of the page's items, a 1 MiB prefix after a few dozen. The counters show what
// the items hold, their objects and bytes, in MiB and for each byte of page and prefix.
void extract_with_prefix(benchmark::State& state, std::size_t prefix_length) {
    std::string page;
    while (page.size() < mib_bytes(state)) page += "[]";
    const Text text(std::move(page)), prefix(std::string(prefix_length, 'p'));
    TextArray items;
    for (auto _ : state) benchmark::DoNotOptimize(extract_all_between(text, "[", "]", items, false, 0, prefix));
    double held = 0;
    for (const Text& item : items) held += sizeof(Text) + item.length();
    state.counters["items"] = static_cast<double>(items.size());
    state.counters["held_MiB"] = held / (1 << 20);
    state.counters["held_per_input_byte"] = held / (text.length() + prefix.length());
    set_page_bytes(state);
}

void bm_extract_prefix_100(benchmark::State& state) { extract_with_prefix(state, 100); }
void bm_extract_prefix_1m(benchmark::State& state) { extract_with_prefix(state, 1 << 20); }

// --- removing pairs by name, front first: state.range(0) is the number of pairs ---

Text pair_name(std::int64_t i) { return Text("name" + std::to_string(i)); }

void bm_name_value_list_remove(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        NameValueList list;
        for (std::int64_t i = 0; i < state.range(0); ++i) list.add(pair_name(i), "value");
        state.ResumeTiming();
        for (std::int64_t i = 0; i < state.range(0); ++i) list.remove(pair_name(i));
    }
}

void bm_baseline_vector_remove(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::pair<Text, Text>> pairs;
        for (std::int64_t i = 0; i < state.range(0); ++i) pairs.emplace_back(pair_name(i), "value");
        state.ResumeTiming();
        for (std::int64_t i = 0; i < state.range(0); ++i) {
            const Text name = pair_name(i);
            const auto found = std::find_if(pairs.begin(), pairs.end(), [&](const auto& p) { return p.first == name; });
            if (found != pairs.end()) pairs.erase(found);
        }
        benchmark::DoNotOptimize(pairs.data());
    }
}

Bytes utf8_filled(std::string_view utf8, std::size_t size) {
    std::string text;
    while (text.size() < size) text += utf8;
    return bytes_of(text);
}

void convert_to_gbk(benchmark::State& state, const Bytes& utf8) {
    for (auto _ : state) benchmark::DoNotOptimize(convert_charset(utf8));
    set_page_bytes(state);
}

// Every Hangul syllable and emoji in turn: none of them is in GBK, and few repeat soon.
Bytes hangul_and_emoji(std::size_t size) {
    std::string text;
    for (char32_t hangul = 0xAC00, emoji = 0x1F300; text.size() < size;) {
        text += {static_cast<char>(0xE0 | hangul >> 12), static_cast<char>(0x80 | (hangul >> 6 & 0x3F)),
                 static_cast<char>(0x80 | (hangul & 0x3F))};
        text += {static_cast<char>(0xF0 | emoji >> 18), static_cast<char>(0x80 | (emoji >> 12 & 0x3F)),
                 static_cast<char>(0x80 | (emoji >> 6 & 0x3F)), static_cast<char>(0x80 | (emoji & 0x3F))};
        hangul = hangul == 0xD7A3 ? 0xAC00 : hangul + 1;
        emoji = emoji == 0x1F64F ? 0x1F300 : emoji + 1;
    }
    return bytes_of(text);
}

void bm_convert_unmappable(benchmark::State& state) { convert_to_gbk(state, hangul_and_emoji(mib_bytes(state))); }

void bm_convert_chinese(benchmark::State& state) {
    convert_to_gbk(state, utf8_filled("星际穿越长安", mib_bytes(state)));
}

// Routine and baseline must do the same work, or the comparison means nothing.
void check_same_results() {
    auto fail = [](const char* what) {
        std::fprintf(stderr, "routine and baseline differ: %s\n", what);
        std::exit(1);
    };
    const Text& page = page_of(1);
    TextArray items;
    std::vector<std::string> expected;
    baseline_extract(page.view(), link_start, link_end, expected);
    if (extract_all_between(page, link_start, link_end, items) != hits_per_mib) fail("hit count");
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].str() != expected[i]) fail("extracted item");
    if (rt_find(page, absent_marker) != -1) fail("absent marker");
    if (rt_replace(page, frequent_pair, pair_replacement).str() !=
        baseline_replace(page.view(), frequent_pair, pair_replacement))
        fail("replace");
    if (split_unique(cookie_text(), "; ", true).str() != baseline_split_unique(cookie_text().view(), "; "))
        fail("split_unique");
    if (url_encode(keyword(), false, true).str() != baseline_url_encode(keyword().view()))
        fail("url_encode");
}

struct Pair {
    const char* name;
    void (*routine)(benchmark::State&);
    const char* baseline_name;
    void (*baseline)(benchmark::State&);
    bool by_page_size;
};

}  // namespace

int main(int argc, char** argv) {
    check_same_results();
    const Pair pairs[] = {
        {"BM_extract_all_between", bm_extract_all_between, "BM_baseline_extract", bm_baseline_extract, true},
        {"BM_rt_find_absent", bm_rt_find_absent, "BM_baseline_find_absent", bm_baseline_find_absent, true},
        {"BM_rt_replace", bm_rt_replace, "BM_baseline_replace", bm_baseline_replace, true},
        {"BM_split_unique", bm_split_unique, "BM_baseline_split_unique", bm_baseline_split_unique, false},
        {"BM_url_encode", bm_url_encode, "BM_baseline_url_encode", bm_baseline_url_encode, false},
    };
    // Each routine row right above its baseline row, page sizes 1 and 4 MiB.
    for (const Pair& p : pairs) {
        if (!p.by_page_size) {
            benchmark::RegisterBenchmark(p.name, p.routine);
            benchmark::RegisterBenchmark(p.baseline_name, p.baseline);
            continue;
        }
        for (const int mib : {1, 4}) {
            benchmark::RegisterBenchmark(p.name, p.routine)->Arg(mib)->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark(p.baseline_name, p.baseline)->Arg(mib)->Unit(benchmark::kMicrosecond);
        }
    }
    const std::pair<const char*, void (*)(benchmark::State&)> hostile[] = {
        {"BM_split_unique_distinct", bm_split_unique_distinct},
        {"BM_merge_cookies", bm_merge_cookies},
        {"BM_rt_find_ignore_case_near_misses", bm_rt_find_ignore_case_near_misses},
        {"BM_extract_nested_markers", bm_extract_nested_markers},
        {"BM_extract_prefix_100", bm_extract_prefix_100},
        {"BM_extract_prefix_1m", bm_extract_prefix_1m},
        {"BM_convert_unmappable", bm_convert_unmappable},
        {"BM_convert_chinese", bm_convert_chinese},
    };
    for (const int pairs_count : {10000, 40000}) {
        benchmark::RegisterBenchmark("BM_name_value_list_remove", bm_name_value_list_remove)
            ->Arg(pairs_count)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_baseline_vector_remove", bm_baseline_vector_remove)
            ->Arg(pairs_count)->Unit(benchmark::kMillisecond);
    }
    for (const auto& [name, body] : hostile)
        for (const int mib : {1, 4}) benchmark::RegisterBenchmark(name, body)->Arg(mib)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
