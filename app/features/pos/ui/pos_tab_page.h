#pragma once

#include "app/features/pos/ui/pos_tab.h"

namespace kobu {

class ShellTabHost;

// Builds the POS tab in the shell and registers its state's hooks.
POSTab* buildPosTabPage(ShellTabHost& shell, POSTab::SelectRestaurant selectRestaurant, QWidget* parent);

} // namespace kobu
