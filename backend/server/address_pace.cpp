/*
 * Decides whether an address may act now by keeping one moment per device, the time its whole
 * allowance is back, instead of a count. Each permitted action moves that moment on by one
 * interval, and an address past it can be forgotten, as it then equals an unknown one.
 */
#include "backend/server/address_pace.h"

#include "backend/http/http_server.h"
#include "platform/clock.h"

namespace kobu {

AddressPace::AddressPace(int burst, qint64 intervalMs)
    : m_burst(burst)
    , m_intervalMs(intervalMs)
    , m_devicesPerNetwork(devicesPerNetwork)
{
}

void AddressPace::forgetWhole(const QDateTime& now)
{
    for (auto it = m_whole.begin(); it != m_whole.end();) {
        if (it.value() > now) {
            ++it;
            continue;
        }
        const QHostAddress network = networkOf(it.key());
        if (network != it.key() && --m_devicesIn[network] <= 0)
            m_devicesIn.remove(network);
        it = m_whole.erase(it);
    }
}

QHostAddress AddressPace::deviceOf(const QHostAddress& address, const QDateTime& now)
{
    if (m_whole.contains(address))
        return address;
    const QHostAddress network = networkOf(address);
    const auto full = [&] { return m_devicesIn.value(network) >= m_devicesPerNetwork || m_whole.size() >= maximumAddresses; };
    // Addresses that are whole again may be all that fills the table, so they are cleared before
    // falling back to the network.
    if (full())
        forgetWhole(now);
    if (full())
        return network;
    if (network != address)
        ++m_devicesIn[network];
    return address;
}

qint64 AddressPace::secondsToWait(const QHostAddress& address, QHostAddress* countedAs)
{
    const QDateTime now = clock().nowUtc();
    // Addresses with their whole allowance back are forgotten, so the table
    // holds only recent callers.
    if (m_whole.size() >= m_tidyAt) {
        forgetWhole(now);
        m_tidyAt = std::max<qsizetype>(1024, 2 * m_whole.size());
    }
    const QHostAddress device = deviceOf(address, now);
    if (countedAs)
        *countedAs = device;
    const QDateTime whole = std::max(m_whole.value(device, now), now);
    // With a burst of 3 and 10 s, three calls at once move whole to 30 s; the fourth is 30 - 20 =
    // 10 s overdrawn and waits.
    const qint64 overdrawn = now.msecsTo(whole) - (m_burst - 1) * m_intervalMs;
    if (overdrawn > 0)
        return (overdrawn + 999) / 1000;
    m_whole.insert(device, whole.addMSecs(m_intervalMs));
    return 0;
}

} // namespace kobu
