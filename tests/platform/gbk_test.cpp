#include "platform/gbk.h"

#include <gtest/gtest.h>

namespace {

TEST(Gbk, FromUtf8) {
    const struct {
        const char* utf8;
        const char* gbk;
    } cases[] = {
        {"", ""},
        {"plain ASCII", "plain ASCII"},
        {"共 5 条", "\xB9\xB2 5 \xCC\xF5"},
        {"€", "\x80"},
        {"a😀b", "a?b"},      // GBK lacks the character
        {"a\xFF" "b", "a?b"},  // not UTF-8
    };
    for (const auto& c : cases) EXPECT_EQ(gbk(c.utf8), Text(c.gbk)) << c.utf8;
    EXPECT_EQ("提示 :"_gbk, gbk("提示 :"));
}

TEST(Gbk, ToUtf8) {
    const struct {
        const char* gbk;
        const char* utf8;
    } cases[] = {
        {"", ""},
        {"\xD6\xD0\xCE\xC4", "中文"},
        {"\x80", "€"},
        {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
        {"a\xD6", "a\xEF\xBF\xBD"},  // lead byte with nothing after it
    };
    for (const auto& c : cases) EXPECT_EQ(utf8_of(Text(c.gbk)), c.utf8) << c.gbk;
}

TEST(Gbk, RoundTrip) {
    const std::string chinese = "未搜索到,或者网络异常,请重试或者换关键字!";
    EXPECT_EQ(utf8_of(gbk(chinese)), chinese);
}

}  // namespace
