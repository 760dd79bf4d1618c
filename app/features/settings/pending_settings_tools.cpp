#include "app/features/settings/pending_settings_tools.h"

#include "app/features/settings/settings_tab_state.h"

namespace kobu {

namespace {

using Shown = std::function<bool(const SettingsTabState&)>;

bool ownerTools(const SettingsTabState& frame)
{
    return frame.settingsRoleCanSeeOwnerTools();
}

SettingsToolDescriptor pending(const char* name, QList<SettingsView> views, QList<SettingsCardSlot> cards = {})
{
    SettingsToolDescriptor tool;
    tool.name = QLatin1String(name);
    tool.views = std::move(views);
    tool.cards = std::move(cards);
    return tool;
}

SettingsView desktopTool(const char* key)
{
    return settingsDesktopToolPage(QLatin1String(key));
}

QList<SettingsView> childrenOf(const QString& parent, std::initializer_list<const char*> keys)
{
    QList<SettingsView> views;
    for (const char* key : keys)
        views.append(settingsPage(QLatin1String(key), parent));
    return views;
}

} // namespace

QList<SettingsToolDescriptor> pendingSettingsTools()
{
    namespace card = settings_card;

    // The ledger's home and staff pages are the workforce tool's.
    QList<SettingsView> workforceViews = childrenOf(QStringLiteral("tavinOperations"), {"tavinOwners", "tavinPayout", "tavinGstReport"});
    workforceViews += childrenOf(QStringLiteral("tavinOwners"), {"tavinOwnerDetail"});

    return {
        pending("sales report", {desktopTool("settingsReportTool")}, {{12, card::report, ownerTools}}),
        pending("ownership ledger", workforceViews),
    };
}

} // namespace kobu
