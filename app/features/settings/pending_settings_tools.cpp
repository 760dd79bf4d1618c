#include "app/features/settings/pending_settings_tools.h"

#include "app/features/settings/settings_tab_state.h"

namespace kobu {

namespace {

using Shown = std::function<bool(const SettingsTabState&)>;

Shown forTool(const char* toolKey)
{
    const QString key = QLatin1String(toolKey);
    return [key](const SettingsTabState& frame) { return frame.access().canAccessSettingsTool(frame.restaurant(), key); };
}

SettingsToolDescriptor pending(const char* name, QList<SettingsView> views, QList<SettingsCardSlot> cards = {})
{
    SettingsToolDescriptor tool;
    tool.name = QLatin1String(name);
    tool.views = std::move(views);
    tool.cards = std::move(cards);
    return tool;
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
    const QString list = SettingsTabState::kMainView;

    // The ledger's home and staff pages are the workforce tool's.
    QList<SettingsView> workforceViews = childrenOf(QStringLiteral("tavinOperations"), {"tavinGstReport"});

    return {
        pending("menu export", {}, {{5, card::exportMenu, forTool("export_menu")}}),
        pending("ownership ledger", workforceViews),
        pending("order alerts", {settingsPage(QStringLiteral("orderAlerts"), list)}),
        pending("printers page", {settingsPage(QStringLiteral("printers"), list)}),
    };
}

} // namespace kobu
