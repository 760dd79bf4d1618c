/*
 * Shows the in-house tool as two parts with different lifetimes: a header made anew on each
 * rebuild, and a holder with the editing panel that is made once. The constructor registers the
 * holder as a lasting widget and then calls rebuild, which replaces the header and tells the panel
 * to take the state's values again.
 */
#include "app/features/menu/ui/in_house_facility_page.h"

#include "app/features/menu/admin_menu_tab_state.h"
#include "app/features/menu/ui/in_house_facility_panel.h"
#include "app/shared/widgets/menu/menu_cards.h"
#include "app/shared/theme/ui/theme_access.h"

#include <QVBoxLayout>

namespace kobu {

namespace {

// The surface card around the panel.
class PanelCard : public KobuCardFrame {
public:
    PanelCard(QWidget* child, QWidget* parent)
        : KobuCardFrame(parent)
    {
        // The layout makes the child a child of this card, so the card owns it from here on.
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(18, 18, 18, 18);
        layout->addWidget(child);
        refreshTheme();
    }

protected:
    void applyTheme() override { setCardLook(kobuSurface(this), kobuBorder(this), 24); }
};

} // namespace

InHouseFacilityPage::InHouseFacilityPage(AdminMenuTabState* state, QWidget* parent)
    : MenuPage(state, QStringLiteral("menu-tool-Add In House Facility"), parent)
{
    // The panel stays for the page's life so its fields keep what is typed.
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    const QMargins padding = kobuPageListPadding(true);
    // No top margin: the gap above the card is the 12 pixel bottom margin that rebuild gives the
    // header content.
    layout->setContentsMargins(padding.left(), 0, padding.right(), padding.bottom());
    // Has to be set before the rebuild call below, which uses m_panel unchecked.
    m_panel = new InHouseFacilityPanel(state);
    layout->addWidget(new PanelCard(m_panel, holder));
    addLastingWidget(holder);
    rebuild();
}

void InHouseFacilityPage::rebuild()
{
    QVBoxLayout* layout = nullptr;
    QWidget* content = newContent(&layout);
    layout->setContentsMargins(withBottom(layout->contentsMargins(), 12));
    layout->addWidget(new MenuInternalHeaderCard(
        m_state->displayRestaurantName(), QStringLiteral("Add In House Facility"),
        QStringLiteral("Rename the fixed in-house category any time, then add facility items directly into it."), content));
    replaceContent(content);
    m_panel->rebuild();
}

} // namespace kobu
