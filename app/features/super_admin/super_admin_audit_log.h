#pragma once

#include "app/shared/utils/ordered_json.h"
#include "backend/client/types.h"

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace kobu {

// One audit row as the console shows it, from audit_logs or
// platform_audit_logs.
struct SuperAdminAuditLogSummary {
    QString id;
    QString action;
    QString actor_email;
    QString actor_role; // a label such as "Owner/Admin", or empty
    QString actorText;  // e-mail, else role, else "System"
    QString entity_type;
    QString entity_label;
    QString summary;
    QString detailsText;
    QString metadataText;
    QString searchText; // lower-case
    std::optional<QDateTime> created_at; // local time

    static SuperAdminAuditLogSummary fromRow(const Row& row);
    QString actionGroup() const;
};

// The fields of a details or metadata value (a map, or JSON text of an
// object), in the order they were stored.
JsonFields superAdminAuditMap(const QVariant& value);
QString superAdminCleanAuditText(const QVariant& value, int maxLength = 220);
QString superAdminAuditDetailsText(const JsonFields& fields, int maxParts = 6);
QString superAdminAuditSummary(const Row& row, const JsonFields& details);
QString superAdminAuditActorRole(const Row& row, const JsonFields& metadata);
QString superAdminAuditActionLabel(const QString& action);
// "orders", "menu", "stock", "super_admin", "settings", "users", "pos",
// "reports" or "other": the first rule whose words the action and entity
// type hold.
QString superAdminAuditActionGroup(const QString& action, const QString& entityType);
// "dd/MM/yyyy • h:mm AM"; none gives "Unknown time".
QString superAdminAuditDateLabel(const std::optional<QDateTime>& time);

// The chips of the audit view: key and label, "all" first.
struct SuperAdminAuditGroupChip {
    QString key;
    QString label;
};
const QList<SuperAdminAuditGroupChip>& superAdminAuditGroupChips();

} // namespace kobu
