// Character-set conversion of byte strings, and the thread initialisation pair that brackets
// it and each web request.
#pragma once

#include "platform/text.h"

#include <cstdint>
#include <optional>

// `bytes` converted from `from_charset` into `to_charset`. An empty name (or none given)
// means "UTF-8" for the source and "GBK" for the target, and a given empty variable is left
// holding that default; other names are used as they are. See convert_charset_stream.
Bytes convert_charset(const Bytes& bytes, Text* from_charset = nullptr, Text* to_charset = nullptr,
                      std::optional<std::int32_t> skip = std::nullopt);

// `bytes` decoded from `from_charset`, passed through a GBK text and encoded into
// `to_charset`; the result starts at 0-based byte `skip` (below 0 counts as 0, past the end
// gives nothing). On the way the text ends at its first U+0000, and every character GBK
// lacks, like every invalid input sequence, becomes "?", whatever the target could hold.
// A byte-order mark at the start of the input is dropped and none is written.
// Names, with letters in any case: UTF-8, GBK, GB2312, CP936, GB18030, BIG5, UTF-16 or
// UNICODE (little-endian unless a byte-order mark says otherwise), UTF-16LE, UTF-16BE,
// UTF-32, UTF-32LE, UTF-32BE, ISO-8859-1, LATIN1, US-ASCII, ASCII, and the other names
// iconv knows. An unknown name gives the empty byte string.
Bytes convert_charset_stream(const Bytes& bytes, const Text& from_charset, const Text& to_charset,
                             std::optional<std::int32_t> skip = std::nullopt);

// Per-thread set-up and release around conversions and requests; nothing is needed on this
// platform, so both do nothing. Kept so callers bracket their work as they always have.
void com_init();
void com_uninit();
