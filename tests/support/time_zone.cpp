/*
 * Sets TZ for an object's lifetime, calling tzset after each change so the C library rereads it; a
 * null saved value means TZ was unset, not empty.
 */
#include "tests/support/time_zone.h"

#include <QtGlobal>

#include <ctime>

namespace kobu::test {

ScopedTimeZone::ScopedTimeZone(const char* zone)
    : m_previous(qgetenv("TZ"))
{
    qputenv("TZ", zone);
    tzset();
}

ScopedTimeZone::~ScopedTimeZone()
{
    if (m_previous.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", m_previous);
    tzset();
}

} // namespace kobu::test
