#pragma once

#include "platform/clock.h"
#include "platform/preferences.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

namespace kobu::test {

// Runs a task to its end on this thread's event loop and gives its result.
template <typename T>
T await(QCoro::Task<T>&& task)
{
    return QCoro::waitFor(std::move(task));
}
inline void await(QCoro::Task<>&& task) { QCoro::waitFor(std::move(task)); }

// Delivers queued events (posted signals, finished calls) without waiting.
void processEvents(int rounds = 3);

// Installs a manual clock and in-memory preferences for one test.
class ClockFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    ManualClock clock;
    MemoryPreferences prefs;
};

} // namespace kobu::test
