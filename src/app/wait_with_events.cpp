#include "app/wait_with_events.h"

#include "app/road.h"

#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <climits>

std::int64_t wait_due_time(std::int32_t interval, std::int64_t unit) {
    std::int64_t milliseconds_per_unit = unit;
    switch (unit) {
    case 0: milliseconds_per_unit = 1; break;
    case 1: milliseconds_per_unit = 1000; break;
    case 2: milliseconds_per_unit = 60000; break;
    case 3: milliseconds_per_unit = 3600000; break;
    }
    const double due = static_cast<double>(interval) * static_cast<double>(milliseconds_per_unit) * -10000.0;
    if (due <= static_cast<double>(INT64_MIN)) return INT64_MIN;
    if (due >= static_cast<double>(INT64_MAX)) return INT64_MAX;
    return static_cast<std::int64_t>(due);
}

bool wait_with_events(std::int32_t interval, std::int64_t unit) {
    const std::int64_t due = wait_due_time(interval, unit);
    // Whole milliseconds, rounded up; a timer takes at most INT_MAX of them at a time.
    std::int64_t remaining = due < 0 ? -(due + 1) / 10000 + 1 : 0;
    while (remaining > 0 && !road().stopped()) {
        const int step = static_cast<int>(std::min<std::int64_t>(remaining, INT_MAX));
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);  // a coarse timer may end the wait early
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        QObject::connect(&road(), &Road::step_stopped, &loop, &QEventLoop::quit);
        timer.start(step);
        loop.exec();
        if (timer.isActive()) break;  // the application is quitting, or the step was stopped
        remaining -= step;
    }
    return true;
}
