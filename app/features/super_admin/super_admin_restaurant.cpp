/*
 * Builds the console's restaurant record and billing contact from database rows, passing text
 * columns through the same normalizing helper so that stray blanks do not reach the page.
 */
#include "app/features/super_admin/super_admin_restaurant.h"

#include "app/features/super_admin/super_admin_values.h"
#include "app/shared/utils/row_values.h"

namespace kobu {

SuperAdminRestaurant SuperAdminRestaurant::fromRow(const Row& row)
{
    SuperAdminRestaurant restaurant;
    restaurant.id = superAdminNormalizeText(row.value(QStringLiteral("id")));
    restaurant.slug = superAdminNormalizeText(row.value(QStringLiteral("slug")));
    // The slug is read before the name because it is the name's fallback: a blank name with slug
    // "blue-cafe" gives "blue-cafe", and a row with neither gives "Restaurant".
    restaurant.name = superAdminNormalizeText(row.value(QStringLiteral("name")),
                                              restaurant.slug.isEmpty() ? QStringLiteral("Restaurant") : restaurant.slug);
    restaurant.phone = superAdminNormalizeText(row.value(QStringLiteral("phone")));
    restaurant.address = superAdminNormalizeText(row.value(QStringLiteral("address")));
    // Only an explicit false makes the restaurant inactive, so a row without the column counts as
    // active.
    restaurant.is_active = trueUnlessFalse(row.value(QStringLiteral("is_active")));
    restaurant.app_appearance = superAdminNormalizeText(row.value(QStringLiteral("app_appearance")), QStringLiteral("system"));
    return restaurant;
}

SuperAdminRestaurantBrandingContact SuperAdminRestaurantBrandingContact::fromRow(const Row& row)
{
    return {superAdminNormalizeText(row.value(QStringLiteral("restaurant_id"))),
            superAdminNormalizeText(row.value(QStringLiteral("phone_number"))),
            superAdminNormalizeText(row.value(QStringLiteral("business_address")))};
}

} // namespace kobu
