/*
 * Runs backend tasks and the Qt event loop on behalf of tests, and installs the clock and
 * preferences they use. The fixtures lend out their own members by pointer, so TearDown takes the
 * pointers back before those members are destroyed.
 */
#include "tests/support/test_support.h"

#include "backend/client/types.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace kobu::test {

void processEvents(int rounds)
{
    for (int i = 0; i < rounds; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

namespace {

template <typename T>
QString refusalOf(QCoro::Task<T>&& task)
{
    try {
        // await rethrows the task's failure here; anything but a BackendError goes on to the test.
        await(std::move(task));
    } catch (const BackendError& error) {
        return error.message();
    }
    return QStringLiteral("<accepted>");
}

} // namespace

QString refusalText(QCoro::Task<QVariant>&& task)
{
    return refusalOf(std::move(task));
}

QString refusalText(QCoro::Task<Rows>&& task)
{
    return refusalOf(std::move(task));
}

bool waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition()) {
        // The condition is asked before the time, so one that already holds succeeds even with a
        // timeout of 0.
        if (elapsed.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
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

void StoreFileFixture::SetUp()
{
    setPreferences(&prefs);
    ASSERT_TRUE(folder.isValid());
    path = folder.filePath(QStringLiteral("kobu.sqlite3"));
}

void StoreFileFixture::TearDown() { setPreferences(nullptr); }

} // namespace kobu::test
