// The sample catalogue: its titles, and the HTML of its result and detail pages.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct Title {
    int id = 0;
    std::string name;      // UTF-8
    std::string category;
    std::string date;
    std::string score;
    std::string synopsis;
    int sources = 1;       // number of streams on the detail page
};

class Catalogue {
public:
    // The built-in titles, then `generated` numbered titles named "示例影片 NNNN".
    explicit Catalogue(int generated = 0);

    // Titles whose name contains keyword (UTF-8, byte-exact), in catalogue order.
    std::vector<const Title*> search(std::string_view keyword) const;
    const Title* find(int id) const;

private:
    std::vector<Title> titles_;
};

// Result page `page` (1-based) of hits, page_size hits a page. A page outside the hits has
// no hit and no counter.
std::string result_page(const std::vector<const Title*>& hits, int page, int page_size,
                        std::string_view keyword);

// Detail page of a title. origin ("https://host:port") starts the poster and stream addresses.
std::string detail_page(const Title& title, std::string_view origin);

// Home page, shown for any other address.
std::string home_page();

// The error page for an unknown address.
std::string not_found_page();

// Every byte as "%" and two upper-case hex digits, as the program encodes keywords.
std::string percent_encode(std::string_view bytes);
// %XX sequences decoded, "+" read as a space; a broken sequence stays as it is.
std::string percent_decode(std::string_view text);
