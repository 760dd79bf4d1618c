/*
 * Creates the Analytics tab from the shell's current inputs and registers the hooks through which
 * the shell later refreshes it or sends new inputs.
 */
#include "app/features/analytics/ui/analytics_tab_page.h"

#include "app/features/analytics/analytics_tab_state.h"
#include "app/shared/app/shell_tab_host.h"
#include "app/shared/app/shell_tabs.h"

#include <QPointer>

namespace kobu {

AnalyticsTab* buildAnalyticsTabPage(ShellTabHost& shell, AnalyticsTab::SelectRestaurant selectRestaurant, QWidget* parent)
{
    const ShellTabInputs inputs = shell.tabInputs(kAnalyticsTab);
    auto* tab = new AnalyticsTab(inputs.restaurant, inputs.access, std::move(selectRestaurant), parent, inputs.visible);
    QPointer<AnalyticsTab> view(tab);
    // Analytics has one page: no back, reset or inner view for the shell.
    ShellTabHooks hooks;
    // The shell keeps the hooks and may call them after the tab is deleted, so they hold a guarded
    // pointer. A refresh then returns a task that finishes at once, which can still be awaited.
    hooks.refreshFromShell = [view]() -> QCoro::Task<> {
        return view ? view->state()->refreshFromShell() : []() -> QCoro::Task<> { co_return; }();
    };
    hooks.setInputs = [view](const ShellTabInputs& next) {
        if (view)
            view->setInputs(next.restaurant, next.access, next.visible);
    };
    shell.registerTab(kAnalyticsTab, hooks);
    return tab;
}

} // namespace kobu
