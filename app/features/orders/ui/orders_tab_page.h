#pragma once

#include "app/features/orders/ui/orders_tab.h"

namespace kobu {

class ShellTabHost;

// Builds the Orders tab for the shell, registers its state's hooks (with
// the opening of an order from a notification) and hands it the shell's
// inputs from then on.
OrdersTab* buildOrdersTabPage(ShellTabHost& shell, OrdersTab::SelectRestaurant selectRestaurant, QWidget* parent);

} // namespace kobu
