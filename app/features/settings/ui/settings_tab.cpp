/*
 * Hosts the settings screen: one state object decides which view is current, and this widget turns
 * that into a page inside the switcher. The state's changed signal leads to showCurrentView, which
 * compares a short identity text with the one last shown and builds or swaps a page only when they
 * differ. The main page is kept between visits to sub-pages, while other pages are dropped once
 * another one replaces them.
 */
#include "app/features/settings/ui/settings_tab.h"

#include "app/features/settings/settings_tab_state.h"
#include "app/shared/widgets/settings/settings_page_table.h"
#include "app/shared/widgets/directional_view_switcher.h"
#include "app/shared/widgets/top_activity_snack.h"

#include <QVBoxLayout>

namespace kobu {

SettingsTab::SettingsTab(RestaurantSummary restaurant, UserAccess access, SettingsSelectRestaurant selectRestaurant,
                         int settingsOpenCount, std::function<void()> viewChanged, QWidget* parent)
    : QWidget(parent)
    , m_selectRestaurant(std::move(selectRestaurant))
    , m_state(new SettingsTabState(restaurant, access, this))
    , m_switcher(new KobuDirectionalViewSwitcher(this))
{
    m_state->setInputs(restaurant, access, settingsOpenCount);
    m_state->setViewChangedCallback(std::move(viewChanged));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_switcher);
    connect(m_state, &SettingsTabState::changed, this, &SettingsTab::showCurrentView);
    connect(m_state, &SettingsTabState::snackRequested, this, &SettingsTab::showSnack);
    showCurrentView();
    m_state->start();
}

// QWidget would delete the state as a child too, but only after this class's own members are gone.
// Deleting a child takes it off its parent's list, so it is not deleted twice.
SettingsTab::~SettingsTab()
{
    // The state goes first so nothing it finishes reaches a half-gone view.
    delete m_state;
}

void SettingsTab::setInputs(const RestaurantSummary& restaurant, const UserAccess& access, int settingsOpenCount)
{
    m_state->setInputs(restaurant, access, settingsOpenCount);
}

QWidget* SettingsTab::currentPage() const
{
    return m_switcher->currentView();
}

void SettingsTab::showCurrentView()
{
    const QString view = SettingsTabState::isSubPage(m_state->currentView()) ? m_state->currentView()
                                                                              : SettingsTabState::kMainView;
    const bool main = view == SettingsTabState::kMainView;
    const int entry = main ? m_state->settingsOpenCount() : m_state->viewOpenCount();
    // With an entry of 3, a finished load turns 1|view|3 into 0|view|3 and swaps the page, while a
    // change signal that touches none of the three parts leaves the page as it is.
    const QString identity = QStringLiteral("%1|%2|%3").arg(m_state->isLoading()).arg(view).arg(entry);
    if (identity == m_shownIdentity)
        return;
    m_shownIdentity = identity;

    QWidget* page = nullptr;
    if (m_state->isLoading()) {
        page = buildSettingsLoadingPage(*m_state, m_selectRestaurant, nullptr);
    } else if (main) {
        // The main page lives across visits to sub-pages, keeping its place;
        // a new entry into Settings starts it again at the top.
        if (!m_mainPage || m_mainPageEntry != entry) {
            if (m_mainPage)
                m_mainPage->deleteLater();
            m_mainPage = new SettingsMainPage(*m_state, m_selectRestaurant);
            m_mainPageEntry = entry;
        }
        page = m_mainPage;
    } else if (const auto factory = settingsPageTable().page(view)) {
        page = factory(*m_state, nullptr);
    } else {
        page = buildSettingsToolPage(*m_state, view, nullptr);
    }
    QPointer<QWidget> previous = m_shown;
    m_shown = page;
    // The switcher's key is the view, so the loading page and the page it
    // stood for swap at once.
    m_switcher->setView(view, m_state->viewDirection(), page);
    // The kept main page must survive here. A main page that was just replaced by a newer one no
    // longer equals m_mainPage and is dropped; a second deleteLater on it has no further effect.
    if (previous && previous != page && previous != m_mainPage) {
        previous->hide();
        previous->deleteLater();
    }
}

void SettingsTab::showSnack(const QString& message, bool isError)
{
    showTabSnack(this, message, isError);
}

} // namespace kobu
