#include "app/wait_with_events.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(WaitWithEvents, DueTimeByUnit) {
    struct Case {
        std::int32_t interval;
        std::int64_t unit;
        std::int64_t due;
    };
    const Case cases[] = {
        {1000, 0, -10'000'000},           // the application's one second
        {2, 1, -20'000'000},              // seconds
        {1, 2, -600'000'000},             // minutes
        {1, 3, -36'000'000'000},          // hours
        {3, 7, -210'000},                 // any other unit is milliseconds per unit
        {3, -1, 30'000},                  // a negative unit gives a due time in the past
        {0, 0, 0},                        // no interval
        {-5, 0, 50'000},
        {INT_MAX, 3, INT64_MIN},          // beyond the 64-bit range: the farthest due time
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.interval << " x unit " << c.unit);
        EXPECT_EQ(wait_due_time(c.interval, c.unit), c.due);
    }
}

TEST(WaitWithEvents, DispatchesEventsUntilTheTimeIsUp) {
    bool dispatched = false;
    QTimer::singleShot(0, [&] { dispatched = true; });
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(wait_with_events(120));
    EXPECT_GE(clock.elapsed(), 120);
    EXPECT_TRUE(dispatched);
}

TEST(WaitWithEvents, DueTimeNotInTheFutureReturnsAtOnce) {
    bool dispatched = false;
    QTimer::singleShot(0, [&] { dispatched = true; });
    EXPECT_TRUE(wait_with_events());
    EXPECT_TRUE(wait_with_events(-1000, 1));
    EXPECT_FALSE(dispatched);
    QCoreApplication::processEvents();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
