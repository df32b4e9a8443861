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

RecordedRequest parse_request_head(const std::string& head) {
    RecordedRequest request;
    size_t line_start = 0;
    bool first = true;
    while (line_start <= head.size()) {
        size_t line_end = head.find("\r\n", line_start);
        if (line_end == std::string::npos) line_end = head.size();
        const std::string line = head.substr(line_start, line_end - line_start);
        if (first) {
            const size_t space = line.find(' ');
            request.method = line.substr(0, space);
            if (space != std::string::npos) {
                const size_t target_end = line.find(' ', space + 1);
                request.target = line.substr(space + 1, target_end - space - 1);
                if (target_end != std::string::npos) request.version = line.substr(target_end + 1);
            }
            first = false;
        } else {
            request.header_lines.push_back(line);
        }
        line_start = line_end + 2;
    }
    return request;
}

RecordedRequest parse_raw_request(const std::string& raw) {
    const size_t head_end = raw.find("\r\n\r\n");
    RecordedRequest request = parse_request_head(raw.substr(0, head_end));
    if (head_end != std::string::npos) request.body = raw.substr(head_end + 4);
    return request;
}
