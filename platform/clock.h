#pragma once

#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <functional>

namespace kobu {

class OneShotTimer;

// All time the application reads and every timer it starts go through the
// process-wide clock, so tests can replace it with ManualClock and move time
// forward exactly instead of waiting.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime nowUtc() const = 0;
    QDateTime nowLocal() const { return nowUtc().toLocalTime(); }

protected:
    friend class OneShotTimer;
    virtual void schedule(OneShotTimer* timer, int milliseconds) = 0;
    virtual void cancel(OneShotTimer* timer) = 0;
};

Clock& clock();
// Installs a clock (not owned); nullptr restores the system clock.
void setClock(Clock* clock);

// A one-shot timer that runs on the installed clock. Starting it again
// restarts it; destroying it cancels it.
class OneShotTimer : public QObject {
    Q_OBJECT
public:
    explicit OneShotTimer(QObject* parent = nullptr);
    ~OneShotTimer() override;

    void start(int milliseconds);
    void start(int milliseconds, std::function<void()> callback);
    void stop();
    bool isActive() const { return m_active; }

signals:
    void timeout();

private:
    friend class SystemClock;
    friend class ManualClock;
    void fire();

    QTimer m_systemTimer;
    std::function<void()> m_callback;
    Clock* m_scheduledOn = nullptr;
    bool m_active = false;
};

// Resumes after the given time on the installed clock.
QCoro::Task<> delay(int milliseconds);

class SystemClock final : public Clock {
public:
    QDateTime nowUtc() const override;

protected:
    void schedule(OneShotTimer* timer, int milliseconds) override;
    void cancel(OneShotTimer* timer) override;
};

// Time stands still until advance() moves it; due timers fire in deadline
// order, each seeing the clock at its own deadline.
class ManualClock final : public Clock {
public:
    explicit ManualClock(QDateTime startUtc = QDateTime(QDate(2026, 1, 15), QTime(6, 30), Qt::UTC));
    ~ManualClock() override;

    QDateTime nowUtc() const override { return m_now; }
    void setNowUtc(const QDateTime& now) { m_now = now.toUTC(); }
    void advance(qint64 milliseconds);
    int pendingTimers() const { return int(m_timers.size()); }

protected:
    void schedule(OneShotTimer* timer, int milliseconds) override;
    void cancel(OneShotTimer* timer) override;

private:
    struct Entry {
        OneShotTimer* timer;
        QDateTime deadline;
        quint64 sequence;
    };
    QDateTime m_now;
    std::vector<Entry> m_timers;
    quint64 m_sequence = 0;
};

} // namespace kobu
