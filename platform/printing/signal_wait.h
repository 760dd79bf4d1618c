#pragma once

#include "platform/clock.h"

#include <QObject>

#include <QCoro/QCoroTask>

#include <optional>

namespace kobu {

// Lets a coroutine wait for the first of several events (a child ending, a
// socket connecting or failing, ...) with one deadline on the installed
// clock. Callers connect the signals they care about to settle().
class SignalWait : public QObject {
    Q_OBJECT
public:
    static constexpr int timedOut = 0;

    // The deadline starts now and covers every wait that follows.
    explicit SignalWait(int timeoutMs);

    // Records an outcome (a positive code); one that comes while nobody
    // waits is kept for the next wait, a later one replacing it.
    void settle(int outcome);
    // Resumes with the next outcome, or timedOut once the deadline passed.
    QCoro::Task<int> next();
    bool expired() const { return m_expired; }

signals:
    void settled();

private:
    OneShotTimer m_deadline;
    std::optional<int> m_outcome;
    bool m_expired = false;
};

} // namespace kobu
