#include "app/features/settings/restaurant_access_work.h"

#include "app/features/settings/settings_tab_state.h"
#include "app/shared/utils/audit_writer.h"
#include "app/shared/utils/detached.h"
#include "app/shared/utils/row_values.h"
#include "backend/client/backend.h"
#include "platform/clock.h"

namespace kobu {

namespace {

Row accessPatch(bool active)
{
    return {{QStringLiteral("is_active"), active},
            {QStringLiteral("updated_at"), clock().nowUtc().toString(Qt::ISODateWithMs)}};
}

void recordAccessAudit(const SettingsTabState& tab, bool before, bool after)
{
    AuditLogDetails details;
    details.entityId = tab.restaurant().id;
    details.oldData = QVariantMap{{QStringLiteral("is_active"), before}};
    details.newData = QVariantMap{{QStringLiteral("is_active"), after}};
    const QString summary = after ? QStringLiteral("Restaurant access turned on.") : QStringLiteral("Restaurant access turned off.");
    runDetached(kobuWriteAuditLog(tab.access(), QStringLiteral("settings.restaurant_access.updated"), tab.restaurant().name,
                                  QStringLiteral("restaurant"), tab.restaurant(), summary, details),
                QStringLiteral("[Kobu Restaurant Access]"));
}

} // namespace

SettingsRestaurantAccessWork::SettingsRestaurantAccessWork(SettingsTabState& frame)
    : SettingsTool(frame)
{
}

bool SettingsRestaurantAccessWork::restaurantActive() const
{
    return frame().values().restaurant.restaurantActive;
}

QCoro::Task<> SettingsRestaurantAccessWork::toggleRestaurantAccess()
{
    QPointer<SettingsRestaurantAccessWork> self(this);
    SettingsTabState& tab = frame();
    if (tab.isBusy())
        co_return;
    const bool before = restaurantActive();
    const bool after = !before;
    SettingsBusyScope busy(tab);
    tab.values().restaurant.restaurantActive = after;
    emit changed();
    try {
        Query write = backend().from(QStringLiteral("restaurants"));
        write.select(QStringLiteral("id")).eq(QStringLiteral("id"), tab.restaurant().id);
        const Rows written = co_await write.update(accessPatch(after));
        if (!self)
            co_return;
        // A write that reached no row changed nothing.
        if (written.isEmpty())
            throw BackendError(QStringLiteral("The restaurant was not found."));
        recordAccessAudit(tab, before, after);
        tab.showSnack(after ? QStringLiteral("Restaurant is online.") : QStringLiteral("Restaurant is offline."));
    } catch (const std::exception& error) {
        if (!self)
            co_return;
        tab.values().restaurant.restaurantActive = before;
        emit changed();
        tab.showSnack(QStringLiteral("Could not update restaurant access: ") + cleanSupabaseErrorText(error), true);
    }
}

SettingsToolDescriptor restaurantAccessToolDescriptor()
{
    SettingsToolDescriptor tool;
    tool.name = QStringLiteral("restaurant access");
    tool.cards = {{1, settings_card::restaurantAccess, [](const SettingsTabState& frame) {
                       return frame.access().canAccessSettingsTool(frame.restaurant(), QStringLiteral("restaurant_access"));
                   }}};
    tool.create = [](SettingsTabState& frame) -> SettingsTool* { return new SettingsRestaurantAccessWork(frame); };
    return tool;
}

} // namespace kobu
