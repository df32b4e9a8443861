// The search, the paging through result pages, and the result list.
#pragma once

#include "platform/text.h"

// Fetches a result page for keyword (as typed; it is sent percent-encoded UTF-8) and shows
// its hits in the result list, with the page counter and the paging buttons, on the result
// tab; true when it did. A page without hits shows failure_tip and changes nothing else; a
// step stopped on the road (road.h) changes nothing at all.
bool search_and_show(const Text& keyword, const Text& url, bool post);

// Click handlers of the search button and the two paging buttons; each runs as a step of
// the road (road.h) with the keyword the edit box holds at the click. A page click turns
// the result list on show when its step runs, if that list's button takes the click: it
// moves current_page by one before its request, and back when the page is not shown.
void on_search_click();
void on_prev_page_click();
void on_next_page_click();

// The self-closing box that says a search found nothing; returns once it has closed.
void failure_tip();
