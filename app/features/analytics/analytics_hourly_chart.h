#pragma once

#include "app/features/analytics/analytics_calculation.h"

#include <QLineF>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

// Where the hourly sales chart draws each of its parts on a canvas of a
// given size, worked out apart from painting so it can be checked exactly.
namespace kobu {

struct AnalyticsChartText {
    QString text;
    // Grid labels: right end and top; hour labels and the caption: centre
    // and top.
    QPointF anchor;
    double pixelSize = 9;
};

struct AnalyticsChartGridLine {
    QLineF line;
    AnalyticsChartText label;
};

struct AnalyticsHourlyChartGeometry {
    static constexpr double kLeft = 38;
    static constexpr double kRight = 10;
    static constexpr double kTop = 18;
    static constexpr double kBottom = 48;
    static constexpr double kGridLabelMaxWidth = 34;
    static constexpr double kBarRadius = 3;

    double plotWidth = 1;
    double plotHeight = 1;
    double slot = 0;
    QLineF baseline;
    QLineF verticalAxis;
    QList<AnalyticsChartGridLine> gridLines; // fractions 0, .25, .5, .75, 1
    QList<QRectF> bars; // one per hour, hour 0 first
    QList<QLineF> ticks; // 25 hour boundaries
    QList<AnalyticsChartText> tickLabels; // "00" to "24"
    AnalyticsChartText caption;
};

// maxSales: the largest hour's sales (0 without sales); the grid labels
// show its fractions, the bars are scaled to at least 1.
AnalyticsHourlyChartGeometry analyticsHourlyChartGeometry(const QSizeF& size, const QList<AnalyticsHourDatum>& hours,
                                                          double maxSales);

double analyticsHourlyMaxSales(const QList<AnalyticsHourDatum>& hours);

} // namespace kobu
