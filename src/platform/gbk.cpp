#include "platform/gbk.h"

#include "platform/iconv_convert.h"

// CP936 is GBK as Windows has it: 0x80 is the euro sign.
Text gbk(std::string_view utf8) {
    return Text(iconv_convert(utf8, "UTF-8", "CP936", "?").value_or(std::string()));
}

std::string utf8_of(const Text& text) {
    return iconv_convert(text.view(), "CP936", "UTF-8", "\xEF\xBF\xBD").value_or(std::string());
}
