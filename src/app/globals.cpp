#include "app/globals.h"

Text flash_page_path;
std::int32_t current_page = 0;
std::int32_t page_count = 0;
Text play_url;
std::int32_t player_height = 0;
std::int32_t player_width = 0;
