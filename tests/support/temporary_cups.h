#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace kobu::test {

// A CUPS scheduler of the test's own, in a temporary folder: its own
// configuration and spool, listening only on a socket in that folder, as
// root or as any other user. CUPS_SERVER points the print commands (and
// anything started from the test) at it until it is destroyed.
class TemporaryCups {
public:
    TemporaryCups();
    ~TemporaryCups();
    TemporaryCups(const TemporaryCups&) = delete;
    TemporaryCups& operator=(const TemporaryCups&) = delete;

    // Whether the scheduler answers; otherwise why not (with its log).
    bool running() const { return m_running; }
    QString problem() const { return m_problem; }
    QString socketPath() const;

    // A raw queue (no driver) printing through CUPS's own backend for the
    // address, enabled and accepting jobs. False with the reason in problem().
    bool addRawQueue(const QString& name, const QString& deviceUri);
    // Stops the printer (jobs wait in its queue) with CUPS's state message.
    bool disable(const QString& name, const QString& reason);
    bool enable(const QString& name);
    // Refuses new jobs with CUPS's state message.
    bool reject(const QString& name, const QString& reason);

    // The queue's jobs as `lpstat -o` names them ("Counter-1"), those not
    // finished yet or those that are (completed, cancelled or aborted).
    QStringList unfinishedJobs(const QString& name);
    QStringList finishedJobs(const QString& name);

private:
    bool run(const QString& program, const QStringList& arguments, QByteArray* output = nullptr);
    QStringList jobs(const QString& name, const QString& which);

    QTemporaryDir m_folder;
    QProcess m_scheduler;
    QByteArray m_savedServer;
    bool m_hadServer = false;
    bool m_running = false;
    QString m_problem;
};

} // namespace kobu::test
