#include "support/recorded_request.h"

#include <algorithm>
#include <cctype>

namespace {

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
        return std::tolower(x) == std::tolower(y);
    });
}

}  // namespace

std::optional<std::string> RecordedRequest::header(const std::string& name) const {
    for (const std::string& line : header_lines) {
        const size_t colon = line.find(':');
        if (colon != std::string::npos && equals_ignoring_case(trimmed(std::string_view(line).substr(0, colon)), name))
            return std::string(trimmed(std::string_view(line).substr(colon + 1)));
    }
    return std::nullopt;
}

std::vector<std::string> RecordedRequest::header_names() const {
    std::vector<std::string> names;
    for (const std::string& line : header_lines) names.push_back(line.substr(0, line.find(':')));
    return names;
}
