#pragma once

#include "app/shared/models/merged_order_summary.h"
#include "app/shared/models/order_summary.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

// A merged bill copies its source orders at the merge and never changes.
// A source edited, paid, cancelled or tabbed afterwards no longer owes what
// the bill asks; these rules find such sources so the bill can say so.
namespace kobu {

struct MergedSourceChange {
    QString orderNumber;
    // In words, in this order: "edited", "paid", "cancelled", "on an owner
    // tab", "no longer stored".
    QStringList reasons;

    bool operator==(const MergedSourceChange&) const = default;
};

// The bill's sources that changed since the merge, in the bill's order,
// against the orders as the store holds them now (by id).
QList<MergedSourceChange> mergedSourceChanges(const MergedOrderSummary& bill, const QHash<QString, OrderSummary>& current);
// "ORD-3 (edited, paid), ORD-5 (paid)".
QString mergedSourceChangesText(const QList<MergedSourceChange>& changes);

// The bills' source orders as the store holds them now, by id, read in one go.
QCoro::Task<QHash<QString, OrderSummary>> loadMergedSources(QString restaurantId, QList<MergedOrderSummary> bills);

} // namespace kobu
