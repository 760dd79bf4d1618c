#pragma once

#include "platform/clock.h"

#include <QObject>
#include <QProcess>

#include <QCoro/QCoroTask>

namespace kobu {

// Waits for a child process on the installed clock: it ends, it cannot be
// started, or the time runs out, whichever comes first. Create it before
// starting the process so that a start failure reported at once is seen.
class ChildProcessWait : public QObject {
    Q_OBJECT
public:
    enum class Outcome { Pending, Finished, FailedToStart, TimedOut };

    explicit ChildProcessWait(QProcess* process);
    // Resumes with the first outcome; the time-out begins with this call.
    QCoro::Task<Outcome> wait(int timeoutMs);

signals:
    void settled();

private:
    void settle(Outcome outcome);

    OneShotTimer m_deadline;
    Outcome m_outcome = Outcome::Pending;
};

} // namespace kobu
