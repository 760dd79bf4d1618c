#pragma once

#include <QDateTime>
#include <QHash>
#include <QHostAddress>

namespace kobu {

// How often one address of the network may do something costly, such as
// signing in or up: a few times at once, then once each interval. Time is
// the project clock's, and nothing is kept across a restart.
class AddressPace {
public:
    AddressPace(int burst, qint64 intervalMs);

    // 0 when the address may go ahead now, which counts as once; else the
    // seconds until it may.
    qint64 secondsToWait(const QHostAddress& address);

private:
    int m_burst;
    qint64 m_intervalMs;
    // When each address has its whole allowance back.
    QHash<QHostAddress, QDateTime> m_whole;
    qsizetype m_tidyAt = 1024;
};

} // namespace kobu
