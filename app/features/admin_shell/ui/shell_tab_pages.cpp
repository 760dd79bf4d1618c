#include "app/features/admin_shell/ui/shell_tab_pages.h"

#include "app/features/admin_shell/admin_shell_state.h"
#include "app/features/admin_shell/ui/placeholder_tabs.h"
#include "app/features/analytics/analytics_tab_state.h"
#include "app/features/analytics/ui/analytics_tab.h"
#include "app/features/menu/ui/menu_tab_page.h"
#include "app/features/orders/ui/orders_tab.h"
#include "app/features/orders/orders_tab_state.h"
#include "app/features/pos/ui/pos_tab_page.h"
#include "app/features/settings/appearance_work.h"
#include "app/features/settings/settings_tab_state.h"
#include "app/features/settings/ui/settings_tab.h"
#include "app/shared/utils/detached.h"
#include "app/shared/theme/ui/theme_access.h"
#include "app/shared/widgets/card_frame.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace kobu {

namespace {

class RoleBlockedCard : public KobuCardFrame {
public:
    RoleBlockedCard(int tabIndex, QWidget* parent)
        : KobuCardFrame(parent)
        , m_label(new QLabel(roleBlockedMessage(tabIndex), this))
    {
        setObjectName(QStringLiteral("roleBlockedCard"));
        m_label->setWordWrap(true);
        m_label->setAlignment(Qt::AlignCenter);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(24, 24, 24, 24);
        layout->addWidget(m_label);
        refreshTheme();
    }

protected:
    void applyTheme() override
    {
        setCardLook(kobuSurface(this), kobuBorder(this), 24);
        kobuStyleLabel(m_label, kobuWindowsFont(800), TextTone::Muted);
    }

private:
    QLabel* m_label;
};

} // namespace

QWidget* buildRoleBlockedCard(int tabIndex, QWidget* parent)
{
    auto* page = new QWidget(parent);
    auto* layout = new QVBoxLayout(page);
    layout->addStretch(1);
    auto* card = new RoleBlockedCard(tabIndex, page);
    card->setMaximumWidth(430);
    layout->addWidget(card, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return page;
}

namespace {

QWidget* buildOrdersTabPage(AdminShellState& shell, OrdersTab::SelectRestaurant selectRestaurant, QWidget* parent)
{
    QPointer<AdminShellState> shellPointer(&shell);
    const ShellTabInputs inputs = shell.tabInputs(kOrdersTab);
    auto* tab = new OrdersTab(inputs.restaurant, inputs.access, std::move(selectRestaurant),
                              [shellPointer] {
                                  if (shellPointer)
                                      shellPointer->notifyInternalViewChanged();
                              },
                              parent);
    QPointer<OrdersTab> view(tab);
    ShellTabHooks hooks = innerPageHooks(view);
    hooks.setInputs = [view](const ShellTabInputs& next) {
        if (view)
            view->setInputs(next.restaurant, next.access);
    };
    hooks.openOrderFromNotification = [view](QString orderId, QString orderNumber) -> QCoro::Task<> {
        if (!view)
            return []() -> QCoro::Task<> { co_return; }();
        return view->state()->openOrderFromNotification(std::move(orderId), std::move(orderNumber));
    };
    shell.registerTab(kOrdersTab, hooks);
    return tab;
}

QWidget* buildSettingsTabPage(AdminShellState& shell, SettingsSelectRestaurant selectRestaurant, QWidget* parent)
{
    QPointer<AdminShellState> shellPointer(&shell);
    const ShellTabInputs inputs = shell.tabInputs(kSettingsTab);
    auto* tab = new SettingsTab(inputs.restaurant, inputs.access, std::move(selectRestaurant), inputs.settingsOpenCount,
                                [shellPointer] {
                                    if (shellPointer)
                                        shellPointer->notifyInternalViewChanged();
                                },
                                parent);
    QPointer<SettingsTab> view(tab);
    ShellTabHooks hooks = innerPageHooks(view);
    hooks.setInputs = [view](const ShellTabInputs& next) {
        if (view)
            view->setInputs(next.restaurant, next.access, next.settingsOpenCount);
    };
    hooks.refreshAppearanceFromShell = [view] {
        SettingsAppearanceWork* work = view ? view->state()->tool<SettingsAppearanceWork>() : nullptr;
        if (work)
            runDetached(work->refreshAppearanceFromShell(), QStringLiteral("[Kobu Appearance]"));
    };
    shell.registerTab(kSettingsTab, hooks);
    return tab;
}

QWidget* buildAnalyticsTabPage(AdminShellState& shell, AnalyticsTab::SelectRestaurant selectRestaurant, QWidget* parent)
{
    const ShellTabInputs inputs = shell.tabInputs(kAnalyticsTab);
    auto* tab = new AnalyticsTab(inputs.restaurant, inputs.access, std::move(selectRestaurant), parent);
    QPointer<AnalyticsTab> view(tab);
    // Analytics has one page: no back, reset or inner view for the shell.
    ShellTabHooks hooks;
    hooks.refreshFromShell = [view]() -> QCoro::Task<> {
        return view ? view->state()->refreshFromShell() : []() -> QCoro::Task<> { co_return; }();
    };
    hooks.setInputs = [view](const ShellTabInputs& next) {
        if (view)
            view->setInputs(next.restaurant, next.access);
    };
    shell.registerTab(kAnalyticsTab, hooks);
    return tab;
}

} // namespace

QWidget* buildShellTabPage(int tabIndex, AdminShellState& shell, QWidget* parent)
{
    QPointer<AdminShellState> shellPointer(&shell);
    auto selectRestaurant = [shellPointer](const RestaurantSummary& restaurant) {
        if (shellPointer)
            runDetached(shellPointer->selectRestaurant(restaurant), QStringLiteral("[Kobu Shell]"));
    };
    if (tabIndex == kOrdersTab)
        return buildOrdersTabPage(shell, selectRestaurant, parent);
    if (tabIndex == kMenuTab)
        return buildMenuTabPage(shell, selectRestaurant, parent);
    if (tabIndex == kSettingsTab)
        return buildSettingsTabPage(shell, selectRestaurant, parent);
    if (tabIndex == kAnalyticsTab)
        return buildAnalyticsTabPage(shell, selectRestaurant, parent);
    if (tabIndex == kPosTab)
        return buildPosTabPage(shell, selectRestaurant, parent);
    // The tabs not built yet keep their placeholders.
    auto* tab = new PlaceholderTab(tabIndex, selectRestaurant, parent);
    ShellTabHooks hooks = tab->state().hooks();
    shell.registerTab(tabIndex, hooks);
    hooks.setInputs(shell.tabInputs(tabIndex));
    return tab;
}

} // namespace kobu
