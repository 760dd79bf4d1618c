#pragma once

#include "app/features/analytics/analytics_calculation.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The Analytics page's tables and bar lists as data: the page draws them
// and the PDF prints the same tables.
namespace kobu {

struct AnalyticsTableColumnSpec {
    QString label;
    bool numeric = false;
    std::optional<double> width;
};

struct AnalyticsTableData {
    QList<AnalyticsTableColumnSpec> columns;
    QList<QStringList> rows;
    QString emptyMessage;
    double minWidth = 640;

    QStringList columnLabels() const;
};

QList<AnalyticsTableColumnSpec> analyticsColumns(std::initializer_list<std::pair<const char*, bool>> labels);

AnalyticsTableData analyticsTopItemsTable(const AnalyticsCalculation& calculation);
AnalyticsTableData analyticsMenuPerformanceTable(const AnalyticsCalculation& calculation);
AnalyticsTableData analyticsCategoryTable(const AnalyticsCalculation& calculation);
AnalyticsTableData analyticsPaymentTable(const AnalyticsCalculation& calculation);
AnalyticsTableData analyticsRecentOrdersTable(const AnalyticsCalculation& calculation);
AnalyticsTableData analyticsChannelTable(const AnalyticsCalculation& calculation);
AnalyticsTableData analyticsChargeTable(const AnalyticsCalculation& calculation);

// A table of the page with its shell's title and subtitle.
struct AnalyticsTableSection {
    QString title;
    QString subtitle;
    AnalyticsTableData table;
};
// The seven tables in the order the page and the PDF show them.
QList<AnalyticsTableSection> analyticsTableSections(const AnalyticsCalculation& calculation);

struct AnalyticsBarDatum {
    QString label;
    double value = 0;
    QString caption;

    bool operator==(const AnalyticsBarDatum&) const = default;
};

QList<AnalyticsBarDatum> analyticsChannelBars(const AnalyticsCalculation& calculation);
QList<AnalyticsBarDatum> analyticsPaymentBars(const AnalyticsCalculation& calculation);
QList<AnalyticsBarDatum> analyticsTopItemBars(const AnalyticsCalculation& calculation);
QList<AnalyticsBarDatum> analyticsChargeBars(const AnalyticsCalculation& calculation);
QList<AnalyticsBarDatum> analyticsCategoryBars(const AnalyticsCalculation& calculation);

// A bar's filled share of its track: value over the largest, never below
// 0.04 so every bar stays visible; none when the list draws no chart.
std::optional<QList<double>> analyticsBarFractions(const QList<AnalyticsBarDatum>& bars);

} // namespace kobu
