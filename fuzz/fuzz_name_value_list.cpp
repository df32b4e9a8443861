// NameValueList: a list built and read by a sequence of operations from the input, beside a
// plain vector of pairs searched from the front, which every look-up must agree with.
#include "fuzz_input.h"
#include "platform/rt.h"
#include "text/codepage.h"
#include "text/markers.h"
#include "text/name_value_list.h"

#include <algorithm>
#include <utility>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    NameValueList list;
    std::vector<std::pair<Text, Text>> plain;
    // Finds the first pair with this name, the one each look-up on the list must agree with.
    auto first = [&](const Text& name) {
        return std::find_if(plain.begin(), plain.end(), [&](const auto& pair) { return pair.first == name; });
    };
    // The list's names and values must match the model pair by pair, in order and in number.
    auto same_pairs = [&] {
        TextArray names, values;
        list.names(names);
        list.values(values);
        if (names.size() != plain.size() || values.size() != plain.size()) return false;
        for (std::size_t i = 0; i < plain.size(); ++i)
            if (names[i] != plain[i].first || values[i] != plain[i].second) return false;
        return true;
    };
    // Runs at most 64 steps, which bounds the time of each input.
    for (int step = 0; step < 64 && in.remaining_bytes() > 0; ++step) {
        const bool flag = in.ConsumeBool();
        const Text name = take_text_or(in, {"a", "Cookie", "=", "&", "\""});
        switch (in.ConsumeIntegralInRange(0, 9)) {
        case 0: {
            const Text value = take_text(in);
            list.add(name, value, flag);
            // With the flag set, the model converts both name and value, as the list is expected
            // to do.
            plain.emplace_back(flag ? gbk_to_utf8(name) : name, flag ? gbk_to_utf8(value) : value);
            break;
        }
        case 1: {
            const Text query = take_text(in, 256);
            list.add_query(query, flag);
            // Each "&" piece becomes a pair: what lies left of its "=" is the name, what lies
            // right is the value.
            for (const Text& piece : rt_split(query, "&")) {
                const Text n = text_left_of(piece, "="), v = text_right_of(piece, "=");
                plain.emplace_back(flag ? gbk_to_utf8(n) : n, flag ? gbk_to_utf8(v) : v);
            }
            break;
        }
        // Only a name is taken, so the look-up check below runs with the list unchanged.
        case 2: break;
        case 3: {
            const Text value = take_text(in);
            list.set(name, value);
            // set changes only the first pair of that name, or appends a new pair when there is
            // none.
            if (auto it = first(name); it != plain.end()) it->second = value;
            else plain.emplace_back(name, value);
            break;
        }
        case 4:
            list.remove(name);
            // remove drops only the first pair of that name from the model.
            if (auto it = first(name); it != plain.end()) plain.erase(it);
            break;
        case 5: list.to_form_text(flag); list.to_header_text(flag); break;
        case 6: {
            const Text json = list.to_json();
            require(json.length() >= 2 && json.view().front() == '{' && json.view().back() == '}');
            break;
        }
        case 7: {
            Text text = take_text(in);
            const Text stripped = list.strip_affix(text, name);
            // The text passed in must equal the result after the call, and escaping quotes never
            // shortens a text.
            require(stripped == text && list.escape_quotes(text).length() >= text.length());
            break;
        }
        case 8:
            require(same_pairs());
            // A copy must keep the pairs, so the model is kept as it is; a fresh list empties the
            // model.
            list = flag ? list.copy() : NameValueList();
            if (!flag) plain.clear();
            break;
        case 9:
            list.clear();
            plain.clear();
            break;
        }
        // Reading a missing name gives the empty text, the same as a pair with an empty value.
        require(list.get(name) == (first(name) == plain.end() ? Text() : first(name)->second));
    }
    require(same_pairs());
    return 0;
}
