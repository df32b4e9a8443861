// Code pages, URL encoding and Base64.
#include "fuzz_input.h"
#include "text/base64.h"
#include "text/codepage.h"

#include <algorithm>

namespace {

// Index 3, one past the table, takes any 32-bit number from the input, so code pages outside the
// three listed are tried as well.
std::int32_t take_code_page(FuzzedDataProvider& in) {
    const std::int32_t pages[] = {0, 936, 65001};
    const std::size_t pick = in.ConsumeIntegralInRange<std::size_t>(0, std::size(pages));
    return pick < std::size(pages) ? pages[pick] : in.ConsumeIntegral<std::int32_t>();
}

// The bytes of a Base64 text: digits up to the first "=", which only "=" may follow.
Bytes decode_base64(std::string_view encoded) {
    static constexpr std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // find gives npos when there is no "=", so the minimum makes every byte a digit.
    const std::size_t digits = std::min(encoded.find('='), encoded.size());
    // Anything other than "=" after the first "=" breaks the rule and ends the run.
    require(encoded.find_first_not_of('=', digits) == std::string_view::npos);
    Bytes out;
    unsigned group = 0;
    int bits = 0;
    for (char c : encoded.substr(0, digits)) {
        const std::size_t d = alphabet.find(c);
        require(d != std::string_view::npos);
        // Only the low 16 bits are kept. At most 13 undecoded bits are ever pending, so nothing
        // still needed is lost and the shift cannot overflow.
        group = (group << 6 | static_cast<unsigned>(d)) & 0xFFFF;
        bits += 6;
        // Whenever 8 or more bits are pending, the top 8 become a byte. Four digits give 24 bits,
        // which is three bytes. Two digits give 12 bits: one byte, and the 4 leftover bits are
        // dropped.
        if (bits >= 8) out.push_back(static_cast<std::uint8_t>(group >> (bits -= 8)));
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    // Selects one of four checks. The flags and code page after it are consumed whichever check
    // runs.
    const int op = in.ConsumeIntegralInRange(0, 3);
    const bool keep_unreserved = in.ConsumeBool();
    const bool to_utf8 = in.ConsumeBool();
    const std::int32_t code_page = take_code_page(in);
    const bool code_page_given = in.ConsumeBool();

    switch (op) {
    case 0: {
        const Text text = take_text(in, size);
        // The code page is passed only when code_page_given; otherwise the conversion gets no code
        // page at all.
        const Bytes wide = ansi_to_wide(text, code_page_given ? std::optional(code_page) : std::nullopt);
        require(wide.size() % 2 == 0);
        wide_to_ansi(wide, code_page);
        break;
    }
    case 1: {
        // Any bytes are taken as the wide input, including an odd number of them.
        const std::vector<std::uint8_t> raw = in.ConsumeRemainingBytes<std::uint8_t>();
        wide_to_ansi(Bytes(raw.begin(), raw.end()), code_page);
        break;
    }
    case 2: {
        const Text text = take_text(in, size);
        gbk_to_utf8(text);
        const Text encoded = url_encode(text, keep_unreserved, to_utf8);
        // With neither flag set, each byte becomes a percent sign and two hex digits, so 5 bytes
        // give 15 characters.
        if (!keep_unreserved && !to_utf8) require(encoded.length() == 3 * text.length());
        break;
    }
    case 3: {
        Bytes bytes = in.ConsumeRemainingBytes<std::uint8_t>();
        const std::size_t n = bytes.size();
        const Text encoded = base64_encode(bytes);
        // The data padded to whole groups of three, four digits for each, decoding to the
        // bytes as given.
        require(bytes.size() == (n + 2) / 3 * 3);
        // For example, 4 bytes are padded to 6 and encode to 8 digits.
        require(encoded.view().size() == bytes.size() / 3 * 4);
        const Bytes decoded = decode_base64(encoded.view());
        // Only the first n bytes of the padded buffer are compared, because the padding does not
        // come back from the decoding.
        require(decoded.size() == n && std::equal(decoded.begin(), decoded.begin() + n, bytes.begin()));
        break;
    }
    }
    return 0;
}
