#include "app/features/super_admin/super_admin_restaurant.h"

namespace kobu {

SuperAdminRestaurant SuperAdminRestaurant::fromSummary(const RestaurantSummary& summary)
{
    return {summary.id, summary.name, summary.slug, summary.is_active, summary.app_appearance};
}

} // namespace kobu
