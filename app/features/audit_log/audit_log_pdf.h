#pragma once

#include "app/features/audit_log/audit_log_summary.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QList>

#include <QCoro/QCoroTask>

namespace kobu {

// What one area's audit log PDF shows.
struct AuditAccessPdfContent {
    QString areaTitle;
    QString restaurantName;
    QString rangeLabel;
    QDateTime generatedAt; // local
    QImage logo;
    QImage appLogo;
    QList<AuditLogSummary> rows;
};

QCoro::Task<QByteArray> buildAuditAccessLogsPdf(AuditAccessPdfContent content);
// "<restaurant>-<area>-audit-logs-<from>-to-<to>-<HHmm>.pdf", safe and lower-case.
QString auditAccessLogsFileName(const QString& restaurantName, const QString& areaTitle, const QDate& from, const QDate& to,
                                const QDateTime& now);
// The table row of one entry: When, Who, Action, What Happened, Why / Note.
QStringList auditAccessPdfRow(const AuditLogSummary& entry);

} // namespace kobu
