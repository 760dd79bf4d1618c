#pragma once

#include "app/features/super_admin/ui/super_admin_scroll_view.h"
#include "app/shared/models/super_admin_restaurant.h"

namespace kobu {

// Everything the console does to one restaurant: edit, links, reset-all,
// its audit logs, its users and the deletion of its data.
class SuperAdminRestaurantDetailView : public SuperAdminScrollView {
    Q_OBJECT
public:
    SuperAdminRestaurantDetailView(SuperAdminPageState& state, QWidget* parent = nullptr);
    void rebuild() override;

private:
    QWidget* usersCard(const SuperAdminRestaurant& restaurant);
};

// "No users assigned", "2 active users", "1 active • 1 locked".
QString superAdminUsersSummary(int active, int locked);

} // namespace kobu
