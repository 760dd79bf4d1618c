/*
 * Turns a report mode and its selected dates into a range of local days, checks that range and
 * converts it to the UTC bounds that orders are read by. analyticsPeriodBounds does no checking
 * itself, so analyticsRangeProblem has to be asked first. Date texts use one fixed locale, so
 * month names and AM/PM do not change with the system's language.
 */
#include "app/features/analytics/analytics_periods.h"

#include "app/shared/bill/orders_day.h"
#include "app/shared/utils/row_values.h"

#include <QLocale>


namespace kobu {

namespace {

QLocale usLocale()
{
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

// The largest distance the 90-day cap allows between a period's two dates.
constexpr int kMaxDaysApart = 89;

} // namespace

AnalyticsPeriodDates AnalyticsPeriodDates::startingOn(const QDate& today)
{
    // The last day of the month may lie after today.
    return {today, analyticsGetMonday(today), QDate(today.year(), today.month(), 1),
            QDate(today.year(), today.month(), today.daysInMonth())};
}

QDate analyticsGetMonday(const QDate& date)
{
    // dayOfWeek runs from 1 for Monday to 7 for Sunday: a Monday stays, Wednesday the 14th goes
    // back 2 days to the 12th, and a Sunday goes back 6.
    return date.addDays(-(date.dayOfWeek() - 1));
}

QDate analyticsAddDays(const QDate& date, int days)
{
    return date.addDays(days);
}

bool analyticsRangeExceedsKobuReportLimit(const QDate& start, const QDate& end)
{
    // daysTo leaves out the first day, so 89 apart is 90 days of report. It is negative for a
    // reversed range, which therefore passes this test.
    return start.daysTo(end) > kMaxDaysApart;
}

QDate analyticsMaxEndFor(const QDate& start)
{
    return start.addDays(kMaxDaysApart);
}

AnalyticsRangeInfo analyticsActiveRange(AnalyticsReportMode mode, const AnalyticsPeriodDates& dates)
{
    switch (mode) {
    case AnalyticsReportMode::daily:
        return {dates.daily, dates.daily, QStringLiteral("Daily Report - ") + analyticsFormatDisplayDate(dates.daily)};
    case AnalyticsReportMode::weekly: {
        // Both ends belong to the range, so 6 days on makes a week of seven.
        const QDate end = analyticsAddDays(dates.weeklyStart, 6);
        return {dates.weeklyStart, end,
                QStringLiteral("Weekly Report - ") + analyticsFormatDisplayDate(dates.weeklyStart) + QStringLiteral(" to ") +
                    analyticsFormatDisplayDate(end)};
    }
    case AnalyticsReportMode::monthly:
        break;
    }
    return {dates.rangeStart, dates.rangeEnd,
            QStringLiteral("Monthly / Custom Report - ") + analyticsFormatDisplayDate(dates.rangeStart) +
                QStringLiteral(" to ") + analyticsFormatDisplayDate(dates.rangeEnd)};
}

std::optional<QString> analyticsRangeProblem(const AnalyticsRangeInfo& range)
{
    // Tested before the cap, because the cap does not catch reversed dates.
    if (range.start > range.end)
        return QStringLiteral("The start date cannot be after the end date.");
    if (analyticsRangeExceedsKobuReportLimit(range.start, range.end))
        return QStringLiteral("Reports are capped at 90 days per export. Select an end date on or before ") +
               analyticsFormatDisplayDate(analyticsMaxEndFor(range.start)) + QStringLiteral(".");
    return std::nullopt;
}

AnalyticsPeriodBounds analyticsPeriodBounds(const AnalyticsRangeInfo& range)
{
    // The end day is included, so the upper bound is the start of the day after it. Asking for the
    // start of each local day, rather than adding 24 hours, stays right on days a clock change
    // makes shorter or longer.
    return {isoUtc(range.start.startOfDay()), isoUtc(analyticsAddDays(range.end, 1).startOfDay())};
}

QDate analyticsPickerInitialDate(const QDate& initial, const QDate& today)
{
    return initial > today ? today : initial;
}

QString analyticsFormatDisplayDate(const QDate& date)
{
    return usLocale().toString(date, QStringLiteral("dd MMM yyyy"));
}

QString analyticsDateInputValue(const QDate& date)
{
    return usLocale().toString(date, QStringLiteral("yyyy-MM-dd"));
}

QString analyticsFormatDateTimeForDisplay(const std::optional<QDateTime>& value)
{
    if (!value || !value->isValid())
        return {};
    return usLocale().toString(*value, QStringLiteral("dd/MM/yyyy, h:mm:ss AP"));
}

QString analyticsFormatNumber(double value)
{
    return formatIndianNumber(value);
}

QString analyticsFormatPercent(double value)
{
    return analyticsFormatNumber(value) + QStringLiteral("%");
}

} // namespace kobu
