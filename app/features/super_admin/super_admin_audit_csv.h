#pragma once

#include "app/features/super_admin/super_admin_audit_log.h"
#include "app/shared/models/super_admin_restaurant.h"

#include <QByteArray>
#include <QDate>

namespace kobu {

// The audit export: a header of ten columns, then one row per entry in the
// order given, as CSV bytes.
QByteArray superAdminAuditCsv(const QList<SuperAdminAuditLogSummary>& logs, const QString& restaurantName);
// "<slug or name>-audit-logs-<yyyyMMdd>-<yyyyMMdd>.csv".
QString superAdminAuditCsvFileName(const SuperAdminRestaurant& restaurant, const QDate& from, const QDate& to);

} // namespace kobu
