#pragma once

#include "app/features/menu/ui/admin_menu_tab.h"

namespace kobu {

class ShellTabHost;

// Builds the Menu tab for the shell, registers its state's hooks and hands
// it the shell's inputs from then on.
AdminMenuTab* buildMenuTabPage(ShellTabHost& shell, AdminMenuTab::SelectRestaurant selectRestaurant, QWidget* parent);

} // namespace kobu
