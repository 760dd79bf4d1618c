/*
 * Draws the Menu tab's main page by building a whole new column of cards from the state's current
 * values and swapping it in for the old one. Button callbacks go back to the state, and nothing
 * here changes a card in place, so a change in the state shows only after the next rebuild(). The
 * compact in-house section is the exception: it sits beside the swapped column, is created once
 * and is then shown or hidden. Layout width and the right to edit together decide which cards
 * appear.
 */
#include "app/features/menu/ui/menu_main_page.h"

#include "app/shared/widgets/admin_header_card.h"
#include "app/features/menu/admin_menu_tab_state.h"
#include "app/features/menu/ui/in_house_facility_panel.h"
#include "app/shared/widgets/menu/menu_cards.h"
#include "app/shared/theme/theme_colors.h"
#include "app/shared/theme/ui/theme_access.h"
#include "app/shared/widgets/mobile_section.h"
#include "app/shared/widgets/responsive_grid.h"
#include "app/shared/widgets/state_cards.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace kobu {

namespace {

const QString kInHouseTitle = QStringLiteral("Add In House Facility");
const QString kInHouseSubtitle =
    QStringLiteral("Rename the fixed in-house category any time, then add facility items directly into it.");

} // namespace

MenuMainPage::MenuMainPage(AdminMenuTabState* state, SelectRestaurant selectRestaurant, QWidget* parent)
    : MenuPage(state, QStringLiteral("menu-list-view"), parent)
    , m_selectRestaurant(std::move(selectRestaurant))
{
    // The bar also moves when the saved place is put back or while another view is shown, so both
    // are filtered out. Without the checks a redraw would be reported to the state as the user
    // scrolling.
    connect(scrollArea()->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (!isRestoringScroll() && isVisible())
            m_state->handleMenuScrollActivity();
    });
    // The base constructor has already made the scroll area and column that this first drawing
    // needs.
    rebuild();
}

void MenuMainPage::rebuild()
{
    AdminMenuTabState* state = m_state;
    // The card callbacks hold this guarded pointer, not the raw one, so a click that arrives after
    // the state is destroyed does nothing.
    QPointer<AdminMenuTabState> guard(state);
    QVBoxLayout* layout = nullptr;
    QWidget* content = newContent(&layout);
    const bool isDesktop = desktop();

    // The header, like the other cards, is a child of content and is replaced on each redraw.
    // Pointers taken from headerCard() or heroCard() therefore hold only until the next rebuild()
    // and should be fetched again.
    m_header = new AdminHeaderCard(state->access(), state->restaurant(), m_selectRestaurant, QStringLiteral("Menu"),
                                   state->displayRestaurantName(),
                                   QStringLiteral("Create, organise, price, and control the customer-facing menu from one place."),
                                   {}, content);
    layout->addWidget(m_header);

    MenuHeroCardInputs hero;
    hero.logoImage = state->brandingLogo();
    hero.statusText = state->statusText();
    hero.exporting = state->isExportingCsv();
    hero.importing = state->isImportingCsv();
    hero.canEdit = state->canEditMenu();
    hero.onExportCsv = [guard] {
        if (guard)
            guard->exportMenuCsv();
    };
    hero.onSmartCsvImport = [guard] {
        if (guard)
            guard->startSmartCsvImport();
    };
    m_hero = new MenuHeroCard(std::move(hero), content);
    layout->addWidget(m_hero);

    const MenuMetrics metrics = menuMetrics(state->menuItems());
    KobuResponsiveGridOptions metricsGrid;
    metricsGrid.minItemWidth = 220;
    metricsGrid.maxColumns = 3;
    metricsGrid.mobileRow = true;
    layout->addWidget(new KobuResponsiveGrid(
        {new MetricCard(QStringLiteral("Items"), QString::number(metrics.items), kobuArgb(0xFF141417)),
         new MetricCard(QStringLiteral("Available"), QString::number(metrics.available), kobuArgb(0xFF059669)),
         new MetricCard(QStringLiteral("No Stock"), QString::number(metrics.noStock), kobuArgb(0xFFDC2626))},
        metricsGrid, content));

    const QList<MenuCategoryGroup> groups = state->categoryGroups();
    const bool loading = state->isLoading();
    const auto openCategories = [guard] {
        if (guard)
            guard->openExistingMenuCategoriesView();
    };
    // The old cards go away with the old content, so both pointers are cleared before the layout
    // decides again. A desktop user who can't edit gets neither card, and a stale pointer would
    // then put a retired card into the new column.
    m_navigation = nullptr;
    m_inHouseCard = nullptr;
    const bool canEdit = state->canEditMenu();
    if (!isDesktop || canEdit) {
        m_navigation = new MenuActionCard(loading ? QStringLiteral("Loading Menu") : QStringLiteral("Menu"),
                                          menuNavigationText(loading, nonEmptyGroupCount(groups), int(state->menuItems().size())),
                                          !loading, openCategories, content);
        m_navigation->setObjectName(QStringLiteral("menu-navigation-card"));
    }
    // Three outcomes: a desktop editor gets both cards side by side, a compact layout gets the
    // navigation card alone, and a desktop user without edit rights gets no card. This condition
    // implies the one above, so m_navigation is set when the loop uses it.
    if (isDesktop && canEdit) {
        m_inHouseCard = new MenuActionCard(kInHouseTitle,
                                           QStringLiteral("Rename the fixed in-house category and add facility items directly into it."),
                                           true,
                                           [guard] {
                                               if (guard)
                                                   guard->openMenuToolView();
                                           },
                                           content);
        m_inHouseCard->setObjectName(QStringLiteral("menu-in-house-card"));
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        for (MenuActionCard* card : {m_navigation, m_inHouseCard}) {
            card->setFixedHeight(112);
            row->addWidget(card, 1);
        }
        layout->addLayout(row);
    } else if (m_navigation) {
        layout->addWidget(m_navigation);
    }
    // Only a compact editor has the in-house section below the content. The bottom margin then
    // shrinks to 12, the same as the spacing between cards, so the section looks like the next
    // card in the column.
    const bool withSection = !isDesktop && canEdit;
    if (withSection)
        layout->setContentsMargins(withBottom(layout->contentsMargins(), 12));
    replaceContent(content);

    // The in-house section outlives redraws, so it stays open and its
    // fields keep what is typed.
    if (withSection && !m_inHouseSection) {
        auto* body = new QWidget;
        auto* bodyLayout = new QVBoxLayout(body);
        bodyLayout->setContentsMargins(0, 0, 0, 0);
        m_inHousePanel = new InHouseFacilityPanel(state, body);
        bodyLayout->addWidget(m_inHousePanel);
        auto* holder = new QWidget;
        auto* holderLayout = new QVBoxLayout(holder);
        // The holder repeats the compact page's side and bottom padding, because it lies outside
        // the content that normally supplies it. Its top is 0 since the content's bottom margin
        // already makes the gap.
        const QMargins padding = kobuPageListPadding(false);
        holderLayout->setContentsMargins(padding.left(), 0, padding.right(), padding.bottom());
        m_inHouseSection = new MobileSection(kInHouseTitle, kInHouseSubtitle, body, false, true, true, holder);
        m_inHouseSection->setObjectName(QStringLiteral("menu-in-house-section"));
        holderLayout->addWidget(m_inHouseSection);
        addLastingWidget(holder);
    }
    // Once made, the section is hidden with its holder, not deleted, when the layout turns desktop
    // or editing is lost. The panel is redrawn even while hidden, so it is current when shown
    // again.
    if (m_inHouseSection) {
        m_inHouseSection->parentWidget()->setVisible(withSection);
        m_inHousePanel->rebuild();
    }
}

} // namespace kobu
