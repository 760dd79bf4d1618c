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
    const QString list = SettingsTabState::kMainView;
    const Shown accessCard = forTool("restaurant_access");
    // Users sits right after the access card, or further down without it.
    const Shown usersAfterAccess = [accessCard](const SettingsTabState& frame) {
        return accessCard(frame) && frame.canSeeRestaurantToolCard(QStringLiteral("users"));
    };
    const Shown usersLater = [accessCard](const SettingsTabState& frame) {
        return !accessCard(frame) && frame.canSeeRestaurantToolCard(QStringLiteral("users"));
    };
    const Shown stockRoom = [](const SettingsTabState& frame) {
        return frame.settingsRoleCanSeeOwnerTools() || frame.access().canAccessStockRoom(frame.restaurant());
    };

    QList<SettingsView> stockViews {settingsPage(QStringLiteral("stockRoom"), list)};
    stockViews += childrenOf(QStringLiteral("stockRoom"), {"stockLedger", "velor", "stockRoomComparisonReport"});
    stockViews += childrenOf(QStringLiteral("stockLedger"), {"stockIngredients", "stockLedgerReport"});
    stockViews += childrenOf(QStringLiteral("velor"), {"velorIngredients", "velorReport", "velorDeductions"});

    QList<SettingsView> auditViews {settingsPage(QStringLiteral("auditLogs"), list)};
    auditViews += childrenOf(QStringLiteral("auditLogs"), {"auditLogEntries", "auditAccessShareLogs"});

    // The ledger's home and staff pages are the workforce tool's.
    QList<SettingsView> workforceViews = childrenOf(QStringLiteral("tavinOperations"), {"tavinOwners", "tavinPayout", "tavinGstReport"});
    workforceViews += childrenOf(QStringLiteral("tavinOwners"), {"tavinOwnerDetail"});

    return {
        pending("restaurant access", {}, {{1, card::restaurantAccess, accessCard}}),
        pending("users", {settingsPage(QStringLiteral("users"), list)}, {{2, card::users, usersAfterAccess}, {11, card::users, usersLater}}),
        pending("menu export", {}, {{5, card::exportMenu, forTool("export_menu")}}),
        pending("branding", {}, {{6, card::branding, forTool("branding")}}),
        pending("sales report", {desktopTool("settingsReportTool")}, {{12, card::report, ownerTools}}),
        pending("stock room", stockViews, {{13, card::stockRoom, stockRoom}}),
        pending("audit logs", auditViews, {{14, card::auditLogs, ownerTools}}),
        pending("ownership ledger", workforceViews),
        pending("order alerts", {settingsPage(QStringLiteral("orderAlerts"), list)}),
        pending("printers page", {settingsPage(QStringLiteral("printers"), list)}),
    };
}

} // namespace kobu
