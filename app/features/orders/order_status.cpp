/*
 * Maps order stages between shown and stored text and decides who may move an order where. One
 * table, kStatuses, feeds both the conversion and the stage index. The checks build on each other:
 * canMoveOrderStatus compares two stages, canSelectOrderStatus adds the order's own state, and
 * roleCanPressOrderStatusAction adds the role. whereStatusStillShows carries the same mapping into
 * the filter of a query.
 */
#include "app/features/orders/order_status.h"

#include "backend/client/query.h"

#include <QStringList>

namespace kobu {

namespace {

struct StatusEntry {
    const char* shown;
    const char* stored;
    int index;
};

// Cancelled has -1, the number orderStatusIndex also gives for unknown text, so it fails the index
// comparison and has to be handled by name. A new stage must also be added to orderStatusChips,
// which keeps its own list.
constexpr StatusEntry kStatuses[] = {
    {"Pending", "pending", 0},
    {"Accepted", "accepted", 1},
    {"Preparing", "preparing", 2},
    {"Ready", "ready", 3},
    {"Served", "served", 4},
    {"Tabbed", "tabbed", 5},
    {"Cancelled", "cancelled", -1},
};

const StatusEntry* findStatus(const QString& shown)
{
    for (const StatusEntry& entry : kStatuses) {
        if (shown == QLatin1String(entry.shown))
            return &entry;
    }
    return nullptr;
}

QString lowerTrimmed(const QString& text)
{
    return text.trimmed().toLower();
}

} // namespace

QString uiStatusToDb(const QString& shownStatus)
{
    const StatusEntry* entry = findStatus(shownStatus);
    return QLatin1String(entry ? entry->stored : "pending");
}

int orderStatusIndex(const QString& shownStatus)
{
    const StatusEntry* entry = findStatus(shownStatus);
    return entry ? entry->index : -1;
}

const QStringList& orderStatusChips()
{
    static const QStringList chips{QStringLiteral("All"),   QStringLiteral("Pending"), QStringLiteral("Accepted"),
                                   QStringLiteral("Preparing"), QStringLiteral("Ready"), QStringLiteral("Served"),
                                   QStringLiteral("Tabbed"), QStringLiteral("Cancelled")};
    return chips;
}

bool canMoveOrderStatus(const QString& current, const QString& target)
{
    if (target == QLatin1String("Cancelled"))
        return current != QLatin1String("Cancelled");
    if (current == QLatin1String("Cancelled"))
        return false;
    // Without this branch the index rule would refuse Served to Ready (4 to 3) and allow Served to
    // Tabbed (4 to 5).
    if (current == QLatin1String("Served"))
        return target == QLatin1String("Ready") || target == QLatin1String("Served");
    const int from = orderStatusIndex(current);
    const int to = orderStatusIndex(target);
    // Preparing to Served is 2 to 4 and passes; Ready to Accepted is 3 to 1 and fails. Unknown
    // text on either side is -1 and fails too.
    return from >= 0 && to >= 0 && to >= from;
}

bool canSelectOrderStatus(const OrderSummary& order, const QString& target)
{
    // A completed order refuses every target, cancelling included.
    if (order.order_completed || order.status == QLatin1String("Cancelled"))
        return false;
    return canMoveOrderStatus(order.status, target);
}

bool roleCanUseOrderStatusAction(const QString& role, const QString& target)
{
    // The target is matched without regard to case or outer spaces, but the role must match
    // exactly.
    const QString wanted = lowerTrimmed(target);
    if (role == QLatin1String("admin") || role == QLatin1String("manager"))
        return true;
    if (role == QLatin1String("waiter"))
        return wanted == QLatin1String("accepted") || wanted == QLatin1String("served");
    if (role == QLatin1String("cook"))
        return wanted == QLatin1String("preparing") || wanted == QLatin1String("ready");
    return false;
}

bool roleCanPressOrderStatusAction(const QString& role, const OrderSummary& order, const QString& target)
{
    if (!roleCanUseOrderStatusAction(role, target) || !canSelectOrderStatus(order, target))
        return false;
    // A waiter serves only what the kitchen marked ready.
    if (role == QLatin1String("waiter") && lowerTrimmed(target) == QLatin1String("served"))
        return lowerTrimmed(order.status) == QLatin1String("ready");
    return true;
}

Query& whereStatusStillShows(Query& query, const QString& shownStatus)
{
    // Rows stored as "completed" also read as Served, which is why the Pending filter at the end
    // excludes that text as well.
    if (shownStatus == QLatin1String("Served"))
        return query.in(QStringLiteral("status"), {QStringLiteral("served"), QStringLiteral("completed")});
    const StatusEntry* entry = findStatus(shownStatus);
    if (entry && shownStatus != QLatin1String("Pending"))
        return query.eq(QStringLiteral("status"), QLatin1String(entry->stored));
    // Pending is also what any unknown stored text reads as.
    for (const StatusEntry& other : kStatuses) {
        if (QLatin1String(other.shown) != QLatin1String("Pending"))
            query.neq(QStringLiteral("status"), QLatin1String(other.stored));
    }
    return query.neq(QStringLiteral("status"), QStringLiteral("completed"));
}

} // namespace kobu
