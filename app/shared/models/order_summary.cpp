/*
 * Turns stored order and line rows into order, line and charge records, and builds the maps that
 * lines and charges are stored as. Rows come as maps, as row tables or as column tables; a picker
 * finds the wanted columns and the templates itemFrom and orderFrom fill the records, so the three
 * routes read a value alike. The table routes group the lines by order id first, then walk the
 * orders and give each its group. The column route also shares caches of tax values and charge
 * lists, which last for one call. The records are plain values, and copyWith returns a changed
 * copy.
 */
#include "app/shared/models/order_summary.h"
#include "app/shared/models/order_bill_columns.h"
#include "app/shared/models/order_summary_tables.h"

#include "app/shared/utils/row_columns.h"
#include "app/shared/utils/row_values.h"
#include "backend/client/bill_rule.h"
#include "backend/client/money.h"

#include <QHash>

#include <cmath>
#include <optional>

namespace kobu {
namespace {

QVariant column(const Row& row, const char* key)
{
    return row.value(QLatin1String(key));
}

// The index counts from 0, so the first entry of a list without ids becomes "charge-0".
QString chargeId(int index)
{
    return QStringLiteral("charge-") + QString::number(index);
}

// Takes the shown order type, as dbOrderTypeToUi returns it, not the stored one.
QString referenceFallback(const QString& shownType)
{
    if (shownType == QLatin1String("Delivery"))
        return QStringLiteral("Home Delivery");
    if (shownType == QLatin1String("Pickup"))
        return QStringLiteral("Self Pick-Up");
    return QStringLiteral("Not assigned");
}

// The columns the records read, picked in one walk over each row.
enum class LineColumn {
    // The order here must match the names in lineColumns(): a column is found by its place in that
    // list. A new column goes into both at the same place, before count, which sizes the picker.
    id,
    orderId,
    menuItemId,
    variantId,
    itemName,
    variantName,
    unitPrice,
    quantity,
    sacCodeSnapshot,
    sacCode,
    gstPercentSnapshot,
    gstPercent,
    cgstPercentSnapshot,
    cgstPercent,
    sgstPercentSnapshot,
    sgstPercent,
    count
};

using LinePicker = ColumnPicker<LineColumn, int(LineColumn::count)>;

// Built on first use and then shared by the reads of lines, whichever form their rows come in.
const LinePicker& lineColumns()
{
    static const LinePicker picker({
        "id", "order_id", "menu_item_id", "variant_id", "item_name", "variant_name", "unit_price", "quantity",
        "sac_code_snapshot", "sac_code", "gst_percent_snapshot", "gst_percent", "cgst_percent_snapshot", "cgst_percent",
        "sgst_percent_snapshot", "sgst_percent",
    });
    return picker;
}

// Runs parallel to the names in orderColumns(). readOrderBillColumns also uses these enumerators
// by name, from id to charges, so renaming one of those breaks that template for this list.
enum class OrderColumn {
    id,
    orderNumber,
    status,
    createdAt,
    grandTotal,
    chargesTotal,
    discountPercent,
    discountPercentAmount,
    discountPercentLabel,
    flatDiscount,
    flatDiscountLabel,
    orderType,
    customerName,
    customerPhone,
    deliveryAddress,
    customerRequest,
    customerNote,
    orderCompleted,
    paymentCompleted,
    paymentMethod,
    paymentUpiAmount,
    paymentCashAmount,
    completedAt,
    subtotal,
    charges,
    count
};

using OrderPicker = ColumnPicker<OrderColumn, int(OrderColumn::count)>;

const OrderPicker& orderColumns()
{
    static const OrderPicker picker({
        "id", "order_number", "status", "created_at", "grand_total", "charges_total", "discount_percent",
        "discount_percent_amount", "discount_percent_label", "flat_discount", "flat_discount_label", "order_type",
        "customer_name", "customer_phone", "delivery_address", "customer_request", "customer_note", "order_completed",
        "payment_completed", "payment_method", "payment_upi_amount", "payment_cash_amount", "completed_at", "subtotal",
        "charges",
    });
    return picker;
}

// The stored snapshot, else the plain column.
const QVariant& either(const LinePicker::PickedRow& row, LineColumn snapshot, LineColumn plain)
{
    // The result is a reference to what the row hands out, so it must not be kept longer than the
    // row.
    const QVariant& stored = row(snapshot);
    // Only a null snapshot gives way: a snapshot of 12 wins over a plain 5, while a null one
    // yields the 5.
    return isNullValue(stored) ? row(plain) : stored;
}

// The cleaners of a line's tax values, as a line read from a row applies them.
struct LineCleaning {
    QString sacCode(const QVariant& stored) const { return kobuCleanSacCode(stored); }
    double gstPercent(const QVariant& stored) const { return kobuCleanGstPercent(stored); }
    double sharePercent(const QVariant& stored) const { return kobuClampPercent(stored); }
};

// Row here is a template parameter, not the map type: anything that returns a value for a
// LineColumn will do. Cleaning is taken by non-const reference because the cleaners of the column
// route fill their caches as they are called.
template <typename Row, typename Cleaning>
OrderItemSummary itemFrom(const Row& row, Cleaning& cleaning)
{
    using C = LineColumn;
    OrderItemSummary item;
    item.id = stringValue(row(C::id));
    item.order_id = stringValue(row(C::orderId));
    item.menu_item_id = stringValue(row(C::menuItemId));
    item.variant_id = stringValue(row(C::variantId));
    item.item_name = stringValue(row(C::itemName), QStringLiteral("Item"));
    item.variant_name = stringValue(row(C::variantName));
    item.unit_price = doubleValue(row(C::unitPrice));
    const qint64 quantity = intValue(row(C::quantity));
    // A line counts at least one unit: a stored 0 or -2 becomes 1, a stored 3 stays 3.
    item.quantity = quantity > 0 ? quantity : 1;
    // Named because both the rate and tax_stored need it. The const reference also keeps the cell
    // alive when either() returns one by value.
    const auto& gst = either(row, C::gstPercentSnapshot, C::gstPercent);
    item.sac_code = cleaning.sacCode(either(row, C::sacCodeSnapshot, C::sacCode));
    item.gst_percent = cleaning.gstPercent(gst);
    item.cgst_percent = cleaning.sharePercent(either(row, C::cgstPercentSnapshot, C::cgstPercent));
    item.sgst_percent = cleaning.sharePercent(either(row, C::sgstPercentSnapshot, C::sgstPercent));
    // The GST rate alone decides this; a stored SAC code or share does not count. toInsertRow goes
    // by this flag for all four tax columns.
    item.tax_stored = !isNullValue(gst);
    return item;
}

// Row by row the cleaners keep no state, so a fresh LineCleaning for each line costs nothing.
OrderItemSummary itemFromPicked(const LinePicker::PickedRow& row)
{
    LineCleaning cleaning;
    return itemFrom(row, cleaning);
}

// Expects items to be this order's lines already; nothing here compares their order_id. The
// decoder for charges is passed in so that the column route can supply one that caches.
template <typename Row, typename Charges>
OrderSummary orderFrom(const Row& row, QList<OrderItemSummary> items, const Charges& charges)
{
    using C = OrderColumn;
    OrderSummary order;
    // Has to run before the order number is built, because it sets the id that the number falls
    // back to.
    readOrderBillColumns<C>(order, row, charges);
    const QString number = stringValue(row(C::orderNumber));
    // A number "42" gives "ORD-42". Without a number, the id "a1b2c3d4-e5f6" gives "ORD-a1b2c3d4".
    order.order_number = QStringLiteral("ORD-") + (number.isEmpty() ? order.id.left(8) : number);
    order.created_at = localDateTimeValue(row(C::createdAt));
    // Both totals are taken as stored and are not checked against the lines or charges.
    order.grand_total = doubleValue(row(C::grandTotal));
    order.charges_total = doubleValue(row(C::chargesTotal));
    order.order_type = dbOrderTypeToUi(stringValue(row(C::orderType)));
    order.customer_name = stringValue(row(C::customerName));
    order.customer_phone = stringValue(row(C::customerPhone));
    order.delivery_address = stringValue(row(C::deliveryAddress));
    order.customer_request = stringValue(row(C::customerRequest));
    // Needs order_type from above: a "Delivery" order without a note gets "Home Delivery" as its
    // reference.
    order.reference = stringValue(row(C::customerNote), referenceFallback(order.order_type));
    order.order_completed = storedTrue(row(C::orderCompleted));
    order.payment_method = stringValue(row(C::paymentMethod));
    order.payment_upi_amount = doubleValue(row(C::paymentUpiAmount));
    order.payment_cash_amount = doubleValue(row(C::paymentCashAmount));
    order.completed_at = localDateTimeValue(row(C::completedAt));

    order.items = std::move(items);
    const double storedSubtotal = doubleValue(row(C::subtotal));
    // A subtotal of 0 or less counts as not stored and is summed from the lines instead. Rounding
    // after each addition keeps floating-point error from building up: line totals of 80 and 25.5
    // give 105.5. An order without lines stays at 0.
    if (storedSubtotal > 0) {
        order.subtotal = storedSubtotal;
    } else {
        for (const OrderItemSummary& item : std::as_const(order.items))
            order.subtotal = roundToPaisa(order.subtotal + billLineTotal(item.unit_price, item.quantity));
    }
    return order;
}

OrderSummary orderFromPicked(const OrderPicker::PickedRow& row, QList<OrderItemSummary> items)
{
    return orderFrom(row, std::move(items), [](const QVariant& stored) { return decodeOrderCharges(stored); });
}

// A cell that holds a snapshot, else the plain column's cell.
TableCell either(const LinePicker::PickedCells& row, LineColumn snapshot, LineColumn plain)
{
    // Returned by value, as a cell is a column and a row number. It still reads from the table,
    // which has to outlive it.
    const TableCell stored = row(snapshot);
    return isNullValue(stored) ? row(plain) : stored;
}

// A day's lines repeat a few tax values: each distinct stored one is
// cleaned once, by its number or its place among the column's texts.
template <typename T>
class CleanedCells {
public:
    using Clean = T (*)(const QVariant&);
    explicit CleanedCells(Clean clean)
        : m_clean(clean)
    {
    }

    // The kind of the cell picks the cache. A rate of 5 held as Int on a thousand lines is cleaned
    // once; the same rate held as Real is cleaned once more, into its own map. One object may
    // serve several columns, as long as the same cleaner applies to them.
    T operator()(const TableCell& cell)
    {
        using Cell = ColumnTable::Cell;
        // A cell has no column when the table lacks the one asked for, and then reads as Missing.
        const Cell kind = cell.column ? cell.column->cell(cell.row) : Cell::Missing;
        switch (kind) {
        case Cell::Missing:
            // Missing cells have no value to use as a key, and a single result serves them all.
            if (!m_missing)
                m_missing = m_clean(QVariant());
            return *m_missing;
        case Cell::Real: return cached(m_reals, cell.column->realAt(cell.row), cell);
        case Cell::Int: return cached(m_ints, cell.column->intAt(cell.row), cell);
        // A column holds each distinct text once: its place names it.
        case Cell::Text: return cached(m_texts, quintptr(&cell.column->textAt(cell.row)), cell);
        // Other kinds have no key here and are cleaned at each call.
        default: return m_clean(cell);
        }
    }

private:
    // Returns a copy, so a later insert that moves the map's entries cannot disturb a result
    // already handed out.
    template <typename Key>
    T cached(QHash<Key, T>& values, Key key, const TableCell& cell)
    {
        auto found = values.constFind(key);
        if (found == values.constEnd())
            found = values.insert(key, m_clean(cell));
        return *found;
    }

    Clean m_clean;
    std::optional<T> m_missing;
    QHash<double, T> m_reals;
    QHash<qint64, T> m_ints;
    // The keys are addresses of texts inside the table, so they hold only while that table lives
    // unchanged. Reusing this object for another table could match an old address to a different
    // text.
    QHash<quintptr, T> m_texts;
};

// Has the same three member names as LineCleaning, which is what lets itemFrom work with either.
// Make one for each table read, not one per line, or the caches never get a second use.
struct LineCellCleaning {
    CleanedCells<QString> sacCode {[](const QVariant& v) { return kobuCleanSacCode(v); }};
    CleanedCells<double> gstPercent {[](const QVariant& v) { return kobuCleanGstPercent(v); }};
    // Serves the CGST and the SGST columns alike, since both go through the same clamp.
    CleanedCells<double> sharePercent {[](const QVariant& v) { return kobuClampPercent(v); }};
};

} // namespace

// ---- OrderChargeLine --------------------------------------------------------

OrderChargeLine OrderChargeLine::fromValue(const QVariant& value, int index)
{
    // Anything but a map reads like an empty one: ("charge-N", "Charge", 0).
    const Row map = mapValue(value);
    return {
        stringValue(map.value(QStringLiteral("id")), chargeId(index)),
        stringValue(map.value(QStringLiteral("label")), QStringLiteral("Charge")),
        doubleValue(map.value(QStringLiteral("amount"))),
    };
}

// A negative or NaN amount is written as 0, and decodeOrderCharges drops such a line when it is
// read back. A label of only spaces is written as "Charge".
QVariantMap OrderChargeLine::toJson() const
{
    const QString trimmedLabel = label.trimmed();
    // NaN cannot be written as JSON; it is no amount at all.
    const double written = std::isnan(amount) || amount < 0 ? 0.0 : amount;
    return {
        {QStringLiteral("id"), id},
        {QStringLiteral("label"), trimmedLabel.isEmpty() ? QStringLiteral("Charge") : trimmedLabel},
        {QStringLiteral("amount"), written},
    };
}

// An unset change keeps the field, while a set but empty text clears it. Nothing is cleaned here;
// label and amount are cleaned in toJson.
OrderChargeLine OrderChargeLine::copyWith(const Changes& changes) const
{
    OrderChargeLine copy = *this;
    if (changes.amount)
        copy.amount = *changes.amount;
    if (changes.id)
        copy.id = *changes.id;
    if (changes.label)
        copy.label = *changes.label;
    return copy;
}

// The index passed on is the place in the stored list, counted before lines are dropped. With
// amounts 0 and 20 and no ids, the one line kept is "charge-1". A NaN amount fails the comparison
// and is dropped too.
QList<OrderChargeLine> decodeOrderCharges(const QVariant& stored)
{
    const QVariantList list = decodeJsonArray(stored);
    QList<OrderChargeLine> lines;
    for (int index = 0; index < list.size(); ++index) {
        const OrderChargeLine line = OrderChargeLine::fromValue(list.at(index), index);
        if (line.amount > 0)
            lines << line;
    }
    return lines;
}

// ---- OrderItemSummary -------------------------------------------------------

OrderItemSummary OrderItemSummary::fromRow(const Row& row)
{
    return itemFromPicked(lineColumns().read(row));
}

// The line's own id is not written. line_total is worked out here from price and quantity, as the
// record does not hold it. The tax values are cleaned again because the fields are public and can
// be set without copyWith.
Row OrderItemSummary::toInsertRow(const QString& restaurantId, const QString& orderId) const
{
    // A line placed without tax values stays without them: writing the
    // defaults would fix a rate the line never had.
    const auto stored = [this](const QVariant& value) { return tax_stored ? value : QVariant::fromValue(nullptr); };
    return {
        {QStringLiteral("restaurant_id"), restaurantId},
        {QStringLiteral("order_id"), orderId},
        {QStringLiteral("menu_item_id"), textOrNull(menu_item_id)},
        {QStringLiteral("variant_id"), textOrNull(variant_id)},
        {QStringLiteral("item_name"), item_name},
        {QStringLiteral("variant_name"), textOrNull(variant_name)},
        {QStringLiteral("unit_price"), unit_price},
        {QStringLiteral("quantity"), quantity},
        {QStringLiteral("line_total"), billLineTotal(unit_price, quantity)},
        {QStringLiteral("sac_code_snapshot"), stored(kobuCleanSacCode(sac_code))},
        {QStringLiteral("gst_percent_snapshot"), stored(kobuCleanGstPercent(gst_percent))},
        {QStringLiteral("cgst_percent_snapshot"), stored(kobuClampPercent(cgst_percent))},
        {QStringLiteral("sgst_percent_snapshot"), stored(kobuClampPercent(sgst_percent))},
    };
}

// Tax values pass the same cleaners as on reading, but a quantity is taken as given, without the
// minimum of 1. Changing the GST rate leaves both shares as they were, and tax_stored cannot be
// changed here.
OrderItemSummary OrderItemSummary::copyWith(const Changes& changes) const
{
    OrderItemSummary copy = *this;
    if (changes.cgstPercent)
        copy.cgst_percent = kobuClampPercent(*changes.cgstPercent);
    if (changes.gstPercent)
        copy.gst_percent = kobuCleanGstPercent(*changes.gstPercent);
    if (changes.id)
        copy.id = *changes.id;
    if (changes.quantity)
        copy.quantity = *changes.quantity;
    if (changes.sacCode)
        copy.sac_code = kobuCleanSacCode(*changes.sacCode);
    if (changes.sgstPercent)
        copy.sgst_percent = kobuClampPercent(*changes.sgstPercent);
    return copy;
}

// ---- OrderSummary -----------------------------------------------------------

OrderSummary OrderSummary::fromRow(const Row& row, const QList<Row>& lineRows)
{
    const QString id = stringValue(column(row, "id"));
    QList<OrderItemSummary> items;
    for (const Row& line : lineRows) {
        // The order id is compared before the line is read in full, so lines of other orders cost
        // little. Each call still walks all of lineRows; for many orders listFromRows groups them
        // once.
        if (stringValue(line.value(QStringLiteral("order_id"))) == id)
            items << OrderItemSummary::fromRow(line);
    }
    return fromRowWithItems(row, std::move(items));
}

// Converts to tables first, so map rows share the grouping below.
QList<OrderSummary> OrderSummary::listFromRows(const QList<Row>& orderRows, const QList<Row>& lineRows)
{
    return orderSummariesFromTables(RowTable::fromRows(orderRows), RowTable::fromRows(lineRows));
}

QList<OrderSummary> orderSummariesFromTables(const RowTable& orderRows, const RowTable& lineRows)
{
    // Grouped first: matching every line against every order is quadratic
    // and a busy day has thousands of lines.
    QHash<QString, QList<OrderItemSummary>> linesByOrder;
    // Column places are looked up once for the table, not again for each row.
    const LinePicker::Indices lineAt = lineColumns().indicesIn(lineRows);
    for (qsizetype row = 0; row < lineRows.rowCount; ++row) {
        const LinePicker::PickedRow line(LinePicker::pick(lineRows, lineAt, row));
        linesByOrder[stringValue(line(LineColumn::orderId))] << itemFromPicked(line);
    }
    const OrderPicker::Indices orderAt = orderColumns().indicesIn(orderRows);
    QList<OrderSummary> orders;
    orders.reserve(orderRows.rowCount);
    for (qsizetype row = 0; row < orderRows.rowCount; ++row) {
        const OrderPicker::PickedRow order(OrderPicker::pick(orderRows, orderAt, row));
        // value() gives an empty list for an order without lines and leaves the map unchanged.
        // Lines whose order is not among orderRows end up in no result.
        orders << orderFromPicked(order, linesByOrder.value(stringValue(order(OrderColumn::id))));
    }
    return orders;
}

namespace {

// Where each picked column sits in a table read by column; none when the
// table lacks it.
template <typename Picker>
auto pickedColumns(const Picker& picker, const ColumnTable& table)
{
    const auto indices = picker.indicesIn(table);
    std::array<const ColumnTable::Column*, std::tuple_size_v<decltype(indices)>> columns {};
    // A negative index means the table lacks the column. The pointers lead into table.columns, so
    // the table must stay alive and unchanged while they are used.
    for (size_t i = 0; i < columns.size(); ++i)
        columns[i] = indices[i] < 0 ? nullptr : &table.columns.at(indices[i]);
    return columns;
}

} // namespace

QList<OrderSummary> orderSummariesFromColumns(const ColumnTable& orderRows, const ColumnTable& lineRows)
{
    QHash<QString, QList<OrderItemSummary>> linesByOrder;
    const auto lineAt = pickedColumns(lineColumns(), lineRows);
    // One cleaner for the whole loop, so that values repeated across lines are found in its
    // caches.
    LineCellCleaning cleaning;
    for (qsizetype row = 0; row < lineRows.rowCount; ++row) {
        const LinePicker::PickedCells line(lineAt, row);
        linesByOrder[stringValue(line(LineColumn::orderId))] << itemFrom(line, cleaning);
    }

    const auto orderAt = pickedColumns(orderColumns(), orderRows);
    // Orders repeat a few stored charge lists, which the table holds once each.
    QHash<qsizetype, QList<OrderChargeLine>> chargesByPlace;
    // Only cells of kind Other have a place to cache by; the rest, a missing column included, are
    // decoded directly. The lambda holds the cache by reference and must not outlive this call.
    const auto charges = [&chargesByPlace](const TableCell& stored) {
        if (!stored.column || stored.column->cell(stored.row) != ColumnTable::Cell::Other)
            return decodeOrderCharges(stored);
        // The place stands for the stored list: if 300 orders point to place 0, that list is
        // decoded once and the other 299 get copies.
        const qsizetype place = stored.column->otherIndexAt(stored.row);
        auto found = chargesByPlace.constFind(place);
        if (found == chargesByPlace.constEnd())
            found = chargesByPlace.insert(place, decodeOrderCharges(stored.column->otherAt(stored.row)));
        return *found;
    };
    QList<OrderSummary> orders;
    orders.reserve(orderRows.rowCount);
    for (qsizetype row = 0; row < orderRows.rowCount; ++row) {
        const OrderPicker::PickedCells order(orderAt, row);
        orders << orderFrom(order, linesByOrder.value(stringValue(order(OrderColumn::id))), charges);
    }
    return orders;
}

// Takes the items as they are, without checking that they belong to the order.
OrderSummary OrderSummary::fromRowWithItems(const Row& row, QList<OrderItemSummary> items)
{
    return orderFromPicked(orderColumns().read(row), std::move(items));
}

// Replacing the items does not recompute subtotal or grand_total. completed_at can be set but not
// cleared, because an unset change means keep.
OrderSummary OrderSummary::copyWith(const Changes& changes) const
{
    OrderSummary copy = *this;
    if (changes.completedAt)
        copy.completed_at = changes.completedAt;
    if (changes.items)
        copy.items = *changes.items;
    if (changes.orderCompleted)
        copy.order_completed = *changes.orderCompleted;
    if (changes.status)
        copy.status = *changes.status;
    return copy;
}

// Counts units, not lines: quantities 2 and 3 give 5, and an empty list gives 0.
qint64 totalQuantity(const QList<OrderItemSummary>& items)
{
    qint64 total = 0;
    for (const OrderItemSummary& item : items)
        total += item.quantity;
    return total;
}

qint64 OrderSummary::totalItems() const
{
    return totalQuantity(items);
}

// Payment blocks cancelling; order_completed plays no part.
bool OrderSummary::canCancel() const
{
    return !isCancelled() && !payment_completed;
}

// Compares the shown status exactly, case included, so status must hold the form dbStatusToUi
// returns and not the stored key.
bool OrderSummary::isCancelled() const
{
    return status == QLatin1String("Cancelled");
}

bool OrderSummary::isOwnerTabbed() const
{
    return status == QLatin1String("Tabbed");
}

} // namespace kobu
