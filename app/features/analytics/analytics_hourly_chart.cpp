/*
 * Lays out the hourly chart as lines, rectangles and anchored texts inside fixed margins. Bars,
 * ticks and hour labels share one slot width, a 24th of the plot, which keeps each bar between the
 * boundaries of its hour. The caller passes the maximum in; taken from analyticsHourlyMaxSales
 * over the same hours, it keeps bars from rising above the plot.
 */
#include "app/features/analytics/analytics_hourly_chart.h"

#include "app/features/analytics/analytics_periods.h"

#include <algorithm>

namespace kobu {

AnalyticsHourlyChartGeometry analyticsHourlyChartGeometry(const QSizeF& size, const QList<AnalyticsHourDatum>& hours,
                                                          double maxSales)
{
    using G = AnalyticsHourlyChartGeometry;
    const double width = size.width();
    const double height = size.height();
    G geometry;
    // A canvas smaller than its margins, 48 across or 66 down, would give a negative plot; the
    // floor of 1 keeps slots and heights positive.
    geometry.plotWidth = std::max(1.0, width - G::kLeft - G::kRight);
    geometry.plotHeight = std::max(1.0, height - G::kTop - G::kBottom);
    const double baseY = height - G::kBottom;
    const double rightX = width - G::kRight;
    // The divisor of the bar heights: without sales it is 1, not 0.
    const double top = std::max(1.0, maxSales);

    geometry.baseline = QLineF(G::kLeft, baseY, rightX, baseY);
    geometry.verticalAxis = QLineF(G::kLeft, G::kTop, G::kLeft, baseY);

    for (double fraction : {0.0, 0.25, 0.5, 0.75, 1.0}) {
        // y grows downwards, so heights are subtracted from the base.
        const double y = baseY - geometry.plotHeight * fraction;
        geometry.gridLines.append({QLineF(G::kLeft, y, rightX, y),
                                   {analyticsFormatNumber(fraction * maxSales), QPointF(G::kLeft - 6, y - 5), 9}});
    }

    geometry.slot = geometry.plotWidth / 24;
    // A width of 648 gives a plot of 600, slots of 25 and bars of 23; hour 10 starts at 38 + 250 +
    // 1 = 289.
    const double barWidth = std::max(4.0, geometry.slot - 2);
    for (const AnalyticsHourDatum& hour : hours) {
        const double barHeight = hour.sales / top * geometry.plotHeight;
        geometry.bars.append(QRectF(G::kLeft + hour.hour * geometry.slot + 1, baseY - barHeight, barWidth, barHeight));
    }

    for (int boundary = 0; boundary <= 24; ++boundary) {
        const double x = G::kLeft + boundary * geometry.slot;
        geometry.ticks.append(QLineF(x, baseY, x, baseY + 4));
        geometry.tickLabels.append({QStringLiteral("%1").arg(boundary, 2, 10, QLatin1Char('0')), QPointF(x, baseY + 7), 6.5});
    }
    geometry.caption = {QStringLiteral("Hour boundaries from 00 to 24"),
                        QPointF(G::kLeft + geometry.plotWidth / 2, height - 13), 8};
    return geometry;
}

double analyticsHourlyMaxSales(const QList<AnalyticsHourDatum>& hours)
{
    // Starting from 0 gives an empty list a maximum of 0.
    double maximum = 0;
    for (const AnalyticsHourDatum& hour : hours)
        maximum = std::max(maximum, hour.sales);
    return maximum;
}

} // namespace kobu
