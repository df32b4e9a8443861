// Whole-file writes and the program's run directory.
#pragma once

#include "platform/text.h"

#include <cstdint>
#include <initializer_list>
#include <span>

// Creates or truncates the file at path and writes the parts in order. False when the path
// is empty, the file cannot be opened for writing, or a write fails.
bool rt_write_file(const Text& path, std::initializer_list<std::span<const std::uint8_t>> parts);

// The directory of the running executable, without a trailing separator (the empty text for
// the root directory).
Text rt_run_directory();
