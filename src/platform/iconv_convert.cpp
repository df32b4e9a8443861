#include "platform/iconv_convert.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <iconv.h>
#include <map>
#include <utility>

namespace {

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

// Opening a descriptor costs more than converting a short text, so each thread keeps the
// ones it opened, one per pair of names, and resets them before use. Null when iconv knows
// one of the names (nothing is kept then).
Converter* converter(const std::string& from, const std::string& to) {
    thread_local std::map<std::pair<std::string, std::string>, Converter> opened;
    auto [it, added] = opened.try_emplace({from, to}, from, to);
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

}  // namespace

// glibc's iconv reports both malformed input and a character the target lacks as EILSEQ.
// To tell them apart, the stretch at the failure is decoded alone into UCS-4: if one whole
// character comes out, the input was valid and the target lacks that character, which is
// replaced once and skipped whole; otherwise the input is malformed, and one code unit of it
// is replaced and skipped. An incomplete sequence at the end (EINVAL) counts as malformed.
// The probe starts afresh each time, so an encoding that takes its byte order from a
// byte-order mark ("UTF-16") is probed in its default order.
std::optional<std::string> iconv_convert(std::string_view input, const std::string& from,
                                         const std::string& to, std::string_view replacement) {
    Converter* main = converter(from, to);
    if (!main) return std::nullopt;
    Converter* probe = nullptr;  // taken at the first failure only
    bool probe_tried = false;
    const size_t unit = unit_size(from);

    // Bytes of the valid character at the start of `in`, or 0 when it is malformed.
    auto character_length = [&](const char* in, size_t left) -> size_t {
        if (!probe_tried) {
            probe = converter(from, "UCS-4LE");
            probe_tried = true;
        } else if (probe) {
            probe->reset();
        }
        if (!probe) return 0;
        char* src = const_cast<char*>(in);
        size_t src_left = left;
        char code[4];
        char* dst = code;
        size_t dst_left = sizeof code;
        probe->run(&src, &src_left, &dst, &dst_left);
        return dst_left == 0 ? left - src_left : 0;
    };

    // Converted straight into the result, which grows by what the rest of the input is
    // likely to need.
    std::string result;
    size_t used = 0;
    char* in = const_cast<char*>(input.data());
    size_t in_left = input.size();
    for (;;) {
        result.resize(used + std::max<size_t>(in_left * 2 + replacement.size(), 256));
        char* out = result.data() + used;
        size_t out_left = result.size() - used;
        // Once the input is used up, a call without input writes any closing shift sequence.
        const bool flushing = in_left == 0;
        const size_t rc = flushing ? main->run(nullptr, nullptr, &out, &out_left)
                                   : main->run(&in, &in_left, &out, &out_left);
        const int error = errno;
        used = out - result.data();
        if (rc != static_cast<size_t>(-1) || error == E2BIG) {
            if (flushing && rc != static_cast<size_t>(-1)) break;
            continue;
        }
        if (flushing) break;
        size_t skip = character_length(in, in_left);
        if (skip == 0) skip = std::min(unit, in_left);
        result.replace(used, replacement.size(), replacement);
        used += replacement.size();
        in += skip;
        in_left -= skip;
    }
    result.resize(used);
    return result;
}
