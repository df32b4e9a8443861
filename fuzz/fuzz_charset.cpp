// Character-set conversion of byte strings.
#include "fuzz_input.h"
#include "web/charset.h"

namespace {

Text take_charset(FuzzedDataProvider& in) {
    return take_text_or(in, {"", "UTF-8", "GBK", "gb2312", "GB18030", "BIG5", "UTF-16", "UNICODE",
                             "UTF-16BE", "UTF-32", "UTF-32BE", "ISO-8859-1", "US-ASCII"});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const bool through_stream = in.ConsumeBool();
    Text from = take_charset(in);
    Text to = take_charset(in);
    const std::optional<std::int32_t> skip = take_optional_count(in, static_cast<std::int32_t>(size));
    const std::vector<std::uint8_t> raw = in.ConsumeRemainingBytes<std::uint8_t>();
    const Bytes bytes(raw.begin(), raw.end());

    // Output in proportion to the input: every input byte gives at most one character on the
    // way, and no target needs more than a few bytes for one.
    const Bytes out = through_stream ? convert_charset_stream(bytes, from, to, skip)
                                     : convert_charset(bytes, &from, &to, skip);
    require(out.size() <= 16 * bytes.size() + 8);
    if (!through_stream) require(!from.empty() && !to.empty());
    return 0;
}
