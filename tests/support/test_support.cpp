#include "tests/support/test_support.h"

#include <QCoreApplication>

namespace kobu::test {

QCoro::Task<> detail::captureVoid(QCoro::Task<> task, std::exception_ptr* failure)
{
    try {
        co_await std::move(task);
    } catch (...) {
        *failure = std::current_exception();
    }
}

void await(QCoro::Task<>&& task)
{
    std::exception_ptr failure;
    QCoro::waitFor(detail::captureVoid(std::move(task), &failure));
    if (failure)
        std::rethrow_exception(failure);
}

void processEvents(int rounds)
{
    for (int i = 0; i < rounds; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void ClockFixture::SetUp()
{
    setClock(&clock);
    setPreferences(&prefs);
}

void ClockFixture::TearDown()
{
    setClock(nullptr);
    setPreferences(nullptr);
}

} // namespace kobu::test
