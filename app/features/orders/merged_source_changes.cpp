/*
 * Compares each order merged into a bill, as the bill recorded it, with the same order as stored
 * now, and words the differences. The loader gathers the current orders by id, the comparison
 * looks each source up in that hash, and the text function joins the findings into one line. The
 * comparison reads nothing itself, so the bill's sources must be loaded first.
 */
#include "app/features/orders/merged_source_changes.h"

#include "app/shared/bill/orders_day.h"
#include "backend/client/money.h"

#include <QMap>
#include <QSet>

#include <cmath>

namespace kobu {

namespace {

// The dishes of a list of lines: units by item, variant, name and price.
QMap<QString, qint64> dishes(const QList<OrderItemSummary>& lines)
{
    QMap<QString, qint64> units;
    for (const OrderItemSummary& line : lines) {
        // The price is fixed to two decimals so that floating-point noise cannot split a dish: 120
        // and 120.0000001 both give "120.00".
        const QString key = QStringList{line.menu_item_id, line.variant_id, line.item_name,
                                        QString::number(roundToPaisa(line.unit_price), 'f', 2)}
                                .join(QStringLiteral("::"));
        // A new key starts at 0, so lines of 2 and 1 of a dish equal one line of 3, in whatever
        // order they stand.
        units[key] += line.quantity;
    }
    return units;
}

} // namespace

QList<MergedSourceChange> mergedSourceChanges(const MergedOrderSummary& bill, const QHash<QString, OrderSummary>& current)
{
    QList<MergedSourceChange> changes;
    for (const MergedSourceOrderSummary& source : bill.source_orders) {
        // Without an id there is nothing to look up, so the source is skipped, not reported as
        // missing.
        if (source.id.isEmpty())
            continue;
        MergedSourceChange change;
        change.orderNumber = source.orderNumber;
        const auto found = current.constFind(source.id);
        if (found == current.cend()) {
            change.reasons << QStringLiteral("no longer stored");
        } else {
            const OrderSummary& order = *found;
            const bool settled = order.payment_completed || order.isOwnerTabbed() || order.status == QLatin1String("Cancelled");
            // Settling writes the bill's figures down (its GST line), so a
            // settled order's total says nothing of an edit; its lines do.
            const bool totalMoved = std::abs(roundToPaisa(order.grand_total) - roundToPaisa(source.totalAmount)) >= 0.005;
            // Rounded totals differ by at least 0.01 if at all, so the 0.005 limit absorbs only
            // floating-point noise.
            if (dishes(order.items) != dishes(source.items) || (!settled && totalMoved))
                change.reasons << QStringLiteral("edited");
            // Reasons add up: an order can be both edited and paid.
            if (order.payment_completed)
                change.reasons << QStringLiteral("paid");
            if (order.status == QLatin1String("Cancelled"))
                change.reasons << QStringLiteral("cancelled");
            if (order.isOwnerTabbed())
                change.reasons << QStringLiteral("on an owner tab");
        }
        if (!change.reasons.isEmpty())
            changes << change;
    }
    return changes;
}

QString mergedSourceChangesText(const QList<MergedSourceChange>& changes)
{
    // Gives, for example, "12 (edited, paid), 15 (cancelled)", and an empty string for no changes.
    QStringList parts;
    for (const MergedSourceChange& change : changes)
        parts << change.orderNumber + QStringLiteral(" (") + change.reasons.join(QStringLiteral(", ")) + QLatin1Char(')');
    return parts.join(QStringLiteral(", "));
}

// The parameters are taken by value so that they outlive the suspension at co_await.
QCoro::Task<QHash<QString, OrderSummary>> loadMergedSources(QString restaurantId, QList<MergedOrderSummary> bills)
{
    QVariantList ids;
    QSet<QString> seen;
    for (const MergedOrderSummary& bill : std::as_const(bills)) {
        for (const MergedSourceOrderSummary& source : bill.source_orders) {
            if (!source.id.isEmpty() && !seen.contains(source.id)) {
                seen.insert(source.id);
                ids << source.id;
            }
        }
    }
    QHash<QString, OrderSummary> byId;
    auto read = loadOrdersById(std::move(restaurantId), std::move(ids));
    for (OrderSummary& order : co_await std::move(read))
        byId.insert(order.id, std::move(order));
    co_return byId;
}

} // namespace kobu
