#include "app/road.h"

#include <algorithm>
#include <utility>

namespace {

// A search shows a result list of its own, so it takes over a page turn; a stream's opening
// builds the player page itself, so it takes over a page build.
bool takes_over(Errand later, Errand earlier) {
    return later == earlier || (later == Errand::search && earlier == Errand::page_turn) ||
           (later == Errand::stream && earlier == Errand::player_page);
}

}  // namespace

void Road::take(Errand errand, Step step) {
    if (std::exchange(raised_at_once_, false)) {
        step();
        return;
    }
    if (running_) {
        std::erase_if(queue_, [&](const Queued& queued) { return takes_over(errand, queued.errand); });
        if (!takes_over(errand, running_errand_)) {
            queue_.push_back({errand, std::move(step)});
            return;
        }
        // The replacement runs right after the stopped step, before any step that could
        // read what that one left half written (a detail load's title).
        queue_.push_front({errand, std::move(step)});
        if (!std::exchange(stopped_, true)) emit step_stopped();
        return;
    }
    running_ = true;
    queue_.push_back({errand, std::move(step)});
    while (!queue_.empty()) {
        Queued next = std::move(queue_.front());
        queue_.pop_front();
        running_errand_ = next.errand;
        stopped_ = false;
        next.step();
    }
    stopped_ = false;
    running_ = false;
}

void Road::run_raised_at_once(const std::function<void()>& call) {
    raised_at_once_ = true;
    call();
    raised_at_once_ = false;
}

Road& road() {
    static Road the_road;
    return the_road;
}
