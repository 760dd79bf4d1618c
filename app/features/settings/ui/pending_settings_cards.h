#pragma once

namespace kobu {

class SettingsPageTable;

// The cards of tools not built yet: their titles, descriptions and actions
// as the main page shows them. A card with a page opens it (showing "Tool
// unavailable"); one without a page says it could not be opened. A tool
// that lands registers its own card and takes its entry out of here.
void registerPendingSettingsCards(SettingsPageTable& table);

} // namespace kobu
