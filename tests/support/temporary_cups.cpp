/*
 * Runs a private CUPS scheduler in a temporary folder and steers it with the CUPS command line
 * tools. The constructor writes the configuration, starts cupsd, points CUPS_SERVER at its socket
 * and waits until lpstat reports it running; when it gives up, the reason is in m_problem and
 * m_running is not set. The queue and job methods go through run, whose child processes inherit
 * CUPS_SERVER, and the destructor stops the scheduler and puts the variable back.
 */
#include "tests/support/temporary_cups.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

namespace kobu::test {

namespace {

bool writeText(const QString& path, const QString& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text.toUtf8()) == text.toUtf8().size();
}

QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

TemporaryCups::TemporaryCups()
{
    // Saved before the first return, since the destructor restores the variable on every path. The
    // flag is needed because an unset variable and an empty one both read as empty.
    m_hadServer = qEnvironmentVariableIsSet("CUPS_SERVER");
    m_savedServer = qgetenv("CUPS_SERVER");
    if (!m_folder.isValid()) {
        m_problem = QStringLiteral("no temporary folder");
        return;
    }
    const QString root = m_folder.path();
    // Run as root, the scheduler starts its backends as the user lp, who
    // must reach the spooled job through this folder.
    QFile::setPermissions(root, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                    | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                    | QFileDevice::ExeOther);
    // mkpath makes parents too, so spool/temp also gives the spool folder named as RequestRoot.
    for (const char* folder : {"spool/temp", "log", "cache"})
        QDir(root).mkpath(QString::fromLatin1(folder));
    // Only a socket in the folder: no port, no browsing, no web pages, and
    // every operation allowed to whoever runs the test.
    const bool written = writeText(root + QStringLiteral("/cupsd.conf"), QStringLiteral(R"(Listen %1/cups.sock
LogLevel debug
Browsing No
WebInterface No
<Policy default>
  <Limit All>
    Order Allow,Deny
    Allow all
  </Limit>
</Policy>
)").arg(root))
        && writeText(root + QStringLiteral("/cups-files.conf"), QStringLiteral(R"(ServerRoot %1
StateDir %1
CacheDir %1/cache
RequestRoot %1/spool
TempDir %1/spool/temp
Printcap %1/printcap
AccessLog %1/log/access_log
ErrorLog %1/log/error_log
PageLog %1/log/page_log
)").arg(root));
    if (!written) {
        m_problem = QStringLiteral("cannot write the scheduler's configuration");
        return;
    }
    m_scheduler.setProgram(QStringLiteral("/usr/sbin/cupsd"));
    // -f keeps cupsd in the foreground, so m_scheduler is the scheduler itself and its state and
    // end can be followed.
    m_scheduler.setArguments({QStringLiteral("-f"), QStringLiteral("-c"), root + QStringLiteral("/cupsd.conf"),
                              QStringLiteral("-s"), root + QStringLiteral("/cups-files.conf")});
    m_scheduler.setProcessChannelMode(QProcess::MergedChannels);
    m_scheduler.start();
    if (!m_scheduler.waitForStarted(10000)) {
        m_problem = QStringLiteral("cupsd did not start: ") + m_scheduler.errorString();
        return;
    }
    qputenv("CUPS_SERVER", socketPath().toLocal8Bit());
    QElapsedTimer elapsed;
    elapsed.start();
    // Stops early when cupsd exits. The time is checked between rounds only, so a slow lpstat can
    // overrun the 15 seconds.
    while (elapsed.elapsed() < 15000 && m_scheduler.state() == QProcess::Running) {
        QByteArray answer;
        if (QFile::exists(socketPath()) && run(QStringLiteral("lpstat"), {QStringLiteral("-r")}, &answer)
            && answer.contains("is running")) {
            // A failed earlier round may have left its text in m_problem, so success is read from
            // this flag.
            m_running = true;
            return;
        }
        QThread::msleep(50);
    }
    m_problem = QStringLiteral("the scheduler does not answer: ") + QString::fromLocal8Bit(m_scheduler.readAll())
        + readText(root + QStringLiteral("/log/error_log")).right(4000);
}

TemporaryCups::~TemporaryCups()
{
    // Gets 10 seconds to end by itself and is killed after that, before the members, the folder
    // among them, are destroyed.
    if (m_scheduler.state() != QProcess::NotRunning) {
        m_scheduler.terminate();
        if (!m_scheduler.waitForFinished(10000)) {
            m_scheduler.kill();
            m_scheduler.waitForFinished(5000);
        }
    }
    if (m_hadServer)
        qputenv("CUPS_SERVER", m_savedServer);
    else
        qunsetenv("CUPS_SERVER");
}

QString TemporaryCups::socketPath() const { return m_folder.path() + QStringLiteral("/cups.sock"); }

bool TemporaryCups::addRawQueue(const QString& name, const QString& deviceUri)
{
    // After -p, -E enables the queue and lets it accept jobs; placed before, it would ask for
    // encryption. No driver is given, so jobs are not converted for a printer model.
    return run(QStringLiteral("/usr/sbin/lpadmin"), {QStringLiteral("-p"), name, QStringLiteral("-v"), deviceUri, QStringLiteral("-E")});
}

bool TemporaryCups::disable(const QString& name, const QString& reason)
{
    // A disabled queue still takes jobs and keeps them waiting, while reject turns new ones away.
    return run(QStringLiteral("/usr/sbin/cupsdisable"), {QStringLiteral("-r"), reason, name});
}

bool TemporaryCups::enable(const QString& name) { return run(QStringLiteral("/usr/sbin/cupsenable"), {name}); }

bool TemporaryCups::reject(const QString& name, const QString& reason)
{
    return run(QStringLiteral("/usr/sbin/cupsreject"), {QStringLiteral("-r"), reason, name});
}

QStringList TemporaryCups::unfinishedJobs(const QString& name) { return jobs(name, QStringLiteral("not-completed")); }

QStringList TemporaryCups::finishedJobs(const QString& name) { return jobs(name, QStringLiteral("completed")); }

QStringList TemporaryCups::jobs(const QString& name, const QString& which)
{
    QByteArray listing;
    // A failure comes back as an entry, so it cannot pass for an empty queue.
    if (!run(QStringLiteral("lpstat"), {QStringLiteral("-W"), which, QStringLiteral("-o"), name}, &listing))
        return {QStringLiteral("<lpstat failed: %1>").arg(m_problem)};
    QStringList names;
    // Keeps the first word, the job id: "bar-7 root 1024" gives "bar-7".
    for (const QString& line : QString::fromLocal8Bit(listing).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        names.append(line.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty));
    return names;
}

bool TemporaryCups::run(const QString& program, const QStringList& arguments, QByteArray* output)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // Waits at most 30 seconds for the start and 60 for the end; a program still running then is
    // killed as process is destroyed.
    const bool finished = process.waitForStarted(30000) && process.waitForFinished(60000);
    const QByteArray said = process.readAll();
    if (output)
        *output = said;
    if (finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return true;
    m_problem = program + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')) + QStringLiteral(": ") + QString::fromLocal8Bit(said)
        + process.errorString();
    return false;
}

} // namespace kobu::test
