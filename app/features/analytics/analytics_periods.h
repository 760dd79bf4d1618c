#pragma once

#include "app/features/analytics/analytics_records.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

// Report periods and the texts the Analytics tab, page and PDF share.
namespace kobu {

// The dates a report may cover: from here to today.
inline const QDate kAnalyticsFirstPickableDate {2020, 1, 1};

// The selected dates of each mode.
struct AnalyticsPeriodDates {
    QDate daily;
    QDate weeklyStart;
    QDate rangeStart;
    QDate rangeEnd;

    // Today's report, this week from Monday, this month whole.
    static AnalyticsPeriodDates startingOn(const QDate& today);

    bool operator==(const AnalyticsPeriodDates&) const = default;
};

QDate analyticsGetMonday(const QDate& date);
// Calendar days, so a period never loses or gains an hour across a clock change.
QDate analyticsAddDays(const QDate& date, int days);
// More than 90 calendar days, both ends counted.
bool analyticsRangeExceedsKobuReportLimit(const QDate& start, const QDate& end);
QDate analyticsMaxEndFor(const QDate& start);

AnalyticsRangeInfo analyticsActiveRange(AnalyticsReportMode mode, const AnalyticsPeriodDates& dates);

// Why the period cannot be loaded, or none when it can.
std::optional<QString> analyticsRangeProblem(const AnalyticsRangeInfo& range);

// The half-open UTC interval from the start's local midnight to the local
// midnight after the end, as the store compares instants.
struct AnalyticsPeriodBounds {
    QString startUtc;
    QString endUtc;
};
AnalyticsPeriodBounds analyticsPeriodBounds(const AnalyticsRangeInfo& range);

// The picker opens on the initial date, or on today when that is later.
QDate analyticsPickerInitialDate(const QDate& initial, const QDate& today);

QString analyticsFormatDisplayDate(const QDate& date);
QString analyticsDateInputValue(const QDate& date);
// "dd/MM/yyyy, h:mm:ss AM"; empty without a value.
QString analyticsFormatDateTimeForDisplay(const std::optional<QDateTime>& value);
// Indian digit grouping, at most three decimals, never negative.
QString analyticsFormatNumber(double value);
QString analyticsFormatPercent(double value);

} // namespace kobu
