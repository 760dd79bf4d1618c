#include "app/features/settings/pending_settings_tools.h"

#include "app/features/settings/settings_tab_state.h"

namespace kobu {

namespace {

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
    // The ledger's home and staff pages are the workforce tool's.
    QList<SettingsView> workforceViews = childrenOf(QStringLiteral("tavinOperations"), {"tavinGstReport"});

    return {
        pending("ownership ledger", workforceViews),
    };
}

} // namespace kobu
