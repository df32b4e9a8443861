// The detail tab: a title's poster, score, synopsis and streams.
#pragma once

#include "platform/text.h"

// Double-click on row `row` (from 1) of the result list: takes the hit's title and detail
// address from the row at once; its step of the road (road.h) shows the title, then loads
// the detail page and fills the detail tab. A value the page lacks leaves its control empty;
// a row the list does not hold does nothing; `second` is not used.
void on_result_activated(int row, int second);

// The title the stream list's rows belong to: the title label's text, except while a detail
// load has put its own title there ahead of its streams.
Text title_of_streams();
