#include "backend/embedded/access_rules.h"

#include "backend/client/types.h"

#include <QSet>
#include <QVariantMap>

namespace kobu {

namespace {

using namespace role;

constexpr unsigned AM = admin | manager;

BackendError refused(const QString& message)
{
    return BackendError(message, QString::fromLatin1(errorcode::notAllowed));
}

// The roles the user holds over the row's restaurant; a platform
// administrator counts as an admin there.
unsigned rolesOver(const QString& table, const StoreCaller& user, const QVariantMap& row)
{
    unsigned roles = user.restaurantRoles.value(row.value(scopeColumn(table)).toString());
    if (user.platformAdmin)
        roles |= admin | platformAdmin;
    return roles;
}

// updated_at may ride along with any allowed change.
QStringList writtenColumns(const QVariantMap& patch)
{
    QStringList columns = patch.keys();
    columns.removeAll(QStringLiteral("updated_at"));
    return columns;
}

bool changes(const QVariantMap& current, const QVariantMap& patch, const QString& column)
{
    return patch.contains(column) && patch.value(column).toString() != current.value(column).toString();
}

bool completes(const QVariantMap& current, const QVariantMap& patch)
{
    return patch.contains(QStringLiteral("order_completed"))
        && patch.value(QStringLiteral("order_completed")).toBool() != current.value(QStringLiteral("order_completed")).toBool();
}

void checkOrderUpdate(unsigned roles, const QVariantMap& current, const QVariantMap& patch, const RowFacts& facts)
{
    const QString status = current.value(QStringLiteral("status")).toString();
    const QString next = patch.value(QStringLiteral("status")).toString();
    const bool statusChanges = changes(current, patch, QStringLiteral("status"));
    // Completing a closed order would deduct its recipes again or for nothing.
    if (statusChanges || completes(current, patch)) {
        if (status == QLatin1String("cancelled"))
            throw refused(QStringLiteral("This order is cancelled; its status can no longer change."));
        // The manager's screen puts an order back when its ledger row failed.
        const bool undoingTab = !facts.ownerTabRecorded && (roles & manager);
        if (status == QLatin1String("tabbed") && !undoingTab)
            throw refused(QStringLiteral("This order is on an owner tab; its status can no longer change."));
        // A served order still unpaid may go on an owner tab.
        const bool tabbing = next == QLatin1String("tabbed") && !current.value(QStringLiteral("payment_completed")).toBool();
        if (current.value(QStringLiteral("order_completed")).toBool() && !tabbing && status != QLatin1String("tabbed"))
            throw refused(QStringLiteral("This order is completed; its status can no longer change."));
    }
    if (statusChanges && next == QLatin1String("tabbed") && !(roles & manager))
        throw refused(QStringLiteral("Only a manager can move an order to an owner tab."));
    if (roles & AM)
        return;
    const QStringList columns = writtenColumns(patch);
    const bool statusOnly = columns.isEmpty() || columns == QStringList{QStringLiteral("status")};
    if (statusOnly && !statusChanges)
        return;
    const bool waiterMay = (roles & waiter)
        && (next == QLatin1String("accepted") || (next == QLatin1String("served") && status == QLatin1String("ready")));
    const bool cookMay = (roles & cook) && (next == QLatin1String("preparing") || next == QLatin1String("ready"));
    if (statusOnly && (waiterMay || cookMay))
        return;
    if ((roles & waiter) && (roles & cook))
        throw refused(QStringLiteral("Only an admin or manager can make this change to an order."));
    if (roles & waiter)
        throw refused(QStringLiteral("A waiter can only accept orders, or serve them once they are ready."));
    throw refused(QStringLiteral("A cook can only mark orders as preparing or ready."));
}

void checkRestaurantUpdate(unsigned roles, const QVariantMap& patch)
{
    if (roles & platformAdmin)
        return;
    static const QSet<QString> everyMember{QStringLiteral("app_appearance")};
    static const QSet<QString> managers{QStringLiteral("is_active"), QStringLiteral("auto_access_enabled"),
                                        QStringLiteral("opening_time"), QStringLiteral("closing_time")};
    for (const QString& column : writtenColumns(patch)) {
        if (everyMember.contains(column))
            continue;
        if (managers.contains(column)) {
            if (!(roles & AM))
                throw refused(QStringLiteral("Only an admin or manager can change the restaurant's access or hours."));
            continue;
        }
        throw refused(QStringLiteral("The restaurant's %1 can only be changed from the platform console.").arg(column));
    }
}

// The cook's edit sheet re-sends every field with the item's own values, so
// the columns a cook may not change are dropped rather than refused.
QVariantMap cookMenuPatch(const QString& table, const QVariantMap& patch)
{
    static const QSet<QString> items{QStringLiteral("is_available"), QStringLiteral("stock_count"),
                                     QStringLiteral("vavu_type")};
    static const QSet<QString> variants{QStringLiteral("is_available"), QStringLiteral("vavu_type")};
    const QSet<QString>& kept = table == QLatin1String("menu_items") ? items : variants;
    QVariantMap filtered;
    for (auto it = patch.constBegin(); it != patch.constEnd(); ++it) {
        if (kept.contains(it.key()))
            filtered.insert(it.key(), it.value());
    }
    if (!filtered.isEmpty() && patch.contains(QStringLiteral("updated_at")))
        filtered.insert(QStringLiteral("updated_at"), patch.value(QStringLiteral("updated_at")));
    return filtered;
}

// A count written from a screen's copy would undo whatever moved the stock
// meanwhile: stock moves only through ledger entries, and an item leaves or
// rejoins the active list only through its procedures.
void checkStockItemUpdate(const QVariantMap& current, const QVariantMap& patch)
{
    const QString quantity = QStringLiteral("current_quantity");
    if (patch.contains(quantity) && patch.value(quantity).toDouble() != current.value(quantity).toDouble())
        throw refused(QStringLiteral("Stock changes only through Stock Ledger entries."));
    const QString deleted = QStringLiteral("is_deleted");
    if (patch.contains(deleted) && patch.value(deleted).toBool() != current.value(deleted).toBool())
        throw refused(QStringLiteral("Delete or reconnect an ingredient through its own action."));
}

} // namespace

bool hasColumnRules(const QString& table)
{
    static const QSet<QString> tables{QStringLiteral("orders"), QStringLiteral("merged_orders"), QStringLiteral("restaurants"),
                                      QStringLiteral("menu_items"), QStringLiteral("menu_variants"),
                                      QStringLiteral("inventory_movements"), QStringLiteral("inventory_items")};
    return tables.contains(table);
}

QVariantMap permittedPatch(const QString& table, const StoreCaller& user, const QVariantMap& current,
                           const QVariantMap& patch, const RowFacts& facts)
{
    if (user.isService())
        return patch;
    // A renumbered bill would leave its number free for another bill.
    if ((table == QLatin1String("orders") && changes(current, patch, QStringLiteral("order_number")))
        || (table == QLatin1String("merged_orders") && changes(current, patch, QStringLiteral("merged_order_number"))))
        throw refused(QStringLiteral("A bill's number never changes."));
    const unsigned roles = rolesOver(table, user, current);
    if (table == QLatin1String("orders")) {
        checkOrderUpdate(roles, current, patch, facts);
    } else if (table == QLatin1String("restaurants")) {
        checkRestaurantUpdate(roles, patch);
    } else if (table == QLatin1String("menu_items") || table == QLatin1String("menu_variants")) {
        if (!(roles & AM))
            return cookMenuPatch(table, patch);
    } else if (table == QLatin1String("inventory_items")) {
        checkStockItemUpdate(current, patch);
    }
    return patch;
}

void checkInsertColumns(const QString& table, const StoreCaller& user, const QVariantMap& row)
{
    if (user.isService() || table != QLatin1String("inventory_movements"))
        return;
    static const QSet<QString> kitchenTypes{QStringLiteral("reduce"), QStringLiteral("wastage"),
                                            QStringLiteral("adjustment")};
    const unsigned roles = rolesOver(table, user, row);
    if (roles & AM)
        return;
    if (!kitchenTypes.contains(row.value(QStringLiteral("movement_type")).toString()))
        throw refused(QStringLiteral("Only an admin or manager can record purchases and corrections."));
}

} // namespace kobu
