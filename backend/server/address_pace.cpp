#include "backend/server/address_pace.h"

#include "platform/clock.h"

namespace kobu {

AddressPace::AddressPace(int burst, qint64 intervalMs)
    : m_burst(burst)
    , m_intervalMs(intervalMs)
{
}

qint64 AddressPace::secondsToWait(const QHostAddress& address)
{
    const QDateTime now = clock().nowUtc();
    // Addresses with their whole allowance back are forgotten, so the table
    // holds only recent callers.
    if (m_whole.size() >= m_tidyAt) {
        m_whole.removeIf([&now](const auto& entry) { return entry.value() <= now; });
        m_tidyAt = std::max<qsizetype>(1024, 2 * m_whole.size());
    }
    const QDateTime whole = std::max(m_whole.value(address, now), now);
    const qint64 overdrawn = now.msecsTo(whole) - (m_burst - 1) * m_intervalMs;
    if (overdrawn > 0)
        return (overdrawn + 999) / 1000;
    m_whole.insert(address, whole.addMSecs(m_intervalMs));
    return 0;
}

} // namespace kobu
