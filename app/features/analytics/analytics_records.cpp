/*
 * Turns stored order, item and menu rows into typed report rows, and orders and lines into the
 * input of their bills. For orders and lines one picker names the columns, both for the store's
 * select list and for finding them in the table that comes back; a cell reader then walks that
 * table row by row. Reading a single order or line wraps it in a one-row table, so both ways give
 * the same result. Repeated values are cleaned, decoded or named once and remembered in small
 * caches.
 */
#include "app/features/analytics/analytics_records.h"

#include "app/shared/bill/bill_tax.h"
#include "app/shared/utils/local_time_cache.h"
#include "app/shared/utils/row_columns.h"
#include "app/shared/utils/row_values.h"
#include "backend/client/bill_rule.h"
#include "backend/client/money.h"

#include <QStringList>

#include <algorithm>
#include <array>

namespace kobu {

namespace {

// Each enumerator is the position of its column name in the picker below: subtotal is 4 and
// "subtotal" the fifth name. Add, remove or move both together, or the columns after the change
// are read as their neighbours. count must stay last, as it sizes the arrays.
enum class OrderColumn {
    id,
    orderNumber,
    orderType,
    status,
    subtotal,
    charges,
    chargesTotal,
    discountPercentAmount,
    discountPercentLabel,
    flatDiscount,
    flatDiscountLabel,
    grandTotal,
    paymentCompleted,
    paymentMethod,
    paymentUpiAmount,
    paymentCashAmount,
    orderCompleted,
    createdAt,
    count
};

const ColumnPicker<OrderColumn, int(OrderColumn::count)>& orderColumns()
{
    // Built on the first call and shared from then on.
    static const ColumnPicker<OrderColumn, int(OrderColumn::count)> picker({
        "id", "order_number", "order_type", "status", "subtotal", "charges", "charges_total", "discount_percent_amount",
        "discount_percent_label", "flat_discount", "flat_discount_label", "grand_total", "payment_completed",
        "payment_method", "payment_upi_amount", "payment_cash_amount", "order_completed", "created_at",
    });
    return picker;
}

// The tax snapshots decide a taxed bill's GST as they do on the receipt.
enum class ItemColumn {
    // Positions in the name list of itemColumns(), under the same rule as the order columns:
    // gstPercent is 7 and "gst_percent_snapshot" the eighth name.
    orderId,
    menuItemId,
    itemName,
    unitPrice,
    quantity,
    lineTotal,
    sacCode,
    gstPercent,
    cgstPercent,
    sgstPercent,
    variantId,
    variantName,
    count
};

const ColumnPicker<ItemColumn, int(ItemColumn::count)>& itemColumns()
{
    static const ColumnPicker<ItemColumn, int(ItemColumn::count)> picker({
        "order_id", "menu_item_id", "item_name", "unit_price", "quantity", "line_total", "sac_code_snapshot",
        "gst_percent_snapshot", "cgst_percent_snapshot", "sgst_percent_snapshot", "variant_id", "variant_name",
    });
    return picker;
}

// Room for a first page; later pages grow the list as appends do, which
// moves the rows as bytes (QList::reserve would copy each row).
template <typename T>
void reserveFirst(QList<T>& list, qsizetype rows)
{
    if (list.isEmpty())
        list.reserve(rows);
}

// Gives the cleaning functions one form of absence, an invalid QVariant, whatever kind of null was
// stored.
QVariant presentOrEmpty(const QVariant& value)
{
    return isNullValue(value) ? QVariant() : value;
}

QVariant column(const Row& row, const char* key)
{
    return row.value(QLatin1String(key));
}

} // namespace

QString analyticsReportModeLabel(AnalyticsReportMode mode)
{
    switch (mode) {
    case AnalyticsReportMode::daily:
        return QStringLiteral("Daily");
    case AnalyticsReportMode::weekly:
        return QStringLiteral("Weekly");
    case AnalyticsReportMode::monthly:
        break;
    }
    return QStringLiteral("Monthly / Custom");
}

AnalyticsOrderBill analyticsOrderBill(const OrderBill& bill)
{
    // The braces fill the fields by position, so their order must follow the struct's.
    return {bill.subtotal, bill.grandTotal, bill.summaryChargeLines()};
}

QString analyticsOrderColumns()
{
    return orderColumns().selectList();
}

QString analyticsOrderItemColumns()
{
    return itemColumns().selectList();
}

namespace {

// A table's lines repeat a few tax snapshots: each distinct stored value
// is cleaned once.
template <typename T>
class CleanedValues {
public:
    // A plain function pointer: a lambda passed here can capture nothing, so a cleaned value
    // cannot depend on the row it came from.
    explicit CleanedValues(T (*clean)(const QVariant&))
        : m_clean(clean)
    {
    }

    T operator()(const QVariant& stored)
    {
        // QVariant calls numbers of different types equal, such as an int 5 and a double 5.0.
        // Comparing the types as well keeps a result cleaned from one type from being given to
        // another.
        for (const auto& [seen, cleaned] : m_seen) {
            if (seen.typeId() == stored.typeId() && seen == stored)
                return cleaned;
        }
        T cleaned = m_clean(stored);
        // The cap keeps the search above short. Nothing is pushed out: with eight values
        // remembered, a ninth is cleaned each time it comes, with the same result.
        if (m_seen.size() < 8)
            m_seen.append({stored, cleaned});
        return cleaned;
    }

private:
    T (*m_clean)(const QVariant&);
    QList<std::pair<QVariant, T>> m_seen;
};

// Orders repeat a few stored charge lists: each is decoded once.
struct OrderCleaning {
    AnalyticsUiNames names;
    CleanedValues<QList<OrderChargeLine>> charges {[](const QVariant& v) { return decodeOrderCharges(v); }};
    // A table by column holds each distinct list once, by its place.
    QHash<qsizetype, QList<OrderChargeLine>> chargesByPlace;

    QList<OrderChargeLine> chargesAt(const ColumnTable::Column* column, qsizetype row)
    {
        // Without the column every order gets what a null list decodes to, and the cache decodes
        // that once.
        if (!column)
            return charges(QVariant());
        // Only cells of kind Other have a place in the table; the rest are looked up by their
        // value.
        if (column->cell(row) != ColumnTable::Cell::Other)
            return charges(column->value(row));
        // A place means something only within its own table, so this object must not be used for a
        // second one; appendFromTable makes a new one for each table. If 500 orders share the list
        // at place 3, it is decoded for the first and found for the other 499.
        const qsizetype place = column->otherIndexAt(row);
        auto found = chargesByPlace.constFind(place);
        if (found == chargesByPlace.constEnd())
            found = chargesByPlace.insert(place, decodeOrderCharges(column->otherAt(row)));
        return *found;
    }
};

// The cells of one row of a table read by column; a column the table
// lacks reads as a missing value, as in a table of rows.
template <typename Column, int N>
class ColumnCells {
public:
    ColumnCells(const ColumnTable& table, const std::array<qsizetype, N>& indices)
    {
        // Keeps pointers into the table's columns, so the table must outlive this reader and its
        // column list must not change meanwhile. A negative index marks a column the table lacks.
        for (int i = 0; i < N; ++i)
            m_columns[i] = indices[i] < 0 ? nullptr : &table.columns.at(indices[i]);
    }

    // The row that the readers below use, moved on by the caller's loop. They pass it on
    // unchecked, so it must stay below the table's row count.
    qsizetype row = 0;

    const ColumnTable::Column* column(Column c) const { return m_columns[int(c)]; }
    QString text(Column c, const QString& fallback = QString()) const
    {
        const ColumnTable::Column* at = column(c);
        return at ? stringCell(*at, row, fallback) : stringValue(QVariant(), fallback);
    }
    double number(Column c) const
    {
        const ColumnTable::Column* at = column(c);
        return at ? doubleCell(*at, row) : doubleValue(QVariant());
    }
    qint64 whole(Column c) const
    {
        const ColumnTable::Column* at = column(c);
        return at ? intCell(*at, row) : intValue(QVariant());
    }
    bool isTrue(Column c) const
    {
        const ColumnTable::Column* at = column(c);
        // A missing column reads as false, so an order without the payment column counts as
        // unpaid.
        return at && trueCell(*at, row);
    }
    QVariant value(Column c) const
    {
        const ColumnTable::Column* at = column(c);
        return at ? at->value(row) : QVariant();
    }

private:
    std::array<const ColumnTable::Column*, N> m_columns {};
};

using OrderCells = ColumnCells<OrderColumn, int(OrderColumn::count)>;

AnalyticsOrderRow orderFromCells(const OrderCells& at, LocalTimeCache& times, OrderCleaning& cleaning, bool withBill)
{
    using C = OrderColumn;
    AnalyticsOrderRow order;
    order.id = at.text(C::id);
    order.order_number = at.text(C::orderNumber);
    order.order_type = at.text(C::orderType);
    // The fallback has an effect on the totals: a pending order is not cancelled, so
    // isRevenueOrder() accepts it.
    order.status = at.text(C::status, QStringLiteral("pending"));
    order.subtotal = at.number(C::subtotal);
    order.charges = cleaning.chargesAt(at.column(C::charges), at.row);
    order.charges_total = at.number(C::chargesTotal);
    order.discount_percent_amount = at.number(C::discountPercentAmount);
    order.discount_percent_label = at.text(C::discountPercentLabel, QStringLiteral("Discount"));
    order.flat_discount = at.number(C::flatDiscount);
    order.flat_discount_label = at.text(C::flatDiscountLabel, QStringLiteral("Amount Discount"));
    order.grand_total = at.number(C::grandTotal);
    order.payment_completed = at.isTrue(C::paymentCompleted);
    order.payment_method = at.text(C::paymentMethod);
    order.payment_upi_amount = at.number(C::paymentUpiAmount);
    order.payment_cash_amount = at.number(C::paymentCashAmount);
    order.order_completed = at.isTrue(C::orderCompleted);
    // The cache belongs to the caller and can serve several tables, as it does across the pages of
    // one load.
    order.created_at = times.local(at.value(C::createdAt));
    // This bill is decided without item lines. The load passes false, as the lines arrive later
    // and take part in the GST decision, and sets the bill itself.
    if (withBill)
        order.bill = analyticsOrderBill(orderBill(order.billOrder(cleaning.names), {}));
    return order;
}

// The CGST and SGST shares are cleaned by the same function and so share a cache.
struct SnapshotCleaning {
    CleanedValues<QString> sacCode {[](const QVariant& v) { return kobuCleanSacCode(v); }};
    CleanedValues<double> gstPercent {[](const QVariant& v) { return kobuCleanGstPercent(v); }};
    CleanedValues<double> sharePercent {[](const QVariant& v) { return kobuClampPercent(v); }};
};

using ItemCells = ColumnCells<ItemColumn, int(ItemColumn::count)>;

AnalyticsOrderItemRow itemFromCells(const ItemCells& at,
                                    const std::function<OrderItemSummary*(const QString&, bool)>& billLineFor,
                                    SnapshotCleaning& cleaning)
{
    using C = ItemColumn;
    AnalyticsOrderItemRow line;
    line.order_id = at.text(C::orderId);
    const QVariant gstPercent = at.value(C::gstPercent);
    // Asks the caller whether this line is also wanted for a bill, saying whether it stored a GST
    // rate; null means no. The pointer may lead into a list that grows with the next line, so it
    // is used within this call and not kept.
    OrderItemSummary* billLine = billLineFor ? billLineFor(line.order_id, !isNullValue(gstPercent)) : nullptr;
    line.menu_item_id = at.text(C::menuItemId);
    line.item_name = at.text(C::itemName, QStringLiteral("Unnamed item"));
    line.variant_id = at.text(C::variantId);
    line.variant_name = at.text(C::variantName);
    line.unit_price = at.number(C::unitPrice);
    const qint64 quantity = at.whole(C::quantity);
    // A missing, zero or negative quantity counts as 1. This comes before the total, which may be
    // worked out from it.
    line.quantity = quantity > 0 ? quantity : 1;
    const double total = at.number(C::lineTotal);
    // A positive stored total wins over price times quantity. A line with price 40, quantity 0 and
    // total 0 becomes quantity 1 and gets billLineTotal(40, 1).
    line.line_total = total > 0 ? roundToPaisa(total) : billLineTotal(line.unit_price, line.quantity);
    // The bill line is reset first, so nothing an earlier use left in the caller's object remains.
    if (billLine) {
        // As OrderItemSummary::fromRow() reads the same row.
        *billLine = OrderItemSummary();
        billLine->order_id = line.order_id;
        billLine->menu_item_id = line.menu_item_id;
        // Read again instead of copied, since a bill names a nameless line "Item" and the report
        // "Unnamed item".
        billLine->item_name = at.text(C::itemName, QStringLiteral("Item"));
        billLine->unit_price = line.unit_price;
        billLine->quantity = line.quantity;
        billLine->sac_code = cleaning.sacCode(presentOrEmpty(at.value(C::sacCode)));
        billLine->gst_percent = cleaning.gstPercent(presentOrEmpty(gstPercent));
        billLine->cgst_percent = cleaning.sharePercent(presentOrEmpty(at.value(C::cgstPercent)));
        billLine->sgst_percent = cleaning.sharePercent(presentOrEmpty(at.value(C::sgstPercent)));
        // Taken from the stored value: the cleaned percent is a plain double and cannot say
        // whether a rate was stored at all.
        billLine->tax_stored = !isNullValue(gstPercent);
    }
    return line;
}

} // namespace

AnalyticsOrderRow AnalyticsOrderRow::fromRow(const Row& row)
{
    // The table has exactly one row, so first() always finds an order.
    return fromTable(ColumnTable::fromRowTable(RowTable::fromRows({row}))).first();
}

QList<AnalyticsOrderRow> AnalyticsOrderRow::fromTable(const ColumnTable& table, bool withBills)
{
    QList<AnalyticsOrderRow> orders;
    // Lasts for this table only; to share local times between tables, call appendFromTable with a
    // cache of your own.
    LocalTimeCache times;
    appendFromTable(table, orders, times, withBills);
    return orders;
}

void AnalyticsOrderRow::appendFromTable(const ColumnTable& table, QList<AnalyticsOrderRow>& orders, LocalTimeCache& times,
                                        bool withBills)
{
    // Columns are looked up once per table, and each row then reads them by position.
    OrderCells cells(table, orderColumns().indicesIn(table));
    reserveFirst(orders, table.rowCount);
    OrderCleaning cleaning;
    for (cells.row = 0; cells.row < table.rowCount; ++cells.row)
        orders.append(orderFromCells(cells, times, cleaning, withBills));
}

QString AnalyticsUiNames::status(const QString& stored)
{
    return named(m_statuses, stored, dbStatusToUi);
}

QString AnalyticsUiNames::orderType(const QString& stored)
{
    return named(m_orderTypes, stored, dbOrderTypeToUi);
}

// Remembers up to eight names and works out further ones on each call. Statuses and order types
// have separate lists, because the same text could have a different name in each.
QString AnalyticsUiNames::named(Seen& seen, const QString& stored, QString (*name)(const QString&))
{
    // The const view keeps the loop from detaching, and so copying, a shared list.
    for (const auto& [text, shown] : std::as_const(seen)) {
        if (text == stored)
            return shown;
    }
    QString shown = name(stored);
    if (seen.size() < 8)
        seen.append({stored, shown});
    return shown;
}

OrderSummary AnalyticsOrderRow::billOrder(AnalyticsUiNames& names) const
{
    // Filled from the same stored values OrderSummary::fromRowWithItems()
    // reads; no lines: the load adds them to the bills that tax them.
    OrderSummary order;
    order.id = id;
    order.order_number = displayNumber();
    // The bill gets the shown name of the status, while isCancelled() tests the stored text; the
    // two are not interchangeable.
    order.status = names.status(status);
    order.created_at = created_at;
    order.grand_total = grand_total;
    order.charges_total = charges_total;
    order.discount_percent_amount = discount_percent_amount;
    order.discount_percent_label = discount_percent_label;
    order.flat_discount = flat_discount;
    order.flat_discount_label = flat_discount_label;
    order.order_type = names.orderType(order_type);
    order.order_completed = order_completed;
    order.payment_completed = payment_completed;
    order.payment_method = payment_method;
    order.payment_upi_amount = payment_upi_amount;
    order.payment_cash_amount = payment_cash_amount;
    // A negative stored subtotal enters the bill as 0, though the row itself keeps the stored
    // figure.
    order.subtotal = std::max(0.0, subtotal);
    order.charges = charges;
    return order;
}

bool AnalyticsOrderRow::isCancelled() const
{
    // As status.toLower() == "cancelled" (only ASCII letters lower to
    // these), without a lowered copy of every order's status.
    return status.compare(QLatin1String("cancelled"), Qt::CaseInsensitive) == 0;
}

bool AnalyticsOrderRow::isRevenueOrder() const
{
    // Pending and unpaid orders count as well; only cancelled ones are left out.
    return !isCancelled();
}

QString AnalyticsOrderRow::uiStatus() const
{
    return dbStatusToUi(status);
}

QString AnalyticsOrderRow::displayNumber() const
{
    // An order without a number shows the start of its id: "3f9a1c72-55d0" becomes "ORD-3f9a1c72".
    // A shorter id is used whole.
    return QStringLiteral("ORD-") + (order_number.isEmpty() ? id.left(8) : order_number);
}

AnalyticsOrderItemRow AnalyticsOrderItemRow::fromRow(const Row& row, OrderItemSummary* billLine)
{
    QList<AnalyticsOrderItemRow> lines;
    // With a single row the callback is asked once, so it can ignore its arguments and hand out
    // the caller's line. A null billLine means that only the report row is filled.
    appendFromTable(ColumnTable::fromRowTable(RowTable::fromRows({row})), lines,
                    [billLine](const QString&, bool) { return billLine; });
    return lines.first();
}

void AnalyticsOrderItemRow::appendFromTable(const ColumnTable& table, QList<AnalyticsOrderItemRow>& lines,
                                            const std::function<OrderItemSummary*(const QString&, bool)>& billLineFor)
{
    ItemCells cells(table, itemColumns().indicesIn(table));
    reserveFirst(lines, table.rowCount);
    SnapshotCleaning cleaning;
    // Rows are read in table order and the callback is asked once for each. The load relies on
    // this: it looks up an order only when the id differs from the last one.
    for (cells.row = 0; cells.row < table.rowCount; ++cells.row)
        lines.append(itemFromCells(cells, billLineFor, cleaning));
}

AnalyticsMenuItemRow AnalyticsMenuItemRow::fromRow(const Row& row)
{
    return {stringValue(column(row, "id")), stringValue(column(row, "category_id")), stringValue(column(row, "name"))};
}

AnalyticsMenuCategoryRow AnalyticsMenuCategoryRow::fromRow(const Row& row)
{
    // A category without a name still gets a label to be shown under.
    return {stringValue(column(row, "id")), stringValue(column(row, "name"), QStringLiteral("Uncategorized"))};
}

QList<AnalyticsMenuItemRow> AnalyticsMenuItemRow::fromTable(const RowTable& table)
{
    QList<AnalyticsMenuItemRow> items;
    // The menu is read by key, one row at a time, as its tables come by row and not by column.
    for (qsizetype row = 0; row < table.rowCount; ++row)
        items.append(fromRow(table.row(row)));
    return items;
}

QList<AnalyticsMenuCategoryRow> AnalyticsMenuCategoryRow::fromTable(const RowTable& table)
{
    QList<AnalyticsMenuCategoryRow> categories;
    for (qsizetype row = 0; row < table.rowCount; ++row)
        categories.append(fromRow(table.row(row)));
    return categories;
}

} // namespace kobu
