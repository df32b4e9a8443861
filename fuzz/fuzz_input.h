// Turning a fuzz input into the arguments of the routines under test.
#pragma once

#include "platform/text.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <optional>

// A text of at most max_bytes bytes (cut at a NUL, as every Text is).
inline Text take_text(FuzzedDataProvider& in, std::size_t max_bytes = 64) {
    return Text(in.ConsumeRandomLengthString(max_bytes));
}

// One of the typical texts, or one from the input; the typical ones steer the fuzzer into
// the paths behind a match.
inline Text take_text_or(FuzzedDataProvider& in, std::initializer_list<const char*> typical) {
    const std::size_t pick = in.ConsumeIntegralInRange<std::size_t>(0, typical.size());
    return pick < typical.size() ? Text(typical.begin()[pick]) : take_text(in);
}

// A position or count: mostly near the range of a text of this length, sometimes any.
inline std::int32_t take_position(FuzzedDataProvider& in, std::int32_t length) {
    if (in.ConsumeBool()) return in.ConsumeIntegral<std::int32_t>();
    return in.ConsumeIntegralInRange<std::int32_t>(-length - 3, length + 3);
}

inline std::optional<std::int32_t> take_optional_count(FuzzedDataProvider& in, std::int32_t length) {
    if (in.ConsumeBool()) return std::nullopt;
    return take_position(in, length);
}

// Stops the run with a crash report the fuzzer saves, when a result breaks a rule of its routine.
inline void require(bool rule_holds) {
    if (!rule_holds) std::abort();
}
