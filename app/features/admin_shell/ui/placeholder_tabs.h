#pragma once

#include "app/features/admin_shell/placeholder_tab_state.h"

#include <QWidget>

namespace kobu {

class AdminHeaderCard;

// The view of a placeholder tab: its header card on an empty main page.
class PlaceholderTab : public QWidget {
    Q_OBJECT
public:
    using SelectRestaurant = std::function<void(const RestaurantSummary&)>;

    PlaceholderTab(int tabIndex, SelectRestaurant onSelect, QWidget* parent = nullptr);

    PlaceholderTabState& state() const { return *m_state; }
    AdminHeaderCard* headerCard() const { return m_header; }

private:
    void rebuildHeader();

    PlaceholderTabState* m_state;
    SelectRestaurant m_onSelect;
    QWidget* m_page;
    AdminHeaderCard* m_header = nullptr;
    RestaurantSummary m_shownRestaurant;
    QList<RestaurantSummary> m_shownRestaurants;
};

} // namespace kobu
