// Times the Orders tab's load of a busy day (1,000 orders of five lines each
// and 100 merged bills in a file store; the tab shows the newest 100) and the
// list view's rebuild for them, and prints the medians.
#include "app/features/orders/orders_day.h"
#include "app/features/orders/orders_list_view.h"
#include "app/features/orders/orders_tab_state.h"
#include "backend/embedded/embedded_backend.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QCoro/QCoroTask>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using namespace kobu;

QString firstId(const Rows& rows)
{
    return rows.value(0).value(QStringLiteral("id")).toString();
}

QString seedDay(EmbeddedBackend& store, const QString& userId)
{
    ServiceAccess& service = store.service();
    const QString restaurantId = firstId(QCoro::waitFor(service.from(QStringLiteral("restaurants"))
                                                            .insert(Row{{QStringLiteral("name"), QStringLiteral("Bench Kitchen")},
                                                                        {QStringLiteral("slug"), QStringLiteral("bench-kitchen")}})));
    QCoro::waitFor(service.from(QStringLiteral("restaurant_members"))
                       .insert(Row{{QStringLiteral("restaurant_id"), restaurantId},
                                   {QStringLiteral("user_id"), userId},
                                   {QStringLiteral("email"), QStringLiteral("bench@example.test")},
                                   {QStringLiteral("role"), QStringLiteral("manager")},
                                   {QStringLiteral("is_active"), true}}));
    const QDateTime start = QDate::currentDate().startOfDay();
    Rows orders;
    Rows merged;
    for (int i = 0; i < 1000; ++i) {
        const QString created = isoUtc(start.addSecs(60 * i));
        if (i < 100)
            merged << Row{{QStringLiteral("restaurant_id"), restaurantId},
                          {QStringLiteral("merged_order_number"), QStringLiteral("M-%1").arg(i + 1)},
                          {QStringLiteral("created_at"), created}};
        orders << Row{{QStringLiteral("restaurant_id"), restaurantId},
                      {QStringLiteral("order_number"), i + 1},
                      {QStringLiteral("status"), QStringLiteral("pending")},
                      {QStringLiteral("grand_total"), 480.0},
                      {QStringLiteral("created_at"), created}};
    }
    const Rows written = QCoro::waitFor(service.from(QStringLiteral("orders")).insert(orders));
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
    QCoro::waitFor(service.from(QStringLiteral("order_items")).insert(lines));
    QCoro::waitFor(service.from(QStringLiteral("merged_orders")).insert(merged));
    return restaurantId;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QTemporaryDir folder;
    EmbeddedBackend store(folder.filePath(QStringLiteral("bench.sqlite3")));
    setBackend(&store);
    const QString userId = firstId(QCoro::waitFor(
        store.service().from(QStringLiteral("auth_users")).insert(Row{{QStringLiteral("email"), QStringLiteral("bench@example.test")}})));
    const QString restaurantId = seedDay(store, userId);
    store.actAsUser(userId, QStringLiteral("bench@example.test"));

    RestaurantSummary restaurant;
    restaurant.id = restaurantId;
    restaurant.name = QStringLiteral("Bench Kitchen");
    restaurant.slug = QStringLiteral("bench-kitchen");
    UserAccess access;
    access.restaurants << restaurant;
    access.rolesByRestaurantId.insert(restaurantId, QStringLiteral("manager"));
    OrdersTabState state(restaurant, access);

    QCoro::waitFor(state.loadOrders());
    std::vector<double> milliseconds;
    for (int run = 0; run < 15; ++run) {
        const auto begin = std::chrono::steady_clock::now();
        QCoro::waitFor(state.loadOrders());
        milliseconds.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
    }
    std::sort(milliseconds.begin(), milliseconds.end());

    OrdersListView view(&state);
    view.resize(1440, 900);
    std::vector<double> rebuilds;
    for (int run = 0; run < 15; ++run) {
        const auto begin = std::chrono::steady_clock::now();
        view.rebuild();
        rebuilds.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
    }
    std::sort(rebuilds.begin(), rebuilds.end());
    std::printf("orders list view rebuild, %lld cards: median %.1f ms (min %.1f, max %.1f, %zu runs)\n",
                static_cast<long long>(state.orders().size()), rebuilds[rebuilds.size() / 2], rebuilds.front(), rebuilds.back(),
                rebuilds.size());
    std::printf("orders day load, %lld orders, %lld merged bills: median %.1f ms (min %.1f, max %.1f, %zu runs)%s\n",
                static_cast<long long>(state.orders().size()), static_cast<long long>(state.mergedOrders().size()),
                milliseconds[milliseconds.size() / 2], milliseconds.front(), milliseconds.back(), milliseconds.size(),
                state.loadError().isEmpty() ? "" : qPrintable(QStringLiteral(" (failed: ") + state.loadError() + QStringLiteral(")")));
    setBackend(nullptr);
    return state.orders().size() == 100 ? 0 : 1;
}
