#pragma once

#include "app/shared/models/order_summary.h"

namespace kobu {

// One order inside a merged bill, as its JSON holds it (shown forms).
struct MergedSourceOrderSummary {
    QString id;
    QString orderNumber;
    QString table;
    QString status;
    QString createdAt; // shown: "dd MMM yyyy, h:mm AP" in local time
    double totalAmount = 0;
    QList<OrderItemSummary> items;
    QString orderType;
    QString customerName;
    QString customerPhone;
    // The source's bill columns as they stood at the merge (subtotal,
    // charges with its GST line, discounts, grand total), with its lines;
    // none for a bill merged before the store kept them.
    std::optional<OrderSummary> billAtMerge;

    // Reads the camelCase keys of toJson and the snake_case order columns.
    static MergedSourceOrderSummary fromValue(const QVariant& value, int index);
    QVariantMap toJson() const;

    bool operator==(const MergedSourceOrderSummary&) const = default;
};

// One merged bill (`merged_orders` row).
struct MergedOrderSummary {
    QString id;
    QString merged_order_number;
    QString status;
    std::optional<QDateTime> created_at;
    double subtotal = 0;
    double charges_total = 0;
    double discount_total = 0;
    double grand_total = 0;
    bool order_completed = false;
    bool payment_completed = false;
    std::optional<QDateTime> completed_at;
    QList<OrderItemSummary> items;
    QStringList sourceOrderNumbers;
    QList<MergedSourceOrderSummary> source_orders;

    static MergedOrderSummary fromRow(const Row& row);
    qint64 totalItems() const;

    bool operator==(const MergedOrderSummary&) const = default;
};

// A line of a merged bill or of one of its source orders.
OrderItemSummary mergedLineFromValue(const QVariant& value, int index, const QString& orderId);
// Adds the tax values the line stored when it was placed, so the merged
// bill keeps billing them; a line without stored values gets none.
void insertStoredLineTax(QVariantMap& json, const OrderItemSummary& line);

} // namespace kobu
