#include "platform/rt.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string.h>  // memmem
#include <string>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

constexpr size_t npos = std::string_view::npos;

unsigned char at(std::string_view s, size_t i) { return static_cast<unsigned char>(s[i]); }

bool is_lead(unsigned char c) { return c >= 0x80; }

unsigned char fold(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }
bool is_letter(unsigned char c) { return fold(c) >= 'a' && fold(c) <= 'z'; }

// Texts are short enough for 32-bit lengths; positions past that are not addressable.
std::int32_t position_of(size_t index) { return static_cast<std::int32_t>(index + 1); }

// Finds a sought text in a text, starting only on character boundaries: a byte of 0x80 or
// above and the byte after it are one character. `boundary` is a known character start;
// every search begins at or after it, and it only ever moves forward.
//
// Candidates come first from memchr and memmem, which are fast on ordinary text. Their extra
// work (bytes compared at candidates, and the set-up of each memmem call) is counted; once it
// outgrows twice the stretch of text covered (as with many near misses, or overlapping
// occurrences), the scan switches for good to a Knuth-Morris-Pratt stream that reads every
// byte once and finds overlapping occurrences in order. So any sequence of searches through
// one scan is linear in the text and the sought text, whatever they hold.
class PairScan {
public:
    PairScan(std::string_view text, std::string_view sought, bool ignore_case, size_t boundary)
        : text_(text), sought_(sought), ignore_case_(ignore_case), boundary_(boundary),
          origin_(boundary) {}

    // The index of the first occurrence at or after `from` (>= the boundary) that starts on
    // a character boundary, or npos. `sought` must not be empty.
    size_t next(size_t from) {
        for (;;) {
            const size_t candidate = find(from);
            if (candidate == npos) return npos;
            advance_to(candidate);
            if (boundary_ == candidate) return candidate;
            from = boundary_;  // the candidate was a pair's second byte
        }
    }

    // A character starts at `pos` (behind a replaced occurrence or a separator): the
    // stepping begins again there.
    void restart_at(size_t pos) { boundary_ = pos; }

private:
    static constexpr size_t gave_up = npos - 1;

    // The first occurrence at or after `from`, boundaries aside.
    size_t find(size_t from) {
        if (from > text_.size() || text_.size() - from < sought_.size()) return npos;
        if (!streaming_) {
            const size_t hit = quick_find(from);
            if (hit != gave_up) return hit;
            start_streaming();
        }
        return stream_find(from);
    }

    bool over_budget(size_t reached) const {
        return compared_ > 2 * (reached - origin_) + sought_.size() + 64;
    }

    // memchr on the first byte while candidates are few (fast when that byte is rare), then
    // memmem (fast when it is common). A folded search keeps to memchr unless the first byte
    // is a letter, which needs the plain loop. gave_up once the extra work is too much.
    size_t quick_find(size_t from) {
        const char* base = text_.data();
        const size_t last = text_.size() - sought_.size();  // the last possible start
        const unsigned char first = at(sought_, 0);
        if (!(ignore_case_ && is_letter(first))) {
            for (int misses = 0; ignore_case_ || misses < 4; ++misses) {
                if (over_budget(from)) return gave_up;
                const void* hit = std::memchr(base + from, first, last + 1 - from);
                if (!hit) return npos;
                const size_t i = static_cast<const char*>(hit) - base;
                if (matches_at(i)) return i;
                if (i == last) return npos;
                from = i + 1;
            }
            if (over_budget(from)) return gave_up;
            compared_ += sought_.size();
            const void* hit = memmem(base + from, text_.size() - from, sought_.data(), sought_.size());
            return hit ? static_cast<const char*>(hit) - base : npos;
        }
        for (size_t i = from; i <= last; ++i) {
            if (fold(at(text_, i)) != fold(first)) continue;
            if (over_budget(i)) return gave_up;
            if (matches_at(i)) return i;
        }
        return npos;
    }

    // Whether the sought text lies at i; the bytes compared are counted.
    bool matches_at(size_t i) {
        for (size_t k = 0; k < sought_.size(); ++k) {
            if (key(at(text_, i + k)) != key(at(sought_, k))) {
                compared_ += k + 1;
                return false;
            }
        }
        compared_ += sought_.size();
        return true;
    }

    unsigned char key(unsigned char c) const { return ignore_case_ ? fold(c) : c; }

    void start_streaming() {
        streaming_ = true;
        pattern_.resize(sought_.size());
        for (size_t k = 0; k < sought_.size(); ++k) pattern_[k] = static_cast<char>(key(at(sought_, k)));
        // border_[k]: the length of the longest proper border of pattern_[0..k].
        border_.assign(pattern_.size(), 0);
        for (size_t k = 1, b = 0; k < pattern_.size(); ++k) {
            while (b > 0 && pattern_[k] != pattern_[b]) b = border_[b - 1];
            if (pattern_[k] == pattern_[b]) ++b;
            border_[k] = static_cast<std::uint32_t>(b);
        }
    }

    // Feeds the text on from where the stream stands (or from `from`, when that lies beyond
    // it) and gives the first occurrence that starts at or after `from`.
    size_t stream_find(size_t from) {
        const size_t m = pattern_.size();
        const unsigned char first = at(pattern_, 0);
        const bool skip_by_memchr = !(ignore_case_ && is_letter(first));
        if (from > fed_) {
            fed_ = from;
            matched_ = 0;
        }
        while (fed_ < text_.size()) {
            if (matched_ == 0 && skip_by_memchr) {
                const void* hit = std::memchr(text_.data() + fed_, first, text_.size() - fed_);
                if (!hit) break;
                fed_ = static_cast<const char*>(hit) - text_.data();
            }
            const char c = static_cast<char>(key(at(text_, fed_++)));
            while (matched_ > 0 && c != pattern_[matched_]) matched_ = border_[matched_ - 1];
            if (c == pattern_[matched_]) ++matched_;
            if (matched_ == m) {
                const size_t start = fed_ - m;
                matched_ = border_[m - 1];
                if (start >= from) return start;
            }
        }
        fed_ = text_.size();
        return npos;
    }

    // Moves the boundary to the first character start at or after `target`. A byte below 0x80
    // is either a character of its own or the second byte of a pair, so a character starts
    // right after it; the bytes from there to `target` are all 0x80 or above and so form
    // pairs. Only that run is looked at, and it lies after the old boundary: linear overall.
    void advance_to(size_t target) {
        const size_t low = last_low_byte(boundary_, target);
        const size_t run = low == npos ? boundary_ : low + 1;
        boundary_ = target + (target - run) % 2;
    }

    // The index of the last byte below 0x80 in [from, to), or npos. Many bytes at a time.
    size_t last_low_byte(size_t from, size_t to) const {
#ifdef __SSE2__
        for (; to - from >= 64; to -= 64) {
            const auto* p = reinterpret_cast<const __m128i*>(text_.data() + to - 64);
            const __m128i v[4] = {_mm_loadu_si128(p), _mm_loadu_si128(p + 1), _mm_loadu_si128(p + 2),
                                  _mm_loadu_si128(p + 3)};
            const __m128i all = _mm_and_si128(_mm_and_si128(v[0], v[1]), _mm_and_si128(v[2], v[3]));
            if (_mm_movemask_epi8(all) == 0xFFFF) continue;  // all 64 bytes are 0x80 or above
            std::uint64_t tops = 0;  // bit i: the top bit of byte to - 64 + i
            for (int k = 0; k < 4; ++k)
                tops |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(v[k]))} << (16 * k);
            return to - 1 - static_cast<size_t>(std::countl_zero(~tops));
        }
#endif
        constexpr std::uint64_t high_bits = 0x8080808080808080ull;
        for (std::uint64_t word; to - from >= sizeof word; to -= sizeof word) {
            std::memcpy(&word, text_.data() + to - sizeof word, sizeof word);
            if (const std::uint64_t lows = ~word & high_bits) {
                const int bit = std::endian::native == std::endian::little ? std::countl_zero(lows)
                                                                            : std::countr_zero(lows);
                return to - 1 - static_cast<size_t>(bit / 8);
            }
        }
        while (to > from)
            if (!is_lead(at(text_, --to))) return to;
        return npos;
    }

    std::string_view text_;
    std::string_view sought_;
    bool ignore_case_;
    size_t boundary_;
    size_t origin_;      // where the scan began
    size_t compared_ = 0;  // extra work of the quick search
    bool streaming_ = false;
    std::string pattern_;  // the sought text, folded when case is ignored
    std::vector<std::uint32_t> border_;
    size_t fed_ = 0;      // the next byte the stream reads
    size_t matched_ = 0;  // bytes of pattern_ matched before it
};

// The first occurrence at or after index `from`, the scan stepping over pairs from there.
size_t find_from(std::string_view text, std::string_view sought, size_t from, bool ignore_case) {
    return PairScan(text, sought, ignore_case, from).next(from);
}

template <typename T>
Bytes little_endian_bytes(T value) {
    Bytes out(sizeof value);
    std::memcpy(out.data(), &value, sizeof value);
    if constexpr (std::endian::native == std::endian::big) std::reverse(out.begin(), out.end());
    return out;
}

std::function<void()>& do_events_hook() {
    static std::function<void()> hook;
    return hook;
}

}  // namespace

std::int32_t rt_text_length(const Text& text) { return text.length(); }

Text rt_left(const Text& text, std::int32_t n) {
    if (n < 1) return {};
    return Text(text.view().substr(0, static_cast<size_t>(n)));
}

Text rt_right(const Text& text, std::int32_t n) {
    if (n < 1) return {};
    if (n >= text.length()) return text;
    return Text(text.view().substr(text.view().size() - static_cast<size_t>(n)));
}

Text rt_mid(const Text& text, std::int32_t start, std::int32_t n) {
    if (start < 1 || start > text.length() || n < 1) return {};
    return Text(text.view().substr(static_cast<size_t>(start) - 1, static_cast<size_t>(n)));
}

std::int32_t rt_find(const Text& text, const Text& sought, std::int32_t start, bool ignore_case) {
    const size_t from = start < 1 ? 0 : static_cast<size_t>(start) - 1;
    if (from >= text.view().size()) return -1;
    if (sought.empty()) return 1;
    const size_t hit = find_from(text.view(), sought.view(), from, ignore_case);
    return hit == npos ? -1 : position_of(hit);
}

std::int32_t rt_find_back(const Text& text, const Text& sought, std::optional<std::int32_t> start,
                          bool ignore_case) {
    if (start && *start < 2) return -1;
    const size_t limit = start && *start <= text.length() ? static_cast<size_t>(*start) - 1
                                                          : text.view().size();
    if (limit == 0) return -1;
    if (sought.empty()) return 1;
    PairScan scan(text.view().substr(0, limit), sought.view(), ignore_case, 0);
    size_t last = npos;
    for (size_t hit = scan.next(0); hit != npos; hit = scan.next(hit + 1)) last = hit;
    return last == npos ? -1 : position_of(last);
}

Text rt_replace(const Text& text, const Text& sought, const Text& replacement, std::int32_t start,
                std::optional<std::int32_t> count, bool case_sensitive) {
    const std::string_view s = text.view();
    const size_t from = start < 1 ? 0 : static_cast<size_t>(start) - 1;
    if (s.empty() || sought.empty() || from >= s.size() || (count && *count == 0)) return text;
    std::int64_t left = count && *count > 0 ? *count : std::numeric_limits<std::int64_t>::max();

    std::string out(s.substr(0, from));
    PairScan scan(s, sought.view(), !case_sensitive, from);
    size_t pos = from;
    while (left-- > 0) {
        const size_t hit = scan.next(pos);
        if (hit == npos) break;
        out.append(s.substr(pos, hit - pos));
        out.append(replacement.view());
        pos = hit + sought.view().size();
        scan.restart_at(pos);
    }
    out.append(s.substr(pos));
    return Text(std::move(out));
}

TextArray rt_split(const Text& text, const Text& separator, std::optional<std::int32_t> max_pieces) {
    if (text.empty() || (max_pieces && *max_pieces < 1)) return {};
    if (separator.empty()) return {text};
    const size_t limit = max_pieces ? static_cast<size_t>(*max_pieces) : npos;
    const std::string_view s = text.view();

    TextArray pieces;
    PairScan scan(s, separator.view(), false, 0);
    size_t pos = 0;
    while (pieces.size() < limit) {
        const size_t hit = scan.next(pos);
        if (hit == npos) {
            if (pos < s.size()) pieces.emplace_back(s.substr(pos));
            break;
        }
        pieces.emplace_back(s.substr(pos, hit - pos));
        pos = hit + separator.view().size();
        scan.restart_at(pos);
    }
    return pieces;
}

// Pairs are stepped over here too, so the second byte of a character such as B0 A1 never
// pairs up with a following A1 into a full-width space.
Text rt_trim(const Text& text) {
    const std::string_view s = text.view();
    auto space_length = [&](size_t i) -> size_t {
        if (at(s, i) == ' ') return 1;
        if (at(s, i) == 0xA1 && i + 1 < s.size() && at(s, i + 1) == 0xA1) return 2;
        return 0;
    };
    size_t begin = 0;
    while (begin < s.size() && space_length(begin)) begin += space_length(begin);
    size_t end = begin;
    for (size_t i = begin; i < s.size();) {
        if (const size_t n = space_length(i)) {
            i += n;
        } else {
            i = std::min(s.size(), i + (is_lead(at(s, i)) ? 2 : 1));
            end = i;
        }
    }
    return Text(s.substr(begin, end - begin));
}

Text rt_upper(const Text& text) {
    std::string out = text.str();
    for (size_t i = 0; i < out.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(out[i]);
        if (is_lead(c))
            ++i;
        else if (c >= 'a' && c <= 'z')
            out[i] = static_cast<char>(c - ('a' - 'A'));
    }
    return Text(std::move(out));
}

// Full-width forms (GBK A3 A1 to A3 FE, and the full-width space A1 A1) are read as their
// ASCII forms. A number beyond the 32-bit range is clamped to it, as the C library's 32-bit
// readers do.
std::int32_t rt_to_int(const Text& value) {
    std::string s;
    const std::string_view v = value.view();
    for (size_t i = 0; i < v.size(); ++i) {
        const unsigned char c = at(v, i);
        if (is_lead(c) && i + 1 < v.size()) {
            const unsigned char next = at(v, i + 1);
            if (c == 0xA3 && next >= 0xA1 && next <= 0xFE) {
                s += static_cast<char>(next - 0x80);
                ++i;
                continue;
            }
            if (c == 0xA1 && next == 0xA1) {
                s += ' ';
                ++i;
                continue;
            }
            s += static_cast<char>(c);
            s += static_cast<char>(next);
            ++i;
            continue;
        }
        s += static_cast<char>(c);
    }

    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    constexpr std::int64_t max_magnitude = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    std::int64_t magnitude = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
        magnitude = std::min(magnitude * 10 + (s[i] - '0'), max_magnitude);
    const std::int64_t result = negative ? -magnitude : magnitude;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        result, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// Truncated toward zero; beyond the 32-bit range clamped to it, and NaN gives 0.
std::int32_t rt_to_int(double value) {
    if (std::isnan(value)) return 0;
    constexpr double lowest = std::numeric_limits<std::int32_t>::min();
    constexpr double highest = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::clamp(std::trunc(value), lowest, highest));
}

std::int32_t rt_to_int(bool value) { return value ? 1 : 0; }

Text rt_to_text(std::int32_t value) { return Text(std::to_string(value)); }

Text rt_to_text(const Bytes& value) { return Text(view_of(value)); }

Text rt_to_text(const Text& value) { return value; }

Bytes rt_to_bytes(const Text& value) { return bytes_of(value.view()); }

Bytes rt_to_bytes(const Bytes& value) { return value; }

Bytes rt_to_bytes(std::int32_t value) { return little_endian_bytes(value); }

Bytes rt_to_bytes(std::int64_t value) { return little_endian_bytes(value); }

Bytes rt_to_bytes(double value) { return little_endian_bytes(value); }

Bytes rt_to_bytes(bool value) { return little_endian_bytes(std::int32_t{value ? 1 : 0}); }

std::uint8_t rt_to_byte(std::int32_t value) { return static_cast<std::uint8_t>(value & 0xFF); }

Text rt_hex_text(std::int32_t value) {
    static constexpr char digits[] = "0123456789ABCDEF";
    auto bits = static_cast<std::uint32_t>(value);
    std::string out;
    do {
        out.insert(out.begin(), digits[bits & 0xF]);
        bits >>= 4;
    } while (bits != 0);
    return Text(std::move(out));
}

Text rt_char(std::int32_t code) {
    return Text(std::string(1, static_cast<char>(rt_to_byte(code))));
}

std::int32_t rt_char_code(const Text& text, std::int32_t position) {
    if (position < 1 || position > text.length()) return 0;
    return static_cast<std::int8_t>(text.byte(static_cast<size_t>(position) - 1));
}

Text rt_spaces(std::int32_t n) { return n < 1 ? Text() : Text(std::string(n, ' ')); }

Bytes rt_zero_bytes(std::int32_t n) { return n < 1 ? Bytes() : Bytes(n, 0); }

std::int32_t rt_bytes_length(const Bytes& bytes) { return static_cast<std::int32_t>(bytes.size()); }

Bytes rt_bytes_mid(const Bytes& bytes, std::int32_t start, std::int32_t n) {
    const size_t from = start < 1 ? 0 : static_cast<size_t>(start) - 1;
    if (from >= bytes.size() || n < 1) return {};
    const size_t count = std::min(bytes.size() - from, static_cast<size_t>(n));
    return Bytes(bytes.begin() + from, bytes.begin() + from + count);
}

// The remainder takes the dividend's sign (fmod). A zero divisor gives NaN, as fmod does,
// which rt_to_int reads as 0.
double rt_mod(double a, double b, std::initializer_list<double> more) {
    double result = std::fmod(a, b);
    for (double d : more) result = std::fmod(result, d);
    return result;
}

std::int32_t rt_and(std::int32_t a, std::int32_t b, std::initializer_list<std::int32_t> more) {
    std::int32_t result = a & b;
    for (std::int32_t v : more) result &= v;
    return result;
}

std::int32_t rt_shl(std::int32_t value, std::int32_t count) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value) << (count & 31));
}

std::int32_t rt_shr(std::int32_t value, std::int32_t count) { return value >> (count & 31); }

void rt_do_events() {
    if (auto& hook = do_events_hook()) hook();
}

void rt_set_do_events_hook(std::function<void()> hook) { do_events_hook() = std::move(hook); }
