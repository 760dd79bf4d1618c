/*
 * Shows a header card at the top of an otherwise empty, scrolling page. The constructor builds the
 * page without a card; the state's changed signal makes rebuildHeader create one and later replace
 * it.
 */
#include "app/features/admin_shell/ui/placeholder_tabs.h"

#include "app/shared/widgets/admin_header_card.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace kobu {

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
    m_page = new QWidget;
    m_page->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(m_page);
    column->setContentsMargins(18, 18, 18, 18);
    column->addStretch(1);
    scroll->setWidget(m_page);
    connect(m_state, &PlaceholderTabState::changed, this, &PlaceholderTab::rebuildHeader);
}

void PlaceholderTab::rebuildHeader()
{
    const ShellTabInputs& inputs = m_state->inputs();
    // Changes that touch neither the restaurant nor the list of restaurants keep the card, so an
    // open switcher is not torn down for nothing.
    if (m_header && m_shownRestaurant == inputs.restaurant
        && m_shownRestaurants == inputs.access.restaurants)
        return;
    m_shownRestaurant = inputs.restaurant;
    m_shownRestaurants = inputs.access.restaurants;
    // The old card may be inside its own switcher's signal.
    if (m_header) {
        // Deletion waits for the event loop, so the old card is hidden now to not show beside the
        // new one.
        m_header->hide();
        m_header->deleteLater();
    }
    m_header = new AdminHeaderCard(inputs.access, inputs.restaurant, m_onSelect, m_state->title(),
        inputs.restaurant.name, QString(), {}, m_page);
    // Position 0 keeps the card above the stretch that fills the page.
    static_cast<QVBoxLayout*>(m_page->layout())->insertWidget(0, m_header);
}

} // namespace kobu
