// The player page: a small HTML page that embeds the Flash video player with a stream address
// and a player size.
#pragma once

#include "platform/text.h"

#include <cstdint>

// The page with the placeholders {video}, {宽度} (width) and {高度} (height), GBK, 235 bytes.
const Text& player_page_template();

// The template filled for the stream at url and a player of the given size. Every "&" of the
// address becomes "%26", a size placeholder inside the address gets the size too, and '"',
// '<' and '>' of the address are percent-encoded so that it stays inside its attribute.
Text player_page(const Text& url, std::int32_t player_height, std::int32_t player_width);
