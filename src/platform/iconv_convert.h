// Byte conversion between character sets over the C library's iconv.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// Converts bytes between two iconv encodings. Input that is not valid in `from`, and
// characters `to` lacks, are each replaced by `replacement` (bytes already in `to`);
// conversion never stops early. nullopt when iconv does not know one of the names.
std::optional<std::string> iconv_convert(std::string_view input, const std::string& from,
                                         const std::string& to, std::string_view replacement);
