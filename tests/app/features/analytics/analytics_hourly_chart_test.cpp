// Where the hourly chart draws its parts, for canvases and days as a table.
#include "app/features/analytics/analytics_hourly_chart.h"

#include <gtest/gtest.h>

namespace kobu::test {
namespace {

// Builds the full 24 hours from the few that have sales; the others get amount 0 and no orders.
// For {{23, 80}, {0, 40}} hour 0 passes over the first pair and takes 40 from the second. If an
// hour is listed twice, the last pair counts.
QList<AnalyticsHourDatum> day(std::initializer_list<std::pair<int, double>> sales)
{
    QList<AnalyticsHourDatum> hours;
    for (int hour = 0; hour < 24; ++hour) {
        double amount = 0;
        for (const auto& [h, value] : sales)
            amount = h == hour ? value : amount;
        hours.append({hour, QStringLiteral("%1:00").arg(hour, 2, 10, QLatin1Char('0')), amount, amount > 0 ? 1 : 0});
    }
    return hours;
}

TEST(AnalyticsHourlyChartTest, GeometryOfDaysAndCanvases)
{
    // The slot is the width less 38 on the left and 10 on the right, over 24 hours: 552 / 24 = 23
    // for 600 wide. Bars are 2 narrower than the slot but at least 4, a floor reached at 192 wide,
    // where 144 / 24 - 2 = 4.
    const struct {
        const char* name;
        QSizeF canvas;
        QList<AnalyticsHourDatum> hours;
        double slot;
        double barWidth;
        int tallBar; // -1: none
        QStringList gridLabels;
    } cases[] = {
        {"empty day", {600, 238}, day({}), 23, 21, -1, {"0", "0", "0", "0", "0"}},
        {"one peak at nine", {600, 238}, day({{9, 125000}}), 23, 21, 9, {"0", "31,250", "62,500", "93,750", "1,25,000"}},
        {"a canvas under 192 wide", {150, 238}, day({{23, 80}, {0, 40}}), 102.0 / 24, 4, 23, {"0", "20", "40", "60", "80"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const double maxSales = analyticsHourlyMaxSales(c.hours);
        const AnalyticsHourlyChartGeometry g = analyticsHourlyChartGeometry(c.canvas, c.hours, maxSales);
        // For a height of 238 the baseline is at 190 and the plot runs 172 up from it to 18.
        const double baseline = c.canvas.height() - 48;
        EXPECT_DOUBLE_EQ(g.plotHeight, c.canvas.height() - 66);
        EXPECT_EQ(g.baseline, QLineF(38, baseline, c.canvas.width() - 10, baseline));
        EXPECT_EQ(g.verticalAxis, QLineF(38, 18, 38, baseline));
        EXPECT_DOUBLE_EQ(g.slot, c.slot);

        QStringList labels;
        for (const AnalyticsChartGridLine& grid : g.gridLines)
            labels << grid.label.text;
        EXPECT_EQ(labels, c.gridLabels);
        // Grid lines run from the bottom up, so the last one marks the day's maximum.
        EXPECT_DOUBLE_EQ(g.gridLines.last().line.y1(), 18);
        EXPECT_EQ(g.gridLines.last().label.anchor, QPointF(32, 13));

        ASSERT_EQ(g.bars.size(), 24);
        for (int hour = 0; hour < 24; ++hour) {
            const QRectF& bar = g.bars.at(hour);
            EXPECT_DOUBLE_EQ(bar.left(), 38 + hour * c.slot + 1) << hour;
            EXPECT_DOUBLE_EQ(bar.width(), c.barWidth) << hour;
            EXPECT_DOUBLE_EQ(bar.bottom(), baseline) << hour;
            // Only the tallest bar and the empty hours have their height checked here; heights in
            // between are left to the next test.
            if (hour == c.tallBar)
                EXPECT_DOUBLE_EQ(bar.top(), 18) << hour;
            else if (c.hours.at(hour).sales == 0)
                EXPECT_DOUBLE_EQ(bar.height(), 0) << hour;
        }

        // 24 slots have 25 boundaries, both ends included. The sizes are asserted because the loop
        // indexes up to 24.
        ASSERT_EQ(g.tickLabels.size(), 25);
        ASSERT_EQ(g.ticks.size(), 25);
        for (int boundary = 0; boundary <= 24; ++boundary) {
            EXPECT_EQ(g.tickLabels.at(boundary).text, QStringLiteral("%1").arg(boundary, 2, 10, QLatin1Char('0')));
            EXPECT_DOUBLE_EQ(g.tickLabels.at(boundary).anchor.x(), 38 + boundary * c.slot);
            EXPECT_DOUBLE_EQ(g.tickLabels.at(boundary).anchor.y(), baseline + 7);
            EXPECT_EQ(g.ticks.at(boundary), QLineF(38 + boundary * c.slot, baseline, 38 + boundary * c.slot, baseline + 4));
        }
        EXPECT_EQ(g.caption.text, QStringLiteral("Hour boundaries from 00 to 24"));
        EXPECT_EQ(g.caption.anchor, QPointF(38 + g.plotWidth / 2, c.canvas.height() - 13));
    }
}

TEST(AnalyticsHourlyChartTest, HalfTheTopIsHalfTheHeight)
{
    const QList<AnalyticsHourDatum> hours = day({{12, 1000}, {13, 500}});
    const AnalyticsHourlyChartGeometry g = analyticsHourlyChartGeometry({600, 238}, hours, analyticsHourlyMaxSales(hours));
    // 1000 fills the plot height of 172, so 500 takes 86. The third of the five grid lines lies at
    // that same half, 190 - 86 = 104.
    EXPECT_DOUBLE_EQ(g.bars.at(13).height(), 172.0 / 2);
    EXPECT_DOUBLE_EQ(g.gridLines.at(2).line.y1(), 190 - 86);
}

} // namespace
} // namespace kobu::test
