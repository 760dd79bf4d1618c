/*
 * Turns outcomes passed to settle() and the deadline's expiry into one signal that next() can
 * await.
 */
#include "platform/printing/signal_wait.h"

#include <QCoroSignal>

namespace kobu {

SignalWait::SignalWait(int timeoutMs)
{
    m_deadline.start(timeoutMs, [this] {
        m_expired = true;
        emit settled();
    });
}

void SignalWait::settle(int outcome)
{
    m_outcome = outcome;
    emit settled();
}

QCoro::Task<int> SignalWait::next()
{
    if (!m_outcome && !m_expired)
        co_await qCoro(this, &SignalWait::settled);
    // Checked before expiry, so an outcome already recorded still wins once the deadline has
    // passed.
    if (m_outcome) {
        const int outcome = *m_outcome;
        m_outcome.reset();
        co_return outcome;
    }
    co_return timedOut;
}

} // namespace kobu
