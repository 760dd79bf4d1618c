#pragma once

#include "app/features/super_admin/super_admin_member.h"
#include "app/shared/models/super_admin_restaurant.h"
#include "app/shared/utils/ordered_json.h"

#include <QVariantMap>

#include <QCoro/QCoroTask>

namespace kobu {

// One entry of the console's own record (platform_audit_logs). Changes made
// by one store call hand it over with the call (p_audit), so the change and
// its record are written in one transaction; the rest log it on their own.
struct SuperAdminAction {
    QString action;
    // Stored as JSON text in this order, which the console shows them in.
    JsonFields details;
    QString entityLabel;
    QString summary;
    QString entityId;
    QString entityType = QStringLiteral("restaurant");

    // The p_audit map of a console procedure.
    QVariantMap toAuditParam() const;
};

// The parameters of kobu_log_super_admin_action for this entry.
QVariantMap superAdminActionLogParams(const QString& restaurantId, const SuperAdminAction& entry);

// Writes the entry by itself; nothing when the restaurant id or the action
// is blank. Never throws: the change it records stands either way, and a
// failure is written to the debug log.
QCoro::Task<> logSuperAdminAction(QString restaurantId, SuperAdminAction entry);

// The console's entries, with the texts it records.
namespace superadmin_entries {
SuperAdminAction restaurantSaved(bool created, const QString& name, const QString& slug, const QString& email,
                                 const QString& role, const QString& restaurantId);
SuperAdminAction userAssigned(const QString& email, const QString& role);
SuperAdminAction userActiveChanged(const SuperAdminRestaurantMember& member, bool active, int activeCountBefore);
SuperAdminAction userRemoved(const SuperAdminRestaurantMember& member);
SuperAdminAction passwordReset(const SuperAdminRestaurantMember& member);
SuperAdminAction invitationRenewed(const SuperAdminRestaurantMember& member);
SuperAdminAction passwordsResetAll(const SuperAdminRestaurant& restaurant, int succeeded, int failed);
SuperAdminAction adminPasscodeReset(const SuperAdminRestaurant& restaurant);
} // namespace superadmin_entries

} // namespace kobu
