#include "app/features/orders/order_merge_rules.h"

#include "app/features/orders/order_documents.h"
#include "app/features/orders/order_edit_figures.h"
#include "app/shared/models/merged_order_summary.h"
#include "app/shared/utils/row_values.h"

#include <QHash>

#include <algorithm>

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
        indexByKey.insert(key, merged.size());
        merged.append(line.copyWith({.id = localId(QStringLiteral("item"))}));
    }
    return merged;
}

QVariantMap mergedItemToJson(const OrderItemSummary& line)
{
    QVariantMap json{{QStringLiteral("id"), line.id},
                     {QStringLiteral("menuItemId"), line.menu_item_id},
                     {QStringLiteral("variantId"), line.variant_id.isEmpty() ? QVariant() : QVariant(line.variant_id)},
                     {QStringLiteral("variantName"), line.variant_name.isEmpty() ? QVariant() : QVariant(line.variant_name)},
                     {QStringLiteral("name"), line.item_name},
                     {QStringLiteral("price"), line.unit_price},
                     {QStringLiteral("quantity"), line.quantity},
                     {QStringLiteral("sacCode"), line.sac_code}};
    insertStoredLineTax(json, line);
    return json;
}

QList<OrderSummary> sortedMergeSources(QList<OrderSummary> sources)
{
    std::stable_sort(sources.begin(), sources.end(), [](const OrderSummary& a, const OrderSummary& b) {
        if (!a.created_at || !b.created_at)
            return a.created_at.has_value() && !b.created_at.has_value();
        return *a.created_at < *b.created_at;
    });
    return sources;
}

QVariantMap mergedOrderColumns(const QList<OrderSummary>& sources)
{
    QList<OrderItemSummary> lines;
    QVariantList sourceObjects;
    double subtotal = 0;
    double chargesTotal = 0;
    double discountTotal = 0;
    for (const OrderSummary& order : sources) {
        lines.append(order.items);
        subtotal += order.subtotal;
        for (const OrderChargeLine& charge : order.charges)
            chargesTotal += charge.amount;
        discountTotal += order.discount_percent_amount + order.flat_discount;
        MergedSourceOrderSummary source;
        source.id = order.id;
        source.orderNumber = order.order_number;
        source.table = order.reference;
        source.status = order.status;
        source.createdAt = formatDateTime(order.created_at);
        source.totalAmount = order.grand_total;
        source.items = order.items;
        source.orderType = order.order_type;
        source.customerName = order.customer_name;
        source.customerPhone = order.customer_phone;
        sourceObjects.append(source.toJson());
    }
    QVariantList items;
    for (const OrderItemSummary& line : mergeOrderItems(lines))
        items.append(mergedItemToJson(line));
    return {{QStringLiteral("source_orders"), sourceObjects},
            {QStringLiteral("items"), items},
            {QStringLiteral("subtotal"), subtotal},
            {QStringLiteral("charges_total"), chargesTotal},
            {QStringLiteral("discount_total"), discountTotal},
            {QStringLiteral("grand_total"), std::max(0.0, subtotal + chargesTotal - discountTotal)}};
}

} // namespace kobu
