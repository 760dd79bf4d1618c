/*
 * Turns the figures of one AnalyticsCalculation into display text, with no state kept between
 * calls. Each table function pairs a list of column specs with rows whose cells follow the same
 * order, and analyticsTableSections gathers those tables under titles. The bar functions keep the
 * raw number beside a formatted caption, so analyticsBarFractions can scale the bars of a list
 * against each other. Rows come out in the order the calculation holds them: nothing is sorted or
 * summed here, and only the menu performance table cuts its list.
 */
#include "app/features/analytics/analytics_tables.h"

#include "app/features/analytics/analytics_periods.h"
#include "app/shared/utils/row_values.h"

#include <algorithm>

namespace kobu {

namespace {

// Turns a zero-based position into a rank, so index 0 shows as "1". The rank is purely the place
// in the list: equal figures still get different ranks.
QString rank(qsizetype index)
{
    return QString::number(index + 1);
}

QString count(qint64 value)
{
    return QString::number(value);
}

// Adds an "s" for anything but exactly 1: 0 gives "0 orders", 1 gives "1 order", 2 gives "2
// orders". This fits only words whose plural is a plain "s".
QString plural(qint64 value, const char* word)
{
    return count(value) + QLatin1Char(' ') + QLatin1String(word) + (value == 1 ? QString() : QStringLiteral("s"));
}

} // namespace

QStringList AnalyticsTableData::columnLabels() const
{
    QStringList labels;
    for (const AnalyticsTableColumnSpec& column : columns)
        labels << column.label;
    return labels;
}

// Builds columns without a width of their own. The table grid then either measures their text or
// gives them equal shares, depending on its look. The bool marks a numeric column, which is drawn
// right-aligned and, in AnalyticsDataTable, emphasised.
QList<AnalyticsTableColumnSpec> analyticsColumns(std::initializer_list<std::pair<const char*, bool>> labels)
{
    QList<AnalyticsTableColumnSpec> columns;
    for (const auto& [label, numeric] : labels)
        columns.append({QString::fromUtf8(label), numeric, std::nullopt});
    return columns;
}

// The cells of a row have to stay in the order of the column list above them. The grid pads short
// rows and cuts long ones without complaint, so a cell added or moved on one side alone ends up
// under the wrong heading.
AnalyticsTableData analyticsTopItemsTable(const AnalyticsCalculation& c)
{
    AnalyticsTableData table {analyticsColumns({{"Rank", false}, {"Item", false}, {"Category", false}, {"Qty", true},
                                                {"Revenue", true}, {"Share", true}}),
                              {}, QStringLiteral("No item sales found for this period."), 640};
    for (qsizetype i = 0; i < c.topItems.size(); ++i) {
        const AnalyticsTopItemRow& row = c.topItems.at(i);
        table.rows.append({rank(i), row.name, row.category, count(row.quantity), formatCurrency(row.revenue),
                           analyticsFormatPercent(row.share)});
    }
    return table;
}

AnalyticsTableData analyticsMenuPerformanceTable(const AnalyticsCalculation& c)
{
    AnalyticsTableData table {analyticsColumns({{"Rank", false}, {"Item", false}, {"Category", false}, {"Qty", true},
                                                {"Orders", true}, {"Avg Price", true}, {"Revenue", true}}),
                              {}, QStringLiteral("No menu performance data found."), 640};
    // Takes the first 30 rows as they stand, or fewer when there are fewer. The "Top 30 menu items
    // by revenue" subtitle in analyticsTableSections therefore relies on itemRows arriving sorted
    // by revenue, and on this number staying the same.
    for (qsizetype i = 0; i < std::min<qsizetype>(c.itemRows.size(), 30); ++i) {
        const AnalyticsTopItemRow& row = c.itemRows.at(i);
        table.rows.append({rank(i), row.name, row.category, count(row.quantity), count(row.orders),
                           formatCurrency(row.averagePrice), formatCurrency(row.revenue)});
    }
    return table;
}

AnalyticsTableData analyticsCategoryTable(const AnalyticsCalculation& c)
{
    AnalyticsTableData table {analyticsColumns({{"Rank", false}, {"Category", false}, {"Qty", true}, {"Revenue", true},
                                                {"Lines", true}, {"Avg Line", true}}),
                              {}, QStringLiteral("No category data found."), 640};
    for (qsizetype i = 0; i < c.categoryRows.size(); ++i) {
        const AnalyticsCategoryRow& row = c.categoryRows.at(i);
        table.rows.append({rank(i), row.category, count(row.quantity), formatCurrency(row.revenue), count(row.lines),
                           formatCurrency(row.averagePerLine)});
    }
    return table;
}

AnalyticsTableData analyticsPaymentTable(const AnalyticsCalculation& c)
{
    // The one table here with fixed widths. Where the grid shares out its width they act as
    // proportions of their sum, 390: at 780 pixels the columns get 300, 180 and 300. Where it uses
    // natural widths they are taken as pixels, and 390 already exceeds the minimum of 360.
    AnalyticsTableData table {{{QStringLiteral("Payment Method"), false, 150},
                               {QStringLiteral("Orders"), true, 90},
                               {QStringLiteral("Amount"), true, 150}},
                              {}, QStringLiteral("No payment data found."), 360};
    for (const AnalyticsPaymentRow& row : c.paymentRows)
        table.rows.append({row.label, count(row.orders), formatCurrency(row.amount)});
    return table;
}

AnalyticsTableData analyticsRecentOrdersTable(const AnalyticsCalculation& c)
{
    // The rows come ready-made from the calculation and are passed on untouched, so the code that
    // fills recentOrderRows has to keep to these six columns and their order.
    return {analyticsColumns({{"Order", false}, {"Date", false}, {"Channel", false}, {"Status", false}, {"Total", true},
                              {"Payment", false}}),
            c.recentOrderRows, QStringLiteral("No orders found in this period."), 640};
}

AnalyticsTableData analyticsChannelTable(const AnalyticsCalculation& c)
{
    AnalyticsTableData table {analyticsColumns({{"Channel", false}, {"Orders", true}, {"Items", true}, {"Charges", true},
                                                {"Deductions", true}, {"Net", true}, {"Paid", true}, {"Avg", true}}),
                              {}, QStringLiteral("No channel data found."), 640};
    for (const AnalyticsChannelRow& row : c.channelRows)
        table.rows.append({row.channel, count(row.orders), formatCurrency(row.itemSubtotal), formatCurrency(row.charges),
                           formatCurrency(row.deductions), formatCurrency(row.net), formatCurrency(row.paid),
                           formatCurrency(row.averagePerOrder)});
    return table;
}

AnalyticsTableData analyticsChargeTable(const AnalyticsCalculation& c)
{
    AnalyticsTableData table {analyticsColumns({{"Type", false}, {"Label", false}, {"Amount", true}}), {},
                              QStringLiteral("No charges or deductions found."), 640};
    for (const AnalyticsChargeDeductionRow& row : c.chargeDeductionRows)
        table.rows.append({row.type, row.label, formatCurrency(row.amount)});
    return table;
}

// Builds all the tables at once, including those without rows; such a table keeps its columns and
// carries its own message for the empty case. The "Top 10" and "Last 20" in the texts are limits
// applied by the calculation, so they have to be changed together with it.
QList<AnalyticsTableSection> analyticsTableSections(const AnalyticsCalculation& c)
{
    return {
        {QStringLiteral("Top 10 Items Table"), QStringLiteral("Quantity, revenue share, and category details."),
         analyticsTopItemsTable(c)},
        {QStringLiteral("Menu Performance"),
         QStringLiteral("Top 30 menu items by revenue. Useful for deciding what to promote, review, improve, or retire."),
         analyticsMenuPerformanceTable(c)},
        {QStringLiteral("Top Categories Table"), QString(), analyticsCategoryTable(c)},
        {QStringLiteral("Payment Reconciliation Table"), QString(), analyticsPaymentTable(c)},
        {QStringLiteral("Recent Orders Included"), QStringLiteral("Last 20 non-cancelled orders inside this report period."),
         analyticsRecentOrdersTable(c)},
        {QStringLiteral("Channel Profitability Table"),
         QStringLiteral("Net sales after charges and deductions, not ingredient-cost profit."), analyticsChannelTable(c)},
        {QStringLiteral("Charges and Deductions Table"), QString(), analyticsChargeTable(c)},
    };
}

QList<AnalyticsBarDatum> analyticsChannelBars(const AnalyticsCalculation& c)
{
    QList<AnalyticsBarDatum> bars;
    // The bar's length comes from net, while the caption tells the order count and the average.
    // Net may differ in sign from channel to channel; analyticsBarFractions copes with values
    // below zero.
    for (const AnalyticsChannelRow& row : c.channelRows)
        bars.append({row.channel, row.net,
                     count(row.orders) + QStringLiteral(" orders - avg ") + formatCurrency(row.averagePerOrder)});
    return bars;
}

QList<AnalyticsBarDatum> analyticsPaymentBars(const AnalyticsCalculation& c)
{
    QList<AnalyticsBarDatum> bars;
    for (const AnalyticsPaymentRow& row : c.paymentRows)
        bars.append({row.label, row.amount, plural(row.orders, "order")});
    return bars;
}

QList<AnalyticsBarDatum> analyticsTopItemBars(const AnalyticsCalculation& c)
{
    QList<AnalyticsBarDatum> bars;
    for (const AnalyticsTopItemRow& row : c.topItems)
        bars.append({row.name, row.revenue,
                     count(row.quantity) + QStringLiteral(" sold - ") + analyticsFormatPercent(row.share) +
                         QStringLiteral(" of sales")});
    return bars;
}

QList<AnalyticsBarDatum> analyticsChargeBars(const AnalyticsCalculation& c)
{
    QList<AnalyticsBarDatum> bars;
    // Type and label are joined because the bar list mixes charges and deductions, and the label
    // alone would not tell which of the two a bar stands for. The caption stays empty.
    for (const AnalyticsChargeDeductionRow& row : c.chargeDeductionRows)
        bars.append({row.type + QStringLiteral(": ") + row.label, row.amount, QString()});
    return bars;
}

QList<AnalyticsBarDatum> analyticsCategoryBars(const AnalyticsCalculation& c)
{
    QList<AnalyticsBarDatum> bars;
    for (const AnalyticsCategoryRow& row : c.categoryRows)
        bars.append({row.category, row.revenue, count(row.quantity) + QStringLiteral(" items sold")});
    return bars;
}

std::optional<QList<double>> analyticsBarFractions(const QList<AnalyticsBarDatum>& bars)
{
    // Starting from 0 means negative values never set the scale. A list holding nothing above zero
    // leaves it at 0, which the check below turns into "no chart" before anything is divided by
    // it.
    double scale = 0;
    for (const AnalyticsBarDatum& bar : bars)
        scale = std::max(scale, bar.value);
    if (bars.isEmpty() || !(scale > 0))
        return std::nullopt;
    QList<double> fractions;
    // With values 200, 50 and 4 the scale is 200 and the fractions are 1, 0.25 and 0.04, the last
    // raised from 0.02. A value of -50 would give -0.25 and is raised to 0.04 as well, so the
    // result stays between 0.04 and 1 and has one entry per bar, in the same order.
    for (const AnalyticsBarDatum& bar : bars)
        fractions.append(std::max(0.04, bar.value / scale));
    return fractions;
}

} // namespace kobu
