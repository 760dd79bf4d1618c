/*
 * Stands in for a real tab by storing the inputs it gets and counting loads, refreshes and resets.
 * hooks() wraps its methods in callbacks for the shell; each one that reaches this object holds a
 * QPointer, so a call after it is destroyed does nothing.
 */
#include "app/features/admin_shell/placeholder_tab_state.h"

#include "app/shared/app/shell_tabs.h"

#include <QPointer>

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
    // Compared before the inputs are overwritten. Ids A, A, B in turn count two loads, since the
    // repeated A only updates the other inputs.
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
    QPointer<PlaceholderTabState> self(this);
    ShellTabHooks hooks;
    hooks.refreshFromShell = [self]() -> QCoro::Task<> {
        return self ? self->refreshFromShell() : []() -> QCoro::Task<> { co_return; }();
    };
    hooks.setInputs = [self](const ShellTabInputs& inputs) {
        if (self)
            self->setInputs(inputs);
    };
    // Analytics leaves with refresh and inputs only. The shell tests each hook before calling it,
    // so the empty ones are skipped.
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

} // namespace kobu
