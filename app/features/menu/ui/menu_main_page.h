#pragma once

#include "app/features/menu/ui/menu_page.h"
#include "app/shared/models/restaurant_summary.h"

#include <functional>

namespace kobu {

class AdminHeaderCard;
class InHouseFacilityPanel;
class MenuActionCard;
class MenuHeroCard;
class MobileSection;

// The Menu tab's main page: the header card, the Menu Manager card, the
// counts, the way into the lists and, for menu editors, the in-house tool.
// Its scrolling tells the state when the user moves the list.
class MenuMainPage : public MenuPage {
    Q_OBJECT
public:
    using SelectRestaurant = std::function<void(const RestaurantSummary&)>;

    MenuMainPage(AdminMenuTabState* state, SelectRestaurant selectRestaurant, QWidget* parent = nullptr);

    void rebuild() override;
    AdminHeaderCard* headerCard() const { return m_header; }
    MenuHeroCard* heroCard() const { return m_hero; }
    // The Menu navigation card shown now, and the desktop in-house card.
    MenuActionCard* navigationCard() const { return m_navigation; }
    MenuActionCard* inHouseCard() const { return m_inHouseCard; }
    // The compact layout's in-house section (null until first needed).
    MobileSection* inHouseSection() const { return m_inHouseSection; }

private:
    SelectRestaurant m_selectRestaurant;
    AdminHeaderCard* m_header = nullptr;
    MenuHeroCard* m_hero = nullptr;
    MenuActionCard* m_navigation = nullptr;
    MenuActionCard* m_inHouseCard = nullptr;
    MobileSection* m_inHouseSection = nullptr;
    InHouseFacilityPanel* m_inHousePanel = nullptr;
};

} // namespace kobu
