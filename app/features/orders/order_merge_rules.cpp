/*
 * Filters orders by their flags and status, and folds item lines that agree on a text key into one
 * line with the summed quantity.
 */
#include "app/features/orders/order_merge_rules.h"

#include "app/features/orders/order_edit_figures.h"

#include <QHash>

namespace kobu {

QList<OrderSummary> mergeEligibleOrders(const QList<OrderSummary>& orders)
{
    QList<OrderSummary> eligible;
    for (const OrderSummary& order : orders) {
        if (!order.order_completed && !order.payment_completed && order.status != QLatin1String("Cancelled")
            && order.status != QLatin1String("Tabbed"))
            eligible.append(order);
    }
    return eligible;
}

QList<OrderItemSummary> mergeOrderItems(const QList<OrderItemSummary>& lines)
{
    QList<OrderItemSummary> merged;
    QHash<QString, qsizetype> indexByKey;
    for (const OrderItemSummary& line : lines) {
        // 17 significant digits tell any two different doubles apart, so prices are matched
        // exactly and not after rounding.
        QStringList parts{line.menu_item_id, line.variant_id, line.item_name, QString::number(line.unit_price, 'g', 17)};
        // Lines that stored different tax stay apart, so each keeps its rate.
        if (line.tax_stored)
            parts << line.sac_code << QString::number(line.gst_percent, 'f', 2) << QString::number(line.cgst_percent, 'f', 2)
                  << QString::number(line.sgst_percent, 'f', 2);
        const QString key = parts.join(QStringLiteral("::"));
        const auto found = indexByKey.constFind(key);
        if (found != indexByKey.constEnd()) {
            merged[*found].quantity += line.quantity;
            continue;
        }
        // size() is taken before the append, so it is the index the new line gets.
        indexByKey.insert(key, merged.size());
        // The first line of a key supplies the other fields; the id is made anew.
        merged.append(line.copyWith({.id = localId(QStringLiteral("item"))}));
    }
    return merged;
}

} // namespace kobu
