/*
 * Holds the figures of one report as plain values, with the functions that fill and read them.
 * computeAnalytics turns orders, item lines and menu rows into a single AnalyticsCalculation, and
 * the cards and highlights are built from that result alone, without going back to the orders. The
 * per-order functions break one order into labelled amounts, and the merge functions work on lists
 * of such rows. The functions take their input by const reference and hand back new values, so a
 * caller's rows stay as they were.
 */
#pragma once

#include "app/features/analytics/analytics_records.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Every figure of the Analytics tab, computed afresh from the loaded rows.
// Amounts are those of each order's bill; nothing is rounded here.
namespace kobu {

// The hourly chart places a bar at hour times a 24th of the plot width, so hour has to lie in 0 to
// 23 for the bar to stay inside the plot.
struct AnalyticsHourDatum {
    int hour = 0;
    QString label;
    double sales = 0;
    int orders = 0;

    // Compares field by field with doubles taken exactly, so two amounts that differ only by a
    // floating-point remainder count as different rows.
    bool operator==(const AnalyticsHourDatum&) const = default;
};

struct AnalyticsPaymentRow {
    QString label;
    double amount = 0;
    int orders = 0;

    bool operator==(const AnalyticsPaymentRow&) const = default;
};

struct AnalyticsChargeDeductionRow {
    QString label;
    double amount = 0;
    QString type; // "Charge" or "Deduction"

    bool operator==(const AnalyticsChargeDeductionRow&) const = default;
};

struct AnalyticsTopItemRow {
    QString name;
    QString category;
    qint64 quantity = 0;
    double revenue = 0;
    int orders = 0; // item lines counted
    double averagePrice = 0;
    double share = 0; // percent of net sales

    bool operator==(const AnalyticsTopItemRow&) const = default;
};

struct AnalyticsCategoryRow {
    QString category;
    qint64 quantity = 0;
    double revenue = 0;
    int lines = 0;
    double averagePerLine = 0;

    bool operator==(const AnalyticsCategoryRow&) const = default;
};

struct AnalyticsChannelRow {
    QString channel;
    int orders = 0;
    double itemSubtotal = 0;
    double charges = 0;
    double deductions = 0;
    double net = 0;
    double paid = 0;
    double averagePerOrder = 0;

    bool operator==(const AnalyticsChannelRow&) const = default;
};

struct AnalyticsKpiCard {
    QString title;
    QString value;
    QString caption;

    bool operator==(const AnalyticsKpiCard&) const = default;
};

struct AnalyticsSummaryHighlight {
    QString metric;
    QString result;

    bool operator==(const AnalyticsSummaryHighlight&) const = default;
};

// A default-made value is a complete empty report: zero amounts and counts, empty lists and no
// best item or category.
struct AnalyticsCalculation {
    double netSales = 0;
    double itemSubtotal = 0;
    double charges = 0;
    double deductions = 0;
    double paidCollected = 0;
    double pendingCollection = 0;
    double cancelledValue = 0;
    int orderCount = 0;
    int unpaidOrderCount = 0;
    int completedOrderCount = 0;
    double averageTicket = 0;
    QList<AnalyticsHourDatum> hourlyData;
    QList<AnalyticsPaymentRow> paymentRows;
    QList<AnalyticsChargeDeductionRow> chargeDeductionRows;
    QList<AnalyticsTopItemRow> topItems;
    QList<AnalyticsTopItemRow> itemRows;
    QList<AnalyticsCategoryRow> categoryRows;
    QList<AnalyticsChannelRow> channelRows;
    // Not optional, unlike the two fields below: a default value reads as hour 0 with no sales, so
    // check its sales or orders before naming it as an hour.
    AnalyticsHourDatum busiestHour;
    // May hold nothing, so test it before reading; the same goes for the best category.
    std::optional<AnalyticsTopItemRow> bestItem;
    std::optional<AnalyticsCategoryRow> bestCategory;
    // Cells are told apart by position alone, so the code that fills a row and the code that shows
    // it must agree on the column order.
    QList<QStringList> recentOrderRows;
};

// now stands in for an order without a creation time.
AnalyticsCalculation computeAnalytics(const QList<AnalyticsOrderRow>& orders, const QList<AnalyticsOrderItemRow>& items,
                                      const QList<AnalyticsMenuItemRow>& menuItems,
                                      const QList<AnalyticsMenuCategoryRow>& menuCategories, const QDateTime& now);

double analyticsPaidCollectionForOrder(const AnalyticsOrderRow& order);
QList<AnalyticsPaymentRow> analyticsPaymentBreakdownForOrder(const AnalyticsOrderRow& order);
// The charge lines the order's bill shows, else its stored charges total.
QList<AnalyticsChargeDeductionRow> analyticsChargesForOrder(const AnalyticsOrderRow& order);
QList<AnalyticsChargeDeductionRow> analyticsDeductionsForOrder(const AnalyticsOrderRow& order);
// Same label, one row: first-met order, then largest amount first.
QList<AnalyticsPaymentRow> analyticsMergeAmountRows(const QList<AnalyticsPaymentRow>& rows);
QList<AnalyticsChargeDeductionRow> analyticsMergeChargeDeductionRows(const QList<AnalyticsChargeDeductionRow>& rows);

QList<AnalyticsKpiCard> analyticsKpiCards(const AnalyticsCalculation& calculation);
QList<AnalyticsSummaryHighlight> analyticsSummaryHighlights(const AnalyticsCalculation& calculation);

} // namespace kobu
