// Requests to the catalogue site: its addresses, its fixed browser-like header set, and the
// one routine that fetches a page from it.
#pragma once

#include "platform/text.h"
#include "text/name_value_list.h"

#include <cstdint>

// The catalogue site's host (and port), a build setting.
Text catalogue_host();
// "https://", the host and "/".
Text catalogue_base_url();

// The nine request headers that go with every catalogue request, in their order.
NameValueList catalogue_header_set();

// Fetches a page and returns it as GBK text (the site sends UTF-8), cut at its first NUL;
// the empty text when the request fails, also when a phase stays silent for 15 seconds, the
// whole request takes over a minute or the page is past the request object's cap (64 MiB).
// post: POSTs the form body wd=keyword&submit=search to url; otherwise GETs
// url + keyword + ".html". keyword goes out exactly as given.
Text fetch_site_page(const Text& keyword, const Text& url, bool post);

// Seconds for each phase of a catalogue request; 0 (the default) for 15. Tests shorten it.
void set_catalogue_phase_seconds(std::int32_t seconds);
