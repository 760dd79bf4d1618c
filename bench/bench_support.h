#pragma once

// A file store with one restaurant and its manager signed in, and the timing
// loop the benchmarks share.
#include "app/shared/models/restaurant_summary.h"
#include "app/shared/models/user_access.h"
#include "backend/embedded/embedded_backend.h"

#include <QCoro/QCoroTask>
#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#endif

namespace kobu::bench {

inline QString firstId(const Rows& rows)
{
    return rows.value(0).value(QStringLiteral("id")).toString();
}

class BenchStore {
public:
    // A new SQLite file, or the (empty) database at location.
    explicit BenchStore(const QString& location = {})
        : store(location.isEmpty() ? folder.filePath(QStringLiteral("bench.sqlite3")) : location)
    {
        setBackend(&store);
        userId = firstId(QCoro::waitFor(store.service().from(QStringLiteral("auth_users"))
                                            .insert(Row{{QStringLiteral("email"), QStringLiteral("bench@example.test")}})));
        restaurant.id = firstId(QCoro::waitFor(service(QStringLiteral("restaurants"))
                                                   .insert(Row{{QStringLiteral("name"), QStringLiteral("Bench Kitchen")},
                                                               {QStringLiteral("slug"), QStringLiteral("bench-kitchen")}})));
        restaurant.name = QStringLiteral("Bench Kitchen");
        restaurant.slug = QStringLiteral("bench-kitchen");
        QCoro::waitFor(service(QStringLiteral("restaurant_members"))
                           .insert(Row{{QStringLiteral("restaurant_id"), restaurant.id},
                                       {QStringLiteral("user_id"), userId},
                                       {QStringLiteral("email"), QStringLiteral("bench@example.test")},
                                       {QStringLiteral("role"), QStringLiteral("manager")},
                                       {QStringLiteral("is_active"), true}}));
        access.restaurants << restaurant;
        access.rolesByRestaurantId.insert(restaurant.id, QStringLiteral("manager"));
    }
    ~BenchStore() { setBackend(nullptr); }

    Query service(const QString& table) { return store.service().from(table); }
    // Written as the service, past the access rules; the rows as stored.
    Rows insert(const QString& table, const Rows& rows) { return QCoro::waitFor(service(table).insert(rows)); }
    // Later calls run as the manager, under the access rules.
    void signIn() { store.actAsUser(userId, QStringLiteral("bench@example.test")); }

    QTemporaryDir folder;
    EmbeddedBackend store;
    QString userId;
    RestaurantSummary restaurant;
    UserAccess access;
};

// perOrder lines of one unit at 120 for each written order, the dishes taken
// in turn from `next`; `more` adds a line's other columns.
inline Rows linesEach(int perOrder, const Rows& orders, const Rows& dishes, const QString& restaurantId, int next,
                      const std::function<void(Row&, const Row& dish)>& more = {})
{
    Rows lines;
    for (const Row& order : orders) {
        for (int line = 0; line < perOrder; ++line, ++next) {
            const Row& dish = dishes.at(next % dishes.size());
            Row row {{QStringLiteral("order_id"), order.value(QStringLiteral("id"))},
                     {QStringLiteral("restaurant_id"), restaurantId},
                     {QStringLiteral("menu_item_id"), dish.value(QStringLiteral("id"))},
                     {QStringLiteral("item_name"), dish.value(QStringLiteral("name"))},
                     {QStringLiteral("unit_price"), 120.0},
                     {QStringLiteral("quantity"), 1}};
            if (more)
                more(row, dish);
            lines << row;
        }
    }
    return lines;
}

inline Rows fourLinesEach(const Rows& orders, const Rows& dishes, const QString& restaurantId, int next,
                          const std::function<void(Row&, const Row& dish)>& more)
{
    return linesEach(4, orders, dishes, restaurantId, next, more);
}

// Benchmarks draw nothing on screen unless asked to; called before the
// application exists, which reads it.
inline void useOffscreenByDefault()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// As in the running window: deleted pages gone, the view laid out and
// painted before the next frame.
// A template so that benchmarks without screens need no Qt Widgets.
template <typename View>
void settleFrame(View& view)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    view.repaint();
}

// The size factor of this run: "--scale N" on the command line, else
// KOBU_BENCH_SCALE, else 1. Each benchmark multiplies the data it seeds by
// it, so that scripts/bench --scale can show how every figure grows.
inline int& scaleOfRun()
{
    static int scale = 0;
    return scale;
}

inline int benchScale(int argc, char** argv)
{
    QByteArray text = qgetenv("KOBU_BENCH_SCALE");
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--scale") == 0 && i + 1 < argc)
            text = argv[i + 1];
        else if (std::strncmp(argv[i], "--scale=", 8) == 0)
            text = argv[i] + 8;
    }
    bool ok = true;
    const int scale = text.isEmpty() ? 1 : text.toInt(&ok);
    if (!ok || scale < 1 || scale > 64) {
        std::fprintf(stderr, "the scale must be a whole number from 1 to 64, not \"%s\"\n", text.constData());
        std::exit(2);
    }
    scaleOfRun() = scale;
    return scale;
}

// The part of a benchmark a profiler runs alone: the first argument that is
// not an option (empty: every part).
inline QString benchPart(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--scale") == 0)
            ++i;
        else if (argv[i][0] != '-')
            return QString::fromLatin1(argv[i]);
    }
    return {};
}

inline int benchScale()
{
    return std::max(scaleOfRun(), 1);
}

// A figure's target, which holds for runs up to upToScale.
struct Target {
    double milliseconds = 0;
    int upToScale = 1;
};

// With KOBU_BENCH_FIGURES set, each printed figure is also appended to that
// file as "key, scale, median, target, target's scale, text" (tab-separated),
// for scripts/bench --scale. The key is the text with its numbers replaced,
// so that one figure has the same key at every scale.
inline void recordFigure(const QString& what, double median, const Target& target)
{
    const QString path = qEnvironmentVariable("KOBU_BENCH_FIGURES");
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::Append | QIODevice::Text))
        return;
    static const QRegularExpression numbers(QStringLiteral("[0-9]+(\\.[0-9]+)?"));
    QString key = what;
    key.replace(numbers, QStringLiteral("#"));
    file.write(QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6\n")
                   .arg(key)
                   .arg(benchScale())
                   .arg(median, 0, 'f', 4)
                   .arg(target.milliseconds, 0, 'f', 1)
                   .arg(target.upToScale)
                   .arg(what)
                   .toUtf8());
}

// Peak resident memory of one step: what the process had before it plus
// what the step added at its worst. Linux only; elsewhere nothing is printed.
class PeakMemory {
public:
    // Starts a step: memory freed before (the seeding) is handed back first,
    // so that it does not stand in for the step's own peak.
    PeakMemory()
    {
#ifdef __GLIBC__
        malloc_trim(0);
#endif
        QFile reset(QStringLiteral("/proc/self/clear_refs"));
        if (reset.open(QIODevice::WriteOnly))
            reset.write("5");
    }

    // The peak since the step started, in MB; 0 when it cannot be read.
    static double megabytes()
    {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return 0;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
        }
        return 0;
    }

    // "what: peak memory x MB (target t MB)" or "(over the t MB target)".
    void print(const char* what, double targetMegabytes = 0) const
    {
        const double peak = megabytes();
        if (peak <= 0)
            return;
        std::printf("%s: peak memory %.0f MB", what, peak);
        if (targetMegabytes > 0)
            std::printf(peak <= targetMegabytes ? " (target %g MB)" : " (over the %g MB target)", targetMegabytes);
        std::printf("\n");
        std::fflush(stdout);
    }
};

struct Timings {
    std::vector<double> milliseconds;
    double median() const { return milliseconds[milliseconds.size() / 2]; }
};

// KOBU_BENCH_RUNS caps the runs of every figure, so that a profiler (say
// valgrind --tool=callgrind) sees each step a few times rather than many.
inline int benchRuns(int runs)
{
    const int cap = qEnvironmentVariableIntValue("KOBU_BENCH_RUNS");
    return cap > 0 ? std::min(runs, cap) : runs;
}

template <typename Action>
Timings timeRuns(int runs, Action action)
{
    Timings timings;
    runs = benchRuns(runs);
    for (int run = 0; run < runs; ++run) {
        const auto begin = std::chrono::steady_clock::now();
        action();
        timings.milliseconds.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
    }
    std::sort(timings.milliseconds.begin(), timings.milliseconds.end());
    return timings;
}

// The runs of a part named on the command line; under valgrind
// --tool=callgrind --instr-atstart=no only they are counted.
template <typename Action>
Timings timeProfiledRuns(int runs, Action action)
{
    CALLGRIND_START_INSTRUMENTATION;
    Timings timings = timeRuns(runs, action);
    CALLGRIND_STOP_INSTRUMENTATION;
    return timings;
}

// "what: median x ms (min, max, runs)suffix", and "(target t ms)" or "(over
// the t ms target)" where a target holds at this scale.
inline void printTimings(const char* what, const Timings& timings, const Target& target, const char* suffix = "")
{
    const double median = timings.median();
    // Short figures keep three decimals, so that their growth can be read.
    const int decimals = median < 10 ? 3 : 1;
    std::printf("%s: median %.*f ms (min %.*f, max %.*f, %zu runs)%s", what, decimals, median, decimals, timings.milliseconds.front(),
                decimals, timings.milliseconds.back(), timings.milliseconds.size(), suffix);
    if (target.milliseconds > 0 && benchScale() <= target.upToScale) {
        if (median <= target.milliseconds)
            std::printf(" (target %g ms)", target.milliseconds);
        else
            std::printf(" (over the %g ms target)", target.milliseconds);
    }
    std::printf("\n");
    std::fflush(stdout);
    recordFigure(QString::fromUtf8(what), median, target);
}

inline void printTimings(const char* what, const Timings& timings, const char* suffix = "")
{
    printTimings(what, timings, Target {}, suffix);
}

} // namespace kobu::bench
