#include "app/features/analytics/analytics_calculation.h"

#include "app/features/analytics/analytics_periods.h"
#include "app/shared/utils/row_values.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <utility>

namespace kobu {

namespace {

const QString kUncategorized = QStringLiteral("Uncategorized");
const QString kCharge = QStringLiteral("Charge");
const QString kDeduction = QStringLiteral("Deduction");
constexpr int kTopItemCount = 10;
constexpr int kRecentOrderCount = 20;

template <typename Row, typename Amount>
void sortByAmount(QList<Row>& rows, Amount amount)
{
    std::stable_sort(rows.begin(), rows.end(), [&amount](const Row& a, const Row& b) { return amount(a) > amount(b); });
}

QString hourLabel(int hour)
{
    return QStringLiteral("%1:00").arg(hour, 2, 10, QLatin1Char('0'));
}

QDateTime createdOrNow(const AnalyticsOrderRow& order, const QDateTime& now)
{
    return order.created_at && order.created_at->isValid() ? *order.created_at : now;
}

double chargesTotalOf(const QList<AnalyticsChargeDeductionRow>& lines)
{
    double total = 0;
    for (const AnalyticsChargeDeductionRow& line : lines)
        total += line.amount;
    return total;
}

double deductionsOf(const AnalyticsOrderRow& order)
{
    return order.discount_percent_amount + order.flat_discount;
}

QString labelOr(const QString& label, const QString& fallback)
{
    const QString trimmed = label.trimmed();
    return trimmed.isEmpty() ? fallback : trimmed;
}

// The category names of the menu, by menu item id.
class CategoryLookup {
public:
    CategoryLookup(const QList<AnalyticsMenuItemRow>& menuItems, const QList<AnalyticsMenuCategoryRow>& categories)
    {
        QHash<QString, QString> names;
        names.reserve(categories.size());
        for (const AnalyticsMenuCategoryRow& category : categories)
            names.insert(category.id, category.name.isEmpty() ? kUncategorized : category.name);
        m_byItem.reserve(menuItems.size());
        for (const AnalyticsMenuItemRow& item : menuItems)
            m_byItem.insert(item.id, names.value(item.category_id, kUncategorized));
    }

    QString categoryOf(const AnalyticsOrderItemRow& line) const
    {
        if (line.menu_item_id.isEmpty())
            return kUncategorized;
        return m_byItem.value(line.menu_item_id, kUncategorized);
    }

private:
    QHash<QString, QString> m_byItem;
};

double lineRevenue(const AnalyticsOrderItemRow& line)
{
    return line.line_total > 0 ? line.line_total : double(line.quantity) * line.unit_price;
}

qint64 lineQuantity(const AnalyticsOrderItemRow& line)
{
    return line.quantity > 0 ? line.quantity : 1;
}

// A row found by a line's menu item id, remembered by the id's text: the
// lines of one read share one text per dish, so the text's address and
// length find the row again without hashing the id.
class RowsByItemText {
public:
    // -1 when this text was not met.
    qsizetype find(const QString& id) const { return id.isEmpty() ? -1 : m_rows.value(key(id), -1); }
    void remember(const QString& id, qsizetype row)
    {
        if (!id.isEmpty())
            m_rows.insert(key(id), row);
    }

private:
    using Key = std::pair<const QChar*, qsizetype>;
    static Key key(const QString& id) { return {id.constData(), id.size()}; }
    QHash<Key, qsizetype> m_rows;
};

void addItemRows(AnalyticsCalculation& result, const QList<const AnalyticsOrderItemRow*>& lines,
                 const CategoryLookup& categories)
{
    QHash<QString, qsizetype> rowByKey;
    RowsByItemText rowByText;
    for (const AnalyticsOrderItemRow* line : lines) {
        const qint64 quantity = lineQuantity(*line);
        const double revenue = lineRevenue(*line);
        qsizetype at = rowByText.find(line->menu_item_id);
        if (at < 0) {
            const QString name = labelOr(line->item_name, QStringLiteral("Unnamed item"));
            const QString key = line->menu_item_id.isEmpty() ? name : line->menu_item_id;
            at = rowByKey.value(key, -1);
            if (at < 0) {
                rowByKey.insert(key, result.itemRows.size());
                rowByText.remember(line->menu_item_id, result.itemRows.size());
                result.itemRows.append({name, categories.categoryOf(*line), quantity, revenue, 1, 0, 0});
                continue;
            }
            rowByText.remember(line->menu_item_id, at);
        }
        AnalyticsTopItemRow& row = result.itemRows[at];
        row.quantity += quantity;
        row.revenue += revenue;
        row.orders += 1;
    }
    for (AnalyticsTopItemRow& row : result.itemRows) {
        row.averagePrice = row.quantity > 0 ? row.revenue / double(row.quantity) : 0;
        row.share = result.netSales > 0 ? row.revenue / result.netSales * 100 : 0;
    }
    sortByAmount(result.itemRows, [](const AnalyticsTopItemRow& row) { return row.revenue; });
    result.topItems = result.itemRows.mid(0, kTopItemCount);
    if (!result.itemRows.isEmpty())
        result.bestItem = result.itemRows.first();
}

void addCategoryRows(AnalyticsCalculation& result, const QList<const AnalyticsOrderItemRow*>& lines,
                     const CategoryLookup& categories)
{
    QHash<QString, qsizetype> rowByName;
    // A menu item's row, found once: a month's lines repeat a few dishes.
    QHash<QString, qsizetype> rowByItem;
    RowsByItemText rowByText;
    for (const AnalyticsOrderItemRow* line : lines) {
        qsizetype at = rowByText.find(line->menu_item_id);
        if (at < 0) {
            auto known = rowByItem.find(line->menu_item_id);
            if (known == rowByItem.end()) {
                const QString category = categories.categoryOf(*line);
                at = rowByName.value(category, -1);
                if (at < 0) {
                    at = result.categoryRows.size();
                    rowByName.insert(category, at);
                    result.categoryRows.append({category, 0, 0, 0, 0});
                }
                rowByItem.insert(line->menu_item_id, at);
            } else {
                at = *known;
            }
            rowByText.remember(line->menu_item_id, at);
        }
        AnalyticsCategoryRow& row = result.categoryRows[at];
        if (row.lines == 0) {
            row.quantity = lineQuantity(*line);
            row.revenue = lineRevenue(*line);
            row.lines = 1;
            row.averagePerLine = lineRevenue(*line);
        } else {
            row.quantity += lineQuantity(*line);
            row.revenue += lineRevenue(*line);
            row.lines += 1;
            row.averagePerLine = row.revenue / row.lines;
        }
    }
    sortByAmount(result.categoryRows, [](const AnalyticsCategoryRow& row) { return row.revenue; });
    if (!result.categoryRows.isEmpty())
        result.bestCategory = result.categoryRows.first();
}

void addRecentOrderRows(AnalyticsCalculation& result, const QList<const AnalyticsOrderRow*>& revenue, const QDateTime& now)
{
    // Newest first, an earlier-loaded order first among equal times; the
    // instants are taken once, as comparing local times converts each.
    struct Entry {
        qint64 msecs;
        qsizetype index;
    };
    QList<Entry> entries;
    entries.reserve(revenue.size());
    for (qsizetype i = 0; i < revenue.size(); ++i)
        entries.append({createdOrNow(*revenue.at(i), now).toMSecsSinceEpoch(), i});
    const auto newer = [](const Entry& a, const Entry& b) {
        return a.msecs != b.msecs ? a.msecs > b.msecs : a.index < b.index;
    };
    const qsizetype shown = std::min<qsizetype>(kRecentOrderCount, entries.size());
    std::partial_sort(entries.begin(), entries.begin() + shown, entries.end(), newer);
    for (qsizetype i = 0; i < shown; ++i) {
        const AnalyticsOrderRow* order = revenue.at(entries.at(i).index);
        QString payment = QStringLiteral("Unpaid");
        if (order->payment_completed)
            payment = order->payment_method.isEmpty() ? QStringLiteral("Paid") : order->payment_method;
        result.recentOrderRows.append({order->displayNumber(), analyticsFormatDateTimeForDisplay(order->created_at),
                                       dbOrderTypeToUi(order->order_type), order->uiStatus(),
                                       formatCurrency(order->bill.grandTotal), payment});
    }
}

// Rows of one label summed as they come, in first-met order: a month's
// orders add to a few rows without a list of every order's lines.
class AmountRowMerge {
public:
    void add(const AnalyticsPaymentRow& row)
    {
        const auto found = m_rowByLabel.constFind(row.label);
        if (found == m_rowByLabel.constEnd()) {
            m_rowByLabel.insert(row.label, m_merged.size());
            m_merged.append(row);
        } else {
            m_merged[*found].amount += row.amount;
            m_merged[*found].orders += row.orders;
        }
    }

    QList<AnalyticsPaymentRow> sorted()
    {
        sortByAmount(m_merged, [](const AnalyticsPaymentRow& row) { return row.amount; });
        return m_merged;
    }

private:
    QList<AnalyticsPaymentRow> m_merged;
    QHash<QString, qsizetype> m_rowByLabel;
};

// By type and label, as AmountRowMerge by label.
class ChargeRowMerge {
public:
    void add(const AnalyticsChargeDeductionRow& row)
    {
        const std::pair<QString, QString> key(row.type, row.label);
        const auto found = m_rowByKey.constFind(key);
        if (found == m_rowByKey.constEnd()) {
            m_rowByKey.insert(key, m_merged.size());
            m_merged.append(row);
        } else {
            m_merged[*found].amount += row.amount;
        }
    }

    QList<AnalyticsChargeDeductionRow> sorted()
    {
        sortByAmount(m_merged, [](const AnalyticsChargeDeductionRow& row) { return row.amount; });
        return m_merged;
    }

private:
    QList<AnalyticsChargeDeductionRow> m_merged;
    QHash<std::pair<QString, QString>, qsizetype> m_rowByKey;
};

} // namespace

double analyticsPaidCollectionForOrder(const AnalyticsOrderRow& order)
{
    if (!order.payment_completed)
        return 0;
    const double total = order.bill.grandTotal;
    const double upi = order.payment_upi_amount;
    const double cash = order.payment_cash_amount;
    if (order.payment_method == QLatin1String("UPI"))
        return upi > 0 ? upi : total;
    if (order.payment_method == QLatin1String("Cash"))
        return cash > 0 ? cash : total;
    // A split recorded without its amounts was still paid in full.
    return upi + cash > 0 ? upi + cash : total;
}

QList<AnalyticsPaymentRow> analyticsPaymentBreakdownForOrder(const AnalyticsOrderRow& order)
{
    const double total = order.bill.grandTotal;
    if (!order.payment_completed)
        return {{QStringLiteral("Unpaid"), total, 1}};
    const QString& method = order.payment_method;
    const double upi = order.payment_upi_amount;
    const double cash = order.payment_cash_amount;
    if (method == QLatin1String("UPI"))
        return {{QStringLiteral("UPI"), upi > 0 ? upi : total, 1}};
    if (method == QLatin1String("Cash"))
        return {{QStringLiteral("Cash"), cash > 0 ? cash : total, 1}};
    if (method == QLatin1String("Half UPI and Half Cash")) {
        QList<AnalyticsPaymentRow> lines;
        if (upi > 0)
            lines.append({QStringLiteral("Split UPI"), upi, 1});
        if (cash > 0)
            lines.append({QStringLiteral("Split Cash"), cash, 1});
        if (lines.isEmpty())
            lines.append({QStringLiteral("Split Payment"), total, 1});
        return lines;
    }
    return {{method.isEmpty() ? QStringLiteral("Paid - Unspecified") : method, total, 1}};
}

QList<AnalyticsChargeDeductionRow> analyticsChargesForOrder(const AnalyticsOrderRow& order)
{
    QList<AnalyticsChargeDeductionRow> lines;
    if (order.charges.isEmpty() && order.charges_total > 0)
        lines.append({QStringLiteral("Charges"), order.charges_total, kCharge});
    for (const OrderChargeLine& charge : order.bill.charges)
        lines.append({charge.label, charge.amount, kCharge});
    return lines;
}

QList<AnalyticsChargeDeductionRow> analyticsDeductionsForOrder(const AnalyticsOrderRow& order)
{
    QList<AnalyticsChargeDeductionRow> lines;
    if (order.discount_percent_amount > 0)
        lines.append({labelOr(order.discount_percent_label, QStringLiteral("Discount")), order.discount_percent_amount,
                      kDeduction});
    if (order.flat_discount > 0)
        lines.append({labelOr(order.flat_discount_label, QStringLiteral("Amount Discount")), order.flat_discount, kDeduction});
    return lines;
}

QList<AnalyticsPaymentRow> analyticsMergeAmountRows(const QList<AnalyticsPaymentRow>& rows)
{
    AmountRowMerge merge;
    for (const AnalyticsPaymentRow& row : rows)
        merge.add(row);
    return merge.sorted();
}

QList<AnalyticsChargeDeductionRow> analyticsMergeChargeDeductionRows(const QList<AnalyticsChargeDeductionRow>& rows)
{
    ChargeRowMerge merge;
    for (const AnalyticsChargeDeductionRow& row : rows)
        merge.add(row);
    return merge.sorted();
}

AnalyticsCalculation computeAnalytics(const QList<AnalyticsOrderRow>& orders, const QList<AnalyticsOrderItemRow>& items,
                                      const QList<AnalyticsMenuItemRow>& menuItems,
                                      const QList<AnalyticsMenuCategoryRow>& menuCategories, const QDateTime& now)
{
    AnalyticsCalculation result;
    for (int hour = 0; hour < 24; ++hour)
        result.hourlyData.append({hour, hourLabel(hour), 0, 0});

    QList<const AnalyticsOrderRow*> revenue;
    revenue.reserve(orders.size());
    QSet<QString> revenueIds;
    revenueIds.reserve(orders.size());
    AmountRowMerge paymentLines;
    ChargeRowMerge chargeLines;
    QHash<QString, qsizetype> channelByName;
    int paidCount = 0;
    for (const AnalyticsOrderRow& order : orders) {
        if (!order.isRevenueOrder()) {
            result.cancelledValue += order.bill.grandTotal;
            continue;
        }
        revenue.append(&order);
        revenueIds.insert(order.id);
        const double total = order.bill.grandTotal;
        const QList<AnalyticsChargeDeductionRow> charges = analyticsChargesForOrder(order);
        const double orderCharges = chargesTotalOf(charges);
        const double paid = analyticsPaidCollectionForOrder(order);

        result.netSales += total;
        result.itemSubtotal += order.bill.subtotal;
        result.charges += orderCharges;
        result.deductions += deductionsOf(order);
        result.paidCollected += paid;
        if (order.payment_completed)
            ++paidCount;
        else
            result.pendingCollection += total;
        if (order.order_completed)
            ++result.completedOrderCount;

        const int hour = std::clamp(createdOrNow(order, now).time().hour(), 0, 23);
        result.hourlyData[hour].sales += total;
        result.hourlyData[hour].orders += 1;

        for (const AnalyticsPaymentRow& line : analyticsPaymentBreakdownForOrder(order))
            paymentLines.add(line);
        for (const AnalyticsChargeDeductionRow& line : charges)
            chargeLines.add(line);
        for (const AnalyticsChargeDeductionRow& line : analyticsDeductionsForOrder(order))
            chargeLines.add(line);

        const QString channel = dbOrderTypeToUi(order.order_type);
        const auto found = channelByName.constFind(channel);
        if (found == channelByName.constEnd()) {
            channelByName.insert(channel, result.channelRows.size());
            result.channelRows.append(
                {channel, 1, order.bill.subtotal, orderCharges, deductionsOf(order), total, paid, total});
        } else {
            AnalyticsChannelRow& row = result.channelRows[*found];
            row.orders += 1;
            row.itemSubtotal += order.bill.subtotal;
            row.charges += orderCharges;
            row.deductions += deductionsOf(order);
            row.net += total;
            row.paid += paid;
            row.averagePerOrder = row.net / row.orders;
        }
    }
    result.orderCount = int(revenue.size());
    result.unpaidOrderCount = result.orderCount - paidCount;
    result.averageTicket = result.orderCount > 0 ? result.netSales / result.orderCount : 0;
    result.paymentRows = paymentLines.sorted();
    result.chargeDeductionRows = chargeLines.sorted();
    sortByAmount(result.channelRows, [](const AnalyticsChannelRow& row) { return row.net; });

    QList<AnalyticsHourDatum> byHourSales = result.hourlyData;
    sortByAmount(byHourSales, [](const AnalyticsHourDatum& hour) { return hour.sales; });
    result.busiestHour = byHourSales.first();

    QList<const AnalyticsOrderItemRow*> counted;
    counted.reserve(items.size());
    // An order's lines come together: its id is looked up once.
    const QString* lastId = nullptr;
    bool lastCounted = false;
    for (const AnalyticsOrderItemRow& line : items) {
        if (!lastId || line.order_id != *lastId) {
            lastId = &line.order_id;
            lastCounted = revenueIds.contains(line.order_id);
        }
        if (lastCounted)
            counted.append(&line);
    }
    const CategoryLookup categories(menuItems, menuCategories);
    addItemRows(result, counted, categories);
    addCategoryRows(result, counted, categories);
    addRecentOrderRows(result, revenue, now);
    return result;
}

QList<AnalyticsKpiCard> analyticsKpiCards(const AnalyticsCalculation& c)
{
    return {
        {QStringLiteral("Net Sales"), formatCurrency(c.netSales), QStringLiteral("Non-cancelled orders in selected period.")},
        {QStringLiteral("Orders"), analyticsFormatNumber(c.orderCount),
         QString::number(c.completedOrderCount) + QStringLiteral(" completed - ") + QString::number(c.unpaidOrderCount) +
             QStringLiteral(" unpaid")},
        {QStringLiteral("Average Ticket Size"), formatCurrency(c.averageTicket),
         QStringLiteral("Net sales divided by non-cancelled orders.")},
        {QStringLiteral("Paid Collected"), formatCurrency(c.paidCollected),
         formatCurrency(c.pendingCollection) + QStringLiteral(" still unpaid")},
        {QStringLiteral("Item Subtotal"), formatCurrency(c.itemSubtotal), QStringLiteral("Before charges and discounts.")},
        {QStringLiteral("Charges"), formatCurrency(c.charges), QStringLiteral("Packaging, delivery, and custom charges.")},
        {QStringLiteral("Deductions"), formatCurrency(c.deductions), QStringLiteral("Percent and flat discounts.")},
        {QStringLiteral("Cancelled Value"), formatCurrency(c.cancelledValue),
         QStringLiteral("Cancelled orders excluded from sales.")},
    };
}

QList<AnalyticsSummaryHighlight> analyticsSummaryHighlights(const AnalyticsCalculation& c)
{
    double upi = 0;
    double cash = 0;
    for (const AnalyticsPaymentRow& row : c.paymentRows) {
        const QString label = row.label.toLower();
        if (label.contains(QLatin1String("upi")))
            upi += row.amount;
        else if (label.contains(QLatin1String("cash")))
            cash += row.amount;
    }
    const QString money = QStringLiteral(" - ");
    return {
        {QStringLiteral("Busiest Hour"), c.busiestHour.sales > 0
                                             ? c.busiestHour.label + money + formatCurrency(c.busiestHour.sales)
                                             : QStringLiteral("No sales yet")},
        {QStringLiteral("Best Item"), c.bestItem ? c.bestItem->name + money + formatCurrency(c.bestItem->revenue)
                                                 : QStringLiteral("No item sales yet")},
        {QStringLiteral("Best Category"), c.bestCategory
                                              ? c.bestCategory->category + money + formatCurrency(c.bestCategory->revenue)
                                              : QStringLiteral("No category sales yet")},
        {QStringLiteral("Payment Split"),
         QStringLiteral("UPI ") + formatCurrency(upi) + QStringLiteral(" - Cash ") + formatCurrency(cash)},
        {QStringLiteral("Pending Collection"), formatCurrency(c.pendingCollection)},
        {QStringLiteral("Discount Given"), formatCurrency(c.deductions)},
    };
}

} // namespace kobu
