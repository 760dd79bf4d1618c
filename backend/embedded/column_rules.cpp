#include "backend/embedded/access_rules.h"

#include "backend/client/types.h"
#include "backend/embedded/values.h"
#include "backend/embedded/workforce_rules.h"

#include <QHash>
#include <QSet>
#include <QVariantMap>

#include <algorithm>
#include <cmath>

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

// The columns of an order's bill, and of its payment.
const QStringList& billColumns()
{
    static const QStringList columns{QStringLiteral("subtotal"),        QStringLiteral("charges"),
                                     QStringLiteral("charges_total"),   QStringLiteral("discount_percent"),
                                     QStringLiteral("discount_percent_amount"), QStringLiteral("discount_percent_label"),
                                     QStringLiteral("flat_discount"),   QStringLiteral("flat_discount_label"),
                                     QStringLiteral("grand_total"),     QStringLiteral("total_amount"),
                                     QStringLiteral("total")};
    return columns;
}

const QStringList& paymentColumns()
{
    static const QStringList columns{QStringLiteral("payment_method"), QStringLiteral("payment_upi_amount"),
                                     QStringLiteral("payment_cash_amount"), QStringLiteral("payment_completed"),
                                     QStringLiteral("payment_status")};
    return columns;
}

// A JSON column's value as a list, whether written as text (a patch's
// stored form) or given as a list (a row read, a procedure's patch).
QVariantList jsonList(const QVariant& value)
{
    if (value.typeId() == QMetaType::QString)
        return readValue(ColumnKind::Json, value).toList();
    return value.toList();
}

// A charge's amount as readers take it: a number, or the text of one.
double chargeAmountOf(const QVariant& charge)
{
    const QVariant amount = charge.toMap().value(QStringLiteral("amount"));
    bool ok = false;
    const double number = amount.toDouble(&ok);
    return ok && std::isfinite(number) ? number : 0.0;
}

bool isAutoGstCharge(const QVariant& charge)
{
    const QVariantMap map = charge.toMap();
    return map.value(QStringLiteral("id")).toString().trimmed().compare(QLatin1String("kobu-auto-gst"), Qt::CaseInsensitive) == 0
        || map.value(QStringLiteral("label")).toString().trimmed().compare(QLatin1String("GST Amount"), Qt::CaseInsensitive) == 0;
}

// Whether the patch writes the column with another value than the row
// holds: numbers by value, booleans by truth, lists by content.
bool rewrites(const QVariantMap& current, const QVariantMap& patch, const QString& column)
{
    if (!patch.contains(column))
        return false;
    const QVariant before = current.value(column);
    const QVariant after = patch.value(column);
    if (before.isNull() || after.isNull())
        return before.isNull() != after.isNull();
    if (column == QLatin1String("charges"))
        return jsonList(before) != jsonList(after);
    if (before.typeId() == QMetaType::Bool)
        return before.toBool() != after.toBool();
    if (before.typeId() == QMetaType::Double)
        return before.toDouble() != after.toDouble();
    return before.toString() != after.toString();
}

// Writing down an unpaid bill as its payment or owner tab asks for it: the
// charges keep their amounts, with the automatic GST line added where the
// order stored none, and the totals add up to the order's own figures
// (the store's grand total, or the bill's with the GST over the rest).
bool recordsBill(const QVariantMap& current, const QVariantMap& patch, const RowFacts& facts)
{
    static const QStringList kept{QStringLiteral("subtotal"),      QStringLiteral("discount_percent"),
                                  QStringLiteral("discount_percent_amount"), QStringLiteral("discount_percent_label"),
                                  QStringLiteral("flat_discount"), QStringLiteral("flat_discount_label"),
                                  QStringLiteral("total_amount"),  QStringLiteral("total")};
    for (const QString& column : kept) {
        if (rewrites(current, patch, column))
            return false;
    }
    const auto positive = [](const QVariantList& charges) {
        QList<double> amounts;
        for (const QVariant& charge : charges) {
            if (chargeAmountOf(charge) > 0)
                amounts.append(chargeAmountOf(charge));
        }
        return amounts;
    };
    const QVariantList before = jsonList(current.value(QStringLiteral("charges")));
    const QVariantList after = patch.contains(QStringLiteral("charges")) ? jsonList(patch.value(QStringLiteral("charges"))) : before;
    const QList<double> was = positive(before);
    QList<double> now = positive(after);
    if (now != was) {
        const bool hadGst = std::any_of(before.cbegin(), before.cend(),
                                        [](const QVariant& charge) { return isAutoGstCharge(charge) && chargeAmountOf(charge) > 0; });
        const auto lastPositive = std::find_if(after.crbegin(), after.crend(), [](const QVariant& charge) { return chargeAmountOf(charge) > 0; });
        if (hadGst || lastPositive == after.crend() || !isAutoGstCharge(*lastPositive))
            return false;
        now.removeLast();
        if (now != was)
            return false;
    }
    const auto number = [&](const char* column) {
        const QString name = QLatin1String(column);
        return (patch.contains(name) ? patch : current).value(name).toDouble();
    };
    // Figures written down are rounded to the paisa.
    constexpr double paisa = 0.01;
    double gst = 0;
    double regular = 0;
    for (const QVariant& charge : after)
        (isAutoGstCharge(charge) ? gst : regular) += std::max(0.0, chargeAmountOf(charge));
    const double chargesTotal = number("charges_total");
    if ((rewrites(current, patch, QStringLiteral("charges")) || rewrites(current, patch, QStringLiteral("charges_total")))
        && std::abs(chargesTotal - (regular + gst)) > paisa)
        return false;
    if (!rewrites(current, patch, QStringLiteral("grand_total")))
        return true;
    const double discounts = number("discount_percent_amount") + number("flat_discount");
    // A subtotal stored as 0 reads as what the lines come to.
    const double subtotal = number("subtotal") > 0 ? number("subtotal") : facts.linesSubtotal;
    const double rest = subtotal + regular - discounts;
    const double grandTotal = number("grand_total");
    for (const double sum : {std::max(0.0, rest + chargesTotal - regular), std::max(0.0, rest) + gst, std::max(0.0, rest)}) {
        if (std::abs(grandTotal - sum) <= paisa)
            return true;
    }
    return false;
}

// An order's time is the store's: a new order's is the time it went in.
void checkOrderTime(const QVariantMap& current, const QVariantMap& patch)
{
    if (rewrites(current, patch, QStringLiteral("created_at")))
        throw refused(QStringLiteral("An order keeps the time it was placed."));
}

void checkOrderUpdate(unsigned roles, const QVariantMap& current, const QVariantMap& patch, const RowFacts& facts)
{
    checkOrderTime(current, patch);
    checkOrderBillChange(current, patch, facts);
    const QString status = current.value(QStringLiteral("status")).toString();
    const QString next = patch.value(QStringLiteral("status")).toString();
    const bool statusChanges = changes(current, patch, QStringLiteral("status"));
    // The owner's ledger row goes with the order, in the owner-tab action.
    if (statusChanges && next == QLatin1String("tabbed"))
        throw refused(roles & manager ? QStringLiteral("An order goes on an owner tab only through Owner Tab.")
                                      : QStringLiteral("Only a manager can move an order to an owner tab."));
    // Completing a closed order would deduct its recipes again or for nothing.
    if (statusChanges || completes(current, patch)) {
        if (status == QLatin1String("cancelled"))
            throw refused(QStringLiteral("This order is cancelled; its status can no longer change."));
        // An order an older terminal tabbed without its ledger row may go back.
        const bool undoingTab = !facts.ownerTabRecorded && (roles & manager);
        if (status == QLatin1String("tabbed") && !undoingTab)
            throw refused(QStringLiteral("This order is on an owner tab; its status can no longer change."));
        if (current.value(QStringLiteral("order_completed")).toBool() && status != QLatin1String("tabbed"))
            throw refused(QStringLiteral("This order is completed; its status can no longer change."));
    }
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

QString orderSettledAs(const QVariantMap& order)
{
    const QString status = order.value(QStringLiteral("status")).toString();
    if (status == QLatin1String("cancelled"))
        return QStringLiteral("cancelled");
    if (status == QLatin1String("tabbed"))
        return QStringLiteral("on an owner tab");
    if (order.value(QStringLiteral("payment_completed")).toBool())
        return QStringLiteral("paid");
    if (status == QLatin1String("completed") || order.value(QStringLiteral("order_completed")).toBool())
        return QStringLiteral("completed");
    return {};
}

void checkOrderBillChange(const QVariantMap& current, const QVariantMap& patch, const RowFacts& facts)
{
    const auto rewritten = [&](const QStringList& columns) {
        return std::any_of(columns.cbegin(), columns.cend(), [&](const QString& column) { return rewrites(current, patch, column); });
    };
    const QString settled = orderSettledAs(current);
    if (!settled.isEmpty() && settled != QLatin1String("completed")) {
        if (rewritten(billColumns()))
            throw refused(QStringLiteral("This order is %1; its bill can no longer change.").arg(settled));
        if (rewritten(paymentColumns()))
            throw refused(QStringLiteral("This order is %1; its payment can no longer change.").arg(settled));
        return;
    }
    // Completed, or settled by this very write: the bill may only be written
    // down as it stands.
    QVariantMap after = current;
    after.insert(patch);
    const bool settles = !settled.isEmpty() || !orderSettledAs(after).isEmpty();
    if (settles && rewritten(billColumns()) && !recordsBill(current, patch, facts))
        throw refused(QStringLiteral("This order is %1; its bill can no longer change.")
                          .arg(settled.isEmpty() ? orderSettledAs(after) : settled));
}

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

QVariantMap permittedNewRow(const QString& table, const StoreCaller& user, const QVariantMap& row, const QString& now)
{
    if (user.isService())
        return row;
    if (table == QLatin1String("orders")) {
        // An order starts as the till writes it: open, unpaid, at the store's time.
        const QString status = row.value(QStringLiteral("status"), QStringLiteral("pending")).toString();
        if (status != QLatin1String("pending") || row.value(QStringLiteral("order_completed")).toBool()
            || row.value(QStringLiteral("payment_completed")).toBool() || !row.value(QStringLiteral("completed_at")).isNull()
            || !row.value(QStringLiteral("payment_status")).isNull())
            throw refused(QStringLiteral("A new order starts pending, unpaid and not completed."));
        QVariantMap placed = row;
        placed.insert(QStringLiteral("created_at"), now);
        placed.insert(QStringLiteral("updated_at"), now);
        return placed;
    }
    checkPickedPayDates(table, row, now);
    // Ledger and pay entries are dated when they go in: no form picks these.
    static const QHash<QString, QStringList> entryTimes{
        {QStringLiteral("inventory_movements"), {QStringLiteral("created_at")}},
        {QStringLiteral("kobu_staff_attendance"), {QStringLiteral("created_at")}},
        {QStringLiteral("kobu_staff_salary_adjustments"), {QStringLiteral("created_at")}},
        {QStringLiteral("kobu_staff_salary_payments"), {QStringLiteral("paid_at"), QStringLiteral("created_at")}}};
    QVariantMap entered = row;
    for (const QString& column : entryTimes.value(table))
        entered.insert(column, now);
    if (table != QLatin1String("inventory_movements"))
        return entered;
    static const QSet<QString> kitchenTypes{QStringLiteral("reduce"), QStringLiteral("wastage"),
                                            QStringLiteral("adjustment")};
    const unsigned roles = rolesOver(table, user, row);
    if (!(roles & AM) && !kitchenTypes.contains(row.value(QStringLiteral("movement_type")).toString()))
        throw refused(QStringLiteral("Only an admin or manager can record purchases and corrections."));
    return entered;
}

} // namespace kobu
