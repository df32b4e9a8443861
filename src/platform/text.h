// Text, byte strings and text arrays: the value types every layer passes around.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// GBK bytes that end at the first NUL: whatever is built from input with a NUL in it is cut
// there, so a Text never holds one. Lengths and positions count bytes.
class Text {
public:
    Text() = default;
    Text(const char* s) : s_(s ? s : "") {}
    Text(std::string_view s) : s_(s.substr(0, s.find('\0'))) {}
    Text(const std::string& s) : Text(std::string_view(s)) {}
    Text(std::string&& s) : s_(std::move(s)) { cut_at_nul(); }

    const std::string& str() const { return s_; }
    std::string_view view() const { return s_; }
    const char* c_str() const { return s_.c_str(); }
    std::int32_t length() const { return static_cast<std::int32_t>(s_.size()); }
    bool empty() const { return s_.empty(); }
    // The byte at a 0-based index, read as unsigned.
    unsigned char byte(std::size_t i) const { return static_cast<unsigned char>(s_[i]); }

    Text& operator+=(const Text& other) { s_ += other.s_; return *this; }
    friend Text operator+(Text a, const Text& b) { a += b; return a; }
    friend bool operator==(const Text&, const Text&) = default;
    friend bool operator<(const Text& a, const Text& b) { return a.s_ < b.s_; }

private:
    void cut_at_nul() { if (auto p = s_.find('\0'); p != std::string::npos) s_.resize(p); }
    std::string s_;
};

// A counted block of bytes that may hold NULs: bodies, images, file contents.
using Bytes = std::vector<std::uint8_t>;

// An owned, growable list of texts. Callers that expose the 1-based numbering do so at
// their own interface; element N of such a list is [N - 1] here.
using TextArray = std::vector<Text>;

inline Bytes bytes_of(std::string_view s) { return Bytes(s.begin(), s.end()); }
inline std::string_view view_of(const Bytes& b) {
    return {reinterpret_cast<const char*>(b.data()), b.size()};
}
