#pragma once

#include "app/features/menu/ui/menu_page.h"

namespace kobu {

class InHouseFacilityPanel;
class KobuCardFrame;

// The in-house tool view: the inner header, then the in-house panel on one
// rounded surface card.
class InHouseFacilityPage : public MenuPage {
    Q_OBJECT
public:
    explicit InHouseFacilityPage(AdminMenuTabState* state, QWidget* parent = nullptr);

    void rebuild() override;
    InHouseFacilityPanel* panel() const { return m_panel; }

private:
    InHouseFacilityPanel* m_panel = nullptr;
};

} // namespace kobu
