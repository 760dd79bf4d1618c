#pragma once

#include <QByteArray>

namespace kobu::test {

// Local time is this zone's while the object lives (TZ, as the C library
// and Qt read it); the previous zone comes back afterwards.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone);
    ~ScopedTimeZone();
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    QByteArray m_previous;
};

} // namespace kobu::test
