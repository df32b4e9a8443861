// The program's globals, shared by the main window and the player. All are empty or 0 when
// the process starts.
#pragma once

#include "platform/text.h"

#include <cstdint>

// The player page file: the run directory followed by "/VNTR_Flash.html". Set once, when
// the main window is created.
extern Text flash_page_path;
// The result page last read from a page counter, and the number of pages it gave.
extern std::int32_t current_page;
extern std::int32_t page_count;
// The stream address last activated; kept when the player window closes.
extern Text play_url;
// The player size last written into the player page.
extern std::int32_t player_height;
extern std::int32_t player_width;
