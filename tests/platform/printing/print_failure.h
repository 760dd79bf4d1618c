#pragma once

#include "platform/printing/print_error.h"
#include "tests/support/test_support.h"

#include <QString>

namespace kobu::test {

// The message a print task failed with, or "<no failure>". The failure is
// caught inside a coroutine because a task that throws under QCoro's
// waitFor never stops its event loop.
template <typename T>
QCoro::Task<QString> printFailureMessage(QCoro::Task<T> task)
{
    try {
        co_await std::move(task);
    } catch (const PrintError& error) {
        co_return error.message();
    }
    co_return QStringLiteral("<no failure>");
}

template <typename T>
QString printFailureOf(QCoro::Task<T> task)
{
    return await(printFailureMessage(std::move(task)));
}

} // namespace kobu::test
