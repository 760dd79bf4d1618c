#pragma once

#include "app/shared/app/settings_tool.h"

namespace kobu {

// The tools whose pages and cards are not built yet: their view keys and
// back targets, and their cards' places, so that every page of the tab
// exists and Back climbs from it. Their pages show "Tool unavailable". A
// tool that lands takes its entries out of this list into its own
// descriptor.
QList<SettingsToolDescriptor> pendingSettingsTools();

} // namespace kobu
