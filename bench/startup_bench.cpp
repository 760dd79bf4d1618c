// Times the start of the program as a user meets it: from starting the
// `kobu` executable to the login page's first paint, with a database that
// exists already and holds a month of 300 orders a day (times the scale),
// and with none (the first start, which creates it). Runs offscreen unless
// QT_QPA_PLATFORM says otherwise (e.g. xcb under xvfb-run). The program
// reports its own steps (KOBU_STARTUP_PROBE); the slowest start's steps are
// printed too.
#include "app/shared/bill/orders_day.h"
#include "bench/bench_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

namespace {

using namespace kobu;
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

// A month of orders of four lines in the database at path, written as the
// store's service.
void seedMonth(const QString& path, int ordersPerDay)
{
    BenchStore bench(path);
    const Rows dishes = bench.insert(QStringLiteral("menu_items"),
                                     {Row {{QStringLiteral("restaurant_id"), bench.restaurant.id},
                                           {QStringLiteral("name"), QStringLiteral("Masala Dosa")},
                                           {QStringLiteral("base_price"), 120.0}}});
    const QDateTime first = QDateTime(QDate::currentDate().addDays(-30), QTime(9, 0));
    for (int day = 0; day < 30; ++day) {
        Rows orders;
        for (int i = 0; i < ordersPerDay; ++i)
            orders << Row {{QStringLiteral("restaurant_id"), bench.restaurant.id},
                           {QStringLiteral("order_number"), day * ordersPerDay + i + 1},
                           {QStringLiteral("status"), QStringLiteral("completed")},
                           {QStringLiteral("grand_total"), 480.0},
                           {QStringLiteral("created_at"), kobu::isoUtc(first.addDays(day).addSecs(i * 43200 / ordersPerDay))}};
        bench.insert(QStringLiteral("order_items"),
                     fourLinesEach(bench.insert(QStringLiteral("orders"), orders), dishes, bench.restaurant.id, 0, [](Row&, const Row&) {}));
    }
}

} // namespace

int main(int argc, char** argv)
{
    useOffscreenByDefault();
    QCoreApplication application(argc, argv);
    const int ordersPerDay = 300 * benchScale(argc, argv);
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
    // Every later start opens a database in use for a month.
    const QString used = home.filePath(QStringLiteral("used.sqlite3"));
    seedMonth(used, ordersPerDay);
    environment.insert(QStringLiteral("KOBU_DATABASE"), used);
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
    printTimings(qPrintable(QStringLiteral("start to the login page's first paint (%1), a month of %2 orders a day")
                                .arg(QString::fromLatin1(platform))
                                .arg(ordersPerDay)),
                 starts);
    printTimings("first start, database created", Timings {{first.milliseconds}});
    std::printf("steps of the slowest start since main():%s\n", qPrintable(slowest.steps.mid(int(qstrlen("kobu-startup:")))));
    return 0;
}
