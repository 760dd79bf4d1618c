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

// A tool page on the desktop layout, a card opening in place otherwise.
void addDesktopToolCard(SettingsPageTable& table, const QString& card, SettingsDesktopToolCard look, const QString& panel)
{
    table.addCard(card, [look, panel](SettingsTabState& state, bool desktop, QWidget* parent) {
        SettingsTabState* frame = &state;
        SettingsDesktopToolCard shown = look;
        shown.inPlace.isOpen = [frame, panel] { return frame->isPanelOpen(panel); };
        shown.inPlace.toggle = [frame, panel] { frame->togglePanel(panel); };
        shown.panel = [](QWidget* panelParent) { return settingsToolUnavailableCard(panelParent); };
        return settingsDesktopToolCard(state, desktop, shown, parent);
    });
}

SettingsDesktopToolCard toolCard(const char* title, const char* description, const QString& icon, const char* desktopAction,
                                 const char* view, const char* openLabel, const char* closeLabel)
{
    SettingsDesktopToolCard card;
    card.title = QLatin1String(title);
    card.description = QLatin1String(description);
    card.icon = icon;
    card.desktopAction = QLatin1String(desktopAction);
    card.toolView = QLatin1String(view);
    card.inPlace.openLabel = QLatin1String(openLabel);
    card.inPlace.closeLabel = QLatin1String(closeLabel);
    return card;
}

} // namespace

void registerPendingSettingsCards(SettingsPageTable& table)
{
    namespace card = settings_card;
    namespace icon = settings_icon;
    addDesktopToolCard(table, card::report,
                       toolCard("Generate PDF Report", "Select date range and choose one or more report sections.", icon::report,
                                "Open Report", "settingsReportTool", "Open Report", "Close Report"),
                       QStringLiteral("report"));
}

} // namespace kobu
