/*
 * Turns a process's signals and a deadline into one outcome that wait() can await; settle() keeps
 * the first and ignores the rest. The process is neither started nor killed here.
 */
#include "platform/printing/child_process_wait.h"

#include <QCoroSignal>

namespace kobu {

ChildProcessWait::ChildProcessWait(QProcess* process)
{
    connect(process, &QProcess::finished, this, [this] { settle(Outcome::Finished); });
    connect(process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            settle(Outcome::FailedToStart);
    });
    connect(&m_deadline, &OneShotTimer::timeout, this, [this] { settle(Outcome::TimedOut); });
}

QCoro::Task<ChildProcessWait::Outcome> ChildProcessWait::wait(int timeoutMs)
{
    // An outcome that came before this call is returned at once, since its signal has already gone
    // by.
    if (m_outcome == Outcome::Pending) {
        m_deadline.start(timeoutMs);
        co_await qCoro(this, &ChildProcessWait::settled);
    }
    co_return m_outcome;
}

void ChildProcessWait::settle(Outcome outcome)
{
    if (m_outcome != Outcome::Pending)
        return;
    m_outcome = outcome;
    m_deadline.stop();
    emit settled();
}

} // namespace kobu
