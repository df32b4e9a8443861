// The rt_* text and byte operations.
#include "fuzz_input.h"
#include "platform/rt.h"

#include <algorithm>

namespace {

// A found position lies inside the text, and without case folding the bytes there are sought.
void check_found(const Text& text, const Text& sought, std::int32_t p, bool ignore_case) {
    if (p == -1) return;
    require(p >= 1 && p - 1 + sought.length() <= text.length());
    if (!ignore_case) require(text.view().substr(p - 1, sought.length()) == sought.view());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const int op = in.ConsumeIntegralInRange(0, 11);
    const bool flag = in.ConsumeBool();
    // The sought text may be as long as the text: searching must not cost their product.
    const Text sought = take_text(in, size);
    const Text other = take_text(in, 16);
    const Text text = take_text(in, size);
    const std::int32_t len = text.length();
    const std::int32_t a = take_position(in, len);
    const std::int32_t b = take_position(in, len);

    switch (op) {
    case 0:
        require(rt_left(text, a).length() <= len && rt_right(text, a).length() <= len);
        require(rt_mid(text, a, b).length() <= len && rt_text_length(text) == len);
        break;
    case 1: check_found(text, sought, rt_find(text, sought, a, flag), flag); break;
    case 2: {
        const std::optional<std::int32_t> start = in.ConsumeBool() ? std::optional(a) : std::nullopt;
        check_found(text, sought, rt_find_back(text, sought, start, flag), flag);
        break;
    }
    case 3: {
        const Text out = rt_replace(text, sought, other, a, take_optional_count(in, len), flag);
        if (sought.empty()) require(out == text);
        break;
    }
    case 4: {
        const std::optional<std::int32_t> max = take_optional_count(in, len);
        const TextArray pieces = rt_split(text, sought, max);
        if (max || sought.empty()) break;
        // The pieces joined again give the text, less a final separator.
        Text joined;
        for (std::size_t i = 0; i < pieces.size(); ++i) joined += (i ? sought : Text()) + pieces[i];
        require(joined == text || joined + sought == text);
        break;
    }
    case 5:
        require(rt_trim(text).length() <= len && rt_upper(text).length() == len);
        break;
    case 6:
        rt_to_int(text);
        rt_to_int(in.ConsumeFloatingPoint<double>());
        rt_char_code(text, a);
        break;
    case 7:
        require(rt_to_text(rt_to_bytes(text)) == text);
        rt_to_text(a);
        rt_hex_text(a);
        rt_char(a);
        rt_to_byte(a);
        break;
    case 8: {
        const Bytes bytes(text.view().begin(), text.view().end());
        require(rt_bytes_mid(bytes, a, b).size() <= bytes.size() && rt_bytes_length(bytes) == len);
        break;
    }
    case 9: {
        const double x = in.ConsumeFloatingPoint<double>();
        const double y = in.ConsumeFloatingPoint<double>();
        rt_mod(x, y, {in.ConsumeFloatingPoint<double>()});
        rt_and(a, b, {take_position(in, len)});
        rt_shl(a, b);
        rt_shr(a, b);
        break;
    }
    case 10:
        rt_to_bytes(in.ConsumeFloatingPoint<double>());
        rt_to_bytes(in.ConsumeIntegral<std::int64_t>());
        rt_to_bytes(a);
        rt_to_bytes(flag);
        rt_to_int(flag);
        break;
    case 11: {
        // Sizes are the caller's, not the input's: kept small.
        const std::int32_t n = in.ConsumeIntegralInRange<std::int32_t>(-16, 4096);
        require(rt_spaces(n).length() == std::max(n, 0));
        require(rt_zero_bytes(n).size() == static_cast<std::size_t>(std::max(n, 0)));
        break;
    }
    }
    return 0;
}
