/*
 * Shows a tab that consists of a header card on an otherwise empty scrolling page. The shell calls
 * the hooks of the state object, setInputs() stores what it is given and emits changed(), and the
 * widget answers by rebuilding the card if the restaurant data differs.
 */
#include "app/features/admin_shell/placeholder_tabs.h"

#include "app/features/admin_shell/admin_header_card.h"
#include "app/features/admin_shell/shell_tabs.h"

#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kobu {

PlaceholderTabState::PlaceholderTabState(int tabIndex, QObject* parent)
    : QObject(parent)
    , m_tabIndex(tabIndex)
{
    if (tabIndex == kPosTab)
        m_currentView = QStringLiteral("menu");
    else if (tabIndex != kAnalyticsTab)
        m_currentView = QStringLiteral("list");
}

QString PlaceholderTabState::title() const { return shellTabLabel(m_tabIndex); }

void PlaceholderTabState::setInputs(const ShellTabInputs& inputs)
{
    // Has to be worked out before m_inputs is replaced, or the two ids would always match and no
    // load would be counted.
    const bool newRestaurant = inputs.restaurant.id != m_inputs.restaurant.id;
    m_inputs = inputs;
    if (newRestaurant)
        ++m_restaurantLoads;
    emit changed();
}

QCoro::Task<> PlaceholderTabState::refreshFromShell()
{
    ++m_refreshCount;
    co_return;
}

void PlaceholderTabState::resetToMainPageFromFooter()
{
    // Already on the main page: nothing to close.
    ++m_resetCount;
}

void PlaceholderTabState::handleShellBackButton() { }

ShellTabHooks PlaceholderTabState::hooks()
{
    // The hooks are copied into the shell and may outlive this object, so they hold a QPointer and
    // not this.
    QPointer<PlaceholderTabState> self(this);
    ShellTabHooks hooks;
    hooks.refreshFromShell = [self]() -> QCoro::Task<> {
        return self ? self->refreshFromShell() : []() -> QCoro::Task<> { co_return; }();
    };
    hooks.setInputs = [self](const ShellTabInputs& inputs) {
        if (self)
            self->setInputs(inputs);
    };
    if (m_tabIndex == kAnalyticsTab)
        return hooks;
    hooks.resetToMainPageFromFooter = [self] {
        if (self)
            self->resetToMainPageFromFooter();
    };
    hooks.handleShellBackButton = [self] {
        if (self)
            self->handleShellBackButton();
    };
    hooks.hasInnerPage = [] { return false; };
    return hooks;
}

PlaceholderTab::PlaceholderTab(int tabIndex, SelectRestaurant onSelect, QWidget* parent)
    : QWidget(parent)
    , m_state(new PlaceholderTabState(tabIndex, this))
    , m_onSelect(std::move(onSelect))
{
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->viewport()->setAutoFillBackground(false);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    // Created without a parent because setWidget() below hands it to the scroll area, which then
    // owns it.
    m_page = new QWidget;
    m_page->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(m_page);
    column->setContentsMargins(18, 18, 18, 18);
    // The stretch takes up the free height and so keeps the card at the top of the page.
    column->addStretch(1);
    scroll->setWidget(m_page);
    // No card exists until the first inputs arrive, as the constructor does not build one.
    connect(m_state, &PlaceholderTabState::changed, this, &PlaceholderTab::rebuildHeader);
}

void PlaceholderTab::rebuildHeader()
{
    const ShellTabInputs& inputs = m_state->inputs();
    // Inputs also arrive when only the visible tab or the Settings count changed. Keeping the card
    // then avoids replacing it, and the switcher in it, for nothing.
    if (m_header && m_shownRestaurant == inputs.restaurant
        && m_shownRestaurants == inputs.access.restaurants)
        return;
    m_shownRestaurant = inputs.restaurant;
    m_shownRestaurants = inputs.access.restaurants;
    // The old card may be inside its own switcher's signal.
    if (m_header) {
        // deleteLater() waits for the event loop, so the card is hidden at once to keep the old
        // and the new one from showing together.
        m_header->hide();
        m_header->deleteLater();
    }
    m_header = new AdminHeaderCard(inputs.access, inputs.restaurant, m_onSelect, m_state->title(),
        inputs.restaurant.name, QString(), {}, m_page);
    // The cast holds because the constructor gave the page a QVBoxLayout. Position 0 puts the card
    // above the stretch.
    static_cast<QVBoxLayout*>(m_page->layout())->insertWidget(0, m_header);
}

} // namespace kobu
