#pragma once

// What the benchmarks through kobu-server share: a day of served orders in
// the store, the Orders tab's read of it, and terminals signed in as the
// bench's manager.
#include "backend/embedded/embedded_auth.h"
#include "backend/embedded/values.h"
#include "backend/remote/remote_auth.h"
#include "backend/remote/remote_backend.h"
#include "backend/remote/wire_format.h"
#include "bench/bench_support.h"

#include <QDateTime>

#include <algorithm>
#include <memory>
#include <vector>

namespace kobu::bench {

inline QVariantMap orderParams(const QString& restaurantId, const QString& itemId)
{
    return {{QStringLiteral("p_restaurant_id"), restaurantId},
            {QStringLiteral("p_order_type"), QStringLiteral("dine_in")},
            {QStringLiteral("p_customer_note"), QStringLiteral("Table 4")},
            {QStringLiteral("p_items"), QVariantList{QVariantMap{{QStringLiteral("menu_item_id"), itemId}, {QStringLiteral("quantity"), 2}}}},
            {QStringLiteral("p_charges"), QVariantList{}},
            {QStringLiteral("p_discount_percent"), 0},
            {QStringLiteral("p_flat_discount"), 0}};
}

// An untracked item the orders are placed with.
inline QString teaOf(BenchStore& bench)
{
    return firstId(bench.insert(QStringLiteral("menu_items"), {{{QStringLiteral("restaurant_id"), bench.restaurant.id},
                                                               {QStringLiteral("name"), QStringLiteral("Tea")},
                                                               {QStringLiteral("base_price"), 20.0},
                                                               {QStringLiteral("stock_enabled"), false}}}));
}

// count served orders from 10:00 on the day, five minutes apart, numbered
// from firstNumber, with 4 lines each.
inline void seedServedDay(BenchStore& bench, const QDateTime& day, int count, int firstNumber)
{
    // Spread over the day's open hours, also when the scale multiplies them.
    const int spacing = std::min(300, 14 * 3600 / std::max(count, 1));
    Rows orders;
    for (int i = 0; i < count; ++i) {
        orders.append({{QStringLiteral("restaurant_id"), bench.restaurant.id},
                       {QStringLiteral("order_number"), firstNumber + i},
                       {QStringLiteral("order_type"), QStringLiteral("dine_in")},
                       {QStringLiteral("status"), QStringLiteral("served")},
                       {QStringLiteral("grand_total"), 420.0},
                       {QStringLiteral("created_at"), canonicalTimestamp(day.addSecs(10 * 3600 + i * spacing))}});
    }
    Rows lines;
    for (const Row& order : bench.insert(QStringLiteral("orders"), orders)) {
        for (int line = 0; line < 4; ++line) {
            lines.append({{QStringLiteral("order_id"), order.value(QStringLiteral("id"))},
                          {QStringLiteral("restaurant_id"), bench.restaurant.id},
                          {QStringLiteral("item_name"), QStringLiteral("Masala Dosa")},
                          {QStringLiteral("unit_price"), 105.0},
                          {QStringLiteral("quantity"), 1}});
        }
    }
    bench.insert(QStringLiteral("order_items"), lines);
}

// A day's orders with their lines in one read (the Orders tab reads a day
// with loadDayOrders).
inline Query dayOrdersQuery(Backend& client, const QString& restaurantId, const QDateTime& day)
{
    return client.from(QStringLiteral("orders"))
        .select(QStringLiteral("*, order_items(*)"))
        .eq(QStringLiteral("restaurant_id"), restaurantId)
        .gte(QStringLiteral("created_at"), canonicalTimestamp(day))
        .lt(QStringLiteral("created_at"), canonicalTimestamp(day.addDays(1)))
        .order(QStringLiteral("created_at"), false);
}

// count terminals spread over the servers in turn, each signed in as the
// user without a password.
inline std::vector<std::unique_ptr<RemoteBackend>> connectTerminals(const QStringList& serverUrls, EmbeddedBackend& store,
                                                                    const QString& userId, int count)
{
    RemoteOptions options;
    options.persistSession = false;
    const Session session = wire::sessionFromMap(
        store.runAsStoreNow(authjobs::sessionWithoutPassword, {{QStringLiteral("id"), userId}}).toMap());
    std::vector<std::unique_ptr<RemoteBackend>> terminals;
    for (int i = 0; i < count; ++i) {
        terminals.push_back(std::make_unique<RemoteBackend>(serverUrls.at(i % serverUrls.size()), options));
        QCoro::waitFor(terminals.back()->settle());
        terminals.back()->remoteAuth().useSession(session);
    }
    return terminals;
}

} // namespace kobu::bench
