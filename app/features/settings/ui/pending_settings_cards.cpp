#include "app/features/settings/ui/pending_settings_cards.h"

#include "app/shared/widgets/settings/settings_page_table.h"

namespace kobu {

// Every card on the main page now belongs to a built tool; pages of tools
// not built yet open as "Tool unavailable" through their view key alone.
void registerPendingSettingsCards(SettingsPageTable&) {}

} // namespace kobu
