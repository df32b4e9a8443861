// Waiting in a test or benchmark for what the event loop brings about.
#pragma once

#include <QDeadlineTimer>
#include <QTest>

// Waits until `done` gives true, for at most `limit_ms`; true when it did. Events are
// processed for 10 ms at a time between checks. (QTest::qWaitFor gives the event loop a
// single pass between sleeps of 10 ms; the browser engine does its own user-interface work
// on this thread, and a page that animates, such as a loading sign, then takes those few
// passes while its requests wait.)
template <class Done>
bool wait_until(Done done, int limit_ms) {
    const QDeadlineTimer deadline(limit_ms);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QTest::qWait(10);
    }
    return true;
}
