#include "app/features/settings/ui/pending_settings_cards.h"

#include "app/features/settings/settings_tab_state.h"
#include "app/features/settings/ui/settings_page_table.h"
#include "app/features/settings/ui/settings_parts.h"
#include "app/features/settings/ui/settings_tool_cards.h"

namespace kobu {

namespace {

const QString kUnavailable = QStringLiteral("Tool unavailable");

// A card whose tool has a page: the card opens it.
void addPageCard(SettingsPageTable& table, const QString& card, const QString& title, const QString& description,
                 const QString& icon, const QString& action, const QString& view)
{
    table.addCard(card, [=](SettingsTabState& state, bool, QWidget* parent) {
        SettingsTabState* frame = &state;
        return settingsActionCard(state, title, description, icon, action, [frame, view] { frame->openView(view); }, parent);
    });
}

// A card whose tool acts in place (a switch, an export): nothing to open yet.
void addActionOnlyCard(SettingsPageTable& table, const QString& card, const QString& title, const QString& description,
                       const QString& icon, const QString& action)
{
    table.addCard(card, [=](SettingsTabState& state, bool, QWidget* parent) {
        SettingsTabState* frame = &state;
        return settingsActionCard(state, title, description, icon, action, [frame] {
            frame->showSnack(QStringLiteral("This Settings tool could not be opened."), true);
        }, parent);
    });
}

} // namespace

void registerPendingSettingsCards(SettingsPageTable& table)
{
    namespace card = settings_card;
    namespace icon = settings_icon;
    addActionOnlyCard(table, card::exportMenu, QStringLiteral("Export Menu"),
                      QStringLiteral("Generate a printable PDF menu with bill logo, name, item names, and prices."), icon::pdf,
                      QStringLiteral("Export PDF"));
}

} // namespace kobu
