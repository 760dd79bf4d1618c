#pragma once

#include "backend/client/types.h"
#include "platform/clock.h"
#include "platform/preferences.h"

#include <QCoro/QCoroTask>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <optional>

namespace kobu::test {

namespace detail {
// QCoro::waitFor never returns when the task throws; this settles it first.
template <typename T>
QCoro::Task<> settle(QCoro::Task<T>* task, std::optional<T>* result, std::exception_ptr* error)
{
    try {
        result->emplace(co_await *task);
    } catch (...) {
        *error = std::current_exception();
    }
}

inline QCoro::Task<> settle(QCoro::Task<>* task, std::exception_ptr* error)
{
    try {
        co_await *task;
    } catch (...) {
        *error = std::current_exception();
    }
}
} // namespace detail

// Runs a task to its end on this thread's event loop and gives its result;
// a task that fails rethrows its exception here.
template <typename T>
T await(QCoro::Task<T>&& task)
{
    std::optional<T> result;
    std::exception_ptr error;
    QCoro::waitFor(detail::settle(&task, &result, &error));
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}
inline void await(QCoro::Task<>&& task)
{
    std::exception_ptr error;
    QCoro::waitFor(detail::settle(&task, &error));
    if (error)
        std::rethrow_exception(error);
}

// The message a backend call was refused with, or "<accepted>".
QString refusalText(QCoro::Task<QVariant>&& task);
QString refusalText(QCoro::Task<Rows>&& task);

// Delivers queued events (posted signals, finished calls) without waiting.
void processEvents(int rounds = 3);
// Processes events until the condition holds; false after timeoutMs of real
// time (a guard against hanging, not a speed check).
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 20000);

// Installs a manual clock and in-memory preferences for one test.
class ClockFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    ManualClock clock;
    MemoryPreferences prefs;
};

// A store's file (path, not made yet) in a folder of its own, and in-memory
// preferences, for one test.
class StoreFileFixture : public ::testing::Test {
public:
    void SetUp() override;
    void TearDown() override;
    MemoryPreferences prefs;
    QTemporaryDir folder;
    QString path;
};

} // namespace kobu::test
