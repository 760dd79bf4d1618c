/*
 * Builds the console's restaurant and bill-contact records from backend rows, column by column,
 * without rejecting an incomplete row.
 */
#include "app/shared/models/super_admin_restaurant.h"

#include "app/shared/utils/row_values.h"

namespace kobu {

SuperAdminRestaurant SuperAdminRestaurant::fromRow(const Row& row)
{
    SuperAdminRestaurant restaurant;
    restaurant.id = stringValue(row.value(QStringLiteral("id")));
    restaurant.slug = stringValue(row.value(QStringLiteral("slug")));
    // The slug has to be read before this line, since it is the default name: "blue-door" if set,
    // else "Restaurant".
    restaurant.name = stringValue(row.value(QStringLiteral("name")),
                                  restaurant.slug.isEmpty() ? QStringLiteral("Restaurant") : restaurant.slug);
    restaurant.phone = stringValue(row.value(QStringLiteral("phone")));
    restaurant.address = stringValue(row.value(QStringLiteral("address")));
    restaurant.is_active = trueUnlessFalse(row.value(QStringLiteral("is_active")));
    restaurant.app_appearance = stringValue(row.value(QStringLiteral("app_appearance")), QStringLiteral("system"));
    return restaurant;
}

SuperAdminRestaurantBrandingContact SuperAdminRestaurantBrandingContact::fromRow(const Row& row)
{
    // Values are matched by position, and all three fields are QString, so a swapped order would
    // still compile.
    return {stringValue(row.value(QStringLiteral("restaurant_id"))),
            stringValue(row.value(QStringLiteral("phone_number"))),
            stringValue(row.value(QStringLiteral("business_address")))};
}

} // namespace kobu
