#pragma once

#include "app/features/analytics/analytics_calculation.h"
#include "app/features/analytics/analytics_records.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QString>

#include <QCoro/QCoroTask>

// The A4 analytics report: the page's KPI cards, highlights and tables.
namespace kobu {

struct AnalyticsReportContent {
    QString restaurantName;
    AnalyticsRangeInfo range;
    QDateTime generatedAt;
    AnalyticsCalculation calculation;
    QImage logo; // null: no logo
};

struct AnalyticsReportPdf {
    QByteArray bytes;
    QString fileName;
};

// "spice-hub-analytics-20260514-1830.pdf".
QString analyticsReportFileName(const QString& restaurantName, const QDateTime& generatedAt);

// Fails when the document's fonts cannot be loaded.
QCoro::Task<AnalyticsReportPdf> buildAnalyticsReportPdf(AnalyticsReportContent content);

} // namespace kobu
