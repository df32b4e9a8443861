// Requests to the catalogue site: its addresses, its fixed browser-like header set, and the
// one routine that fetches a page from it.
#pragma once

#include "platform/text.h"
#include "text/name_value_list.h"

// The catalogue site's host (and port), a build setting.
Text catalogue_host();
// "https://", the host and "/".
Text catalogue_base_url();

// The nine request headers that go with every catalogue request, in their order.
NameValueList catalogue_header_set();

// Fetches a page and returns it as GBK text (the site sends UTF-8), cut at its first NUL;
// the empty text when the request fails. post: POSTs the form body wd=keyword&submit=search
// to url; otherwise GETs url + keyword + ".html". keyword goes out exactly as given.
Text fetch_site_page(const Text& keyword, const Text& url, bool post);
