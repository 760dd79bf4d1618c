#pragma once

#include "app/features/pos/ui/pos_tab.h"

namespace kobu {

class AdminShellState;

// Builds the POS tab in the shell and registers its state's hooks.
POSTab* buildPosTabPage(AdminShellState& shell, POSTab::SelectRestaurant selectRestaurant, QWidget* parent);

} // namespace kobu
