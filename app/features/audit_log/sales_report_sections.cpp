/*
 * Turns a folded sales report into PDF elements, one builder function per section, and holds the
 * part of the folding that deals with stock movements and their corrections. addMovements feeds
 * each movement into the ledger, recipe and usage tallies and keeps facts on the entries a
 * correction may name. A correction whose entry is not known yet waits; correctedEntriesMissing
 * names such entries and addCorrectedEntries supplies their facts. addLaterCorrections works only
 * on entries already folded from the range, so it has to come after the movements. The builders
 * only read the report and append to the list they are given, so they belong after the folding,
 * and salesReportSections picks and orders them from one fixed table.
 */
#include "app/features/audit_log/audit_log_summary.h"
#include "app/features/audit_log/audit_text.h"
#include "app/features/audit_log/sales_report.h"
#include "app/shared/models/user_access.h"
#include "app/shared/pdf/pdf_toolkit.h"
#include "app/shared/utils/audit_writer.h"
#include "app/shared/utils/row_values.h"
#include "app/shared/utils/stock_corrections.h"
#include "backend/client/money.h"

#include <QLocale>
#include <QMap>

#include <algorithm>
#include <cmath>
#include <functional>

namespace kobu {

namespace {

using Tables = QList<QStringList>;

QString text(const Row& row, const char* column)
{
    return stringValue(row.value(QLatin1String(column)));
}

// The stored number with its sign (the row readers count negatives as 0).
double signedNumber(const QVariant& value)
{
    bool ok = false;
    const double number = value.toDouble(&ok);
    return ok && std::isfinite(number) ? number : 0;
}

QString money(double amount)
{
    return formatCurrency(amount);
}

QString count(qint64 value)
{
    // No digit grouping, whatever the locale: 12000 prints as 12000.
    return QString::number(value);
}

QString quantity(double value, const QString& unit)
{
    // The space is added even when the unit is empty, as it is for a name unitOf does not find.
    return kobuCompactQuantity(value) + QLatin1Char(' ') + unit;
}

QString movementLabel(const QString& type, const QString& blank)
{
    return type.trimmed().isEmpty() ? blank : labelCase(type);
}

void add(PdfElements& out, PdfElement element)
{
    // Taken by value and moved in, so a temporary element is not copied a second time.
    out.push_back(std::move(element));
}

void add(PdfElements& out, const PdfElements& elements)
{
    // Copies the elements, since the source list is const.
    out.insert(out.end(), elements.begin(), elements.end());
}

void gap(PdfElements& out)
{
    // Goes between two blocks of the same section. The builders add it before a further block and
    // never after their last one.
    add(out, pdfElement(PdfSpacer {0, 8}));
}

// The empty text is read as Latin-1, so it has to stay plain ASCII; the column names in headers()
// are read as UTF-8. Each row needs as many cells, in the same order, as there are headers.
void table(PdfElements& out, const char* empty, const QStringList& headers, const Tables& rows, const QString& title)
{
    // Made when drawn: a long section holds its rows, not their tables too.
    add(out, pdfDeferredTableSections(QLatin1String(empty), headers, rows, title));
}

QStringList headers(std::initializer_list<const char*> names)
{
    QStringList list;
    for (const char* name : names)
        list << QString::fromUtf8(name);
    return list;
}

// Group keys with their count and amount, largest amount first or in the
// order first met; amounts below 0 keep their sign when asked.
Tables countRows(const ReportTally<PdfCountAmount>& tally, bool byAmount, bool withSign = false)
{
    // A copy, so that sorting leaves the tally's own order alone. The stable sort keeps equal
    // amounts as first met: A 50, B 80, C 50 come out as B, A, C.
    QStringList keys = tally.keys;
    if (byAmount)
        std::stable_sort(keys.begin(), keys.end(),
                         [&](const QString& a, const QString& b) { return tally.values[a].amount > tally.values[b].amount; });
    Tables rows;
    for (const QString& key : keys)
        rows << QStringList {key, count(tally.values[key].count),
                             withSign ? reportSignedMoney(tally.values[key].amount) : money(tally.values[key].amount)};
    return rows;
}

// Counts and sums the revenue orders by the label the caller's function gives. The groups appear
// in the order revenueOrders first meets them, which countRows keeps unless it is asked to sort by
// amount.
ReportTally<PdfCountAmount> groupOrders(const SalesReport& report, const std::function<QString(const SalesReportOrder&)>& key)
{
    ReportTally<PdfCountAmount> tally;
    for (const qsizetype index : report.revenueOrders) {
        const SalesReportOrder& order = report.orders()[index];
        const QString group = key(order);
        // An order with an empty label belongs to no group, so a table's revenue can add up to
        // less than the net sales.
        if (group.isEmpty())
            continue;
        // The first use of a label creates its entry with zero count and amount.
        PdfCountAmount& entry = tally[group];
        entry.count += 1;
        entry.amount += report.orderTotal(order);
    }
    return tally;
}

// Copies the tally's entries as first met and then sorts them, so ties keep that order. The
// comparison has to be strict (< or >): one that is true for equal entries breaks what
// std::stable_sort requires.
QList<PdfSalesAggregate> sortedSales(const ReportTally<PdfSalesAggregate>& tally,
                                     const std::function<bool(const PdfSalesAggregate&, const PdfSalesAggregate&)>& before)
{
    QList<PdfSalesAggregate> list;
    for (const QString& key : tally.keys)
        list << tally.values[key];
    std::stable_sort(list.begin(), list.end(), before);
    return list;
}

bool byRevenue(const PdfSalesAggregate& a, const PdfSalesAggregate& b)
{
    // Largest first. Equal revenues compare false both ways, which leaves them in first-met order.
    return a.revenue > b.revenue;
}

// Words the entries in the order given, so the list must be sorted beforehand. A negative cap
// lists all of them, and a cap of 0 none. With ranked set, a rank comes before the name, and the
// caller's headers need a column for it.
Tables salesRows(const QList<PdfSalesAggregate>& list, bool ranked, int cap = -1)
{
    Tables rows;
    for (const PdfSalesAggregate& sale : list) {
        if (cap >= 0 && rows.size() >= cap)
            break;
        QStringList row {sale.name, count(sale.quantity), money(sale.revenue)};
        // The rank is taken before the row is appended: with no rows yet the first entry gets 1.
        if (ranked)
            row.prepend(count(rows.size() + 1));
        rows << row;
    }
    return rows;
}

// Nothing is computed here. The net sales and the pending collection are the same fields that
// taxCharges and paymentBreakdowns print, so the figures agree between sections.
void salesSummary(const SalesReport& r, PdfElements& out)
{
    add(out, pdfSectionTitle(QStringLiteral("Sales Summary")));
    add(out, pdfSummaryGrid({
                 {QStringLiteral("Orders"), count(r.revenueOrders.size()), QStringLiteral("Non-cancelled orders")},
                 {QStringLiteral("Net Sales"), money(r.netSales), QStringLiteral("Non-cancelled order value")},
                 {QStringLiteral("Paid Sales"), money(r.paidSales), QStringLiteral("Payment completed")},
                 {QStringLiteral("Pending Collection"), money(r.pendingCollection), QStringLiteral("Unpaid order value")},
                 {QStringLiteral("Average Order"), money(r.averageOrder), QStringLiteral("Net sales / orders")},
                 {QStringLiteral("Highest Bill"), money(r.highestBill), QStringLiteral("Largest non-cancelled bill")},
                 {QStringLiteral("Lowest Bill"), money(r.lowestBill), QStringLiteral("Smallest non-cancelled bill")},
                 {QStringLiteral("Cancelled Value"), money(r.cancelledValue), QStringLiteral("Excluded from sales")},
             }));
}

// Prints the sizes of index lists the folding filled, without going through the orders again.
void orderStatusSummary(const SalesReport& r, PdfElements& out)
{
    add(out, pdfSectionTitle(QStringLiteral("Order Count Summary")));
    add(out, pdfSummaryGrid({
                 {QStringLiteral("Completed"), count(r.completedOrders.size()), QStringLiteral("Order complete")},
                 {QStringLiteral("Active"), count(r.activeOrders.size()), QStringLiteral("Not completed")},
                 {QStringLiteral("Cancelled"), count(r.cancelledOrders.size()), QStringLiteral("Cancelled orders")},
                 {QStringLiteral("Paid"), count(r.paidOrders.size()), QStringLiteral("Payment completed")},
                 {QStringLiteral("Unpaid"), count(r.unpaidOrders.size()), QStringLiteral("Payment pending")},
             }));
}

// The row count passed must match what the row source covers. A null index list stands for every
// order read, cancelled ones included, so the count comes from orders() and not from
// revenueOrders.
void ordersRevenue(const SalesReport& r, PdfElements& out)
{
    // Worded a chunk at a time as the pages are laid out.
    add(out, pdfDeferredTableSections(QStringLiteral("No orders found in this date range."),
                                      headers({"Order", "Time", "Status", "Type", "Payment", "Revenue"}), r.orders().size(),
                                      r.orderRowSource(nullptr, false), QStringLiteral("Order Numbers & Revenue")));
}

void hourlySales(const SalesReport& r, PdfElements& out)
{
    // The hours are not sorted: countRows gets false and keeps them in the order the revenue
    // orders first reach them. Sorting the labels as text need not follow the clock.
    const auto tally = groupOrders(r, [&r](const SalesReportOrder& order) { return r.hourLabel(order); });
    table(out, "No hourly sales found.", headers({"Hour", "Orders", "Revenue"}), countRows(tally, false),
          QStringLiteral("Hourly Sales Breakdown"));
}

void dailySales(const SalesReport& r, PdfElements& out)
{
    // Grouped as in hourlySales, by day. A day without a revenue order gets no row, since only
    // labels that were met become groups.
    const auto tally = groupOrders(r, [&r](const SalesReportOrder& order) { return r.dayLabel(order); });
    table(out, "No daily sales found.", headers({"Date", "Orders", "Revenue"}), countRows(tally, false),
          QStringLiteral("Daily Sales Breakdown"));
}

void paymentBreakdowns(const SalesReport& r, PdfElements& out)
{
    // Summed from each order's cash and UPI parts, whatever its payment mode. An order with 200 in
    // cash and 300 by UPI adds to both figures here, while the table below counts it once, under
    // its one mode, with its full total.
    double cash = 0;
    double upi = 0;
    for (const qsizetype index : r.revenueOrders) {
        cash += r.orders()[index].cashAmount;
        upi += r.orders()[index].upiAmount;
    }
    add(out, pdfSectionTitle(QStringLiteral("Payment Mode Breakdowns")));
    add(out, pdfSummaryGrid({
                 {QStringLiteral("Cash Collected"), money(cash), QStringLiteral("Cash amount fields")},
                 {QStringLiteral("UPI Collected"), money(upi), QStringLiteral("UPI amount fields")},
                 {QStringLiteral("Pending"), money(r.pendingCollection), QStringLiteral("Unpaid order value")},
             }));
    gap(out);
    table(out, "No payment data found in this date range.", headers({"Payment Mode", "Orders", "Revenue"}),
          countRows(groupOrders(r, [](const SalesReportOrder& order) { return order.paymentMode; }), true), QStringLiteral("Payment Mode Table"));
}

void paymentOutstanding(const SalesReport& r, PdfElements& out)
{
    // Only the first 50 are listed, in the order of unpaidOrders: 120 unpaid orders give 50 rows,
    // 8 give 8. The count of all of them is shown by orderStatusSummary.
    const qsizetype listed = std::min<qsizetype>(r.unpaidOrders.size(), 50);
    table(out, "No unpaid orders found in this date range.", headers({"Order", "Time", "Type", "Status", "Amount"}),
          r.orderRowSource(&r.unpaidOrders, true)(0, listed), QStringLiteral("Payment Completed vs Unpaid List"));
}

void orderTypeData(const SalesReport& r, PdfElements& out)
{
    table(out, "No order type data found in this date range.", headers({"Order Type", "Orders", "Revenue"}),
          countRows(groupOrders(r, [](const SalesReportOrder& order) { return order.type; }), true), QStringLiteral("Dine-in / Pickup / Delivery Split"));
}

// Adds up the charge lines of the revenue orders by label, and their deductions. Cancelled orders
// do not count, as in the net sales shown beside these figures.
void taxCharges(const SalesReport& r, PdfElements& out)
{
    ReportTally<double> byLabel;
    double collected = 0;
    double deductions = 0;
    for (const qsizetype index : r.revenueOrders) {
        const SalesReportOrder& order = r.orders()[index];
        for (const OrderChargeLine& line : order.chargeLines) {
            // Lines with a blank label are gathered in one row, "Charge", so their amounts stay in
            // the table and it adds up to the collected figure.
            const QString label = line.label.trimmed().isEmpty() ? QStringLiteral("Charge") : line.label;
            byLabel[label] += line.amount;
            collected += line.amount;
        }
        // The total is used only when there are no lines, or the same charge would count twice. An
        // order with lines of 20 and 10 adds 30, whatever its chargesTotal; one without lines and
        // a total of 40 adds 40 under "Charges".
        if (order.chargeLines.isEmpty() && order.chargesTotal > 0) {
            byLabel[QStringLiteral("Charges")] += order.chargesTotal;
            collected += order.chargesTotal;
        }
        deductions += order.deductions;
    }
    add(out, pdfSectionTitle(QStringLiteral("Charges, GST & Deductions")));
    add(out, pdfSummaryGrid({
                 {QStringLiteral("Charges Collected"), money(collected), QStringLiteral("Packaging, delivery, GST, other charges")},
                 {QStringLiteral("Deductions"), money(deductions), QStringLiteral("Discount and deduction fields")},
                 {QStringLiteral("Net Sales"), money(r.netSales), QStringLiteral("Grand total after charges/deductions")},
             }));
    gap(out);
    // Sorted on a copy of the keys, largest amount first; equal amounts keep the order in which
    // they were first met.
    QStringList labels = byLabel.keys;
    std::stable_sort(labels.begin(), labels.end(),
                     [&](const QString& a, const QString& b) { return byLabel.values[a] > byLabel.values[b]; });
    Tables rows;
    for (const QString& label : labels)
        rows << QStringList {label, money(byLabel.values[label])};
    table(out, "No charge lines found in this date range.", headers({"Charge / Tax", "Amount"}), rows,
          QStringLiteral("Charges, GST & Deductions Table"));
}

// Ranks the same item tally three ways: by quantity sold, by least quantity and by revenue. Each
// table lists at most 20 items, so in a short menu the same item can appear in all three.
void menuPerformance(const SalesReport& r, PdfElements& out)
{
    const auto top = sortedSales(r.items, [](const PdfSalesAggregate& a, const PdfSalesAggregate& b) { return a.quantity > b.quantity; });
    table(out, "No menu performance data found.", headers({"#", "Top Item", "Qty", "Revenue"}), salesRows(top, true, 20),
          QStringLiteral("Menu Performance"));
    gap(out);
    QList<PdfSalesAggregate> least =
        sortedSales(r.items, [](const PdfSalesAggregate& a, const PdfSalesAggregate& b) { return a.quantity < b.quantity; });
    // Has to happen before the cap of 20 is applied: entries with a quantity of 0 sort first here
    // and would otherwise take the places of items that did sell.
    least.removeIf([](const PdfSalesAggregate& sale) { return sale.quantity <= 0; });
    table(out, "No least-selling item data found.", headers({"#", "Least Item", "Qty", "Revenue"}), salesRows(least, true, 20),
          QStringLiteral("Least-Selling Items"));
    gap(out);
    table(out, "No item revenue data found.", headers({"#", "Revenue Item", "Qty", "Revenue"}),
          salesRows(sortedSales(r.items, byRevenue), true, 20), QStringLiteral("Highest-Revenue Items"));
}

void categoryVavuTypeSales(const SalesReport& r, PdfElements& out)
{
    table(out, "No category sales data found.", headers({"Category", "Qty", "Revenue"}),
          salesRows(sortedSales(r.categories, byRevenue), false), QStringLiteral("Category & Vavu Type Sales"));
    gap(out);
    table(out, "No Veg / Non-Veg sales data found.", headers({"Vavu Type", "Qty", "Revenue"}),
          salesRows(sortedSales(r.foodTypes, byRevenue), false), QStringLiteral("Vavu Type Sales"));
    // Without variants the table is left out together with its gap, while the two tables above
    // still appear with their empty message.
    if (r.variants.isEmpty())
        return;
    gap(out);
    table(out, "No variant sales data found.", headers({"Variant", "Qty", "Revenue"}),
          salesRows(sortedSales(r.variants, byRevenue), false), QStringLiteral("Variant Sales"));
}

// The key that joins a recipe to a sold item, so both sides must build it here. A variant takes
// precedence: variant 7 of item 3 gives "v:7", item 3 without a variant gives "m:3". The prefixes
// keep an item and a variant with equal ids apart.
QString recipeKey(const QString& variantId, const QString& menuItemId)
{
    return variantId.isEmpty() ? QStringLiteral("m:") + menuItemId : QStringLiteral("v:") + variantId;
}

// Estimates each item's profit as its revenue less the ingredient cost of its recipe. The recipe
// rows are first added up to a cost per unit sold, which is then multiplied by the quantity sold.
void menuProfitability(const SalesReport& r, PdfElements& out)
{
    QHash<QString, double> costPerSale;
    for (const Row& recipe : r.tables().recipes) {
        if (!trueUnlessFalse(recipe.value(QStringLiteral("is_active"))))
            continue;
        const QString key = recipeKey(text(recipe, "menu_variant_id"), text(recipe, "menu_item_id"));
        const auto stock = r.stockItemsById.constFind(text(recipe, "inventory_item_id"));
        // An ingredient that is not among the stock items costs 0, so the recipe's other
        // ingredients still count.
        const double cost = stock == r.stockItemsById.constEnd() ? 0 : SalesReport::unitCost(*stock);
        // Each recipe row is one ingredient, so a recipe's cost builds up over its rows: 200 units
        // at 0.05 and 10 units at 0.40 make 10 + 4 = 14 per sale.
        costPerSale[key] += doubleValue(recipe.value(QStringLiteral("base_quantity"))) * cost;
    }
    Tables rows;
    for (const QString& name : r.items.keys) {
        // The limit counts rows listed, not items looked at, so items without a recipe cost do not
        // use up places. The items come in first-met order, not by profit.
        if (rows.size() >= 50)
            break;
        const PdfSalesAggregate& sale = r.items.values[name];
        // The item's first sold line names its recipe.
        const auto line = r.firstLineOfItem.constFind(name);
        if (line == r.firstLineOfItem.constEnd())
            continue;
        // The variant of the first sold line sets the cost for the item's whole quantity. A
        // variant without recipe rows gets 0 and does not fall back to the recipe of its menu
        // item.
        const double cost = costPerSale.value(recipeKey(line->second, line->first));
        if (!(cost > 0))
            continue;
        // Rounded before it is subtracted, so that the printed cost and profit belong together.
        // Three sold at a cost of 14 give 42; with a revenue of 30 the profit is -12.
        const double velorCost = roundToPaisa(double(sale.quantity) * cost);
        // An estimated loss keeps its sign.
        rows << QStringList {sale.name, count(sale.quantity), money(sale.revenue), money(velorCost),
                             reportSignedMoney(sale.revenue - velorCost)};
    }
    table(out, "No Velor recipe cost data found for sold items.", headers({"Item", "Qty", "Revenue", "Velor Cost", "Est. Profit"}),
          rows, QStringLiteral("Basic Menu Profitability"));
}

// The counts and the stock value cover every listed-as-active item that is not deleted, while the
// table stops at kSalesReportDetailRows rows.
void stockCurrent(const SalesReport& r, PdfElements& out)
{
    int items = 0;
    int low = 0;
    double value = 0;
    Tables rows;
    for (const Row& item : r.tables().inventoryItems) {
        if (storedTrue(item.value(QStringLiteral("is_deleted"))) || !trueUnlessFalse(item.value(QStringLiteral("is_active"))))
            continue;
        ++items;
        const double current = doubleValue(item.value(QStringLiteral("current_quantity")));
        const double alert = doubleValue(item.value(QStringLiteral("low_stock_quantity")));
        // An alert level of 0 means no alert. Stock exactly at the level counts as low: 5 left
        // with an alert at 5 is low, 6 is not.
        if (alert > 0 && current <= alert)
            ++low;
        // Rounded per item before it is summed, so the total is the sum of the values as the rows
        // show them.
        const double itemValue = roundToPaisa(current * SalesReport::unitCost(item));
        value += itemValue;
        if (rows.size() < kSalesReportDetailRows) {
            const QString name = text(item, "name").trimmed();
            const QString unit = text(item, "base_unit");
            rows << QStringList {name.isEmpty() ? QStringLiteral("Ingredient") : name, quantity(current, unit),
                                 quantity(alert, unit), money(itemValue)};
        }
    }
    add(out, pdfSectionTitle(QStringLiteral("Stock Room Current Stock")));
    add(out, pdfSummaryGrid({
                 {QStringLiteral("Items"), count(items), QStringLiteral("Active stock ingredients")},
                 {QStringLiteral("Low Stock"), count(low), QStringLiteral("At/below alert level")},
                 {QStringLiteral("Stock Value"), money(value), QString::fromUtf8("Current quantity × average cost")},
             }));
    gap(out);
    table(out, "No stock ingredients found.", headers({"Ingredient", "Stock", "Low Alert", "Value"}), rows,
          QStringLiteral("Stock Room Current Stock Table"));
}

// Both tables were worded during the folding. The kinds stay in first-met order and keep their
// minus sign, because a correction's share can be negative. tallyCorrection still rewrites detail
// rows, so this has to run after the corrections are in.
void stockMovements(const SalesReport& r, PdfElements& out)
{
    table(out, "No stock movements found.", headers({"Movement", "Count", "Value"}), countRows(r.movementKinds, false, true),
          QStringLiteral("Stock Ledger Movements"));
    gap(out);
    table(out, "No stock ledger movement details found.", headers({"Time", "Ingredient", "Movement", "Reason"}), r.movementDetails,
          QStringLiteral("Stock Ledger Movement Details"));
}

bool isVelorMovement(const SalesMovementRow& movement)
{
    // Either mark is enough, in upper or lower case: the source type alone, or a movement type
    // with "serve" in it. addMovement uses the answer to count a movement as expected usage and
    // not as hand-made usage.
    return stringValue(movement(SalesMovementColumn::sourceType)).toLower() == QLatin1String("velor") ||
           stringValue(movement(SalesMovementColumn::movementType)).toLower().contains(QLatin1String("serve"));
}

const SalesMovementColumns& movementColumns()
{
    // The names stand in the order of SalesMovementColumn, one for each value before count. A new
    // column has to go into both at the same position, or the later columns are read under the
    // wrong name. Built once, on first use.
    static const SalesMovementColumns picker({"inventory_item_id", "movement_type", "source_type", "entered_quantity", "entered_unit",
                                              "total_cost", "reason", "inventory_item_name_snapshot", "inventory_item_unit_snapshot",
                                              "order_id", "order_item_id", "created_at", "quantity_delta_base", "base_quantity_abs", "id",
                                              "corrects_movement_id", "previous_quantity", "new_quantity", "unit_cost"});
    return picker;
}

// Looked up by name because the usage tallies are keyed by ingredient name and hold no item id. An
// unknown name gives an empty unit.
QString unitOf(const SalesReport& r, const QString& name)
{
    const std::optional<Row> item = r.stockItemNamed(name);
    return item ? text(*item, "base_unit") : QString();
}

// The figures in the grid cover all deductions, while the last table lists only the first ones
// that addMovement kept.
void velorUsage(const SalesReport& r, PdfElements& out)
{
    Tables details;
    for (const SalesReportVelorDetail& detail : r.velorDetails) {
        // The item is named by its order line if that line was read through addNamedLines, else by
        // the movement's reason, else by a dash. The lines therefore have to be added before this
        // runs.
        QString item = detail.orderItemId.isEmpty() ? QString() : r.namedLine(detail.orderItemId);
        if (item.isEmpty())
            item = detail.reason;
        if (item.isEmpty())
            item = QStringLiteral("-");
        details << QStringList {detail.orderNumber, item, detail.ingredient, detail.deducted};
    }
    add(out, pdfSectionTitle(QStringLiteral("Velor Usage")));
    add(out, pdfSummaryGrid({
                 {QStringLiteral("Auto Deductions"), count(r.velorDeductions), QStringLiteral("Velor movement rows")},
                 {QStringLiteral("Expected Cost"), money(r.velorExpectedCost), QStringLiteral("From stock movement cost")},
                 {QStringLiteral("Ingredients Used"), count(r.velorUsed.keys.size()), QStringLiteral("Unique ingredients")},
             }));
    gap(out);
    Tables rows;
    // Each ingredient's cost is what its deductions stored, so the rows add
    // up to the Expected Cost above.
    for (const QString& name : r.velorUsed.keys)
        rows << QStringList {name, quantity(r.velorUsed.values[name], unitOf(r, name)), money(r.velorUsedCost.value(name))};
    table(out, "No Velor ingredient usage found.", headers({"Ingredient", "Deducted Qty", "Cost"}), rows,
          QStringLiteral("Velor Ingredient Usage"));
    gap(out);
    table(out, "No order-item Velor deductions found.", headers({"Order", "Item", "Ingredient", "Deducted"}), details,
          QStringLiteral("Velor Order Deductions"));
}

void stockComparison(const SalesReport& r, PdfElements& out)
{
    // An ingredient may be in only one of the two maps, so the names of both are joined. The sort
    // is needed first, as std::unique drops only neighbouring duplicates.
    QStringList names = r.actualUsage.keys() + r.expectedUsage.keys();
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    Tables rows;
    for (const QString& name : names) {
        const QString unit = unitOf(r, name);
        // A name missing from a map reads as 0. With 12 taken by hand and 10 expected the variance
        // is 2; with only 5 expected it is -5.
        const double a = r.actualUsage.value(name);
        const double e = r.expectedUsage.value(name);
        rows << QStringList {name, quantity(a, unit), quantity(e, unit), quantity(a - e, unit)};
    }
    table(out, "No Stock Ledger / Velor comparison data found.", headers({"Ingredient", "Manual Actual", "Velor Expected", "Variance"}),
          rows, QStringLiteral("Stock Ledger vs Velor Comparison"));
}

// Every member is listed with a status, but only the active ones are counted.
void auditStaff(const SalesReport& r, PdfElements& out)
{
    int active = 0;
    Tables members;
    for (const Row& member : r.tables().members) {
        const bool isActive = trueUnlessFalse(member.value(QStringLiteral("is_active")));
        if (isActive)
            ++active;
        const QString email = text(member, "email");
        members << QStringList {restaurantUserRoleLabel(text(member, "role")), email.isEmpty() ? QStringLiteral("-") : email,
                                isActive ? QStringLiteral("Active") : QStringLiteral("Inactive")};
    }
    Tables audit;
    // auditRows holds only the first entries, so the table can be shorter than the auditCount
    // shown in the grid.
    for (const Row& row : r.auditRows) {
        const QString action = text(row, "action");
        audit << QStringList {r.dateTimeLabel(row), auditActorText(row),
                              action.trimmed().isEmpty() ? QStringLiteral("Action") : auditHumanActionLabel(action),
                              auditWhatText(row)};
    }
    add(out, pdfSectionTitle(QStringLiteral("Staff / Users / Audit")));
    add(out, pdfSummaryGrid({
                 {QStringLiteral("Assigned Users"), count(active), QStringLiteral("Active restaurant members")},
                 {QStringLiteral("Audit Rows"), count(r.auditCount), QStringLiteral("Audit entries in date range")},
             }));
    gap(out);
    table(out, "No restaurant users found.", headers({"Role", "Email", "Status"}), members, QStringLiteral("Staff and User Access"));
    gap(out);
    table(out, "No audit entries found, or audit data is not available for this range.", headers({"Time", "User", "Action", "Details"}),
          audit, QStringLiteral("Audit Activity Details"));
}

using Section = void (*)(const SalesReport&, PdfElements&);

// Document order.
const QList<std::pair<const char*, Section>>& sectionBuilders()
{
    // The position in this list is the position in the PDF. The keys must equal those of the
    // section options character for character: one that differs is never found in a selection, and
    // its section is left out without an error.
    static const QList<std::pair<const char*, Section>> builders {
        {"salesSummary", salesSummary},
        {"orderStatusSummary", orderStatusSummary},
        {"ordersRevenue", ordersRevenue},
        {"hourlySales", hourlySales},
        {"dailySales", dailySales},
        {"paymentBreakdowns", paymentBreakdowns},
        {"paymentOutstanding", paymentOutstanding},
        {"orderTypeData", orderTypeData},
        {"taxCharges", taxCharges},
        {"menuPerformance", menuPerformance},
        {"categoryVavuTypeSales", categoryVavuTypeSales},
        {"stockCurrent", stockCurrent},
        {"stockMovements", stockMovements},
        {"velorUsage", velorUsage},
        {"menuProfitability", menuProfitability},
        {"stockComparison", stockComparison},
        {"auditStaff", auditStaff},
    };
    return builders;
}

} // namespace

// Orders must be folded in first, because a deduction looks up its order's number at this point
// and shows "-" when it finds none. Corrections may come before or after the entries they name.
void SalesReport::addMovements(const RowTable& movements)
{
    // Columns found once per page, not a map made and searched per movement.
    const SalesMovementColumns::Indices indices = movementColumns().indicesIn(movements);
    for (qsizetype row = 0; row < movements.rowCount; ++row)
        addMovement(SalesMovementRow(SalesMovementColumns::pick(movements, indices, row)));
}

void SalesReport::addMovement(const SalesMovementRow& movement)
{
    using C = SalesMovementColumn;
    // Hides the text(row, column) helper inside this method; here the values come from the picked
    // columns.
    const auto text = [&movement](C column) { return stringValue(movement(column)); };
    const QString movementType = text(C::movementType);
    // To the paisa, as the store keeps it; older rows read the same.
    const double totalCost = roundToPaisa(doubleValue(movement(C::totalCost)));
    const QString name = ingredientName(movement);
    const QString type = movementType.toLower();
    // The change in stock this movement made: from 10 to 7 is -3. It is read with the sign kept,
    // since a stock level below 0 would otherwise count as 0 and distort the difference.
    const double effect = signedNumber(movement(C::newQuantity)) - signedNumber(movement(C::previousQuantity));
    // Stays empty for a correction that names no entry; such a row is tallied under its own type
    // like an ordinary movement.
    const QString correctedId = type == QLatin1String("correction") ? text(C::correctsMovementId) : QString();
    // The ledger's kinds and the first entries; a correction is listed under
    // the entry it corrects once that is known.
    if (correctedId.isEmpty()) {
        PdfCountAmount& entry = movementKinds[movementLabel(movementType, QStringLiteral("Movement"))];
        entry.count += 1;
        // Rounded after each addition, so that binary fractions do not pile up over many rows.
        entry.amount = roundToPaisa(entry.amount + totalCost);
    }
    // Remembers where this movement is listed, -1 when the list is already full. Rows are only
    // ever appended, so the index still points at the same row when a waiting correction is
    // tallied later.
    qsizetype detailRow = -1;
    if (movementDetails.size() < kSalesReportDetailRows) {
        const QString reason = text(C::reason);
        detailRow = movementDetails.size();
        movementDetails << QStringList {timeLabel(m_times.local(movement(C::createdAt))), name,
                                        movementLabel(movementType, QStringLiteral("Not Set")),
                                        reason.isEmpty() ? QStringLiteral("-") : reason};
    }

    // What recipes deducted, and the first deductions with their orders.
    const double base = baseQuantity(movement);
    const bool velor = isVelorMovement(movement);
    if (velor) {
        // The count, quantities and costs take in every deduction; only the detailed list below
        // stops at its limit.
        ++velorDeductions;
        velorUsed[name] += base;
        velorUsedCost[name] = roundToPaisa(velorUsedCost.value(name) + totalCost);
        velorExpectedCost = roundToPaisa(velorExpectedCost + totalCost);
        if (velorDetails.size() < kSalesReportDetailRows) {
            const auto order = m_orderIndex.constFind(text(C::orderId));
            const QString snapshot = text(C::nameSnapshot);
            const double entered = doubleValue(movement(C::enteredQuantity));
            // The quantity as it was entered is preferred; without one the base quantity stands
            // in, so an entered 0 with a base of 250 lists 250. An empty entered unit is replaced
            // by the unit noted on the movement.
            const double deducted = entered > 0 ? entered : doubleValue(movement(C::baseQuantityAbs));
            QString unit = text(C::enteredUnit);
            if (unit.isEmpty())
                unit = text(C::unitSnapshot);
            SalesReportVelorDetail detail {order != m_orderIndex.constEnd() ? m_orders[*order].number : QStringLiteral("-"),
                                           text(C::orderItemId), text(C::reason),
                                           snapshot.isEmpty() ? QStringLiteral("Ingredient") : snapshot, quantity(deducted, unit)};
            // Only listed deductions ask for their order line, so that velorLineIds() stays short
            // and few lines have to be read for their names.
            if (!detail.orderItemId.isEmpty())
                m_velorLineIds.insert(detail.orderItemId);
            velorDetails << std::move(detail);
        }
    }

    // Hand-made usage against the recipes' expected usage; a correction
    // counts only through the entry it corrects.
    double usage = 0;
    // Tested first, so a recipe deduction counts as expected usage whatever its type says. An
    // adjustment is usage only when it lowers the stock: a delta of -2 counts, +2 does not.
    // Purchases leave usage at 0.
    if (velor)
        expectedUsage[name] += base;
    else if (type.contains(QLatin1String("reduce")) || type.contains(QLatin1String("wastage")))
        usage = base;
    else if (type.contains(QLatin1String("adjust")) && signedNumber(movement(C::quantityDeltaBase)) < 0)
        usage = base;
    // The check keeps unused ingredients out of the map: operator[] would add them with 0, and
    // stockComparison would then list them.
    if (usage > 0)
        actualUsage[name] += usage;

    if (!correctedId.isEmpty()) {
        // Passed on with its detail row, so that tallyCorrection can reword the row once the entry
        // is known. The return below keeps a correction from being stored as an entry itself.
        addCorrection({correctedId, effect, doubleValue(movement(C::unitCost)), false, detailRow, totalCost});
        return;
    }
    // The entries a correction may name, with what it takes its part out of.
    static const QStringList correctable {QStringLiteral("purchase"), QStringLiteral("reduce"), QStringLiteral("wastage"),
                                          QStringLiteral("adjustment")};
    const QString id = text(C::id);
    // The type must match one of these words exactly, unlike the looser usage test above. Recipe
    // deductions and entries without an id are left out, so a correction naming one of them finds
    // no entry here.
    if (!velor && !id.isEmpty() && correctable.contains(type)) {
        // Keeps the entry's own effect, value and usage as the starting point for its corrections.
        // The time label is taken from the detail row when there is one and made only otherwise.
        m_stockEntries.insert(id, StockEntryFacts {type, effect, totalCost, detailRow >= 0 ? movementDetails[detailRow].at(0)
                                                                                          : timeLabel(m_times.local(movement(C::createdAt))),
                                                  true, name, usage, 0, 0});
    }
}

void SalesReport::addCorrection(const StockCorrection& correction)
{
    // The entry may come on a later page or lie before the range, so an unmatched correction is
    // kept and not dropped.
    if (!tallyCorrection(correction))
        m_waitingCorrections << correction;
}

// Books only the step this correction makes: the entry's standing after it less the standing
// before. If the value goes from 100 to 60 and then to 50, the two corrections add -40 and -10,
// and together with the entry's 100 they leave 50.
bool SalesReport::tallyCorrection(const StockCorrection& correction)
{
    const auto found = m_stockEntries.find(correction.correctedId);
    if (found == m_stockEntries.end())
        return false;
    StockEntryFacts& entry = *found;
    // Must be worked out before the entry's corrected effect and unit cost are changed below.
    const StockEntryStanding before = stockEntryStanding(entry.type, entry.effect, entry.value, entry.corrected, entry.correctionUnitCost);
    entry.corrected += correction.effect;
    // A correction without a unit cost leaves the one from an earlier correction in force.
    if (correction.unitCost > 0)
        entry.correctionUnitCost = correction.unitCost;
    const StockEntryStanding after = stockEntryStanding(entry.type, entry.effect, entry.value, entry.corrected, entry.correctionUnitCost);
    const QString kind = QStringLiteral("Correction of ") + movementLabel(entry.type, QStringLiteral("Movement"));
    // Corrections entered after the period get a row of their own, apart from those made within
    // it.
    PdfCountAmount& tally = movementKinds[correction.afterRange ? kind + QStringLiteral(" (entered after the period)") : kind];
    tally.count += 1;
    tally.amount = roundToPaisa(tally.amount + after.value - before.value);
    // Cell 2 is the Movement column, which so far holds the plain correction label. A correction
    // that was not listed carries -1 and has no row to reword.
    if (correction.detailRow >= 0 && correction.detailRow < movementDetails.size())
        movementDetails[correction.detailRow][2] = kind + QStringLiteral(" of ") + entry.time;
    // The entry's usage is what of it stands.
    if (entry.inRange && entry.type != QLatin1String("purchase")) {
        const double usage = after.quantity;
        // Replaces the entry's earlier share instead of adding to it: if 5 was counted and 3 now
        // stands, the ingredient drops by 2. The new share is stored so that the next correction
        // starts from it.
        actualUsage[entry.ingredient] += usage - entry.usage;
        entry.usage = usage;
    }
    return true;
}

// Unlike addCorrection, nothing waits here: a correction whose entry is unknown is skipped, so all
// movements of the range have to be folded in before.
void SalesReport::addLaterCorrections(const Rows& corrections)
{
    for (const Row& row : corrections) {
        const QString correctedId = stockRowCorrectedId(row);
        const auto entry = m_stockEntries.constFind(correctedId);
        // Only the range's own entries are corrected here.
        if (correctedId.isEmpty() || entry == m_stockEntries.constEnd() || !entry->inRange)
            continue;
        // These rows are not in the movement list, so there is no detail row to reword (-1).
        tallyCorrection({correctedId, stockRowEffect(row), doubleValue(row.value(QStringLiteral("unit_cost"))), true, -1, 0});
    }
}

QStringList SalesReport::correctedEntriesMissing() const
{
    QStringList ids;
    for (const StockCorrection& correction : m_waitingCorrections)
        ids << correction.correctedId;
    // Several corrections can name the same entry, which needs to be read only once. Sorting makes
    // the list independent of the order in which the corrections were read.
    ids.removeDuplicates();
    ids.sort();
    return ids;
}

void SalesReport::addCorrectedEntries(const Rows& entries)
{
    for (const Row& row : entries) {
        const QString id = text(row, "id");
        // An entry already known stays as it is. Its correction may just have been read before it,
        // and replacing it would lose its usage and the corrections already tallied.
        if (id.isEmpty() || m_stockEntries.contains(id))
            continue;
        // Marked as outside the range, with no ingredient and no usage, so its corrections change
        // the ledger's values but not the usage comparison. The type is trimmed and lowercased
        // because tallyCorrection compares it with "purchase".
        m_stockEntries.insert(id, StockEntryFacts {text(row, "movement_type").trimmed().toLower(), stockRowEffect(row), stockRowCost(row),
                                                   timeLabel(m_times.local(row.value(QStringLiteral("created_at")))), false, {}, 0, 0, 0});
    }
}

PdfElements salesReportSections(const SalesReport& report, const QStringList& selected)
{
    PdfElements out;
    // Going through the table and not the selection gives the fixed order, builds a key selected
    // twice only once and ignores unknown keys. An empty selection gives an empty list.
    for (const auto& [key, build] : sectionBuilders()) {
        if (selected.contains(QLatin1String(key)))
            build(report, out);
    }
    return out;
}

} // namespace kobu
