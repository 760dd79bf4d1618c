#include "app/features/settings/pending_settings_tools.h"

#include "app/features/settings/settings_tab_state.h"

namespace kobu {

// Every view key is owned by a built tool now.
QList<SettingsToolDescriptor> pendingSettingsTools()
{
    return {};
}

} // namespace kobu
