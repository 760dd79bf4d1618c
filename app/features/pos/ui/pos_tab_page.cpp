/*
 * Builds the POS tab from the shell's present inputs and registers the hooks through which the
 * shell passes later inputs and asks about inner pages. The callbacks in both directions go
 * through QPointer, so one side may be destroyed before the other.
 */
#include "app/features/pos/ui/pos_tab_page.h"

#include "app/shared/app/shell_tab_host.h"
#include "app/shared/app/shell_tabs.h"

#include <QPointer>

namespace kobu {

POSTab* buildPosTabPage(ShellTabHost& shell, POSTab::SelectRestaurant selectRestaurant, QWidget* parent)
{
    QPointer<ShellTabHost> shellPointer(&shell);
    const ShellTabInputs inputs = shell.tabInputs(kPosTab);
    auto* tab = new POSTab(inputs.restaurant, inputs.access, std::move(selectRestaurant), inputs.visible,
                           [shellPointer] {
                               if (shellPointer)
                                   shellPointer->notifyInternalViewChanged();
                           },
                           parent);
    QPointer<POSTab> view(tab);
    ShellTabHooks hooks = innerPageHooks(view);
    // Once the tab is gone this answers false, and the inputs hook does nothing.
    hooks.hasInnerPage = [view] { return view && view->state()->hasInnerPage(); };
    hooks.setInputs = [view](const ShellTabInputs& next) {
        if (view)
            view->setInputs(next.restaurant, next.access, next.visible);
    };
    shell.registerTab(kPosTab, hooks);
    return tab;
}

} // namespace kobu
