/*
 * Turns stored order, line, stock and audit rows into the figures, labels and table rows of a
 * custom sales report, and lays finished sections out as a PDF. Billing comes first: orders are
 * read, their lines are joined to them by order id, and the resulting bills are keyed by that id.
 * The report takes the menu and stock tables, then orders with their bills, then lines, since a
 * line is tallied only if its order is already known and not cancelled. finish() then derives
 * totals, order lists and sales groups from what was gathered. The label methods fill shared
 * caches, which orderRowSource() copies so that rows can be worded on other threads.
 */
#include "app/features/audit_log/sales_report.h"

#include "app/shared/app/settings_tool.h"
#include "app/shared/models/order_bill_columns.h"
#include "app/shared/models/order_summary.h"
#include "app/shared/pdf/pdf_share.h"
#include "app/shared/pdf/pdf_toolkit.h"
#include "app/shared/utils/row_columns.h"
#include "app/shared/utils/row_values.h"
#include "app/shared/utils/order_line_names.h"
#include "backend/client/bill_rule.h"

#include <QLocale>
#include <QSet>

#include <algorithm>
#include <bit>
#include <memory>

namespace kobu {

namespace {

QLocale usLocale()
{
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

// Reads a column as text through stringValue(); column must be a Latin-1 literal, as it is wrapped
// without conversion.
QString text(const Row& row, const char* column)
{
    return stringValue(row.value(QLatin1String(column)));
}

// The order here is the order in which settingsReportSectionKeys() lists the sections, and the
// first string of each entry is the key callers pass back to settingsReportSectionLabel().
// Changing a key therefore makes its old value fall through to the labelCase() fallback there.
QList<SettingsReportSectionOption> buildOptions()
{
    const auto option = [](const char* key, const char* label, const char* description) {
        return SettingsReportSectionOption {QLatin1String(key), QString::fromUtf8(label), QString::fromUtf8(description)};
    };
    return {
        option("salesSummary", "Sales Summary", "Revenue, order count, average ticket, highest and lowest bill."),
        option("orderStatusSummary", "Order Status Summary", "Completed, active, cancelled, paid, and unpaid order totals."),
        option("ordersRevenue", "Order Numbers & Revenue", "List order numbers, status, order time, type, payment, and revenue."),
        option("hourlySales", "Hourly Sales Breakdown", "Group orders and revenue by hour for the selected date range."),
        option("dailySales", "Daily Sales Breakdown", "Group orders and revenue by day for custom date ranges."),
        option("paymentBreakdowns", "Payment Mode Breakdowns", "Group revenue by cash, UPI, card, split, paid, and unpaid status."),
        option("paymentOutstanding", "Payment Completed vs Unpaid List",
               "Show paid and unpaid order lists with pending collection totals."),
        option("orderTypeData", "Dine-in / Pickup / Delivery Split", "Group orders by dine-in, delivery, pickup, and table channels."),
        option("taxCharges", "Charges, GST & Deductions", "Packaging, delivery, GST, discounts, deductions, and net sales."),
        option("menuPerformance", "Menu Performance",
               "Top/least selling items, variants, quantity sold, and revenue contribution."),
        option("categoryVavuTypeSales", "Category & Vavu Type Sales",
               "Category-wise and Veg / Non-Veg / Unassigned sales where menu links exist."),
        option("menuProfitability", "Basic Menu Profitability", "Estimate menu profit where Velor recipes and ingredient costs exist."),
        option("stockCurrent", "Stock Room Current Stock", "Current stock, low-stock items, cost rate, and estimated stock value."),
        option("stockMovements", "Stock Ledger Movements",
               "Purchases, reductions, wastage, adjustments, corrections, and stock value flow."),
        option("velorUsage", "Velor Usage", "Auto-deducted ingredient usage, order-item deductions, and expected ingredient cost."),
        option("stockComparison", "Stock Ledger vs Velor Comparison",
               "Compare manual actual usage against Velor expected usage and variance."),
        option("auditStaff", "Staff / Users / Audit",
               "User actions, order actions, stock actions, role changes, and settings changes when audit data exists."),
    };
}

// Later rows with the same id replace earlier ones; rows without an id are skipped.
QHash<QString, Row> byId(const Rows& rows)
{
    QHash<QString, Row> map;
    for (const Row& row : rows) {
        const QString id = text(row, "id");
        if (!id.isEmpty())
            map.insert(id, row);
    }
    return map;
}

// The columns of an order line the tallies read, picked once per line.
enum class LineColumn { orderId, quantity, unitPrice, itemName, variantName, menuItemId, variantId, id, gstSnapshot, count };

using LinePicker = ColumnPicker<LineColumn, int(LineColumn::count)>;

// Names are matched to LineColumn by position, so a new column needs its enum value before count
// and its name at the same place in this list. A swap would still compile and quietly read the
// wrong column.
const LinePicker& lineColumns()
{
    static const LinePicker picker({"order_id", "quantity", "unit_price", "item_name", "variant_name", "menu_item_id", "variant_id", "id",
                                    "gst_percent_snapshot"});
    return picker;
}

// The columns of an order the report and its bill read.
enum class OrderColumn {
    // The same sequence as the names in orderColumns(): each value is the position of its column
    // there, and count must stay last because it sizes the picker.
    id,
    orderNumber,
    orderType,
    status,
    subtotal,
    charges,
    chargesTotal,
    discountPercent,
    discountPercentAmount,
    discountPercentLabel,
    flatDiscount,
    flatDiscountLabel,
    grandTotal,
    totalAmount,
    total,
    paymentCompleted,
    paymentMethod,
    paymentUpiAmount,
    paymentCashAmount,
    orderCompleted,
    createdAt,
    count
};

using OrderPicker = ColumnPicker<OrderColumn, int(OrderColumn::count)>;

// Built once and shared by billing and by SalesReport::addOrders(), so both read an order through
// the same column positions.
const OrderPicker& orderColumns()
{
    static const OrderPicker picker({"id", "order_number", "order_type", "status", "subtotal", "charges", "charges_total",
                                     "discount_percent", "discount_percent_amount", "discount_percent_label", "flat_discount",
                                     "flat_discount_label", "grand_total", "total_amount", "total", "payment_completed",
                                     "payment_method", "payment_upi_amount", "payment_cash_amount", "order_completed",
                                     "created_at"});
    return picker;
}

// The id stands in only when the number is null. A number that is present but trims to nothing
// gives "-" and the id is not tried.
QString orderNumberText(const QVariant& number, const QVariant& id)
{
    const QString value = (isNullValue(number) ? stringValue(id) : stringValue(number)).trimmed();
    if (value.isEmpty())
        return QStringLiteral("-");
    return prefixedOrderNumber(value);
}

// A blank status counts as "pending" before the conversion to display text, so an order without a
// status is never taken for a cancelled one by that route.
QString orderStatusText(const QVariant& stored)
{
    const QString status = stringValue(stored).trimmed();
    return dbStatusToUi(status.isEmpty() ? QStringLiteral("pending") : status);
}

// A stored method wins as written, even when the order is not marked completed. The completed flag
// decides the text just for orders with no method.
QString paymentModeText(const QVariant& method, const QVariant& completed)
{
    const QString text = stringValue(method);
    if (!text.isEmpty())
        return text;
    return storedTrue(completed) ? QStringLiteral("Paid - Unspecified") : QStringLiteral("Unpaid");
}

// The first of grand_total, total_amount and total that is set, never below 0.
double storedOrderTotal(std::initializer_list<const QVariant*> values)
{
    // A stored 0 counts as set and ends the search: grand_total 0 with total 250 gives 0, while a
    // null grand_total with total_amount 180 gives 180. A negative first value gives 0 rather than
    // passing on to the next column.
    for (const QVariant* value : values) {
        if (!isNullValue(*value))
            return std::max(0.0, doubleValue(*value));
    }
    return 0;
}

// Brings a stored quantity into 1 to 1,000,000: missing, zero and negative quantities count as one
// piece, and the upper cap is applied in 64 bits before the narrowing to int, which could
// otherwise overflow.
int lineQuantity(const QVariant& value)
{
    const qint64 quantity = intValue(value);
    return quantity > 0 ? int(std::min<qint64>(quantity, 1000000)) : 1;
}

QString lineName(const QVariant& itemName, const QString& variant)
{
    QString name = stringValue(itemName).trimmed();
    if (name.isEmpty())
        name = QStringLiteral("Unnamed item");
    // The POS stores a variant's line already named "Item - Variant".
    return orderLineNameWithVariant(name, variant);
}

// The first sale names the tally, so a freshly created entry needs no separate set-up; later sales
// add to it and leave the name alone.
void addSale(PdfSalesAggregate& tally, const QString& name, int quantity, double revenue)
{
    if (tally.name.isEmpty())
        tally.name = name;
    tally.quantity += quantity;
    tally.revenue += revenue;
}

} // namespace

const QList<SettingsReportSectionOption>& settingsReportSectionOptions()
{
    // Built at the first call and kept for the life of the program, so the returned reference and
    // references to its entries stay valid.
    static const QList<SettingsReportSectionOption> options = buildOptions();
    return options;
}

QStringList settingsReportSectionKeys()
{
    QStringList keys;
    for (const SettingsReportSectionOption& option : settingsReportSectionOptions())
        keys << option.key;
    return keys;
}

// An unknown key still gets a readable label, made from the key itself, so a saved choice that is
// no longer listed does not leave a gap.
QString settingsReportSectionLabel(const QString& key)
{
    for (const SettingsReportSectionOption& option : settingsReportSectionOptions()) {
        if (option.key == key)
            return option.label;
    }
    return labelCase(key);
}

// Counted in calendar days, so a day with a clock change neither lets a
// 91-day range through nor refuses a 90-day one.
QDateTime kobuReportRangeMaxEnd(const QDateTime& start)
{
    // Both ends count, so 89 days after the start makes a range of 90 days: a start on 1 January
    // of a common year gives 31 March.
    return SettingsFrame::dateOnly(start).addDays(89);
}

bool rangeExceedsKobuReportLimit(const QDateTime& start, const QDateTime& end)
{
    // Must agree with kobuReportRangeMaxEnd(): a distance of 89 days is its last permitted end and
    // passes, 90 is refused. The time of day plays no part, since both ends are cut to their dates
    // first.
    return SettingsFrame::dateOnly(start).date().daysTo(SettingsFrame::dateOnly(end).date()) > 89;
}

// This and the row functions after it share their helpers with the table path in
// SalesReport::addOrders() and addLines(), so a single row and a whole table word the same order
// or line alike.
QString reportOrderNumber(const Row& order)
{
    return orderNumberText(order.value(QStringLiteral("order_number")), order.value(QStringLiteral("id")));
}

QString reportOrderStatus(const Row& order)
{
    return orderStatusText(order.value(QStringLiteral("status")));
}

QString reportOrderType(const Row& order)
{
    return dbOrderTypeToUi(text(order, "order_type"));
}

bool reportOrderIsCancelled(const Row& order)
{
    // Tests the display text, not the stored value, so it depends on what dbStatusToUi() returns.
    // SalesReport::addOrders() makes the same test, and the two have to change together.
    return reportOrderStatus(order).toLower() == QLatin1String("cancelled");
}

QString reportPaymentMode(const Row& order)
{
    return paymentModeText(order.value(QStringLiteral("payment_method")), order.value(QStringLiteral("payment_completed")));
}

int reportItemQuantity(const Row& line)
{
    return lineQuantity(line.value(QStringLiteral("quantity")));
}

QString reportItemName(const Row& line)
{
    return lineName(line.value(QStringLiteral("item_name")), text(line, "variant_name"));
}

double reportStoredOrderTotal(const Row& order)
{
    // Held in named variables because storedOrderTotal() takes pointers, and these must still
    // point to live values during the call.
    const QVariant grand = order.value(QStringLiteral("grand_total"));
    const QVariant amount = order.value(QStringLiteral("total_amount"));
    const QVariant total = order.value(QStringLiteral("total"));
    return storedOrderTotal({&grand, &amount, &total});
}

QString reportSignedMoney(double amount)
{
    return formatSignedCurrency(amount);
}

namespace {

// The fields orderBill() reads, as OrderSummary::fromRowWithItems() reads them.
OrderSummary billOrder(const OrderPicker::Picked& picked)
{
    using C = OrderColumn;
    const auto at = [&picked](C column) -> const QVariant& { return OrderPicker::at(picked, column); };
    OrderSummary order;
    readOrderBillColumns<C>(order, at);
    order.grand_total = storedOrderTotal({&at(C::grandTotal), &at(C::totalAmount), &at(C::total)});
    order.subtotal = doubleValue(at(C::subtotal));
    return order;
}

// Where an order's lines go: its subtotal when none is stored, its line
// list when its bill may tax them. Lines that stored their rate were placed
// with GST and are kept; all of an order that stored its GST line are.
struct LineTarget {
    // A position in the list of orders, not a pointer, because the list may move its elements as
    // more orders are appended.
    qsizetype order = -1;
    bool sums = false;
    bool keeps = false;
};

// Decides both questions from the order alone, before its lines are seen. A subtotal of zero or
// less counts as not stored, so its lines are summed instead; a stored GST charge above zero makes
// the order keep all of its lines.
LineTarget lineTarget(qsizetype order, const OrderSummary& summary)
{
    return {order, !(summary.subtotal > 0), kobuStoredAutoGstChargeTotal(summary.charges) > 0};
}

// Walks the lines once and finds each one's order by id, so orders must be registered in targets
// first; lines of other orders are passed over. Calling it again with further lines adds to the
// same orders, and passing the same lines twice would count them twice.
void addBillLines(const RowTable& lines, const QHash<QString, LineTarget>& targets, QList<OrderSummary>& orders)
{
    const auto lineIndices = lineColumns().indicesIn(lines);
    for (qsizetype row = 0; row < lines.rowCount; ++row) {
        const auto picked = LinePicker::pick(lines, lineIndices, row);
        const auto target = targets.constFind(stringValue(LinePicker::at(picked, LineColumn::orderId)));
        if (target == targets.constEnd())
            continue;
        OrderSummary& order = orders[target->order];
        if (target->sums) {
            const qint64 quantity = intValue(LinePicker::at(picked, LineColumn::quantity));
            // Lines with no positive quantity count as one. With no stored subtotal, two pieces at
            // 100 and a line of quantity 0 at 50 add billLineTotal(100, 2) and billLineTotal(50,
            // 1).
            order.subtotal += billLineTotal(doubleValue(LinePicker::at(picked, LineColumn::unitPrice)), quantity > 0 ? quantity : 1);
        }
        // A line can be both summed and kept, or summed and then dropped. Building the full item
        // is left to the lines that are kept, so the others cost just the picked columns.
        if (target->keeps || !isNullValue(LinePicker::at(picked, LineColumn::gstSnapshot)))
            order.items << OrderItemSummary::fromRow(lines.row(row));
    }
}

// Replaces the total and charge lines and nothing else; status, payment and deductions stay as
// read from the row. The test is written as "not above zero" so that an amount that is not a
// number is removed too.
void applyBill(SalesReportOrder& order, const OrderBill& bill)
{
    order.total = std::max(0.0, bill.grandTotal);
    order.chargeLines = bill.summaryChargeLines();
    order.chargeLines.removeIf([](const OrderChargeLine& line) { return !(line.amount > 0); });
}

} // namespace

// orders holds the orders in arrival order, and targets maps an order id to its place there. Every
// position in targets must stay valid, so orders are replaced in place and not removed.
struct SalesReportBilling::Waiting {
    QList<OrderSummary> orders;
    QHash<QString, LineTarget> targets;
};

SalesReportBilling::SalesReportBilling(const KobuOrderBillGstSetting& setting)
    : m_setting(setting)
    , m_waiting(std::make_unique<Waiting>())
{
}

// Defined here, where Waiting is a complete type, because unique_ptr cannot delete a type that is
// only declared.
SalesReportBilling::~SalesReportBilling() = default;

bool SalesReportBilling::hasWaiting() const
{
    return !m_waiting->orders.isEmpty();
}

// Registers a batch of orders and may be called again with further batches. An order must be added
// before its lines, since addLines() drops lines whose order it does not know; orders without an
// id are left out because no line could be joined to them.
SalesReportBills SalesReportBilling::addOrders(const RowTable& table)
{
    const auto indices = orderColumns().indicesIn(table);
    SalesReportBills bills;
    bills.reserve(table.rowCount);
    for (qsizetype row = 0; row < table.rowCount; ++row) {
        OrderSummary order = billOrder(OrderPicker::pick(table, indices, row));
        if (order.id.isEmpty())
            continue;
        // Every order waits for its lines: they say whether it was placed with GST.
        LineTarget target = lineTarget(m_waiting->orders.size(), order);
        // The sum of the lines has to start from nothing, so a negative stored subtotal must not
        // be carried into it.
        if (target.sums)
            order.subtotal = 0;
        // A later order with the same id replaces the earlier one.
        const auto known = m_waiting->targets.constFind(order.id);
        if (known != m_waiting->targets.constEnd()) {
            // The old position is copied before the insert below, which may invalidate the
            // iterator. Replacing the whole order also discards lines and sums gathered for the
            // earlier one, so the newer order's lines must come afterwards.
            target.order = known->order;
            m_waiting->targets.insert(order.id, target);
            m_waiting->orders[target.order] = std::move(order);
            continue;
        }
        m_waiting->targets.insert(order.id, target);
        m_waiting->orders << std::move(order);
    }
    return bills;
}

void SalesReportBilling::addLines(const RowTable& lines)
{
    if (!m_waiting->targets.isEmpty())
        addBillLines(lines, m_waiting->targets, m_waiting->orders);
}

// One list per waiting order, in the order of m_waiting->orders, including empty ones.
// waitingBills() pairs lists with orders by position alone, so keep the sequence and add no orders
// between the two calls.
QList<QList<OrderItemSummary>> SalesReportBilling::waitingLines() const
{
    QList<QList<OrderItemSummary>> lists;
    lists.reserve(m_waiting->orders.size());
    for (const OrderSummary& order : std::as_const(m_waiting->orders))
        lists << order.items;
    return lists;
}

SalesReportBills SalesReportBilling::waitingBills(const QList<QList<OrderItemSummary>>& preparedLines) const
{
    return salesReportBills(m_waiting->orders, m_setting, preparedLines);
}

// Does in one go what SalesReportBilling does in batches. Orders without an id are kept here, so
// that an order's position equals its row number, which lineTarget() is given; salesReportBills()
// skips them later.
QList<OrderSummary> salesReportBillOrders(const SalesReportRows& rows, const KobuOrderBillGstSetting& setting)
{
    const RowTable& table = rows.orders;
    const auto indices = orderColumns().indicesIn(table);
    QList<OrderSummary> orders;
    orders.reserve(table.rowCount);
    QHash<QString, LineTarget> targets;
    targets.reserve(table.rowCount);
    for (qsizetype row = 0; row < table.rowCount; ++row) {
        OrderSummary order = billOrder(OrderPicker::pick(table, indices, row));
        const LineTarget target = lineTarget(row, order);
        if (target.sums)
            order.subtotal = 0;
        targets.insert(order.id, target);
        orders << std::move(order);
    }
    if (!targets.isEmpty())
        addBillLines(rows.orderItems, targets, orders);
    return orders;
}

SalesReportBills salesReportBills(const QList<OrderSummary>& orders, const KobuOrderBillGstSetting& setting,
                                  const QList<QList<OrderItemSummary>>& preparedLines)
{
    SalesReportBills bills;
    bills.reserve(orders.size());
    for (qsizetype i = 0; i < orders.size(); ++i) {
        const OrderSummary& order = orders[i];
        if (order.id.isEmpty())
            continue;
        // Prepared lines are matched by position and take precedence, even when a list is empty.
        // Orders beyond the end of preparedLines use their own lines, so passing no lists at all
        // bills each order from what it gathered.
        const QList<OrderItemSummary>& lines = i < preparedLines.size() ? preparedLines[i] : order.items;
        bills.insert(order.id, orderBill(order, lines));
    }
    return bills;
}

SalesReportBills salesReportBills(const SalesReportRows& rows, const KobuOrderBillGstSetting& setting)
{
    return salesReportBills(salesReportBillOrders(rows, setting), setting);
}

// Keys that compare equal must hash equal, so a field may be mixed in here only if the equality of
// LineKind compares it too.
size_t qHash(const SalesReport::LineKind& kind, size_t seed)
{
    return qHashMulti(seed, kind.name, kind.variant, kind.menuItemId, kind.variantId);
}

// Runs the steps in the order they depend on each other: tables before names are looked up, orders
// before lines, movements before addNamedLines(), which does nothing while m_velorLineIds is
// empty, and finish() last. The braces fill SalesReportTables by position, so they follow its
// field order.
SalesReport::SalesReport(SalesReportRows rows, const SalesReportBills& bills)
{
    setTables({std::move(rows.menuItems), std::move(rows.menuVariants), std::move(rows.menuCategories),
               std::move(rows.inventoryItems), std::move(rows.recipes), std::move(rows.members)});
    addOrders(rows.orders, bills);
    addLines(rows.orderItems);
    addMovements(RowTable::fromRows(rows.movements));
    addNamedLines(rows.orderItems);
    for (const Row& row : std::as_const(rows.auditRows))
        addAuditRow(row);
    finish();
}

// Replaces the tables and rebuilds the look-ups made from them. finish() reads these look-ups for
// names, categories and food types, so it has to run after a change of tables for the groups to
// follow.
void SalesReport::setTables(SalesReportTables tables)
{
    m_tables = std::move(tables);
    menuItemsById = byId(m_tables.menuItems);
    variantsById = byId(m_tables.menuVariants);
    stockItemsById = byId(m_tables.inventoryItems);
    categoryNamesById.clear();
    for (const Row& category : std::as_const(m_tables.menuCategories)) {
        const QString id = text(category, "id");
        if (id.isEmpty())
            continue;
        const QString name = text(category, "name").trimmed();
        // A category that exists but has a blank name joins the same group as items with no known
        // category.
        categoryNamesById.insert(id, name.isEmpty() ? QStringLiteral("Uncategorized") : name);
    }
}

// Appends orders; their positions in m_orders are what m_orderIndex and the lists made by finish()
// hold, so m_orders must not be reordered. An order without a bill falls back to its stored total
// and charges, and setBills() can supply the bill later.
void SalesReport::addOrders(const RowTable& table, const SalesReportBills& bills)
{
    using C = OrderColumn;
    const auto indices = orderColumns().indicesIn(table);
    for (qsizetype row = 0; row < table.rowCount; ++row) {
        const auto picked = OrderPicker::pick(table, indices, row);
        const auto at = [&picked](C column) -> const QVariant& { return OrderPicker::at(picked, column); };
        SalesReportOrder order;
        order.id = stringValue(at(C::id));
        order.number = orderNumberText(at(C::orderNumber), at(C::id));
        order.status = sharedText(orderStatusText(at(C::status)));
        order.type = sharedText(dbOrderTypeToUi(stringValue(at(C::orderType))));
        order.paymentMode = sharedText(paymentModeText(at(C::paymentMethod), at(C::paymentCompleted)));
        order.cancelled = order.status.toLower() == QLatin1String("cancelled");
        order.completed = storedTrue(at(C::orderCompleted));
        order.paid = storedTrue(at(C::paymentCompleted));
        const auto bill = bills.constFind(order.id);
        if (bill != bills.constEnd()) {
            applyBill(order, *bill);
        } else {
            order.total = storedOrderTotal({&at(C::grandTotal), &at(C::totalAmount), &at(C::total)});
            order.chargeLines = decodeOrderCharges(at(C::charges));
            order.chargeLines.removeIf([](const OrderChargeLine& line) { return !(line.amount > 0); });
        }
        order.chargesTotal = doubleValue(at(C::chargesTotal));
        // Percentage and flat discounts are added together from their stored amounts: 30 and 20
        // give deductions of 50. The bill, when there is one, does not alter this.
        order.deductions = doubleValue(at(C::discountPercentAmount)) + doubleValue(at(C::flatDiscount));
        order.cashAmount = doubleValue(at(C::paymentCashAmount));
        order.upiAmount = doubleValue(at(C::paymentUpiAmount));
        order.time = m_times.local(at(C::createdAt));
        // Later orders with the same id replace earlier ones; orders without one are skipped.
        if (!order.id.isEmpty())
            m_orderIndex.insert(order.id, m_orders.size());
        m_orders << std::move(order);
    }
}

// For bills that arrive after their orders; ids the report does not know are ignored. Totals
// change on the orders alone, so finish() must run afterwards to bring the sums, highest and
// lowest bill and average up to date.
void SalesReport::setBills(const SalesReportBills& bills)
{
    for (auto bill = bills.constBegin(); bill != bills.constEnd(); ++bill) {
        const auto index = m_orderIndex.constFind(bill.key());
        if (index != m_orderIndex.constEnd())
            applyBill(m_orders[*index], *bill);
    }
}

// Returns the one kept copy of an equal text. Statuses, types and payment modes repeat across
// orders, and QString shares its data, so thousands of orders can hold the same few strings.
QString SalesReport::sharedText(const QString& text)
{
    const auto known = m_texts.constFind(text);
    return known == m_texts.constEnd() ? *m_texts.insert(text) : *known;
}

// Gives a copy, and a default-made order for an unknown id, so callers can tell the two apart by
// the empty id.
SalesReportOrder SalesReport::orderWithId(const QString& id) const
{
    const auto index = m_orderIndex.constFind(id);
    return index == m_orderIndex.constEnd() ? SalesReportOrder() : m_orders[*index];
}

// Stores each line as a small record: the number of its kind, a quantity and a revenue. Names and
// ids are kept once per kind, so a dish sold 5,000 times under the same name, variant and ids adds
// one kind and 5,000 records. Grouping waits for finish(), when the menu tables are there.
void SalesReport::addLines(const RowTable& lines)
{
    const auto indices = lineColumns().indicesIn(lines);
    for (qsizetype row = 0; row < lines.rowCount; ++row) {
        const auto picked = LinePicker::pick(lines, indices, row);
        const auto at = [&picked](LineColumn column) -> const QVariant& { return LinePicker::at(picked, column); };
        // Only the lines of orders that count as sales are tallied.
        const auto order = m_orderIndex.constFind(stringValue(at(LineColumn::orderId)));
        if (order == m_orderIndex.constEnd() || m_orders[*order].cancelled)
            continue;
        const int quantity = lineQuantity(at(LineColumn::quantity));
        const QString variant = stringValue(at(LineColumn::variantName));
        LineKind kind {lineName(at(LineColumn::itemName), variant), variant, stringValue(at(LineColumn::menuItemId)),
                       stringValue(at(LineColumn::variantId))};
        auto known = m_lineKindIndex.constFind(kind);
        if (known == m_lineKindIndex.constEnd()) {
            // The index is the size before the append, and the key is copied into the hash before
            // kind is moved into the list; swapping the two statements would break both.
            known = m_lineKindIndex.insert(kind, qint32(m_lineKinds.size()));
            m_lineKinds << std::move(kind);
        }
        m_soldLines.push_back({*known, quantity, billLineTotal(doubleValue(at(LineColumn::unitPrice)), quantity)});
    }
}

// Sorted because a hash set has no fixed order, so the same ids come out in the same sequence on
// every run.
QStringList SalesReport::velorLineIds() const
{
    QStringList ids(m_velorLineIds.cbegin(), m_velorLineIds.cend());
    ids.sort();
    return ids;
}

// Names the lines listed in m_velorLineIds, so those ids, the orders and the menu tables must be
// in place first. Unlike addLines() it does not pass over cancelled orders.
void SalesReport::addNamedLines(const RowTable& lines)
{
    if (m_velorLineIds.isEmpty())
        return;
    const auto indices = lineColumns().indicesIn(lines);
    for (qsizetype row = 0; row < lines.rowCount; ++row) {
        const auto picked = LinePicker::pick(lines, indices, row);
        const auto at = [&picked](LineColumn column) -> const QVariant& { return LinePicker::at(picked, column); };
        const QString id = stringValue(at(LineColumn::id));
        if (!m_velorLineIds.contains(id) || !m_orderIndex.contains(stringValue(at(LineColumn::orderId))))
            continue;
        m_lineNames.insert(id, menuItemName(lineName(at(LineColumn::itemName), stringValue(at(LineColumn::variantName))),
                                            stringValue(at(LineColumn::menuItemId)), stringValue(at(LineColumn::variantId))));
    }
}

// Every row is counted, but rows past kSalesReportDetailRows are not stored, so auditCount can
// exceed the length of auditRows.
void SalesReport::addAuditRow(const Row& row)
{
    ++auditCount;
    if (auditRows.size() < kSalesReportDetailRows)
        auditRows << row;
}

// Works out everything derived from the gathered orders and lines, starting each figure and group
// from empty, so it can run again after setBills() or more rows. The lists hold positions in
// m_orders, not orders.
void SalesReport::finish()
{
    // Corrections whose entry was read apart; one of an unknown entry is
    // listed as stored.
    QList<StockCorrection> waiting;
    // Taken out of the member first, so a later run does not tally the same corrections again.
    waiting.swap(m_waitingCorrections);
    for (const StockCorrection& correction : std::as_const(waiting)) {
        if (tallyCorrection(correction))
            continue;
        PdfCountAmount& tally = movementKinds[QStringLiteral("Correction")];
        tally.count += 1;
        tally.amount += correction.storedCost;
    }

    revenueOrders.clear();
    cancelledOrders.clear();
    activeOrders.clear();
    completedOrders.clear();
    paidOrders.clear();
    unpaidOrders.clear();
    netSales = paidSales = pendingCollection = cancelledValue = 0;
    highestBill = lowestBill = averageOrder = 0;
    bool anyRevenue = false;
    for (qsizetype i = 0; i < m_orders.size(); ++i) {
        const SalesReportOrder& order = m_orders[i];
        const double total = order.total;
        if (order.cancelled) {
            cancelledOrders << i;
            cancelledValue += total;
            // A cancelled order counts towards cancelledValue and nothing below: not sales, not
            // pending collection, not the average.
            continue;
        }
        revenueOrders << i;
        netSales += total;
        // The first order that counts sets both bounds; starting from 0 would leave the lowest
        // bill stuck there. Totals of 120, 80 and 300 give highest 300, lowest 80 and, further
        // down, an average of 500 / 3.
        highestBill = anyRevenue ? std::max(highestBill, total) : total;
        lowestBill = anyRevenue ? std::min(lowestBill, total) : total;
        anyRevenue = true;
        (order.completed ? completedOrders : activeOrders) << i;
        if (order.paid) {
            paidOrders << i;
            paidSales += total;
        } else {
            unpaidOrders << i;
            pendingCollection += total;
        }
    }
    // The guard keeps a range without sales at 0 instead of dividing by zero.
    averageOrder = revenueOrders.isEmpty() ? 0 : netSales / double(revenueOrders.size());

    // Each kind of line named once, with its menu item's category and food type.
    struct KindGroups {
        QString name;
        QString category;
        QString foodName;
    };
    std::vector<KindGroups> groups;
    groups.reserve(size_t(m_lineKinds.size()));
    for (const LineKind& kind : std::as_const(m_lineKinds)) {
        const auto menuItem = menuItemsById.constFind(kind.menuItemId);
        QString category = QStringLiteral("Uncategorized");
        QString food = QStringLiteral("unassigned");
        if (menuItem != menuItemsById.constEnd()) {
            category = categoryNamesById.value(text(*menuItem, "category_id"), category);
            const QString vavu = text(*menuItem, "vavu_type");
            if (!vavu.trimmed().isEmpty())
                food = vavu;
        }
        // Pushed once per kind in the same sequence as m_lineKinds, so a sold line's kind number
        // finds its group directly. Underscores in the food type become spaces before labelCase()
        // words it.
        groups.push_back({menuItemName(kind.name, kind.menuItemId, kind.variantId), category,
                          labelCase(QString(food).replace(QLatin1Char('_'), QLatin1Char(' ')))});
    }
    items = {};
    variants = {};
    categories = {};
    foodTypes = {};
    firstLineOfItem.clear();
    for (const SoldLine& line : m_soldLines) {
        const KindGroups& group = groups[size_t(line.kind)];
        const LineKind& kind = m_lineKinds[line.kind];
        // Compared after the sale is added: the number of keys grows just when the name is new, so
        // firstLineOfItem keeps the ids of the first line seen under each name. Kinds with
        // different ids but one name share a single entry.
        const qsizetype known = items.keys.size();
        addSale(items[group.name], group.name, line.quantity, line.revenue);
        if (items.keys.size() != known)
            firstLineOfItem.insert(group.name, {kind.menuItemId, kind.variantId});
        if (!kind.variant.isEmpty())
            addSale(variants[group.name], group.name, line.quantity, line.revenue);
        addSale(categories[group.category], group.category, line.quantity, line.revenue);
        addSale(foodTypes[group.foodName], group.foodName, line.quantity, line.revenue);
    }
}

// Writes a label at the first request for its key and returns the kept one from then on, ignoring
// time and format. Each cache therefore needs one format, and a key that fixes everything the
// format shows.
QString SalesReport::cachedLabel(QHash<qint64, QString>& cache, qint64 key, const QDateTime& time, const QString& format) const
{
    static const QLocale us = usLocale();
    const auto found = cache.constFind(key);
    if (found != cache.constEnd())
        return *found;
    return *cache.insert(key, us.toString(time, format));
}

// As formatDateTimeStatic: the day's part and the clock's part are each
// written once, since tens of thousands of rows share a few hundred days.
QString SalesReport::timeLabel(const std::optional<QDateTime>& time) const
{
    if (!time || !time->isValid())
        return QStringLiteral("-");
    const QTime clock = time->time();
    // The clock key is the minute of the day, so 14:05 is 845, and there are at most 1,440 of
    // them. dayLabel() shares m_dayLabels, so its format must stay equal to the one here.
    return cachedLabel(m_dayLabels, time->date().toJulianDay(), *time, QStringLiteral("dd MMM yyyy")) +
           cachedLabel(m_clockLabels, clock.hour() * 60 + clock.minute(), *time, QStringLiteral(", h:mm AP"));
}

QString SalesReport::dateTimeLabel(const SalesReportOrder& order) const
{
    return timeLabel(order.time);
}

QString SalesReport::dateTimeLabel(const Row& row) const
{
    return timeLabel(m_times.local(row.value(QStringLiteral("created_at"))));
}

QString SalesReport::dayLabel(const SalesReportOrder& order) const
{
    if (!order.time)
        return QString();
    return cachedLabel(m_dayLabels, order.time->date().toJulianDay(), *order.time, QStringLiteral("dd MMM yyyy"));
}

QString SalesReport::hourLabel(const SalesReportOrder& order) const
{
    if (!order.time)
        return QString();
    // The key numbers hours across days, so 3 PM on two dates gives two keys, 24 apart for
    // neighbouring days.
    return cachedLabel(m_hourLabels, order.time->date().toJulianDay() * 24 + order.time->time().hour(), *order.time,
                       QStringLiteral("dd MMM, h AP"));
}

// Keyed by the exact bits of the amount, which avoids comparing doubles; amounts that differ in
// the last bit merely get an entry each.
QString SalesReport::money(double amount) const
{
    const quint64 key = std::bit_cast<quint64>(amount);
    const auto found = m_moneyTexts.constFind(key);
    if (found != m_moneyTexts.constEnd())
        return *found;
    return *m_moneyTexts.insert(key, formatCurrency(amount));
}

// A null indexes means all orders, while an empty list means no rows. The list is copied, so it
// need not outlive this call, and the returned function touches nothing of the report. Later
// changes to orders or bills do not reach it.
std::function<QList<QStringList>(qsizetype, qsizetype)> SalesReport::orderRowSource(const QList<qsizetype>* indexes, bool outstanding) const
{
    // Every text the rows show is made here, once, so that the rows can be
    // worded on the layout's threads from copies that nothing changes.
    const qsizetype count = indexes ? indexes->size() : m_orders.size();
    for (qsizetype i = 0; i < count; ++i) {
        const SalesReportOrder& order = m_orders[indexes ? (*indexes)[i] : i];
        // Called for their effect on the caches, not their result: the copies taken below must
        // already hold each label and amount, because the row function can only look them up and a
        // missing key would show as blank.
        timeLabel(order.time);
        money(order.total);
    }
    struct Texts {
        QList<SalesReportOrder> orders;
        QList<qsizetype> indexes;
        QHash<qint64, QString> days, clocks;
        QHash<quint64, QString> money;
    };
    const auto texts = std::make_shared<const Texts>(
        Texts {m_orders, indexes ? *indexes : QList<qsizetype>(), m_dayLabels, m_clockLabels, m_moneyTexts});
    const bool all = !indexes;
    return [texts, all, outstanding](qsizetype first, qsizetype rows) {
        QList<QStringList> table;
        table.reserve(rows);
        // The caller must keep first + rows within the number of rows, as positions are not
        // checked here.
        for (qsizetype i = first; i < first + rows; ++i) {
            const SalesReportOrder& order = texts->orders[all ? i : texts->indexes[i]];
            QString time = QStringLiteral("-");
            if (order.time && order.time->isValid()) {
                const QTime clock = order.time->time();
                // These keys must be computed exactly as in timeLabel(), and the one for the
                // amount as in money(), or the look-ups find nothing.
                time = texts->days.value(order.time->date().toJulianDay()) + texts->clocks.value(clock.hour() * 60 + clock.minute());
            }
            const QString amount = texts->money.value(std::bit_cast<quint64>(order.total));
            if (outstanding)
                table << QStringList {order.number, time, order.type, order.status, amount};
            else
                table << QStringList {order.number, time, order.status, order.type, order.paymentMode, amount};
        }
        return table;
    };
}

// The name stored on the line wins over the menu, so a sold item keeps the name it was sold under
// after the menu changes. The menu's name is used just for a blank or "Unnamed item" line, with
// the variant's name added when there is a variant id.
QString SalesReport::menuItemName(const QString& lineName, const QString& menuItemId, const QString& variantId) const
{
    if (!lineName.trimmed().isEmpty() && lineName != QLatin1String("Unnamed item"))
        return lineName;
    QString menuName = text(menuItemsById.value(menuItemId), "name").trimmed();
    if (menuName.isEmpty())
        menuName = QStringLiteral("Unnamed item");
    if (variantId.isEmpty())
        return menuName;
    return menuName + QStringLiteral(" - ") + text(variantsById.value(variantId), "name");
}

// Prefers the name recorded on the movement, then the stock item's present name, then a general
// word when neither exists.
QString SalesReport::ingredientName(const SalesMovementRow& movement) const
{
    const QString snapshot = stringValue(movement(SalesMovementColumn::nameSnapshot));
    if (!snapshot.isEmpty())
        return snapshot;
    const QString name = text(stockItemsById.value(stringValue(movement(SalesMovementColumn::inventoryItemId))), "name");
    return name.isEmpty() ? QStringLiteral("Ingredient") : name;
}

// A positive change is used as it is; otherwise the separate absolute column answers, so a delta
// of -250 with an absolute quantity of 250 gives 250.
double SalesReport::baseQuantity(const SalesMovementRow& movement)
{
    const double delta = doubleValue(movement(SalesMovementColumn::quantityDeltaBase));
    return delta > 0 ? delta : doubleValue(movement(SalesMovementColumn::baseQuantityAbs));
}

// An average that is missing, zero or negative gives way to the last purchase cost, so the result
// is 0 or less only when neither is above zero.
double SalesReport::unitCost(const Row& stockItem)
{
    const double average = doubleValue(stockItem.value(QStringLiteral("average_unit_cost")));
    return average > 0 ? average : doubleValue(stockItem.value(QStringLiteral("last_purchase_unit_cost")));
}

// Matches the name exactly, case included, and returns the first item that has it. It scans the
// whole list on every call, so it suits occasional look-ups better than one per row.
std::optional<Row> SalesReport::stockItemNamed(const QString& name) const
{
    for (const Row& item : m_tables.inventoryItems) {
        if (text(item, "name") == name)
            return item;
    }
    return std::nullopt;
}

// Takes its arguments by value because a coroutine may be suspended at co_await, and references to
// a caller's objects could be dead when it resumes. The sections arrive finished; this adds the
// header before them and a footer for the pages.
QCoro::Task<QByteArray> buildSalesReportPdf(PdfElements sections, SalesReportDocument document)
{
    PdfDocument pdf = co_await createPdfDocument();
    const QLocale us = usLocale();
    QStringList labels;
    for (const QString& key : document.sections)
        labels << settingsReportSectionLabel(key);
    const QString subtitle = QStringLiteral("Date Range: ") + us.toString(document.start.date(), QStringLiteral("dd MMM yyyy")) +
                             QStringLiteral(" to ") + us.toString(document.end.date(), QStringLiteral("dd MMM yyyy")) +
                             QStringLiteral("\nSections: ") + labels.join(QStringLiteral(", ")) + QStringLiteral("\nGenerated: ") +
                             us.toString(document.generatedAt, QStringLiteral("dd MMM yyyy, h:mm AP"));
    PdfElements content;
    // Every chosen section is named, however many lines that takes.
    content.push_back(pdfHeader(document.logo, subtitle, document.restaurantName + QStringLiteral(" Custom Report"), 0));
    for (PdfElement& element : sections)
        content.push_back(std::move(element));
    const PdfPageFormat format {595.28, 841.89, QMarginsF(28, 28, 28, 28)};
    const QImage appLogo = document.appLogo;
    // The footer callback holds its own copy of the logo, so it does not depend on document.
    pdf.addMultiPage(format, std::move(content),
                     [appLogo](const PdfPageContext& context) { return pdfPageFooter(context, appLogo); });
    co_return pdf.save();
}

// The extension is added after the name has been cleaned, so cleaning cannot touch it. The time
// goes down to the minute, so two reports for one restaurant within the same minute get the same
// name.
QString salesReportFileName(const QString& restaurantName, const QDateTime& now)
{
    return pdfSafeFileName(restaurantName + QStringLiteral("_custom_report_") + now.toString(QStringLiteral("yyyyMMdd_HHmm"))) +
           QStringLiteral(".pdf");
}

} // namespace kobu
