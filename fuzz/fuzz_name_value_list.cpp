// NameValueList: a list built and read by a sequence of operations from the input.
#include "fuzz_input.h"
#include "text/name_value_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    NameValueList list;
    TextArray out;
    for (int step = 0; step < 64 && in.remaining_bytes() > 0; ++step) {
        const bool flag = in.ConsumeBool();
        const Text name = take_text_or(in, {"a", "Cookie", "=", "&", "\""});
        switch (in.ConsumeIntegralInRange(0, 9)) {
        case 0: list.add(name, take_text(in), flag); break;
        case 1: list.add_query(take_text(in, 256), flag); break;
        case 2: list.get(name); break;
        case 3: list.set(name, take_text(in)); break;
        case 4: list.remove(name); break;
        case 5: list.to_form_text(flag); list.to_header_text(flag); break;
        case 6: {
            const Text json = list.to_json();
            require(json.length() >= 2 && json.view().front() == '{' && json.view().back() == '}');
            break;
        }
        case 7: {
            Text text = take_text(in);
            const Text stripped = list.strip_affix(text, name);
            require(stripped == text && list.escape_quotes(text).length() >= text.length());
            break;
        }
        case 8:
            list.names(out);
            list.values(out);
            list = flag ? list.copy() : NameValueList();
            break;
        case 9: list.clear(); break;
        }
    }
    return 0;
}
