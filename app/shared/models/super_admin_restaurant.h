#pragma once

#include "backend/client/types.h"

#include <QString>

namespace kobu {

// One restaurant as the console sees it.
struct SuperAdminRestaurant {
    QString id;
    QString name;
    QString slug;
    QString phone;
    QString address;
    bool is_active = true;
    QString app_appearance = QStringLiteral("system");

    static SuperAdminRestaurant fromRow(const Row& row);
};

// The bill contact a restaurant keeps in its branding row.
struct SuperAdminRestaurantBrandingContact {
    QString restaurant_id;
    QString phone_number;
    QString business_address;

    static SuperAdminRestaurantBrandingContact fromRow(const Row& row);
};

} // namespace kobu
