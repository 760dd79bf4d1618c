#pragma once

#include "app/features/analytics/ui/analytics_tab.h"

namespace kobu {

class ShellTabHost;

// Builds the Analytics tab for the shell, registers its hooks and hands it
// the shell's inputs from then on.
AnalyticsTab* buildAnalyticsTabPage(ShellTabHost& shell, AnalyticsTab::SelectRestaurant selectRestaurant, QWidget* parent);

} // namespace kobu
