#pragma once

#include "platform/clock.h"
#include "platform/preferences.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <exception>
#include <optional>

namespace kobu::test {

namespace detail {
// QCoro 0.8's waitFor never returns when the task throws, so the wrapper
// catches and hands the failure back to be rethrown.
template <typename T>
QCoro::Task<> capture(QCoro::Task<T> task, std::optional<T>* result, std::exception_ptr* failure)
{
    try {
        result->emplace(co_await std::move(task));
    } catch (...) {
        *failure = std::current_exception();
    }
}
QCoro::Task<> captureVoid(QCoro::Task<> task, std::exception_ptr* failure);
} // namespace detail

// Runs a task to its end on this thread's event loop and gives its result,
// or rethrows its failure.
template <typename T>
T await(QCoro::Task<T>&& task)
{
    std::optional<T> result;
    std::exception_ptr failure;
    QCoro::waitFor(detail::capture(std::move(task), &result, &failure));
    if (failure)
        std::rethrow_exception(failure);
    return std::move(*result);
}
void await(QCoro::Task<>&& task);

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
