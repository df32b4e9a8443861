// A wait that keeps the application's windows responding: events are dispatched while it waits.
#pragma once

#include <cstdint>

// The due time of a wait of interval units, in 100-nanosecond steps, negative as it counts
// from now. unit: 0 milliseconds, 1 seconds, 2 minutes, 3 hours; any other value is itself
// the number of milliseconds of one unit.
std::int64_t wait_due_time(std::int32_t interval, std::int64_t unit = 0);

// Waits interval units while dispatching events; a due time that is not negative returns at
// once, and so does the wait of a road step that is stopped (road.h). Always true.
bool wait_with_events(std::int32_t interval = 0, std::int64_t unit = 0);
