#pragma once

#include <QDateTime>
#include <QHash>
#include <QHostAddress>

namespace kobu {

// How often one device of the network may do something costly, such as
// signing in or up: a few times at once, then once each interval. A device
// is its address; a network's addresses beyond the devices it may have of
// its own (devicesPerNetwork, those whose allowance is not yet whole) share
// one allowance, the network's, so a device taking one address after
// another gets no more than a /24 of devices could. Time is the project
// clock's, and nothing is kept across a restart.
class AddressPace {
public:
    // Addresses kept at once, whatever their networks.
    static constexpr qsizetype maximumAddresses = 64 * 1024;

    AddressPace(int burst, qint64 intervalMs);
    void setDevicesPerNetwork(int devices) { m_devicesPerNetwork = devices; }

    // 0 when the device may go ahead now, which counts as once; else the
    // seconds until it may. In countedAs, the device it was counted as:
    // the address, or its network's.
    qint64 secondsToWait(const QHostAddress& address, QHostAddress* countedAs = nullptr);

private:
    // Forgets the addresses whose allowance is whole again.
    void forgetWhole(const QDateTime& now);
    QHostAddress deviceOf(const QHostAddress& address, const QDateTime& now);

    int m_burst;
    qint64 m_intervalMs;
    int m_devicesPerNetwork;
    // When each device has its whole allowance back.
    QHash<QHostAddress, QDateTime> m_whole;
    QHash<QHostAddress, int> m_devicesIn; // by network, those of its own in m_whole
    qsizetype m_tidyAt = 1024;
};

} // namespace kobu
