/*
 * Connects the settings tab to its shell in both directions. The tab reports view changes to the
 * shell through a callback, and the shell reaches the tab through the hooks registered under
 * kSettingsTab, with new inputs or an appearance refresh. The lambdas hold both objects by
 * QPointer, so a call that comes after its target is destroyed does nothing.
 */
#include "app/features/settings/ui/settings_tab_page.h"

#include "app/features/settings/appearance_work.h"
#include "app/features/settings/settings_tab_state.h"
#include "app/shared/app/shell_tab_host.h"
#include "app/shared/app/shell_tabs.h"
#include "app/shared/utils/detached.h"

#include <QPointer>

namespace kobu {

SettingsTab* buildSettingsTabPage(ShellTabHost& shell, SettingsSelectRestaurant selectRestaurant, QWidget* parent)
{
    QPointer<ShellTabHost> shellPointer(&shell);
    const ShellTabInputs inputs = shell.tabInputs(kSettingsTab);
    auto* tab = new SettingsTab(inputs.restaurant, inputs.access, std::move(selectRestaurant), inputs.settingsOpenCount,
                                [shellPointer] {
                                    if (shellPointer)
                                        shellPointer->notifyInternalViewChanged();
                                },
                                parent);
    QPointer<SettingsTab> view(tab);
    // The two hooks set below go on top of those from innerPageHooks, and registerTab comes last
    // so that the shell receives the full set.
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

} // namespace kobu
