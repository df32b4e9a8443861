// The player window: plays a stream of the stream list through the generated player page.
#pragma once

#include "platform/text.h"
#include "platform/ui/window.h"

#include <functional>

extern WindowDefinition player_window;

// Double-click on row `row` of the stream list: takes the stream's title, source and address
// at once; its step of the road (road.h) opens the player window, names the title and the
// source in its caption, remembers the address in play_url and shows the page. A row the
// list does not hold does nothing.
void on_stream_activated(int row, int second);

// Writes the player page for url and the window's current size to flash_page_path, waits a
// second while events go on, then shows the page in the window's browser box; a road step
// stopped meanwhile does not show it.
void show_player_page(const Text& url);

// Events of player_window.
void on_player_loaded();
void on_player_activated();
void on_player_resized();  // builds the page anew, as a step of the road

// Test seam: told of each page the player writes to flash_page_path, and of each navigation
// of its browser box to the file; an empty watch tells no one.
struct PlayerPageWatch {
    std::function<void(const Text& page)> written;
    std::function<void()> navigated;
};
void watch_player_page(PlayerPageWatch watch);
