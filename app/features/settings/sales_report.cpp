/*
 * Turns the rows loaded for a date range into the figures of the custom report and wraps finished
 * sections in a PDF. salesReportBills works out the orders' bills; the SalesReport constructor
 * takes them with the rows, indexes rows by id, then passes over the orders and after that over
 * the order lines. That order matters, since a line counts only when its order was kept as
 * revenue. The row helpers hold the fallbacks for unset columns, so the constructor and later
 * readers of a row agree. buildSalesReportPdf works on elements already built and adds the header,
 * page format and footer.
 */
#include "app/features/settings/sales_report.h"

#include "app/features/settings/settings_tab_state.h"
#include "app/features/settings/workforce_values.h"
#include "app/shared/models/order_summary.h"
#include "app/shared/pdf/pdf_share.h"
#include "app/shared/pdf/pdf_toolkit.h"
#include "app/shared/utils/row_columns.h"
#include "app/shared/utils/row_values.h"

#include <QLocale>
#include <QSet>

#include <algorithm>

namespace kobu {

namespace {

// A fixed locale keeps month names and AM/PM in English whatever the device's language is.
QLocale usLocale()
{
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

QString text(const Row& row, const char* column)
{
    return stringValue(row.value(QLatin1String(column)));
}

// The order here is the order of settingsReportSectionKeys(). Keys are compared exactly, so a
// label can be reworded freely, while a changed key no longer matches one held elsewhere.
QList<SettingsReportSectionOption> buildOptions()
{
    // Keys are read as Latin-1 but labels and descriptions as UTF-8, so only the latter two may
    // hold characters beyond Latin-1.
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
        // With no entry under the empty id, a line without a menu link finds no menu item instead
        // of an arbitrary one.
        if (!id.isEmpty())
            map.insert(id, row);
    }
    return map;
}

// The columns of an order line the tallies read, picked once per line.
enum class LineColumn { orderId, quantity, unitPrice, itemName, variantName, menuItemId, variantId, count };

// The names must stay in the order of LineColumn, and count must stay last because it gives the
// picker its size.
const ColumnPicker<LineColumn, int(LineColumn::count)>& lineColumns()
{
    static const ColumnPicker<LineColumn, int(LineColumn::count)> picker(
        {"order_id", "quantity", "unit_price", "item_name", "variant_name", "menu_item_id", "variant_id"});
    return picker;
}

// Zero, negative and unreadable quantities that come out as 0 count as one unit, and the cap is
// applied before narrowing to int: 0 gives 1, 3 gives 3, 2500000 gives 1000000.
int lineQuantity(const QVariant& value)
{
    const qint64 quantity = intValue(value);
    return quantity > 0 ? int(std::min<qint64>(quantity, 1000000)) : 1;
}

// "Tea" with variant "Large" gives "Tea - Large". The placeholder for a blank name is the text
// SalesReport::menuItemName tests for, so both must change together.
QString lineName(const QVariant& itemName, const QString& variant)
{
    QString name = stringValue(itemName).trimmed();
    if (name.isEmpty())
        name = QStringLiteral("Unnamed item");
    return variant.isEmpty() ? name : name + QStringLiteral(" - ") + variant;
}

// The first sale names the tally; later ones only add. Quantities sum in 64 bits, so many capped
// lines do not overflow.
void addSale(PdfSalesAggregate& tally, const QString& name, int quantity, double revenue)
{
    if (tally.name.isEmpty())
        tally.name = name;
    tally.quantity += quantity;
    tally.revenue += revenue;
}

} // namespace

// Built on the first call and kept until the program ends, so callers may hold the reference.
const QList<SettingsReportSectionOption>& settingsReportSectionOptions()
{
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
    // Both end days count towards the 90: a start on 1 January 2025 allows an end up to 31 March
    // 2025.
    return SettingsTabState::dateOnly(start).addDays(89);
}

// Must agree with kobuReportRangeMaxEnd: 1 January to 31 March 2025 is 89 days and passes, 1 April
// makes 90 and is refused. Times of day play no part.
bool rangeExceedsKobuReportLimit(const QDateTime& start, const QDateTime& end)
{
    return SettingsTabState::dateOnly(start).date().daysTo(SettingsTabState::dateOnly(end).date()) > 89;
}

// The id stands in only when order_number is null. The prefix test ignores case, so "12" becomes
// "ORD-12" while "ord-12" is kept as it is; blank text gives "-".
QString reportOrderNumber(const Row& order)
{
    const QVariant number = order.value(QStringLiteral("order_number"));
    const QString value = (isNullValue(number) ? text(order, "id") : stringValue(number)).trimmed();
    if (value.isEmpty())
        return QStringLiteral("-");
    return value.toUpper().startsWith(QLatin1String("ORD-")) ? value : QStringLiteral("ORD-") + value;
}

// A blank status is read as pending before it is mapped to the wording shown.
QString reportOrderStatus(const Row& order)
{
    const QString status = text(order, "status").trimmed();
    return dbStatusToUi(status.isEmpty() ? QStringLiteral("pending") : status);
}

QString reportOrderType(const Row& order)
{
    return dbOrderTypeToUi(text(order, "order_type"));
}

// Tests the wording from dbStatusToUi, not the stored value, so rewording that status there would
// move cancelled orders into revenue.
bool reportOrderIsCancelled(const Row& order)
{
    return reportOrderStatus(order).toLower() == QLatin1String("cancelled");
}

// A recorded method wins even when payment_completed is not set; the flag only decides the wording
// when there is no method.
QString reportPaymentMode(const Row& order)
{
    const QString method = text(order, "payment_method");
    if (!method.isEmpty())
        return method;
    return storedTrue(order.value(QStringLiteral("payment_completed"))) ? QStringLiteral("Paid - Unspecified")
                                                                         : QStringLiteral("Unpaid");
}

int reportItemQuantity(const Row& line)
{
    return lineQuantity(line.value(QStringLiteral("quantity")));
}

QString reportItemName(const Row& line)
{
    return lineName(line.value(QStringLiteral("item_name")), text(line, "variant_name"));
}

// The first column that is not null ends the search, even at zero: grand_total 0 with total_amount
// 250 gives 0. A negative amount gives 0 too.
double reportStoredOrderTotal(const Row& order)
{
    for (const char* column : {"grand_total", "total_amount", "total"}) {
        const QVariant value = order.value(QLatin1String(column));
        if (!isNullValue(value))
            return std::max(0.0, doubleValue(value));
    }
    return 0;
}

QString reportSignedMoney(double amount)
{
    return tavinFormatSignedCurrency(amount);
}

SalesReportBills salesReportBills(const SalesReportRows& rows, const KobuOrderBillGstSetting& setting,
                                  const QList<QList<OrderItemSummary>>& preparedLines)
{
    return salesReportBills(rows, OrderSummary::listFromRows(rows.orders, rows.orderItems), setting, preparedLines);
}

// orders[i] must be the summary of rows.orders[i], because the stored total and the prepared lines
// are matched by position. The list is taken by value since its totals are overwritten here.
SalesReportBills salesReportBills(const SalesReportRows& rows, QList<OrderSummary> orders, const KobuOrderBillGstSetting& setting,
                                  const QList<QList<OrderItemSummary>>& preparedLines)
{
    SalesReportBills bills;
    for (qsizetype i = 0; i < orders.size(); ++i) {
        OrderSummary& order = orders[i];
        // A bill is keyed by order id, so an order without one gets none; orderTotal() then uses
        // its stored amount.
        if (order.id.isEmpty())
            continue;
        // Set before orderBill() runs, so the bill sees the amount with its fallback columns
        // applied.
        order.grand_total = reportStoredOrderTotal(rows.orders[i]);
        // A list shorter than the orders leaves the remaining orders with their own stored lines.
        const QList<OrderItemSummary>& lines = i < preparedLines.size() ? preparedLines[i] : order.items;
        bills.insert(order.id, orderBill(order, setting, lines));
    }
    return bills;
}

// The parameters are moved from at once, so the body reads m_rows and m_bills, never rows or
// bills.
SalesReport::SalesReport(SalesReportRows rows, SalesReportBills bills)
    : m_rows(std::move(rows))
    , m_bills(std::move(bills))
{
    menuItemsById = byId(m_rows.menuItems);
    variantsById = byId(m_rows.menuVariants);
    stockItemsById = byId(m_rows.inventoryItems);
    ordersById = byId(m_rows.orders);
    linesById = byId(m_rows.orderItems);
    for (const Row& category : m_rows.menuCategories) {
        const QString id = text(category, "id");
        if (id.isEmpty())
            continue;
        // Tallies are keyed by category name, so a nameless category joins the group of items
        // without a category.
        const QString name = text(category, "name").trimmed();
        categoryNamesById.insert(id, name.isEmpty() ? QStringLiteral("Uncategorized") : name);
    }

    QSet<QString> revenueIds;
    bool anyRevenue = false;
    for (const Row& order : m_rows.orders) {
        const double total = orderTotal(order);
        if (reportOrderIsCancelled(order)) {
            // Cancelled orders stop here: they enter neither the completed or active sets nor the
            // paid or unpaid ones, and their lines are left out below.
            cancelledOrders << order;
            cancelledValue += total;
            continue;
        }
        revenueOrders << order;
        revenueIds.insert(text(order, "id"));
        netSales += total;
        // The first revenue order sets both bounds; starting from 0 would hold the lowest bill at
        // 0. Bills of 300, 120 and 450 give 450 and 120.
        highestBill = anyRevenue ? std::max(highestBill, total) : total;
        lowestBill = anyRevenue ? std::min(lowestBill, total) : total;
        anyRevenue = true;
        (storedTrue(order.value(QStringLiteral("order_completed"))) ? completedOrders : activeOrders) << order;
        // Each revenue order falls on exactly one side, so paidSales and pendingCollection
        // together make netSales. Whether the order is completed is a separate split.
        if (storedTrue(order.value(QStringLiteral("payment_completed")))) {
            paidOrders << order;
            paidSales += total;
        } else {
            unpaidOrders << order;
            pendingCollection += total;
        }
    }
    // An order without an id put an empty string in the set; left there, it would let in each line
    // that has no order id.
    revenueIds.remove(QString());
    // Cancelled orders are in neither figure: 300, 120 and 450 give 870 / 3 = 290. The test avoids
    // dividing by zero.
    averageOrder = revenueOrders.isEmpty() ? 0 : netSales / double(revenueOrders.size());

    // Each menu item's category and food type, worked out once.
    struct MenuGroups {
        QString category;
        QString foodName;
    };
    QHash<QString, MenuGroups> groupsByMenuItem;
    // The returned reference points into the hash and holds only until the next insertion, so it
    // must be used before groupsOf is called again.
    const auto groupsOf = [&](const QString& menuItemId) -> const MenuGroups& {
        auto found = groupsByMenuItem.constFind(menuItemId);
        if (found != groupsByMenuItem.constEnd())
            return *found;
        const auto menuItem = menuItemsById.constFind(menuItemId);
        QString category = QStringLiteral("Uncategorized");
        QString food = QStringLiteral("unassigned");
        if (menuItem != menuItemsById.constEnd()) {
            // A category id that matches no category keeps the default name.
            category = categoryNamesById.value(text(*menuItem, "category_id"), category);
            const QString vavu = text(*menuItem, "vavu_type");
            if (!vavu.trimmed().isEmpty())
                food = vavu;
        }
        // The copy is needed because replace() changes its string in place; "non_veg" becomes "non
        // veg" before labelCase.
        const QString foodName = labelCase(QString(food).replace(QLatin1Char('_'), QLatin1Char(' ')));
        return *groupsByMenuItem.insert(menuItemId, MenuGroups {category, foodName});
    };
    const auto& columns = lineColumns();
    for (const Row& line : m_rows.orderItems) {
        const auto at = columns.read(line);
        // Drops lines of cancelled orders and lines whose order is not among the rows, so each
        // tally below covers revenue orders only.
        if (!revenueIds.contains(stringValue(at(LineColumn::orderId))))
            continue;
        revenueLines << line;
        const int quantity = lineQuantity(at(LineColumn::quantity));
        // Uses the adjusted quantity: a price of 120 gives 240 for quantity 2, and 120 for
        // quantity 0, which counts as one.
        const double revenue = doubleValue(at(LineColumn::unitPrice)) * quantity;
        const QString variant = stringValue(at(LineColumn::variantName));
        const QString menuItemId = stringValue(at(LineColumn::menuItemId));
        const QString name = menuItemName(lineName(at(LineColumn::itemName), variant), menuItemId, stringValue(at(LineColumn::variantId)));
        // Keyed by the name shown, so different menu items with the same name share one tally.
        addSale(items[name], name, quantity, revenue);
        // Uses the same full name as items, so a line with a variant appears in both tallies; they
        // must not be added together.
        if (!variant.isEmpty())
            addSale(variants[name], name, quantity, revenue);
        const MenuGroups& groups = groupsOf(menuItemId);
        addSale(categories[groups.category], groups.category, quantity, revenue);
        addSale(foodTypes[groups.foodName], groups.foodName, quantity, revenue);
    }
}

// The worked-out bill takes precedence over the stored amount, and neither can bring a total below
// 0.
double SalesReport::orderTotal(const Row& order) const
{
    const auto bill = m_bills.constFind(text(order, "id"));
    if (bill != m_bills.constEnd())
        return std::max(0.0, bill->grandTotal);
    return reportStoredOrderTotal(order);
}

QList<OrderChargeLine> SalesReport::chargeLines(const Row& order) const
{
    const auto bill = m_bills.constFind(text(order, "id"));
    QList<OrderChargeLine> lines =
        bill != m_bills.constEnd() ? bill->summaryChargeLines() : decodeOrderCharges(order.value(QStringLiteral("charges")));
    // Written as a negated comparison so that an amount that is not a number is removed along with
    // zero and negative ones.
    lines.removeIf([](const OrderChargeLine& line) { return !(line.amount > 0); });
    return lines;
}

std::optional<QDateTime> SalesReport::localTime(const Row& row) const
{
    return m_times.local(row.value(QStringLiteral("created_at")));
}

QString SalesReport::dateTimeLabel(const Row& row) const
{
    return formatDateTimeStatic(localTime(row));
}

// Repeats the constructor's price times quantity; change both together, or the listed lines will
// no longer add up to the tallies.
double SalesReport::itemRevenue(const Row& line) const
{
    return doubleValue(line.value(QStringLiteral("unit_price"))) * reportItemQuantity(line);
}

// Gives the same name the constructor uses as its key in items, so a line can be matched to its
// tally.
QString SalesReport::menuItemName(const Row& line) const
{
    return menuItemName(reportItemName(line), text(line, "menu_item_id"), text(line, "variant_id"));
}

QString SalesReport::menuItemName(const QString& lineName, const QString& menuItemId, const QString& variantId) const
{
    // A name on the line wins over the menu's present one; only a blank or placeholder name is
    // looked up. An unknown menu item yields an empty row and so the placeholder again.
    if (!lineName.trimmed().isEmpty() && lineName != QLatin1String("Unnamed item"))
        return lineName;
    QString menuName = text(menuItemsById.value(menuItemId), "name").trimmed();
    if (menuName.isEmpty())
        menuName = QStringLiteral("Unnamed item");
    if (variantId.isEmpty())
        return menuName;
    return menuName + QStringLiteral(" - ") + text(variantsById.value(variantId), "name");
}

// The name stored on the movement comes first, so renaming the stock item later does not change
// how that movement reads.
QString SalesReport::ingredientName(const Row& movement) const
{
    const QString snapshot = text(movement, "inventory_item_name_snapshot");
    if (!snapshot.isEmpty())
        return snapshot;
    const QString name = text(stockItemsById.value(text(movement, "inventory_item_id")), "name");
    return name.isEmpty() ? QStringLiteral("Ingredient") : name;
}

// Only a positive delta is used directly. For a reduction, delta -5 with base_quantity_abs 5 gives
// 5, so the direction has to come from elsewhere.
double SalesReport::baseQuantity(const Row& movement)
{
    const double delta = doubleValue(movement.value(QStringLiteral("quantity_delta_base")));
    return delta > 0 ? delta : doubleValue(movement.value(QStringLiteral("base_quantity_abs")));
}

// The last purchase cost stands in when the average is missing, zero or negative.
double SalesReport::unitCost(const Row& stockItem)
{
    const double average = doubleValue(stockItem.value(QStringLiteral("average_unit_cost")));
    return average > 0 ? average : doubleValue(stockItem.value(QStringLiteral("last_purchase_unit_cost")));
}

// Takes the first exact match, case included, and returns a copy; each call scans the whole list.
std::optional<Row> SalesReport::stockItemNamed(const QString& name) const
{
    for (const Row& item : m_rows.inventoryItems) {
        if (text(item, "name") == name)
            return item;
    }
    return std::nullopt;
}

// Arguments are taken by value so that they live in the coroutine across the wait for the
// document.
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
    // A4 in points, with a margin of 28 points on each side.
    const PdfPageFormat format {595.28, 841.89, QMarginsF(28, 28, 28, 28)};
    // The footer callback holds its own copy of the image and so does not depend on document.
    const QImage appLogo = document.appLogo;
    pdf.addMultiPage(format, std::move(content),
                     [appLogo](const PdfPageContext& context) { return pdfPageFooter(context, appLogo); });
    co_return pdf.save();
}

// The extension is added after the name is cleaned. "Cafe" on 5 March 2025 at 14:07 starts as
// "Cafe_custom_report_20250305_1407"; two reports in the same minute share a name.
QString salesReportFileName(const QString& restaurantName, const QDateTime& now)
{
    return pdfSafeFileName(restaurantName + QStringLiteral("_custom_report_") + now.toString(QStringLiteral("yyyyMMdd_HHmm"))) +
           QStringLiteral(".pdf");
}

} // namespace kobu
