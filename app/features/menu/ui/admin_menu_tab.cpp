/*
 * Hosts the menu views behind one shared state: the constructor builds the state, the dialogs, the
 * switcher and four pages, and from then on the state's changed signal drives what is shown.
 * showCurrentView redraws the page for the state's current view and hands it to the switcher when
 * the view key or the page differs. Inputs from the shell pass straight to the state and come back
 * as such signals. Pages have to be registered before the first draw, and the state is started
 * last.
 */
#include "app/features/menu/ui/admin_menu_tab.h"

#include "app/features/menu/admin_menu_tab_state.h"
#include "app/features/menu/ui/in_house_facility_page.h"
#include "app/features/menu/ui/menu_categories_page.h"
#include "app/features/menu/ui/menu_category_items_page.h"
#include "app/features/menu/ui/menu_dialogs.h"
#include "app/features/menu/ui/menu_main_page.h"
#include "app/shared/widgets/directional_view_switcher.h"
#include "app/shared/widgets/top_activity_snack.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace kobu {

AdminMenuTab::AdminMenuTab(RestaurantSummary restaurant, UserAccess access, SelectRestaurant selectRestaurant,
                           bool visibleInShell, std::function<void()> viewChanged, QWidget* parent)
    : KobuThemedWidget(parent)
    , m_state(new AdminMenuTabState(std::move(restaurant), std::move(access), visibleInShell, this))
    , m_switcher(new KobuDirectionalViewSwitcher(this))
{
    setObjectName(QStringLiteral("admin-menu-tab"));
    // m_dialogs keeps ownership; the state gets a plain pointer, which the destructor clears
    // before the dialogs go.
    m_dialogs = std::make_unique<MenuTabDialogs>(m_state, this);
    m_state->setViewChangedCallback(std::move(viewChanged));
    m_state->setPrompts(m_dialogs.get());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_switcher);
    addPage(QStringLiteral("list"), new MenuMainPage(m_state, std::move(selectRestaurant)));
    addPage(QStringLiteral("categories"), new MenuCategoriesPage(m_state));
    addPage(QStringLiteral("categoryItems"), new MenuCategoryItemsPage(m_state));
    addPage(QStringLiteral("inHouseFacility"), new InHouseFacilityPage(m_state));
    // Connected after the pages are registered, because showCurrentView uses the page it finds
    // without a null check.
    connect(m_state, &AdminMenuTabState::changed, this, &AdminMenuTab::showCurrentView);
    connect(m_state, &AdminMenuTabState::snackRequested, this, &AdminMenuTab::showSnack);
    refreshTheme();
    showCurrentView();
    m_state->start();
}

AdminMenuTab::~AdminMenuTab()
{
    // The state goes first so nothing it finishes reaches a half-gone view.
    m_state->setPrompts(nullptr);
    // The state is also a child of this widget; deleting it here removes it from the child list,
    // so the base destructor does not delete it again.
    delete m_state;
}

void AdminMenuTab::setInputs(const RestaurantSummary& restaurant, const UserAccess& access, bool visibleInShell)
{
    m_state->setInputs(restaurant, access, visibleInShell);
}

void AdminMenuTab::addPage(const QString& view, MenuPage* page)
{
    page->setParent(m_switcher);
    page->hide();
    m_pages.insert(view, page);
}

MenuPage* AdminMenuTab::currentPage() const
{
    // An unknown view key falls back to "list", so that page must stay registered.
    return m_pages.value(m_state->currentView(), m_pages.value(QStringLiteral("list")));
}

void AdminMenuTab::showCurrentView()
{
    MenuPage* page = currentPage();
    page->rebuild();
    // With view "categoryItems", category "Drinks" and count 3 the key is
    // "menu-categoryItems-Drinks-3". The count gives a repeated switch to the same view a new key.
    const QString key = QStringLiteral("menu-") + m_state->currentView() + QLatin1Char('-') + m_state->openCategoryName()
        + QLatin1Char('-') + QString::number(m_state->viewSwitchCount());
    if (key != m_switcher->viewKey() || m_switcher->currentView() != page) {
        // Every view opens at its top.
        if (key != m_switcher->viewKey())
            page->scrollArea()->verticalScrollBar()->setValue(0);
        m_switcher->setView(key, m_state->viewDirection(), page);
    }
}

// m_layoutDesktop starts true, so a first call on a compact layout already redraws the current
// page.
void AdminMenuTab::applyTheme()
{
    // Crossing the desktop width changes what the pages hold.
    if (isDesktop() == m_layoutDesktop)
        return;
    m_layoutDesktop = isDesktop();
    if (m_state)
        showCurrentView();
}

void AdminMenuTab::showSnack(const QString& message, bool isError)
{
    showTabSnack(this, message, isError);
}

} // namespace kobu
