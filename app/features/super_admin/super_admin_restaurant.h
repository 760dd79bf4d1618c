#pragma once

#include "app/shared/models/restaurant_summary.h"
#include "backend/client/types.h"

namespace kobu {

// The console's record of one restaurant.
struct SuperAdminRestaurant {
    QString id;
    QString name;
    QString slug;
    bool is_active = true;
    QString app_appearance = QStringLiteral("system");

    static SuperAdminRestaurant fromSummary(const RestaurantSummary& summary);
};

} // namespace kobu
