// The player window: plays a stream of the stream list through the generated player page.
#pragma once

#include "platform/text.h"
#include "platform/ui/window.h"

extern WindowDefinition player_window;

// Double-click on row `row` of the stream list, a step of the road (road.h): opens the player
// window, names the title and the source in its caption, remembers the stream address in
// play_url and shows the page. A row the list no longer holds does nothing.
void on_stream_activated(int row, int second);

// Writes the player page for url and the window's current size to flash_page_path, waits a
// second while events go on, then shows the page in the window's browser box; a road step
// stopped meanwhile does not show it.
void show_player_page(const Text& url);

// Events of player_window.
void on_player_loaded();
void on_player_activated();
void on_player_resized();  // builds the page anew, as a step of the road
