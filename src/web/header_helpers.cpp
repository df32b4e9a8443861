#include "web/header_helpers.h"

#include "platform/rt.h"

namespace {

const Text line_break = "\r\n";

// The name with the first letter of each "-"-separated word upper-cased. A final "-" leaves
// no word behind it, so the result is then one byte shorter than the name.
Text capitalize_words(const Text& name) {
    if (rt_find(name, "-") == -1) return capitalize_first(name);
    Text result;
    bool first = true;
    for (const Text& word : rt_split(name, "-")) {
        if (!first) result += "-";
        result += capitalize_first(word);
        first = false;
    }
    return result;
}

}  // namespace

Text normalize_header_names(const Text& header_text) {
    Text output;
    for (const Text& line : rt_split(header_text, line_break)) {
        const std::int32_t colon = rt_find(line, ":");
        if (colon == -1) continue;
        const Text name = capitalize_words(rt_mid(line, 1, colon - 1));
        output += name + rt_right(line, line.length() - name.length()) + line_break;
    }
    return rt_left(output, output.length() - 2);
}

Text capitalize_first(const Text& text) {
    return rt_upper(rt_left(text, 1)) + rt_mid(text, 2, text.length());
}

Text header_name(const Text& line) {
    const std::int32_t colon = rt_find(line, ":");
    return colon == -1 ? Text() : rt_trim(rt_left(line, colon - 1));
}

Text header_value(const Text& line) {
    const std::int32_t colon = rt_find(line, ":");
    return colon == -1 ? Text() : rt_trim(rt_right(line, line.length() - colon));
}
