#pragma once

#include "app/features/super_admin/ui/super_admin_scroll_view.h"
#include "app/shared/models/super_admin_restaurant.h"

class QLineEdit;
class QVBoxLayout;

namespace kobu {

// The console's home: the hero card, the search with the add button, the
// page's error and one expandable card per restaurant.
class SuperAdminRestaurantListView : public SuperAdminScrollView {
    Q_OBJECT
public:
    explicit SuperAdminRestaurantListView(SuperAdminPageState& state, QWidget* parent = nullptr);
    void rebuild() override;
    QLineEdit* searchField() const { return m_search; }

private:
    QWidget* restaurantCard(const SuperAdminRestaurant& restaurant);

    QWidget* m_hero = nullptr;
    QLineEdit* m_search;
};

} // namespace kobu
