/*
 * Turns audit summaries and a date range into a CSV document and a name for its file. The rows
 * arrive already filtered, sorted and cleaned, so nothing is dropped or reordered here.
 */
#include "app/features/super_admin/super_admin_audit_csv.h"

#include "app/features/super_admin/super_admin_values.h"
#include "app/shared/utils/csv_writer.h"

namespace kobu {

QByteArray superAdminAuditCsv(const QList<SuperAdminAuditLogSummary>& logs, const QString& restaurantName)
{
    QList<QStringList> table;
    table.reserve(logs.size() + 1);
    table << QStringList{QStringLiteral("created_at"), QStringLiteral("restaurant"), QStringLiteral("actor"),
                         QStringLiteral("actor_role"), QStringLiteral("action"), QStringLiteral("entity_type"),
                         QStringLiteral("entity_label"), QStringLiteral("summary"), QStringLiteral("details"),
                         QStringLiteral("metadata")};
    for (const SuperAdminAuditLogSummary& log : logs) {
        // Local time without a zone; stored times carry milliseconds only.
        const QString created = log.created_at ? log.created_at->toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) : QString();
        // The cells must keep the order of the header above. An entry without an e-mail leaves the
        // actor cell empty, as actorText and its "System" are not used.
        table << QStringList{created,           restaurantName,   log.actor_email, log.actor_role,
                             superAdminAuditActionLabel(log.action), log.entity_type, log.entity_label,
                             log.summary,       log.detailsText,  log.metadataText};
    }
    return csvDocument(table);
}

QString superAdminAuditCsvFileName(const SuperAdminRestaurant& restaurant, const QDate& from, const QDate& to)
{
    const QString base = superAdminSafeFileSegment(restaurant.slug.isEmpty() ? restaurant.name : restaurant.slug);
    // Dates lose their dashes: a slug "blue-cafe" with 5 to 11 March 2024 gives
    // "blue-cafe-audit-logs-20240305-20240311.csv".
    return QStringLiteral("%1-audit-logs-%2-%3.csv")
        .arg(base, superAdminDateInputFromDate(from).remove(QLatin1Char('-')), superAdminDateInputFromDate(to).remove(QLatin1Char('-')));
}

} // namespace kobu
