/*
 * Hosts the POS tab by tying one state object to two long-lived pages, a view switcher and a
 * message box. The state's changed signal leads to showCurrentView(), which redraws the page in
 * use and slides only when the view differs; snackChanged leads to showSnack(). The state is
 * started last in the constructor and deleted first in the destructor, and the null checks on
 * m_state cover calls that come in during that teardown.
 */
#include "app/features/pos/ui/pos_tab.h"

#include "app/features/pos/ui/pos_checkout_page.h"
#include "app/features/pos/ui/pos_menu_page.h"
#include "app/features/pos/ui/pos_parts.h"
#include "app/features/pos/ui/pos_variant_sheet.h"
#include "app/shared/theme/ui/theme_access.h"
#include "app/shared/widgets/dialog_answer.h"
#include "app/shared/widgets/directional_view_switcher.h"
#include "app/shared/widgets/field_refusal.h"
#include "app/shared/widgets/top_activity_snack.h"

#include <QLineEdit>
#include <QVBoxLayout>

namespace kobu {

POSTab::POSTab(RestaurantSummary restaurant, UserAccess access, SelectRestaurant selectRestaurant, bool visibleInShell,
               std::function<void()> viewChanged, QWidget* parent)
    : KobuThemedWidget(parent)
    , m_state(new POSTabState(std::move(restaurant), std::move(access), visibleInShell, this))
    , m_switcher(new KobuDirectionalViewSwitcher(this))
{
    setObjectName(QStringLiteral("pos-tab"));
    m_state->setViewChangedCallback(std::move(viewChanged));
    m_state->setPrompts(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_switcher);
    m_menuPage = new PosMenuPage(m_state, std::move(selectRestaurant), m_switcher);
    m_checkoutPage = new PosCheckoutPage(m_state, m_switcher);
    m_menuPage->hide();
    m_checkoutPage->hide();
    m_snack = new PosSnackOverlay(this);
    // Connected before start(), so changes the state reports from then on find the pages and the
    // message box ready.
    connect(m_state, &POSTabState::changed, this, &POSTab::showCurrentView);
    connect(m_state, &POSTabState::snackChanged, this, &POSTab::showSnack);
    connect(m_state, &POSTabState::fieldRefused, this, [this](const QString& field, const QString& message) {
        // A field in a closed section opens it.
        auto* shown = m_checkoutPage->findChild<QLineEdit*>(field);
        // The lookup gives null when the field is not among the checkout page's children; the
        // refusal is then shown as an ordinary error message.
        if (shown && m_checkoutPage->isVisible())
            showFieldRefusal(shown, message);
        else if (m_state)
            m_state->showSnack(message, true);
    });
    refreshTheme();
    showCurrentView();
    m_state->start();
}

POSTab::~POSTab()
{
    // The state goes first so nothing it finishes reaches a half-gone view.
    m_state->setPrompts(nullptr);
    // Left to Qt's parent ownership, the state would be destroyed in the QWidget base destructor,
    // after this class's own members are gone.
    delete m_state;
    m_state = nullptr;
}

void POSTab::setInputs(const RestaurantSummary& restaurant, const UserAccess& access, bool visibleInShell)
{
    m_state->setInputs(restaurant, access, visibleInShell);
}

// Asks for a redraw on each change, but calls setView() only when the key or the page differs.
// Adding an item on the menu thus redraws it in place without a slide.
void POSTab::showCurrentView()
{
    if (!m_state)
        return;
    const bool checkout = m_state->currentView() == QLatin1String("checkout");
    QWidget* page = checkout ? static_cast<QWidget*>(m_checkoutPage) : m_menuPage;
    if (checkout)
        m_checkoutPage->rebuild();
    else
        m_menuPage->rebuild();
    const QString key = QStringLiteral("pos-") + m_state->currentView();
    if (key != m_switcher->viewKey() || m_switcher->currentView() != page)
        m_switcher->setView(key, m_state->viewDirection(), page);
}

void POSTab::showSnack()
{
    if (!m_state)
        return;
    if (!isVisible()) {
        // Nothing of the tab is on screen to carry the message.
        if (!m_state->snackMessage().isEmpty())
            showTabSnack(this, m_state->snackMessage(), m_state->snackIsError());
        return;
    }
    m_snack->showMessage(m_state->snackMessage(), m_state->snackIsError(), kobuIsDesktopLayout(this) ? 760 : 430);
}

void POSTab::resizeEvent(QResizeEvent* event)
{
    KobuThemedWidget::resizeEvent(event);
    // The message box belongs to no layout, so its width and centring are worked out again for the
    // new size.
    if (m_state && !m_state->snackMessage().isEmpty())
        showSnack();
}

// m_layoutDesktop starts as true, so a tab first laid out narrow counts as a change and is
// redrawn, while a wide one returns early.
void POSTab::applyTheme()
{
    // Crossing the desktop width changes what the pages hold.
    if (isDesktop() == m_layoutDesktop)
        return;
    m_layoutDesktop = isDesktop();
    if (m_state)
        showCurrentView();
}

// The item is taken by value because a coroutine's reference parameters could dangle once it
// suspends. The sheet is not deleted here, as it sets itself to delete on close.
QCoro::Task<> POSTab::showVariantSheet(MenuItemSummary item)
{
    auto* sheet = new PosVariantSheet(m_state, std::move(item), this);
    co_await openDialog(sheet);
}

} // namespace kobu
