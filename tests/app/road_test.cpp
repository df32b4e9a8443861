// The road's queue on its own: steps taken while a step runs (as clicks arriving in its
// dispatches are), which of them wait, fold or stop the running one, and in what order
// they run.
#include "app/road.h"
#include "app/wait_with_events.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class RoadTest : public testing::Test {
protected:
    // A step that notes its name, whether it was stopped by its end, and how deep it ran.
    Road::Step step(std::string name, std::function<void()> during = {}) {
        return [this, name, during] {
            ++depth_;
            deepest_ = std::max(deepest_, depth_);
            if (during) during();
            ran_.push_back(name + (road().stopped() ? " stopped" : ""));
            --depth_;
        };
    }

    std::vector<std::string> ran_;
    int depth_ = 0, deepest_ = 0;
};

TEST_F(RoadTest, StepsTakenDuringAStepRunAfterItOneOfEachErrand) {
    road().take(Errand::detail, step("detail", [&] {
        road().take(Errand::search, step("search 1"));
        road().take(Errand::stream, step("stream"));
        road().take(Errand::search, step("search 2"));  // in place of search 1, behind stream
        road().take(Errand::player_page, step("page"));
    }));
    EXPECT_EQ(ran_, (std::vector<std::string>{"detail", "stream", "search 2", "page"}));
    EXPECT_EQ(deepest_, 1);
}

TEST_F(RoadTest, ALaterStepOfTheRunningErrandStopsItAndRunsNext) {
    road().take(Errand::detail, step("detail 1", [&] {
        road().take(Errand::search, step("search"));
        road().take(Errand::detail, step("detail 2"));
        road().take(Errand::detail, step("detail 3", [&] {
            road().take(Errand::detail, step("detail 4"));  // stops detail 3 in turn
        }));
    }));
    EXPECT_EQ(ran_, (std::vector<std::string>{"detail 1 stopped", "detail 3 stopped", "detail 4", "search"}));
    EXPECT_EQ(deepest_, 1);
}

TEST_F(RoadTest, APageTurnWaitsForASearchWhichTakesItsPlace) {
    road().take(Errand::search, step("search 1", [&] {
        road().take(Errand::page_turn, step("turn 1"));
        road().take(Errand::search, step("search 2"));  // drops turn 1, stops search 1
        road().take(Errand::page_turn, step("turn 2"));  // waits behind search 2
        road().take(Errand::page_turn, step("turn 3", [&] {
            road().take(Errand::page_turn, step("turn 4"));  // stops turn 3 in turn
        }));
    }));
    EXPECT_EQ(ran_, (std::vector<std::string>{"search 1 stopped", "search 2", "turn 3 stopped", "turn 4"}));
}

TEST_F(RoadTest, AStreamTakesOverPageBuildsButNotTheOtherWayRound) {
    road().take(Errand::player_page, step("page 1", [&] {
        road().take(Errand::player_page, step("page 2"));
        road().take(Errand::stream, step("stream 1", [&] {
            road().take(Errand::player_page, step("page 3"));
        }));
    }));
    EXPECT_EQ(ran_, (std::vector<std::string>{"page 1 stopped", "stream 1", "page 3"}));
}

TEST_F(RoadTest, TheStepAWindowLoadRaisesRunsAtOnceInsideTheRunningOne) {
    road().take(Errand::stream, step("stream", [&] {
        road().run_raised_at_once([&] {
            road().take(Errand::player_page, step("load's page", [&] {
                road().take(Errand::player_page, step("resize's page"));  // arrives in its wait
            }));
        });
        ran_.push_back("caption");
    }));
    EXPECT_EQ(ran_, (std::vector<std::string>{"load's page", "caption", "stream", "resize's page"}));
    EXPECT_EQ(deepest_, 2);
}

TEST_F(RoadTest, AStoppedStepsWaitEndsAtOnce) {
    QElapsedTimer clock;
    road().take(Errand::player_page, step("page 1", [&] {
        QTimer::singleShot(50, [&] { road().take(Errand::player_page, step("page 2")); });
        clock.start();
        wait_with_events(5000);
        EXPECT_LT(clock.elapsed(), 2000);
    }));
    EXPECT_EQ(ran_, (std::vector<std::string>{"page 1 stopped", "page 2"}));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
