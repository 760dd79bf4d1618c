/*
 * Checks one-shot timers, the awaitable delay and test::await. The timer and delay tests move a
 * test clock by hand, so the milliseconds are exact and no real time is spent waiting. The final
 * test uses no such clock: it checks that an exception thrown inside a task comes out of await.
 */
#include "tests/support/test_support.h"

#include <QCoro/QCoroTask>

namespace kobu {
namespace {

using ClockTest = test::ClockFixture;

TEST_F(ClockTest, TimersFireInDeadlineOrderAtTheirOwnTime)
{
    OneShotTimer late;
    OneShotTimer early;
    QStringList fired;
    // Started before the shorter timer, so the order of starting cannot pass for the order of
    // deadlines.
    late.start(900, [&] { fired << QStringLiteral("late@%1").arg(clock.nowUtc().toMSecsSinceEpoch() % 100000); });
    early.start(850, [&] { fired << QStringLiteral("early@%1").arg(clock.nowUtc().toMSecsSinceEpoch() % 100000); });
    const qint64 start = clock.nowUtc().toMSecsSinceEpoch() % 100000;

    clock.advance(849);
    EXPECT_TRUE(fired.isEmpty());
    // Jumps from 849 to 949, past both deadlines at once. Each callback must still see the clock
    // at its own time, 850 and 900, and not at 949.
    clock.advance(100);
    EXPECT_EQ(fired, (QStringList{QStringLiteral("early@%1").arg(start + 850), QStringLiteral("late@%1").arg(start + 900)}));
    EXPECT_FALSE(early.isActive());
}

TEST_F(ClockTest, RestartingPushesTheDeadlineAndStopCancels)
{
    OneShotTimer timer;
    int count = 0;
    timer.start(850, [&] { ++count; });
    clock.advance(800);
    // Restarts without a callback, so the first one is kept. The deadline moves from 850 to 800 +
    // 850 = 1650; the clock then reaches 1600, and 50 more fire it.
    timer.start(850);
    clock.advance(800);
    EXPECT_EQ(count, 0);
    clock.advance(50);
    EXPECT_EQ(count, 1);

    timer.start(10);
    timer.stop();
    clock.advance(1000);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST_F(ClockTest, DestroyedTimerNeverFires)
{
    int count = 0;
    {
        OneShotTimer timer;
        timer.start(5, [&] { ++count; });
    }
    clock.advance(10);
    EXPECT_EQ(count, 0);
}

TEST_F(ClockTest, TimerStartedFromACallbackFiresWithinTheSameAdvance)
{
    OneShotTimer timer;
    int count = 0;
    timer.start(100, [&] {
        // Fires at 100, 200 and 300 and then stops restarting itself, all within one advance of
        // 1000.
        if (++count < 3)
            timer.start(100);
    });
    clock.advance(1000);
    EXPECT_EQ(count, 3);
}

QCoro::Task<> waitThenMark(bool* done)
{
    co_await delay(3000);
    *done = true;
}

TEST_F(ClockTest, DelayResumesWhenTheClockPassesIt)
{
    bool done = false;
    auto task = waitThenMark(&done);
    test::processEvents();
    clock.advance(2999);
    EXPECT_FALSE(done);
    clock.advance(1);
    // Lets the event loop run, so a resume that was posted to it has happened before done is read.
    test::processEvents();
    EXPECT_TRUE(done);
}

} // namespace
} // namespace kobu

namespace kobu {
namespace {

QCoro::Task<int> failAfterATurn()
{
    // Suspends once, so the exception is thrown after the caller has begun to wait and not during
    // the call.
    co_await delay(0);
    throw std::runtime_error("refused");
}

TEST(AwaitTest, RethrowsWhatTheTaskThrew)
{
    EXPECT_THROW(test::await(failAfterATurn()), std::runtime_error);
}

} // namespace
} // namespace kobu
