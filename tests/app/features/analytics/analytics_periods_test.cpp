// Report periods, their bounds and the shared formatting, as tables.
#include "app/features/analytics/analytics_periods.h"

#include "tests/support/time_zone.h"

#include <gtest/gtest.h>

namespace kobu::test {
namespace {

// Runs the test body in Berlin time, which changes its clocks.
class AnalyticsPeriodsTest : public ::testing::Test {
private:
    // GoogleTest builds a new fixture object for each test, so the zone is set before the body
    // runs, and the member's lifetime ends with that test.
    ScopedTimeZone m_zone {"Europe/Berlin"};
};

// Each case changes only the dates its mode reads and compares the whole range, both ends and the
// caption, so a wrong month name or a missing leading zero fails as a wrong date does.
TEST_F(AnalyticsPeriodsTest, EachModeGivesItsPeriod)
{
    const QDate today(2026, 1, 15); // a Thursday
    // From Thursday 15 January this gives the day itself, the week from Monday the 12th and the
    // month from the 1st to the 31st. The copies below start from it and replace single fields.
    const AnalyticsPeriodDates start = AnalyticsPeriodDates::startingOn(today);
    AnalyticsPeriodDates yesterday = start;
    yesterday.daily = today.addDays(-1);
    AnalyticsPeriodDates custom = start;
    custom.rangeStart = QDate(2025, 12, 20);
    custom.rangeEnd = QDate(2026, 1, 4);
    AnalyticsPeriodDates wednesday = start;
    wednesday.weeklyStart = QDate(2026, 1, 7);
    const struct {
        const char* name;
        AnalyticsReportMode mode;
        AnalyticsPeriodDates dates;
        AnalyticsRangeInfo expected;
    } cases[] = {
        {"today", AnalyticsReportMode::daily, start, {today, today, QStringLiteral("Daily Report - 15 Jan 2026")}},
        {"yesterday", AnalyticsReportMode::daily, yesterday,
         {QDate(2026, 1, 14), QDate(2026, 1, 14), QStringLiteral("Daily Report - 14 Jan 2026")}},
        {"this week from Monday", AnalyticsReportMode::weekly, start,
         {QDate(2026, 1, 12), QDate(2026, 1, 18), QStringLiteral("Weekly Report - 12 Jan 2026 to 18 Jan 2026")}},
        {"a week picked on a Wednesday stays there", AnalyticsReportMode::weekly, wednesday,
         {QDate(2026, 1, 7), QDate(2026, 1, 13), QStringLiteral("Weekly Report - 07 Jan 2026 to 13 Jan 2026")}},
        {"this month", AnalyticsReportMode::monthly, start,
         {QDate(2026, 1, 1), QDate(2026, 1, 31), QStringLiteral("Monthly / Custom Report - 01 Jan 2026 to 31 Jan 2026")}},
        {"custom", AnalyticsReportMode::monthly, custom,
         {QDate(2025, 12, 20), QDate(2026, 1, 4),
          QStringLiteral("Monthly / Custom Report - 20 Dec 2025 to 04 Jan 2026")}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(analyticsActiveRange(c.mode, c.dates), c.expected) << c.name;
    // The last day of a leap February must be found as the 29th.
    EXPECT_EQ(AnalyticsPeriodDates::startingOn(QDate(2024, 2, 29)).rangeEnd, QDate(2024, 2, 29));
    // 1 March 2026 is a Sunday, the last day of its week, so the Monday before it lies in
    // February.
    EXPECT_EQ(AnalyticsPeriodDates::startingOn(QDate(2026, 3, 1)).weeklyStart, QDate(2026, 2, 23));
}

// Both ends count. From 1 January to 31 March 2026 is 31 + 28 + 31 = 90 days and passes, while 1
// April makes 91 and is refused with the last end that would fit. A single day is a valid range.
TEST_F(AnalyticsPeriodsTest, NinetyDaysAtMost)
{
    const struct {
        QDate start;
        QDate end;
        std::optional<QString> problem;
    } cases[] = {
        {QDate(2026, 1, 1), QDate(2026, 3, 31), std::nullopt},
        {QDate(2026, 1, 1), QDate(2026, 4, 1),
         QStringLiteral("Reports are capped at 90 days per export. Select an end date on or before 31 Mar 2026.")},
        {QDate(2026, 1, 2), QDate(2026, 1, 1), QStringLiteral("The start date cannot be after the end date.")},
        {QDate(2026, 1, 1), QDate(2026, 1, 1), std::nullopt},
    };
    // The caption is left empty, as the expected answers differ by the dates alone. No value means
    // the range may be loaded.
    for (const auto& c : cases)
        EXPECT_EQ(analyticsRangeProblem({c.start, c.end, {}}), c.problem) << c.start.toString().toStdString();
}

// The end bound is the midnight after the last day, so a period is read as from the start up to,
// but not including, the end. Berlin is one hour ahead of UTC in winter and two in summer: 29
// March starts at 23:00 UTC the evening before and ends at 22:00 UTC.
TEST_F(AnalyticsPeriodsTest, BoundsAreLocalMidnightsAcrossClockChanges)
{
    const struct {
        const char* name;
        QDate start;
        QDate end;
        QString startUtc;
        QString endUtc;
    } cases[] = {
        {"winter day", QDate(2026, 1, 15), QDate(2026, 1, 15), QStringLiteral("2026-01-14T23:00:00.000Z"),
         QStringLiteral("2026-01-15T23:00:00.000Z")},
        // 23 hours: the clocks go forward on 29 March.
        {"spring change", QDate(2026, 3, 29), QDate(2026, 3, 29), QStringLiteral("2026-03-28T23:00:00.000Z"),
         QStringLiteral("2026-03-29T22:00:00.000Z")},
        // 25 hours: back on 25 October.
        {"autumn change", QDate(2026, 10, 25), QDate(2026, 10, 25), QStringLiteral("2026-10-24T22:00:00.000Z"),
         QStringLiteral("2026-10-25T23:00:00.000Z")},
        {"week over the change", QDate(2026, 3, 23), QDate(2026, 3, 29), QStringLiteral("2026-03-22T23:00:00.000Z"),
         QStringLiteral("2026-03-29T22:00:00.000Z")},
    };
    for (const auto& c : cases) {
        const AnalyticsPeriodBounds bounds = analyticsPeriodBounds({c.start, c.end, {}});
        EXPECT_EQ(bounds.startUtc, c.startUtc) << c.name;
        EXPECT_EQ(bounds.endUtc, c.endUtc) << c.name;
    }
}

// A date after today is drawn back to today, and an earlier one is kept.
TEST_F(AnalyticsPeriodsTest, PickerNeverOpensAfterToday)
{
    const QDate today(2026, 1, 15);
    EXPECT_EQ(analyticsPickerInitialDate(QDate(2026, 1, 31), today), today);
    EXPECT_EQ(analyticsPickerInitialDate(QDate(2026, 1, 2), today), QDate(2026, 1, 2));
}

// Digits are grouped the Indian way, the last three and then pairs, so 1234567.5 gives
// 12,34,567.5. At most three decimals are kept, and a negative number is shown as 0.
TEST_F(AnalyticsPeriodsTest, NumbersDatesAndPercents)
{
    const struct {
        double value;
        const char* number;
    } numbers[] = {{0, "0"}, {125000, "1,25,000"}, {1234567.5, "12,34,567.5"}, {0.12345, "0.123"}, {-5, "0"}, {42, "42"}};
    for (const auto& n : numbers)
        EXPECT_EQ(analyticsFormatNumber(n.value), QLatin1String(n.number)) << n.value;
    EXPECT_EQ(analyticsFormatPercent(61.88118), QStringLiteral("61.881%"));
    EXPECT_EQ(analyticsFormatDisplayDate(QDate(2026, 1, 5)), QStringLiteral("05 Jan 2026"));
    EXPECT_EQ(analyticsDateInputValue(QDate(2026, 1, 5)), QStringLiteral("2026-01-05"));
    // The first hour of the day is written as 12 AM, not 00, and the day comes before the month.
    EXPECT_EQ(analyticsFormatDateTimeForDisplay(QDateTime(QDate(2026, 1, 5), QTime(0, 7, 9))),
              QStringLiteral("05/01/2026, 12:07:09 AM"));
    // A missing time is shown as empty text.
    EXPECT_EQ(analyticsFormatDateTimeForDisplay(std::nullopt), QString());
}

} // namespace
} // namespace kobu::test
