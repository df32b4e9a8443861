#include "app/player_page.h"

#include "platform/gbk.h"

#include <gtest/gtest.h>

namespace {

// The page as the browser must get it, with the three filled-in values.
std::string page_with(const std::string& video, const std::string& width, const std::string& height) {
    return "<html>\r\n<embed src=\"ckplayer/ckplayer.swf\" flashvars=\"video=" + video +
           "\"  quality=\"high\" width=\"" + width + "\" height=\"" + height +
           "\" align=\"middle\" allowScriptAccess=\"always\" allowFullscreen=\"true\" "
           "type=\"application/x-shockwave-flash\"></embed>\r\n</html>";
}

TEST(PlayerPage, TemplateIs235BytesWithGbkPlaceholders) {
    const Text& page = player_page_template();
    EXPECT_EQ(page.length(), 235);
    EXPECT_EQ(page.str(), page_with("{video}", "{\xBF\xED\xB6\xC8}", "{\xB8\xDF\xB6\xC8}"));
}

TEST(PlayerPage, OrdinaryAddressGivesThePageByteForByte) {
    const Text page = player_page("https://v.example.com/20240101/abc/index.m3u8", 455, 807);
    EXPECT_EQ(page.str(),
              "<html>\r\n"
              "<embed src=\"ckplayer/ckplayer.swf\" flashvars=\"video=https://v.example.com/20240101/abc/index.m3u8\""
              "  quality=\"high\" width=\"807\" height=\"455\" align=\"middle\" allowScriptAccess=\"always\""
              " allowFullscreen=\"true\" type=\"application/x-shockwave-flash\"></embed>\r\n"
              "</html>");
}

TEST(PlayerPage, FillsAddressAndSizes) {
    struct Case {
        const char* name;
        Text url;
        std::int32_t height, width;
        std::string video, page_width, page_height;
    };
    const Case cases[] = {
        {"ampersands", "https://a.test/p.m3u8?x=1&y=2&&z", 455, 807,
         "https://a.test/p.m3u8?x=1%26y=2%26%26z", "807", "455"},
        {"size placeholders in the address", "https://a.test/{高度}x{宽度}/{video}.m3u8"_gbk, 455, 807,
         "https://a.test/455x807/{video}.m3u8", "807", "455"},
        {"zero and negative sizes", "https://a.test/p.m3u8", 0, -15, "https://a.test/p.m3u8", "-15", "0"},
        {"quote cannot end the attribute", "https://a.test/p.m3u8\" onload=\"x()", 1, 2,
         "https://a.test/p.m3u8%22 onload=%22x()", "2", "1"},
        {"markup cannot open", "https://a.test/<script>x()</script>", 1, 2,
         "https://a.test/%3Cscript%3Ex()%3C/script%3E", "2", "1"},
        {"quote after a lead byte", "https://a.test/\x81\"&\x81<", 1, 2, "https://a.test/\x81%22%26\x81%3C",
         "2", "1"},
        {"empty address", "", 455, 807, "", "807", "455"},
        {"non-ASCII address stays GBK", "https://a.test/电影.m3u8"_gbk, 455, 807,
         gbk("https://a.test/电影.m3u8").str(), "807", "455"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(player_page(c.url, c.height, c.width).str(), page_with(c.video, c.page_width, c.page_height));
    }
}

}  // namespace
