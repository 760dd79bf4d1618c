#include "tests/support/test_support.h"

#include <QCoreApplication>

namespace kobu::test {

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
