/*
 * Fills the settings page table with factories: cards under the keys of settings_card, and the
 * users and branding pages under their view keys. A factory is handed the frame and a parent
 * widget and reads role and restaurant from the frame when it runs, so a card shows the state of
 * that moment. The buttons then act through the tool or the tab, which open the page.
 */
#include "app/features/settings/ui/access_branding_users_widgets.h"

#include "app/features/settings/restaurant_users_work.h"
#include "app/features/settings/settings_tab_state.h"
#include "app/features/settings/ui/branding_page.h"
#include "app/features/settings/ui/restaurant_access_card.h"
#include "app/shared/widgets/settings/settings_page_table.h"
#include "app/shared/widgets/settings/settings_parts.h"
#include "app/shared/widgets/settings/settings_tool_cards.h"
#include "app/features/settings/ui/users_page.h"
#include "app/shared/utils/detached.h"

#include <QPointer>

namespace kobu {

void registerAccessBrandingUsersWidgets(SettingsPageTable& table)
{
    namespace card = settings_card;
    table.addCard(card::restaurantAccess, [](SettingsFrame& state, bool, QWidget* parent) -> QWidget* {
        return new SettingsRestaurantAccessCard(state, parent);
    });
    table.addCard(card::users, [](SettingsFrame& state, bool, QWidget* parent) {
        // The click can come long after this factory returned, so it holds the tool by QPointer
        // and does nothing once the tool is gone.
        QPointer<SettingsRestaurantUsersWork> work(state.tool<SettingsRestaurantUsersWork>());
        // Decided once, while the card is built: a changed role shows only when the card is built
        // again.
        const bool manager = state.access().isManagerForRestaurant(state.restaurant().id);
        const QString description = manager ? QStringLiteral("Manage Waiter and Cook access for this restaurant.")
                                             : QStringLiteral("Assign Owner/Admin, Manager, Waiter, and Cook access.");
        return settingsActionCard(state, QStringLiteral("Users"), description, settings_icon::users, QStringLiteral("Open Users"),
                                  [work] {
                                      if (work)
                                          runDetached(work->openUsersView(), QStringLiteral("[Kobu Users]"));
                                  },
                                  parent);
    });
    table.addCard(card::branding, [](SettingsFrame& state, bool, QWidget* parent) {
        // The click keeps a plain pointer, so the tab's state must outlive this card.
        SettingsTabState* frame = &settingsTab(state);
        return settingsActionCard(state, QStringLiteral("Branding"),
                                  QStringLiteral("Restaurant name, logo, banner, bill logo, address, GSTIN, FSSAI, UPI ID, and admin "
                                                 "passcode."),
                                  settings_icon::branding, QStringLiteral("Open Branding"), [frame] { frame->openBrandingPage(); },
                                  parent);
    });
    table.addPage(QStringLiteral("users"), [](SettingsFrame& state, QWidget* parent) -> QWidget* {
        return new SettingsUsersPage(state, parent);
    });
    // The page takes the tab itself, because it works with the unlock flag and the typed passcode
    // kept there.
    table.addPage(QStringLiteral("branding"), [](SettingsFrame& state, QWidget* parent) -> QWidget* {
        return new SettingsBrandingPage(settingsTab(state), parent);
    });
}

} // namespace kobu
