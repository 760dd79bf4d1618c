#pragma once

namespace kobu {

class SettingsPageTable;

// The Restaurant Access card, the Users and Branding cards and their pages.
void registerAccessBrandingUsersWidgets(SettingsPageTable& table);

} // namespace kobu
