#include "app/player_page.h"

#include "platform/gbk.h"
#include "platform/rt.h"

#include <optional>

namespace {

// Every byte '"', '<' or '>' of the address as %22, %3C or %3E. Byte by byte, so a byte that
// follows a lead byte is escaped too: the browser's decoder reads such a pair as a broken
// character followed by the ASCII byte itself.
Text attribute_safe(const Text& url) {
    std::string safe;
    for (char c : url.view()) {
        switch (c) {
        case '"': safe += "%22"; break;
        case '<': safe += "%3C"; break;
        case '>': safe += "%3E"; break;
        default: safe += c;
        }
    }
    return Text(std::move(safe));
}

Text replace_all(const Text& text, const Text& sought, const Text& replacement) {
    return rt_replace(text, sought, replacement, 1, std::nullopt, true);
}

}  // namespace

const Text& player_page_template() {
    static const Text page =
        "<html>\r\n"
        "<embed src=\"ckplayer/ckplayer.swf\" flashvars=\"video={video}\"  quality=\"high\" "
        "width=\"{宽度}\" height=\"{高度}\" align=\"middle\" allowScriptAccess=\"always\" "
        "allowFullscreen=\"true\" type=\"application/x-shockwave-flash\"></embed>\r\n"
        "</html>"_gbk;
    return page;
}

Text player_page(const Text& url, std::int32_t player_height, std::int32_t player_width) {
    Text page = replace_all(player_page_template(), "{video}", attribute_safe(url));
    page = replace_all(page, "{高度}"_gbk, rt_to_text(player_height));
    page = replace_all(page, "&", "%26");
    return replace_all(page, "{宽度}"_gbk, rt_to_text(player_width));
}
