// The rt_* text and byte operations.
#include "fuzz_input.h"
#include "platform/rt.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace {

// Plain forms of the searching operations, byte by byte, to hold the fast ones against. A
// scan tries every position it reaches and steps over a byte of 0x80 or above with the byte
// after it.
std::size_t step_at(std::string_view s, std::size_t i) {
    // A byte of 0x80 or above is taken as the first of a two-byte pair, so the scan never starts a
    // match on the pair's second byte.
    return static_cast<unsigned char>(s[i]) >= 0x80 ? 2 : 1;
}

unsigned char folded(char c, bool ignore_case) {
    const auto b = static_cast<unsigned char>(c);
    // Only ASCII capitals are folded; bytes of 0x80 or above always compare exactly.
    return ignore_case && b >= 'A' && b <= 'Z' ? b + ('a' - 'A') : b;
}

bool matches_at(std::string_view s, std::string_view sought, std::size_t i, bool ignore_case) {
    // A match must fit wholly inside s.
    if (i + sought.size() > s.size()) return false;
    for (std::size_t k = 0; k < sought.size(); ++k)
        if (folded(s[i + k], ignore_case) != folded(sought[k], ignore_case)) return false;
    return true;
}

std::int32_t plain_find(std::string_view s, std::string_view sought, std::int32_t start, bool ic) {
    // start is 1-based, and any start below 1 begins at the first byte. The position returned is
    // 1-based too.
    for (std::size_t i = start < 1 ? 0 : start - 1; i < s.size(); i += step_at(s, i))
        if (matches_at(s, sought, i, ic)) return static_cast<std::int32_t>(i + 1);
    return -1;
}

std::int32_t plain_find_back(std::string_view s, std::string_view sought,
                             std::optional<std::int32_t> start, bool ic) {
    // A start below 2 leaves no byte before it, so nothing can be found.
    if (start && *start < 2) return -1;
    // The match must end before the start position, which is 1-based. A start past the end
    // searches the whole text: in "abcab", "ab" with start 5 searches "abca" and finds 1.
    const std::string_view within = s.substr(0, start && *start <= std::ssize(s) ? *start - 1 : s.size());
    std::int32_t last = -1;
    for (std::size_t i = 0; i < within.size(); i += step_at(within, i))
        if (matches_at(within, sought, i, ic)) last = static_cast<std::int32_t>(i + 1);
    return last;
}

TextArray plain_split(std::string_view s, std::string_view separator) {
    // Splitting an empty text gives no pieces at all, not a single empty piece.
    if (s.empty()) return {};
    if (separator.empty()) return {Text(s)};
    TextArray pieces;
    std::size_t piece = 0;
    for (std::size_t i = 0; i < s.size();) {
        if (matches_at(s, separator, i, false)) {
            pieces.emplace_back(s.substr(piece, i - piece));
            // Adjacent separators give empty pieces: "a,,b," split on "," gives "a", "", "b". The
            // trailing empty piece is dropped at the end.
            piece = i += separator.size();
        } else {
            i += step_at(s, i);
        }
    }
    if (piece < s.size()) pieces.emplace_back(s.substr(piece));
    return pieces;
}

Text plain_replace(std::string_view s, std::string_view sought, std::string_view replacement,
                   std::int32_t start, std::optional<std::int32_t> count, bool ic) {
    const std::size_t from = start < 1 ? 0 : start - 1;
    // Returns the text unchanged when it is empty, when nothing is sought, when the start lies
    // past the end, or when the count is 0.
    if (s.empty() || sought.empty() || from >= s.size() || (count && *count == 0)) return Text(s);
    // A negative count is treated like no count: every match is replaced.
    std::int64_t left = count && *count > 0 ? *count : INT64_MAX;
    std::string out(s.substr(0, from));
    for (std::size_t i = from; i < s.size();) {
        if (left > 0 && matches_at(s, sought, i, ic)) {
            out += replacement;
            i += sought.size();
            --left;
        } else {
            // A lead byte that is the last byte of the text is copied on its own rather than read
            // past the end.
            const std::size_t n = std::min(step_at(s, i), s.size() - i);
            out += s.substr(i, n);
            i += n;
        }
    }
    return Text(std::move(out));
}

// The plain forms take time in proportion to the two lengths' product.
constexpr std::int32_t plain_sought_limit = 64;

// A found position lies inside the text and, where the plain form is affordable, is its answer.
template <typename Plain>
void check_found(const Text& text, const Text& sought, std::int32_t p, Plain plain) {
    // An empty or long sought text gets only a bounds check: -1, or a 1-based position at which
    // the whole of sought fits inside the text.
    if (sought.empty() || sought.length() > plain_sought_limit)
        require(p == -1 || (p >= 1 && p - 1 + sought.length() <= text.length()));
    else
        require(p == plain());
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
    case 1: {
        // The plain form is passed as a lambda, so it runs only when sought is short enough to
        // afford it.
        check_found(text, sought, rt_find(text, sought, a, flag),
                    [&] { return plain_find(text.view(), sought.view(), a, flag); });
        break;
    }
    case 2: {
        // The backward search gets a start only half of the time, so searches from the end are
        // covered as well.
        const std::optional<std::int32_t> start = in.ConsumeBool() ? std::optional(a) : std::nullopt;
        check_found(text, sought, rt_find_back(text, sought, start, flag),
                    [&] { return plain_find_back(text.view(), sought.view(), start, flag); });
        break;
    }
    case 3: {
        const std::optional<std::int32_t> count = take_optional_count(in, len);
        const Text out = rt_replace(text, sought, other, a, count, flag);
        // Long sought texts are only run, without comparison, to exercise the fast path.
        if (sought.length() <= plain_sought_limit)
            require(out == plain_replace(text.view(), sought.view(), other.view(), a, count, !flag));
        break;
    }
    case 4: {
        const std::optional<std::int32_t> max = take_optional_count(in, len);
        const TextArray pieces = rt_split(text, sought, max);
        if (sought.length() > plain_sought_limit) break;
        // The first pieces of the split without a limit.
        TextArray all = plain_split(text.view(), sought.view());
        // A limit keeps the first max pieces. For example, max 2 over three pieces keeps two, and
        // a negative or zero limit keeps none.
        if (max) all.resize(std::clamp<std::int64_t>(*max, 0, all.size()));
        require(pieces == all);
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
        // Converting a text to bytes and back must return the same text.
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
        // A negative size gives an empty result, so -5 spaces is the empty text.
        require(rt_spaces(n).length() == std::max(n, 0));
        require(rt_zero_bytes(n).size() == static_cast<std::size_t>(std::max(n, 0)));
        break;
    }
    }
    return 0;
}
