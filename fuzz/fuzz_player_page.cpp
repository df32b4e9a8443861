// The player page built around a stream address from the site.
#include "app/player_page.h"
#include "fuzz_input.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const std::int32_t height = in.ConsumeIntegral<std::int32_t>();
    const std::int32_t width = in.ConsumeIntegral<std::int32_t>();
    const Text url = take_text(in, size);
    const Text page = player_page(url, height, width);

    // Whatever the address holds, it opens no markup and never leaves its attribute.
    const auto count = [](const Text& text, char c) { return std::count(text.view().begin(), text.view().end(), c); };
    for (char c : {'"', '<', '>'}) require(count(page, c) == count(player_page_template(), c));
    return 0;
}
