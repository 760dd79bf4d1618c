#pragma once

#include "app/features/settings/ui/settings_pages.h"
#include "app/features/settings/ui/settings_tab.h"

namespace kobu {

class ShellTabHost;

// Builds the Settings tab for the shell, registers its state's hooks (with
// the appearance refresh) and hands it the shell's inputs from then on.
SettingsTab* buildSettingsTabPage(ShellTabHost& shell, SettingsSelectRestaurant selectRestaurant, QWidget* parent);

} // namespace kobu
