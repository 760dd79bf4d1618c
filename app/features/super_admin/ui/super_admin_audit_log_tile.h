#pragma once

#include "app/features/super_admin/super_admin_audit_log.h"
#include "app/features/super_admin/ui/super_admin_kit.h"

namespace kobu {

class KobuCollapsible;

// One audit row: its group's icon, label, summary and when and who; a tap
// opens the row's details.
class SuperAdminAuditLogTile : public SuperAdminPanel {
    Q_OBJECT
public:
    SuperAdminAuditLogTile(const SuperAdminAuditLogSummary& log, bool expanded, QWidget* details, QWidget* arrow,
                           QWidget* parent = nullptr);
    // The icon asset of an action group.
    static QString groupIcon(const QString& group);
    // The rows of the expanded part, "When" first.
    static QWidget* detailsBox(const SuperAdminAuditLogSummary& log);

signals:
    void tapped();
};

} // namespace kobu
