/*
 * Builds a restaurant record from one backend row, taking the name from the slug when the row has
 * none.
 */
#include "app/shared/models/restaurant_summary.h"

#include "app/shared/utils/row_values.h"

namespace kobu {

RestaurantSummary RestaurantSummary::fromRow(const Row& row)
{
    RestaurantSummary restaurant;
    restaurant.id = stringValue(row.value(QStringLiteral("id")));
    restaurant.slug = stringValue(row.value(QStringLiteral("slug")));
    restaurant.name = stringValue(row.value(QStringLiteral("name")));
    // With slug "blue-door" and no name, the slug column is read again to become the name.
    if (restaurant.name.isEmpty())
        restaurant.name = stringValue(row.value(QStringLiteral("slug")), QStringLiteral("Restaurant"));
    restaurant.is_active = trueUnlessFalse(row.value(QStringLiteral("is_active")));
    restaurant.app_appearance = normalizeSettingsAppearance(row.value(QStringLiteral("app_appearance")));
    return restaurant;
}

} // namespace kobu
