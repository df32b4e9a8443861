// Events that arrive in the middle of running work, as a user's queued clicks do: through
// the dispatches (rt_do_events) that work makes while it cuts a page.
#pragma once

#include "platform/rt.h"

#include <QCoreApplication>

#include <algorithm>
#include <functional>

// Runs `arrive` inside the at_dispatch-th dispatch from now, before the kit's own dispatch
// there, and records how deep dispatches nest meanwhile. The kit's dispatcher comes back
// when it goes.
class ArrivingDuringWork {
public:
    ArrivingDuringWork(int at_dispatch, std::function<void()> arrive) {
        rt_set_do_events_hook([this, at_dispatch, arrive = std::move(arrive)] {
            deepest_ = std::max(deepest_, ++depth_);
            if (++dispatches_ == at_dispatch) arrive();
            QCoreApplication::processEvents();
            --depth_;
        });
    }
    ~ArrivingDuringWork() { rt_set_do_events_hook([] { QCoreApplication::processEvents(); }); }
    ArrivingDuringWork(const ArrivingDuringWork&) = delete;
    ArrivingDuringWork& operator=(const ArrivingDuringWork&) = delete;

    int deepest() const { return deepest_; }

private:
    int depth_ = 0, deepest_ = 0, dispatches_ = 0;
};
