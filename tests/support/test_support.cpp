#include "tests/support/test_support.h"

#include "backend/client/types.h"

#include <QCoreApplication>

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
