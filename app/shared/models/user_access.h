#pragma once

#include "app/shared/models/restaurant_summary.h"

#include <QList>
#include <QMap>
#include <QString>

#include <initializer_list>

namespace kobu {

// What the signed-in user may do. Every permission question of the workspace
// is one of these operations; screens never test role texts themselves.
struct UserAccess {
    bool isPlatformAdmin = false;
    QList<RestaurantSummary> restaurants;
    // Stored membership role by restaurant id; empty for a platform admin.
    QMap<QString, QString> rolesByRestaurantId;

    // "admin", "manager", "waiter", "cook" or "none".
    QString roleForRestaurantId(const QString& restaurantId) const;

    bool canAccessMenu(const RestaurantSummary& restaurant) const;
    bool canAccessOrders(const RestaurantSummary& restaurant) const;
    bool canAccessPos(const RestaurantSummary& restaurant) const;
    bool canEditMenu(const RestaurantSummary& restaurant) const;
    bool canAccessSettingsTool(const RestaurantSummary& restaurant, const QString& toolKey) const;
    bool canManageUsers(const RestaurantSummary& restaurant) const;
    bool canAccessStockRoom(const RestaurantSummary& restaurant) const;
    bool canOperateStockLedger(const RestaurantSummary& restaurant) const;
    bool canManageStockLedger(const RestaurantSummary& restaurant) const;
    bool canResetRestaurantUserPassword(const RestaurantSummary& restaurant, const QString& targetRole) const;
    bool canManageRole(const RestaurantSummary& restaurant, const QString& targetRole) const;
    bool isAdminForRestaurant(const QString& restaurantId) const;
    bool isManagerForRestaurant(const QString& restaurantId) const;
    bool isCookForRestaurant(const QString& restaurantId) const;

private:
    QString roleFor(const RestaurantSummary& restaurant) const { return roleForRestaurantId(restaurant.id); }
    bool roleAllowed(const RestaurantSummary& restaurant, const QString& role) const;
    bool tabAllowed(const RestaurantSummary& restaurant, std::initializer_list<const char*> roles) const;
};

// Role vocabulary of the users' screens and the audit views.
QString normalizeRestaurantUserRole(const QVariant& value);
QString restaurantUserRoleLabel(const QString& role);
QString restaurantUserRoleDescription(const QString& role);
// Name of the rounded-style icon for the role.
QString restaurantUserRoleIcon(const QString& role);
QString kobuAuditActorRoleLabel(const QVariant& role);

} // namespace kobu
