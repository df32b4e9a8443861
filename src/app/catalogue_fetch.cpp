/*
 * Provides the catalogue site's address and its fixed browser-like header set, both built from the
 * host set at build time, and fetches a page from the site with them. fetch_site_page posts a
 * search form to the given address, or gets the address with the keyword and ".html" appended. It
 * sends the header set as header text, converts the page's charset, and returns it as text. The
 * phase timeout is shared state: set_catalogue_phase_seconds stores it and every later fetch reads
 * it.
 */
#include "app/catalogue_fetch.h"

#include "platform/rt.h"
#include "web/charset.h"
#include "web/web_request.h"

#ifndef FLORVANE_CATALOGUE_HOST
#error "FLORVANE_CATALOGUE_HOST names the catalogue site's host (a build setting)"
#endif

Text catalogue_host() { return FLORVANE_CATALOGUE_HOST; }

Text catalogue_base_url() { return "https://" + catalogue_host() + "/"; }

NameValueList catalogue_header_set() {
    NameValueList headers;
    headers.add("Accept", "application/x-ms-application, image/jpeg, application/xaml+xml, image/gif, "
                          "image/pjpeg, application/x-ms-xbap, */*");
    headers.add("Referer", catalogue_base_url() + "?m=vod-type-id-4.html");
    headers.add("Accept-Language", "zh-CN");
    headers.add("User-Agent", "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 "
                              "(KHTML, like Gecko) Chrome/73.0.3683.75 Safari/537.36");
    headers.add("Content-Type", "application/x-www-form-urlencoded");
    headers.add("Host", catalogue_host());
    // A constant of the header set; the HTTP layer sends the true length of the body.
    headers.add("Content-Length", "62");
    headers.add("Connection", "Keep-Alive");
    headers.add("Cache-Control", "no-cache");
    return headers;
}

namespace {
// Read by every later fetch. 0 is passed through unchanged, so web_request applies its own
// default.
std::int32_t phase_seconds = 0;  // web_request's default: 15 seconds
}

void set_catalogue_phase_seconds(std::int32_t seconds) { phase_seconds = seconds; }

Text fetch_site_page(const Text& keyword, const Text& url, bool post) {
    NameValueList form;
    form.add("wd", keyword);
    form.add("submit", "search");
    Text headers = catalogue_header_set().to_header_text();

    // A POST uses method index 1 and sends the form body. A GET uses index 0, has no body, and
    // puts the keyword into the address.
    Bytes page =
        post ? web_request(url, {.method_index = 1, .data = form.to_form_text(), .headers = &headers,
                                 .timeout_seconds = phase_seconds})
             : web_request(url + keyword + ".html", {.method_index = 0, .headers = &headers, .timeout_seconds = phase_seconds});
    page = convert_charset(page);  // the UTF-8 page goes before the text is made
    return rt_to_text(page);
}
