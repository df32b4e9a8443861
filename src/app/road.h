// The road's steps (a search, a page turn, a detail load, a stream's opening, a player page
// build) run one at a time. They dispatch events while they work, so the user's clicks
// arrive in the middle of a step; such a click never starts its step there. Its step carries
// what the click pointed at, taken when the click arrives, waits in a queue that holds at
// most one step of each errand (a later one takes an earlier one's place; a search also takes
// a page turn's, a stream's opening a page build's) and runs once the running step has
// ended. A step that takes over the running step's errand also stops the running one: that
// one sees stopped() once its dispatch returns, writes nothing more to the controls and
// ends, and its replacement runs next. A page turn never stops a search: it waits for it and
// then turns from the page the search shows. A stream's opening always ends in a page of the
// window's size (its own, or that of the stream that stops it), so the page build whose
// place it takes is never lost. So no step runs inside another one's dispatch, and the queue
// never grows past one step per errand, whatever the rate of clicks.
#pragma once

#include <QObject>

#include <deque>
#include <functional>

enum class Errand {
    search,       // a search: the result list, counter, page and buttons
    page_turn,    // a page turn of the result list on show
    detail,       // a hit's detail tab
    stream,       // a stream's opening in the player, with its page build
    player_page,  // a player page build for the window's new size
};

class Road : public QObject {
    Q_OBJECT
public:
    using Step = std::function<void()>;

    // Runs step now when no step runs, else queues it as described above.
    void take(Errand errand, Step step);
    // Makes `call` (a window load, which raises size-changed itself) run the one step it
    // raises at once, as part of the running step.
    void run_raised_at_once(const std::function<void()>& call);
    // The running step has been taken over: it ends without writing to the controls again.
    bool stopped() const { return stopped_; }

signals:
    // The running step has just been stopped; a wait inside it can end now.
    void step_stopped();

private:
    struct Queued {
        Errand errand;
        Step step;
    };

    std::deque<Queued> queue_;
    bool running_ = false;
    Errand running_errand_ = Errand::search;
    bool stopped_ = false;
    bool raised_at_once_ = false;
};

// The one road of the application's windows.
Road& road();
