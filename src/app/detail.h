// The detail tab: a title's poster, score, synopsis and streams.
#pragma once

// Double-click on row `row` (from 1) of the result list, a step of the road (road.h): shows
// the hit's title at once, then loads its detail page and fills the detail tab. A value the
// page lacks leaves its control empty; a row the list no longer holds does nothing; `second`
// is not used.
void on_result_activated(int row, int second);
