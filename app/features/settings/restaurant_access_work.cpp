/*
 * Switches a restaurant's is_active value on screen first and in the database second.
 * toggleRestaurantAccess flips the frame's value, waits for the update, then records an audit
 * entry and reports, or puts the old value back. RestaurantAction decides after each wait what may
 * still be touched.
 */
#include "app/features/settings/restaurant_access_work.h"

#include "app/features/settings/settings_tab_state.h"
#include "app/shared/utils/audit_writer.h"
#include "app/shared/utils/detached.h"
#include "app/shared/utils/restaurant_action.h"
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

void recordAccessAudit(const SettingsFrame& tab, const RestaurantSummary& restaurant, bool before, bool after)
{
    AuditLogDetails details;
    details.entityId = restaurant.id;
    details.oldData = QVariantMap{{QStringLiteral("is_active"), before}};
    details.newData = QVariantMap{{QStringLiteral("is_active"), after}};
    const QString summary = after ? QStringLiteral("Restaurant access turned on.") : QStringLiteral("Restaurant access turned off.");
    runDetached(kobuWriteAuditLog(tab.access(), QStringLiteral("settings.restaurant_access.updated"), restaurant.name,
                                  QStringLiteral("restaurant"), restaurant, summary, details),
                QStringLiteral("[Kobu Restaurant Access]"));
}

} // namespace

SettingsRestaurantAccessWork::SettingsRestaurantAccessWork(SettingsFrame& frame)
    : SettingsTool(frame)
{
}

bool SettingsRestaurantAccessWork::restaurantActive() const
{
    return frame().values().restaurant.restaurantActive;
}

// The busy test comes before the busy scope, so a second press during a write does nothing instead
// of flipping the value back.
QCoro::Task<> SettingsRestaurantAccessWork::toggleRestaurantAccess()
{
    SettingsFrame& tab = frame();
    const RestaurantAction action(tab, this);
    if (tab.isBusy())
        co_return;
    const bool before = restaurantActive();
    const bool after = !before;
    SettingsBusyScope busy(tab);
    tab.values().restaurant.restaurantActive = after;
    emit changed();
    try {
        Query write = backend().from(QStringLiteral("restaurants"));
        // Selecting id makes the update answer with the rows it changed, which the empty test
        // below relies on.
        write.select(QStringLiteral("id")).eq(QStringLiteral("id"), action.id());
        const Rows written = co_await write.update(accessPatch(after));
        if (!action.alive())
            co_return;
        // A write that reached no row changed nothing.
        if (written.isEmpty())
            throw BackendError(QStringLiteral("The restaurant was not found."));
        // Recorded before the current() test: the write has happened and belongs in the log even
        // if the user has since moved to another restaurant.
        recordAccessAudit(tab, action.restaurant(), before, after);
        if (!action.current())
            co_return;
        tab.showSnack(after ? QStringLiteral("Restaurant is online.") : QStringLiteral("Restaurant is offline."));
    } catch (const std::exception& error) {
        // When the action is no longer current the old value is not put back, because the frame's
        // values may by then belong to another restaurant.
        if (!action.current())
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
    // Position 1 puts this card just ahead of the users card, which takes 2 when this one is
    // shown.
    tool.cards = {{1, settings_card::restaurantAccess, [](const SettingsFrame& frame) {
                       return frame.access().canAccessSettingsTool(frame.restaurant(), QStringLiteral("restaurant_access"));
                   }}};
    tool.create = [](SettingsFrame& frame) -> SettingsTool* { return new SettingsRestaurantAccessWork(frame); };
    return tool;
}

} // namespace kobu
