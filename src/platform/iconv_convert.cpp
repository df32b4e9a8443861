#include "platform/iconv_convert.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <map>
#include <tuple>
#include <vector>

namespace {

// The pivot between the two halves of a conversion: glibc's own form of characters, one
// 32-bit unit each. Converting from or to it takes one step inside iconv.
constexpr const char* pivot = "WCHAR_T";
constexpr size_t pivot_unit = 4;

// An iconv descriptor that closes itself.
class Converter {
public:
    Converter(const std::string& from, const std::string& to)
        : cd_(iconv_open(to.c_str(), from.c_str())) {}
    ~Converter() { if (ok()) iconv_close(cd_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    // Back to the initial shift state.
    void reset() { iconv(cd_, nullptr, nullptr, nullptr, nullptr); }
    size_t run(char** in, size_t* in_left, char** out, size_t* out_left) {
        return iconv(cd_, in, in_left, out, out_left);
    }

private:
    iconv_t cd_;
};

enum class Half { decoder, encoder };

// Opening a descriptor costs more than converting a short text, so each thread keeps the
// ones it opened, one per pair of names and half, and resets them before use. Null when
// iconv does not know one of the names (nothing is kept then).
Converter* converter(const std::string& from, const std::string& to, Half half) {
    thread_local std::map<std::tuple<std::string, std::string, Half>, Converter> opened;
    auto [it, added] = opened.try_emplace({from, to, half}, from, to);
    if (!it->second.ok()) {
        opened.erase(it);
        return nullptr;
    }
    if (!added) it->second.reset();
    return &it->second;
}

std::string upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

// The size of the code unit of an encoding: what a malformed stretch is skipped by.
size_t unit_size(const std::string& charset) {
    const std::string name = upper(charset);
    auto starts = [&](std::string_view prefix) { return name.starts_with(prefix); };
    if (starts("UTF-16") || starts("UTF16") || starts("UCS-2") || starts("UCS2")) return 2;
    if (starts("UTF-32") || starts("UTF32") || starts("UCS-4") || starts("UCS4")) return 4;
    return 1;
}

// The converted bytes, written straight into a string that doubles when it runs out.
class Output {
public:
    explicit Output(size_t expected) : bytes_(std::max<size_t>(expected, 64), '\0') {}

    // Runs `encoder` on the input (or, with none, writes its closing shift sequence).
    // Returns iconv's result and leaves errno as iconv set it.
    size_t run(Converter& encoder, char** in, size_t* in_left) {
        for (;;) {
            char* out = bytes_.data() + used_;
            size_t out_left = bytes_.size() - used_;
            const size_t rc = encoder.run(in, in_left, &out, &out_left);
            const int error = errno;
            used_ = out - bytes_.data();
            if (rc != static_cast<size_t>(-1) || error != E2BIG) {
                errno = error;
                return rc;
            }
            grow(1);
        }
    }

    void append(std::string_view s) {
        grow(s.size());
        for (const char c : s) bytes_[used_++] = c;  // a replacement is a byte or few
    }

    std::string take() && {
        bytes_.resize(used_);
        return std::move(bytes_);
    }

private:
    void grow(size_t room) {
        if (bytes_.size() - used_ < room + 16) bytes_.resize(std::max(bytes_.size() * 2, used_ + room + 16));
    }

    std::string bytes_;
    size_t used_ = 0;
};

// Characters the target was found to lack, kept by their low bits: a text that holds such
// characters mostly repeats them, and a run of known ones is then replaced without calling
// iconv once per character. The table grows (up to every character of the Basic
// Multilingual Plane in a place of its own) as more are found, so the work stays in
// proportion to what was converted.
class Lacked {
public:
    void add(char32_t c) {
        if (++added_ > 2 * seen_.size() && seen_.size() < max_size) seen_.assign(seen_.size() * 4, none);
        seen_[c & (seen_.size() - 1)] = c;
    }
    bool has(char32_t c) const { return seen_[c & (seen_.size() - 1)] == c; }

private:
    static constexpr char32_t none = 0xFFFFFFFF;  // no character has this value
    static constexpr size_t max_size = size_t{1} << 17;
    std::vector<char32_t> seen_ = std::vector<char32_t>(64, none);
    size_t added_ = 0;
};

char32_t unit_at(const char* p) {
    char32_t c;
    std::memcpy(&c, p, sizeof c);
    return c;
}

// Encodes whole pivot units into `out`; a character the target lacks becomes `replacement`.
// In the pivot form every unit is a whole, valid character, so an error here can only mean
// that the target lacks it.
void encode(Converter& encoder, std::string_view units, std::string_view replacement, Lacked& lacked,
            Output& out) {
    char* in = const_cast<char*>(units.data());
    size_t in_left = units.size();
    while (in_left > 0 && out.run(encoder, &in, &in_left) == static_cast<size_t>(-1)) {
        if (in_left >= pivot_unit) lacked.add(unit_at(in));
        do {
            const size_t skip = std::min(pivot_unit, in_left);
            out.append(replacement);
            in += skip;
            in_left -= skip;
        } while (in_left >= pivot_unit && lacked.has(unit_at(in)));
    }
}

}  // namespace

// The input is decoded into the pivot form a block at a time and each block is encoded into
// the target, both halves carrying their state from block to block. A decoding error is
// malformed input (an incomplete sequence at the end included): one code unit of it is
// replaced and skipped. An encoding error is a character the target lacks: it is replaced
// once and skipped. Every byte is looked at a bounded number of times, however many
// replacements there are.
std::optional<std::string> iconv_convert(std::string_view input, const std::string& from,
                                         const std::string& to, std::string_view replacement) {
    Converter* decoder = converter(from, pivot, Half::decoder);
    Converter* encoder = decoder ? converter(pivot, to, Half::encoder) : nullptr;
    if (!encoder) return std::nullopt;
    const size_t unit = unit_size(from);

    Output out(input.size() + input.size() / 2);
    Lacked lacked;
    char block[16384];
    char* in = const_cast<char*>(input.data());
    size_t in_left = input.size();
    for (bool flushed = false; !flushed;) {
        char* units = block;
        size_t units_left = sizeof block;
        // Once the input is used up, a call without input ends the decoder's shift state.
        flushed = in_left == 0;
        const size_t rc = flushed ? decoder->run(nullptr, nullptr, &units, &units_left)
                                  : decoder->run(&in, &in_left, &units, &units_left);
        const int error = errno;
        encode(*encoder, std::string_view(block, units - block), replacement, lacked, out);
        if (rc != static_cast<size_t>(-1) || error == E2BIG || flushed) continue;
        const size_t skip = std::min(unit, in_left);
        out.append(replacement);
        in += skip;
        in_left -= skip;
    }
    out.run(*encoder, nullptr, nullptr);
    return std::move(out).take();
}
