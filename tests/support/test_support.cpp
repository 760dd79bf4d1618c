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

QString refusalText(QCoro::Task<QVariant>&& task)
{
    try {
        await(std::move(task));
    } catch (const BackendError& error) {
        return error.message();
    }
    return QStringLiteral("<accepted>");
}

bool waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition()) {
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
