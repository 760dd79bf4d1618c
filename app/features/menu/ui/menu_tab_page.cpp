/*
 * Connects the Menu tab to the shell in both directions: the tab reports changes of its inner
 * view, and the shell pushes new inputs through the registered hooks. Both sides are held by
 * guarded pointers, so either may be destroyed first.
 */
#include "app/features/menu/ui/menu_tab_page.h"

#include "app/shared/app/shell_tab_host.h"
#include "app/shared/app/shell_tabs.h"
#include "app/features/menu/admin_menu_tab_state.h"

#include <QPointer>

namespace kobu {

AdminMenuTab* buildMenuTabPage(ShellTabHost& shell, AdminMenuTab::SelectRestaurant selectRestaurant, QWidget* parent)
{
    QPointer<ShellTabHost> shellPointer(&shell);
    const ShellTabInputs inputs = shell.tabInputs(kMenuTab);
    auto* tab = new AdminMenuTab(inputs.restaurant, inputs.access, std::move(selectRestaurant), inputs.visible,
                                 [shellPointer] {
                                     if (shellPointer)
                                         shellPointer->notifyInternalViewChanged();
                                 },
                                 parent);
    QPointer<AdminMenuTab> view(tab);
    ShellTabHooks hooks = innerPageHooks(view);
    hooks.setInputs = [view](const ShellTabInputs& next) {
        if (view)
            view->setInputs(next.restaurant, next.access, next.visible);
    };
    // Registered last, once setInputs is in place. The first inputs went in through the
    // constructor, so the hook only carries later ones.
    shell.registerTab(kMenuTab, hooks);
    return tab;
}

} // namespace kobu
