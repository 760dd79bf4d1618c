#include "app/features/menu/ui/menu_tab_page.h"

#include "app/features/admin_shell/admin_shell_state.h"
#include "app/features/admin_shell/shell_tabs.h"
#include "app/features/menu/admin_menu_tab_state.h"

#include <QPointer>

namespace kobu {

AdminMenuTab* buildMenuTabPage(AdminShellState& shell, AdminMenuTab::SelectRestaurant selectRestaurant, QWidget* parent)
{
    QPointer<AdminShellState> shellPointer(&shell);
    const ShellTabInputs inputs = shell.tabInputs(kMenuTab);
    auto* tab = new AdminMenuTab(inputs.restaurant, inputs.access, std::move(selectRestaurant), inputs.visible,
                                 [shellPointer] {
                                     if (shellPointer)
                                         shellPointer->notifyInternalViewChanged();
                                 },
                                 parent);
    shell.registerTab(kMenuTab, tabViewHooks(tab));
    return tab;
}

} // namespace kobu
