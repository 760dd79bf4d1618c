// Times the start of the program as a user meets it: from starting the
// `kobu` executable to the login page's first paint, with a database that
// exists already (every start but the first) and with none (the first
// start, which creates it). Runs offscreen unless QT_QPA_PLATFORM says
// otherwise (e.g. xcb under xvfb-run). The program reports its own steps
// (KOBU_STARTUP_PROBE); the slowest start's steps are printed too.
#include "bench/bench_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

namespace {

using namespace kobu::bench;

struct Start {
    double milliseconds = -1;
    QString steps;
};

Start startOnce(const QProcessEnvironment& environment)
{
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer clock;
    clock.start();
    program.start(QStringLiteral(KOBU_PROGRAM_PATH), {});
    Start start;
    QByteArray output;
    while (clock.elapsed() < 20000 && start.milliseconds < 0) {
        if (!program.waitForReadyRead(20000 - int(clock.elapsed())))
            break;
        output += program.readAllStandardOutput();
        const qsizetype mark = output.indexOf("kobu-startup:");
        if (mark >= 0 && output.indexOf('\n', mark) >= 0) {
            start.milliseconds = double(clock.nsecsElapsed()) / 1e6;
            start.steps = QString::fromUtf8(output.mid(mark, output.indexOf('\n', mark) - mark)).trimmed();
        }
    }
    // It quits by itself once it has reported.
    if (!program.waitForFinished(10000)) {
        program.kill();
        program.waitForFinished();
    }
    return start;
}

} // namespace

int main(int argc, char** argv)
{
    useOffscreenByDefault();
    QCoreApplication application(argc, argv);
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Nobody's real preferences, session or database.
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("KOBU_DATABASE"), home.filePath(QStringLiteral("kobu.sqlite3")));
    environment.insert(QStringLiteral("KOBU_STARTUP_PROBE"), QStringLiteral("1"));

    const Start first = startOnce(environment);
    if (first.milliseconds < 0) {
        std::printf("startup: the program did not report its first paint\n");
        return 1;
    }
    Timings starts;
    Start slowest;
    for (int run = 0; run < 11; ++run) {
        const Start start = startOnce(environment);
        if (start.milliseconds < 0) {
            std::printf("startup: the program did not report its first paint\n");
            return 1;
        }
        starts.milliseconds.push_back(start.milliseconds);
        if (start.milliseconds > slowest.milliseconds)
            slowest = start;
    }
    std::sort(starts.milliseconds.begin(), starts.milliseconds.end());
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    printTimings(qPrintable(QStringLiteral("start to the login page's first paint (%1)").arg(QString::fromLatin1(platform))), starts);
    std::printf("first start, database created: %.1f ms\n", first.milliseconds);
    std::printf("steps of the slowest start since main():%s\n", qPrintable(slowest.steps.mid(int(qstrlen("kobu-startup:")))));
    return 0;
}
