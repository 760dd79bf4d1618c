#pragma once

// A file store with one restaurant and its manager signed in, and the timing
// loop the benchmarks share.
#include "app/shared/models/restaurant_summary.h"
#include "app/shared/models/user_access.h"
#include "backend/embedded/embedded_backend.h"

#include <QCoro/QCoroTask>
#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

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

// Benchmarks draw nothing on screen unless asked to.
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

struct Timings {
    std::vector<double> milliseconds;
    double median() const { return milliseconds[milliseconds.size() / 2]; }
};

template <typename Action>
Timings timeRuns(int runs, Action action)
{
    Timings timings;
    for (int run = 0; run < runs; ++run) {
        const auto begin = std::chrono::steady_clock::now();
        action();
        timings.milliseconds.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
    }
    std::sort(timings.milliseconds.begin(), timings.milliseconds.end());
    return timings;
}

// "what: median x ms (min, max, runs)suffix"
inline void printTimings(const char* what, const Timings& timings, const char* suffix = "")
{
    std::printf("%s: median %.1f ms (min %.1f, max %.1f, %zu runs)%s\n", what, timings.median(), timings.milliseconds.front(),
                timings.milliseconds.back(), timings.milliseconds.size(), suffix);
}

} // namespace kobu::bench
