#pragma once

#include "backend/client/types.h"

#include <QString>

namespace kobu {

// The console's role of a stored role text: "admin" ("owner" too),
// "manager", "waiter" ("staff", "server"), "cook" ("chef", "kitchen"), and
// the empty text for anything else. An unknown role is never promoted to
// Owner/Admin: it shows as unknown and is left as it is.
QString superAdminNormalizeRestaurantRole(const QVariant& value);
// "Owner/Admin", "Manager", "Cook", "Waiter", or "Unknown role".
QString superAdminRoleLabel(const QVariant& role);

// One member row as the console sees it.
struct SuperAdminRestaurantMember {
    QString id;
    QString restaurant_id;
    QString user_id; // empty until the person signs up
    QString email;
    QString role; // superAdminNormalizeRestaurantRole of the stored role
    bool is_active = false; // only a stored boolean true is active

    static SuperAdminRestaurantMember fromRow(const Row& row);
    bool isSignedUp() const { return !user_id.isEmpty(); }
};

} // namespace kobu
