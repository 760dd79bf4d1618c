/*
 * Runs one-shot timers on whichever clock is installed. A timer remembers the clock it was started
 * on, so a later stop reaches that one even after setClock(). The system clock drives the timer's
 * own QTimer, while the manual clock keeps a list that advance() works through. Both paths end in
 * fire().
 */
#include "platform/clock.h"

#include <QCoroSignal>

#include <algorithm>

namespace kobu {

namespace {
SystemClock& systemClock()
{
    static SystemClock instance;
    return instance;
}
Clock* g_clock = nullptr;
} // namespace

Clock& clock() { return g_clock ? *g_clock : systemClock(); }

void setClock(Clock* clock) { g_clock = clock; }

OneShotTimer::OneShotTimer(QObject* parent)
    : QObject(parent)
{
    m_systemTimer.setSingleShot(true);
    connect(&m_systemTimer, &QTimer::timeout, this, &OneShotTimer::fire);
}

OneShotTimer::~OneShotTimer() { stop(); }

void OneShotTimer::start(int milliseconds)
{
    stop();
    m_active = true;
    m_scheduledOn = &clock();
    m_scheduledOn->schedule(this, std::max(0, milliseconds));
}

void OneShotTimer::start(int milliseconds, std::function<void()> callback)
{
    // Kept after firing, so a later start without a callback runs this one again.
    m_callback = std::move(callback);
    start(milliseconds);
}

void OneShotTimer::stop()
{
    if (m_scheduledOn) {
        m_scheduledOn->cancel(this);
        m_scheduledOn = nullptr;
    }
    m_active = false;
}

void OneShotTimer::fire()
{
    // Cleared before anyone is told, so a restart made by a slot or the callback is not
    // overwritten.
    m_scheduledOn = nullptr;
    m_active = false;
    // The callback may restart or delete this timer, so take a copy first.
    auto callback = m_callback;
    // A slot of timeout() may delete the timer; the pointer then turns null and the callback is
    // skipped.
    QPointer<OneShotTimer> self(this);
    emit timeout();
    if (self && callback)
        callback();
}

QCoro::Task<> delay(int milliseconds)
{
    OneShotTimer timer;
    timer.start(milliseconds);
    co_await qCoro(&timer, &OneShotTimer::timeout);
}

QDateTime SystemClock::nowUtc() const { return QDateTime::currentDateTimeUtc(); }

void SystemClock::schedule(OneShotTimer* timer, int milliseconds) { timer->m_systemTimer.start(milliseconds); }

void SystemClock::cancel(OneShotTimer* timer) { timer->m_systemTimer.stop(); }

ManualClock::ManualClock(QDateTime startUtc)
    : m_now(startUtc.toUTC())
{
}

ManualClock::~ManualClock()
{
    // Timers that outlive this clock forget it, so their stop() does not call into a destroyed
    // object.
    for (auto& entry : m_timers)
        entry.timer->m_scheduledOn = nullptr;
}

void ManualClock::schedule(OneShotTimer* timer, int milliseconds)
{
    m_timers.push_back({timer, m_now.addMSecs(milliseconds), m_sequence++});
}

void ManualClock::cancel(OneShotTimer* timer)
{
    std::erase_if(m_timers, [timer](const Entry& e) { return e.timer == timer; });
}

void ManualClock::advance(qint64 milliseconds)
{
    const QDateTime target = m_now.addMSecs(milliseconds);
    for (;;) {
        auto due = std::min_element(m_timers.begin(), m_timers.end(), [](const Entry& a, const Entry& b) {
            return a.deadline < b.deadline || (a.deadline == b.deadline && a.sequence < b.sequence);
        });
        if (due == m_timers.end() || due->deadline > target)
            break;
        OneShotTimer* timer = due->timer;
        // setNowUtc() may already have passed this deadline; time must not run back.
        m_now = std::max(m_now, due->deadline);
        // Removed before firing, because the callback may schedule or cancel and so change the
        // vector. With timers at 10 and 30 ms, advance(20) fires the first at 10 and ends at 20.
        m_timers.erase(due);
        timer->fire();
    }
    m_now = target;
}

} // namespace kobu
