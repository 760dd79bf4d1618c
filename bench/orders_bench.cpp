// Times the Orders tab's load of a busy day (1,000 orders of five lines each
// and 100 merged bills, both times the scale, in a file store; the tab
// shows the newest 100) and the
// list view's rebuild for them (shown, laid out and painted), with every
// card new (to the first frame, and until the cards below the first screen
// exist) and with every card kept, and prints the medians.
#include "app/shared/bill/orders_day.h"
#include "app/features/orders/ui/orders_list_view.h"
#include "app/features/orders/orders_tab_state.h"
#include "bench/bench_screens.h"

namespace {

using namespace kobu;
using namespace kobu::bench;

void seedDay(BenchStore& bench, int scale)
{
    const QString restaurantId = bench.restaurant.id;
    const QDateTime start = QDate::currentDate().startOfDay();
    Rows orders;
    Rows merged;
    for (int i = 0; i < 1000 * scale; ++i) {
        // Within the same hours of the day whatever the scale.
        const QString created = isoUtc(start.addSecs(60 * i / scale));
        if (i < 100 * scale)
            merged << Row{{QStringLiteral("restaurant_id"), restaurantId},
                          {QStringLiteral("merged_order_number"), QStringLiteral("M-%1").arg(i + 1)},
                          {QStringLiteral("created_at"), created}};
        orders << Row{{QStringLiteral("restaurant_id"), restaurantId},
                      {QStringLiteral("order_number"), i + 1},
                      {QStringLiteral("status"), QStringLiteral("pending")},
                      {QStringLiteral("grand_total"), 480.0},
                      {QStringLiteral("created_at"), created}};
    }
    const Rows written = bench.insert(QStringLiteral("orders"), orders);
    Rows lines;
    for (const Row& order : written) {
        for (int line = 0; line < 5; ++line) {
            lines << Row{{QStringLiteral("order_id"), order.value(QStringLiteral("id"))},
                         {QStringLiteral("restaurant_id"), restaurantId},
                         {QStringLiteral("item_name"), QStringLiteral("Item %1").arg(line)},
                         {QStringLiteral("unit_price"), 160.0},
                         {QStringLiteral("quantity"), 1}};
        }
    }
    bench.insert(QStringLiteral("order_items"), lines);
    bench.insert(QStringLiteral("merged_orders"), merged);
}

} // namespace

int main(int argc, char** argv)
{
    const ScreenBench start(argc, argv);
    BenchStore bench;
    seedDay(bench, start.scale);
    bench.signIn();
    OrdersTabState state(bench.restaurant, bench.access);

    QCoro::waitFor(state.loadOrders());
    // "cards" runs only the rebuild with every card made and painted (for a profiler).
    const bool onlyCards = start.application.arguments().mid(1).contains(QStringLiteral("cards"));
    const Timings loads = onlyCards ? Timings{} : timeRuns(15, [&] { QCoro::waitFor(state.loadOrders()); });

    OrdersListView view(&state);
    view.resize(1440, 900);
    view.show();
    // Every card new: the list comes back after a filter that showed none.
    std::vector<double> fresh;
    for (int run = 0; run < (onlyCards ? 0 : benchRuns(15)); ++run) {
        state.setStatusFilter(QStringLiteral("Cancelled"));
        view.rebuild();
        settleFrame(view);
        state.setStatusFilter(QStringLiteral("All"));
        fresh.push_back(timeRuns(1, [&] {
                            view.rebuild();
                            settleFrame(view);
                        }).median());
    }
    std::sort(fresh.begin(), fresh.end());
    // The same, until the cards below the first screen exist too.
    std::vector<double> whole;
    for (int run = 0; run < benchRuns(15); ++run) {
        state.setStatusFilter(QStringLiteral("Cancelled"));
        view.rebuild();
        settleFrame(view);
        state.setStatusFilter(QStringLiteral("All"));
        whole.push_back(timeRuns(1, [&] {
                            view.rebuild();
                            settleFrame(view);
                            while (view.isFillingCards())
                                QCoreApplication::processEvents();
                            view.repaint();
                        }).median());
    }
    std::sort(whole.begin(), whole.end());
    const auto printWhole = [&] {
        printTimings(qPrintable(QStringLiteral("orders list view rebuild, %1 new cards, all made and painted").arg(state.orders().size())),
                     Timings{whole}, Target {100});
    };
    if (onlyCards) {
        printWhole();
        return state.orders().size() == 100 ? 0 : 1;
    }
    // Nothing changed, as after a live event that touched no shown order.
    const Timings same = timeRuns(15, [&] {
        view.rebuild();
        settleFrame(view);
    });
    printTimings(qPrintable(QStringLiteral("orders list view rebuild, %1 new cards").arg(state.orders().size())), Timings{fresh});
    printWhole();
    printTimings(qPrintable(QStringLiteral("orders list view rebuild, %1 cards kept").arg(state.orders().size())), same);
    const QString failure = state.loadError().isEmpty() ? QString() : QStringLiteral(" (failed: ") + state.loadError() + QLatin1Char(')');
    printTimings(qPrintable(QStringLiteral("orders day load, %1 orders, %2 merged bills").arg(state.orders().size()).arg(state.mergedOrders().size())),
                 loads, qPrintable(failure));
    return state.orders().size() == 100 ? 0 : 1;
}
