// Times the Analytics tab over a month of a busy restaurant (300 orders a
// day times the scale with four lines each, GST on, a mix of payments, types, charges,
// discounts and cancellations, in a file store): the month's rows read
// and every figure computed from them, then the page laid out and painted.
#include "app/features/analytics/analytics_calculation.h"
#include "app/features/analytics/analytics_load.h"
#include "app/features/analytics/analytics_periods.h"
#include "app/features/analytics/analytics_tab_state.h"
#include "app/features/analytics/ui/analytics_tab.h"
#include "app/shared/bill/orders_day.h"
#include "bench/bench_screens.h"

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#endif

namespace {

using namespace kobu;
using namespace kobu::bench;

// Fixed at 30 whatever the calendar month: main counts it from the first of the current month, so
// the range ends on the 30th, or in February on the 1st or 2nd of March. The exit check multiplies
// by it too.
constexpr int kDays = 30;

// Fills the store from the top down, because each level needs the ids the insert before it gave
// back: sections before dishes, then each day's orders before their lines. The mix of orders comes
// from loop indexes, not random numbers, so runs at one scale get the same mix.
void seedMonth(BenchStore& bench, QDate first, int ordersPerDay)
{
    const QString restaurantId = bench.restaurant.id;
    bench.insert(QStringLiteral("restaurant_order_settings"),
                 Rows {Row {{QStringLiteral("restaurant_id"), restaurantId}, {QStringLiteral("gst_enabled"), true}}});
    Rows categories;
    for (int i = 0; i < 8; ++i)
        categories << Row {{QStringLiteral("restaurant_id"), restaurantId},
                           {QStringLiteral("name"), QStringLiteral("Section %1").arg(i + 1)},
                           {QStringLiteral("sort_order"), i}};
    const Rows sections = bench.insert(QStringLiteral("menu_categories"), categories);
    Rows menu;
    // The index wraps round the sections, ten dishes to each of the eight. Dish 17 (i = 16) lands
    // in the first section at 90 with 18 percent GST.
    for (int i = 0; i < 80; ++i)
        menu << Row {{QStringLiteral("restaurant_id"), restaurantId},
                     {QStringLiteral("category_id"), sections.at(i % sections.size()).value(QStringLiteral("id"))},
                     {QStringLiteral("name"), QStringLiteral("Dish %1").arg(i + 1)},
                     {QStringLiteral("base_price"), 80.0 + 10 * (i % 15)},
                     {QStringLiteral("gst_percent"), i % 4 == 0 ? 18.0 : 5.0}};
    const Rows dishes = bench.insert(QStringLiteral("menu_items"), menu);

    static const char* const types[] = {"dine_in", "takeaway", "delivery"};
    static const char* const methods[] = {"UPI", "Cash", "Half UPI and Half Cash", "UPI", ""};
    const QVariantList packing {QVariantMap {{QStringLiteral("id"), QStringLiteral("c-1")},
                                             {QStringLiteral("label"), QStringLiteral("Packaging")},
                                             {QStringLiteral("amount"), 20.0}}};
    // Runs on across the days so that no order number repeats: at 300 orders a day the second day
    // starts at 301.
    int number = 0;
    for (int day = 0; day < kDays; ++day) {
        const QDateTime opening = first.addDays(day).startOfDay().addSecs(9 * 3600);
        Rows orders;
        for (int i = 0; i < ordersPerDay; ++i) {
            const bool cancelled = i % 30 == 0;
            // Of 300 orders, 10 are cancelled, 50 are served but unpaid and 240 are paid.
            // Multiples of 30 are also multiples of 5, so a cancelled order is never a paid one.
            const bool paid = !cancelled && i % 5 != 0;
            const char* method = methods[i % 5];
            // The grand total must follow the same index tests as the charge and the discount
            // beside it. Order i = 7 is a takeaway with 20 of packaging and 48 off: 480 + 20 - 48
            // = 452. Creation times are 144 seconds apart at 300 orders a day and 72 at 600, so a
            // larger scale packs the same twelve hours more densely.
            orders << Row {{QStringLiteral("restaurant_id"), restaurantId},
                           {QStringLiteral("order_number"), ++number},
                           {QStringLiteral("order_type"), QLatin1String(types[i % 3])},
                           {QStringLiteral("status"), cancelled ? QStringLiteral("cancelled") : QStringLiteral("served")},
                           {QStringLiteral("subtotal"), 480.0},
                           {QStringLiteral("charges"), i % 3 == 0 ? QVariantList() : packing},
                           {QStringLiteral("charges_total"), i % 3 == 0 ? 0.0 : 20.0},
                           {QStringLiteral("discount_percent_amount"), i % 7 == 0 ? 48.0 : 0.0},
                           {QStringLiteral("discount_percent_label"), QStringLiteral("Happy Hour")},
                           {QStringLiteral("grand_total"), 480.0 + (i % 3 == 0 ? 0.0 : 20.0) - (i % 7 == 0 ? 48.0 : 0.0)},
                           {QStringLiteral("payment_completed"), paid},
                           {QStringLiteral("payment_method"), paid ? QVariant(QLatin1String(method)) : QVariant()},
                           {QStringLiteral("payment_upi_amount"), i % 5 == 2 ? 200.0 : 0.0},
                           {QStringLiteral("payment_cash_amount"), i % 5 == 2 ? 280.0 : 0.0},
                           {QStringLiteral("order_completed"), !cancelled},
                           // Over the day's twelve busiest hours.
                           {QStringLiteral("created_at"), isoUtc(opening.addSecs(i * 144 * 300 / ordersPerDay))}};
        }
        const Rows written = bench.insert(QStringLiteral("orders"), orders);
        // Four lines at 120 add up to the 480 that every order has as its subtotal; change one and
        // the other has to follow.
        const Rows lines = fourLinesEach(written, dishes, restaurantId, day * 7,
                                         [](Row& line, const Row&) { line.insert(QStringLiteral("line_total"), 120.0); });
        bench.insert(QStringLiteral("order_items"), lines);
    }
}

} // namespace

int main(int argc, char** argv)
{
    const ScreenBench start(argc, argv);
    // The part a profiler runs alone: "load", "figures", "both" or "page" as
    // the first argument that is not an option; every part without one. Under
    // valgrind --tool=callgrind --instr-atstart=no only that part is counted.
    const QString part = benchPart(argc, argv);
    const auto runs = [&part](const char* name) { return part.isEmpty() || part == QLatin1String(name); };
    // Instrumentation is switched on only when one part was named, so the seeding and the untimed
    // first load stay out of the profile. Without the valgrind header both macros are empty and
    // this is a plain timed run.
    const auto timePart = [&part](int count, const auto& action) {
        if (part.isEmpty())
            return timeRuns(count, action);
        CALLGRIND_START_INSTRUMENTATION;
        Timings timings = timeRuns(count, action);
        CALLGRIND_STOP_INSTRUMENTATION;
        return timings;
    };
    const int ordersPerDay = 300 * start.scale;
    BenchStore bench;
    const QDate first(QDate::currentDate().year(), QDate::currentDate().month(), 1);
    const QDate last = first.addDays(kDays - 1);
    seedMonth(bench, first, ordersPerDay);
    bench.signIn();
    const QString restaurantId = bench.restaurant.id;
    const AnalyticsRangeInfo month {first, last, QStringLiteral("month")};

    // Loaded once untimed, because the figures part and the exit check need these rows even when
    // the load part is not run.
    AnalyticsLoadedRows rows = QCoro::waitFor(loadAnalyticsRows(restaurantId, month));
    AnalyticsCalculation calculation;
    Timings loads, figures, both;
    if (runs("load"))
        loads = timePart(9, [&] { rows = QCoro::waitFor(loadAnalyticsRows(restaurantId, month)); });
    if (runs("figures"))
        figures = timePart(15, [&] {
            calculation = computeAnalytics(rows.orders, rows.orderItems, rows.menuItems, rows.menuCategories,
                                           QDateTime::currentDateTime());
        });
    if (runs("both"))
        both = timePart(9, [&] {
            const AnalyticsLoadedRows loaded = QCoro::waitFor(loadAnalyticsRows(restaurantId, month));
            calculation = computeAnalytics(loaded.orders, loaded.orderItems, loaded.menuItems, loaded.menuCategories,
                                           QDateTime::currentDateTime());
        });

    // The page of that month, drawn again as after a change of the state.
    AnalyticsTab tab(bench.restaurant, bench.access, nullptr);
    tab.resize(1440, 900);
    tab.show();
    tab.state()->setReportMode(AnalyticsReportMode::monthly);
    tab.state()->setDate(AnalyticsTabState::DateField::rangeStart, first);
    tab.state()->setDate(AnalyticsTabState::DateField::rangeEnd, last);
    QCoro::waitFor(tab.state()->loadAnalyticsReport());
    // Deferred deletions are delivered explicitly, since processEvents alone may leave them queued
    // and widgets dropped by a rebuild could pile up from run to run. repaint then paints at once
    // instead of scheduling a paint, which keeps the painting inside the timed action.
    const auto settle = [&tab] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        tab.repaint();
    };
    settle();
    Timings page;
    if (runs("page"))
        page = timePart(15, [&] {
            tab.rebuild();
            settle();
        });

    const qsizetype orders = rows.orders.size();
    if (runs("load"))
        printTimings(qPrintable(QStringLiteral("analytics month load, %1 orders, %2 lines").arg(orders).arg(rows.orderItems.size())),
                     loads);
    if (runs("figures"))
        printTimings("analytics month figures", figures);
    if (runs("both"))
        printTimings("analytics month load and figures", both, Target {150});
    if (runs("page"))
        printTimings(qPrintable(QStringLiteral("analytics page laid out and painted, %1 orders").arg(tab.state()->orders().size())),
                     page, Target {50});
    // The exit status checks the data, not the speed: both the direct load and the tab must hold
    // every seeded order, 9,000 at scale one. A missed target does not change it here.
    return orders == kDays * ordersPerDay && tab.state()->orders().size() == orders ? 0 : 1;
}
