#include "catalogue.h"

#include <algorithm>
#include <cstdio>

namespace {

struct Seed {
    const char* name;
    const char* category;
    const char* date;
    const char* score;
    int sources;
    const char* synopsis;
};

const Seed seeds[] = {
    {"复仇者联盟", "动作片", "2024-05-18", "8.1", 2,
     "洛基带着宇宙魔方降临地球，神盾局局长尼克·弗瑞召集钢铁侠、美国队长、雷神、绿巨人、黑寡妇与鹰眼，组成复仇者联盟守护世界。"},
    {"复仇者联盟2：奥创纪元", "动作片", "2024-05-17", "7.4", 2,
     "托尼·斯塔克为维护和平启动人工智能计划，却意外造出了邪恶的奥创，复仇者们必须再次集结。"},
    {"复仇者联盟3：无限战争", "科幻片", "2024-05-16", "8.2", 3,
     "灭霸为集齐六颗无限宝石踏上征途，复仇者联盟与银河护卫队并肩作战，迎来前所未有的浩劫。"},
    {"复仇者联盟4：终局之战", "科幻片", "2024-05-15", "8.5", 3,
     "灭霸的响指之后，幸存的英雄们穿越时空寻找宝石，只为挽回失去的一切。"},
    {"复仇者联盟（国语版）", "动作片", "2024-04-30", "8.0", 1,
     "复仇者联盟的国语配音版本。"},
    {"复仇者联盟2：奥创纪元（国语版）", "动作片", "2024-04-29", "7.3", 1,
     "复仇者联盟2的国语配音版本。"},
    {"复仇者联盟3：无限战争（粤语版）", "科幻片", "2024-04-28", "8.1", 1,
     "复仇者联盟3的粤语配音版本。"},
    {"复仇者联盟4：终局之战（粤语版）", "科幻片", "2024-04-27", "8.4", 1,
     "复仇者联盟4的粤语配音版本。"},
    {"乐高漫威复仇者联盟：集结", "动画片", "2024-03-12", "7.0", 2,
     "积木世界里的英雄们再次集结，轻松幽默地重演复仇者们的经典战役。"},
    {"复仇者联盟：幕后花絮", "纪录片", "2024-02-20", "7.6", 1,
     "走进复仇者联盟系列的拍摄现场，主创与演员讲述十年间的故事。"},
    {"复仇者联盟 第一季", "动漫", "2023-12-01", "7.8", 2,
     "动画剧集：钢铁侠、雷神、美国队长与伙伴们并肩对抗各路反派。"},
    {"复仇者联盟 第二季", "动漫", "2023-12-02", "7.7", 2,
     "动画剧集第二季：新的敌人出现，复仇者联盟迎来新成员。"},
    {"流浪地球", "科幻片", "2024-01-05", "7.9", 2,
     "太阳即将毁灭，人类带着地球踏上逃离太阳系的流浪之旅。"},
    {"流浪地球2", "科幻片", "2024-01-06", "8.3", 3,
     "流浪地球的前传，讲述移山计划启动之初人类面对的重重危机。"},
    {"满江红", "剧情片", "2023-11-11", "7.0", 1,
     "南宋绍兴年间，一队士兵在一夜之间追查一桩离奇的命案。"},
    {"你好，李焕英", "喜剧片", "2023-10-01", "7.7", 2,
     "女孩意外回到一九八一年，与年轻时的母亲成为朋友。"},
    {"长津湖", "战争片", "2023-09-30", "7.4", 1,
     "一九五〇年冬，志愿军战士在极寒中坚守阵地的故事。"},
    {"我不是药神", "剧情片", "2023-08-15", "9.0", 2,
     "一位小店老板走上了为病友代购仿制药的道路。"},
    {"哪吒之魔童降世", "动画片", "2023-07-26", "8.4", 3,
     "生而为魔的哪吒与命运抗争，喊出了“我命由我不由天”。"},
    {"大话西游之大圣娶亲", "爱情片", "2023-06-01", "9.2", 1,
     "至尊宝穿越五百年，才明白自己真正爱的是谁。"},
    {"让子弹飞", "喜剧片", "2023-05-20", "9.0", 2,
     "民国年间，一位土匪冒充县长来到鹅城，与恶霸展开较量。"},
    {"唐人街探案", "喜剧片", "2023-04-18", "7.5", 1,
     "表舅和外甥在曼谷联手破解一桩离奇的黄金失窃案。"},
    {"舌尖上的中国", "纪录片", "2023-03-03", "9.3", 2,
     "走遍中国各地，讲述食物背后的人与故事。"},
    {"琅琊榜", "国产剧", "2023-02-14", "9.4", 3,
     "一位谋士化名入京，在朝堂风云中为旧案昭雪。"},
};

const char* const source_names[] = {"高清", "超清", "备用线路"};

std::string html_escape(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

const char* const page_head =
    "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>";
const char* const page_top =
    "</title>\n</head>\n<body>\n"
    "<div class=\"head\"><a href=\"/\">样片资源站</a>\n"
    "<form action=\"index.php?m=vod-search\" method=\"post\">"
    "<input type=\"text\" name=\"wd\"><input type=\"submit\" name=\"submit\" value=\"search\">"
    "</form></div>\n";
const char* const page_end = "</body>\n</html>\n";

std::string page(std::string_view title, std::string_view body) {
    return std::string(page_head) + html_escape(title) + page_top + std::string(body) + page_end;
}

std::string paging_link(int page, std::string_view keyword, const char* caption) {
    return "<a href=\"index.php?m=vod-search-pg-" + std::to_string(page) + "-wd-" +
           percent_encode(keyword) + ".html\">" + caption + "</a>";
}

}  // namespace

Catalogue::Catalogue(int generated) {
    int id = 1;
    for (const Seed& s : seeds)
        titles_.push_back({id++, s.name, s.category, s.date, s.score, s.synopsis, s.sources});
    for (int n = 1; n <= generated; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "示例影片 %04d", n);
        titles_.push_back({id++, name, "测试片", "2022-01-01", "6.0", "用于测量的示例影片。", 1});
    }
}

std::vector<const Title*> Catalogue::search(std::string_view keyword) const {
    std::vector<const Title*> hits;
    for (const Title& t : titles_)
        if (t.name.find(keyword) != std::string::npos) hits.push_back(&t);
    return hits;
}

const Title* Catalogue::find(int id) const {
    auto it = std::find_if(titles_.begin(), titles_.end(), [id](const Title& t) { return t.id == id; });
    return it == titles_.end() ? nullptr : &*it;
}

std::string result_page(const std::vector<const Title*>& hits, int page_number, int page_size,
                        std::string_view keyword) {
    const int count = static_cast<int>(hits.size());
    const int pages = std::max(1, (count + page_size - 1) / page_size);
    std::string body = "<div class=\"xing_vb\">\n<ul>\n"
                       "<li><span class=\"tt\"></span><span class=\"xing_vb1\">影片名称</span>"
                       "<span class=\"xing_vb2\">影片类别</span><span class=\"xing_vb3\">更新时间</span></li>\n";
    const bool in_range = count > 0 && page_number >= 1 && page_number <= pages;
    if (in_range) {
        const int first = (page_number - 1) * page_size;
        const int last = std::min(count, first + page_size);
        for (int i = first; i < last; ++i) {
            const Title& t = *hits[i];
            body += "<li><span class=\"tt\"></span><span class=\"xing_vb4\"><a href=\"?m=vod-detail-id-" +
                    std::to_string(t.id) + ".html\" target=\"_blank\">" + html_escape(t.name) +
                    "</a></span> <span class=\"xing_vb5\">" + html_escape(t.category) +
                    "</span> <span class=\"xing_vb6\">" + t.date + "</span></li>\n";
        }
    } else {
        body += "<li>没有找到与“" + html_escape(keyword) + "”相关的影片。</li>\n";
    }
    body += "</ul>\n</div>\n";
    if (in_range) {
        body += "<div class=\"pages\" style=\"margin-bottom:10px;\">共" + std::to_string(count) +
                "条数据&nbsp;当前:" + std::to_string(page_number) + "/" + std::to_string(pages) +
                "页&nbsp;" + paging_link(1, keyword, "首页") + "&nbsp;";
        if (page_number > 1) body += paging_link(page_number - 1, keyword, "上一页") + "&nbsp;";
        if (page_number < pages) body += paging_link(page_number + 1, keyword, "下一页") + "&nbsp;";
        body += paging_link(pages, keyword, "尾页") + "</div>\n";
    }
    return page("搜索结果", body);
}

std::string detail_page(const Title& t, std::string_view origin) {
    const std::string base(origin);
    const std::string poster = base + "/upload/vod/poster-" + std::to_string((t.id - 1) % 6 + 1) + ".jpg";
    std::string body =
        "<div class=\"vodImg\"><img class=\"lazy\" src=\"" + poster + "\" alt=\"" + html_escape(t.name) +
        "\" /></div>\n<div class=\"vodInfo\"><div class=\"vodh\"><h2>" + html_escape(t.name) +
        "</h2><span>" + html_escape(t.category) + "</span><label>" + t.score +
        "</label></div>\n<div class=\"vodinfobox\"><ul><li>类型：<span>" + html_escape(t.category) +
        "</span></li><li>更新：<span>" + t.date + "</span></li></ul></div></div>\n"
        "<div class=\"vodplayinfo\"><!--介绍开始-->" + html_escape(t.synopsis) + "<!--介绍结束--></div>\n"
        "<div class=\"vodplayinfo\"><h3>播放地址</h3><ul>\n";
    for (int k = 1; k <= t.sources; ++k) {
        const std::string stream = base + "/hls/" + std::to_string(t.id) + "-" + std::to_string(k) + "/index.m3u8";
        body += "<li><input type=\"checkbox\" name=\"copy_sel\" value=\"" + stream +
                "\" checked=\"\" /><a href=\"" + stream + "\" target=\"_black\">" +
                source_names[(k - 1) % 3] + "$" + stream + "</a></li>\n";
    }
    body += "</ul></div>\n";
    return page(t.name, body);
}

std::string home_page() {
    return page("样片资源站", "<p>输入片名搜索影片。</p>\n");
}

std::string not_found_page() {
    return page("404", "<h1>404 Not Found</h1>\n");
}

std::string percent_encode(std::string_view bytes) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        out += '%';
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out;
}

std::string percent_decode(std::string_view text) {
    auto digit = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && digit(text[i + 1]) >= 0 && digit(text[i + 2]) >= 0) {
            out += static_cast<char>(digit(text[i + 1]) * 16 + digit(text[i + 2]));
            i += 2;
        } else {
            out += text[i] == '+' ? ' ' : text[i];
        }
    }
    return out;
}
