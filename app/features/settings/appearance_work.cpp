/*
 * Saves a restaurant's choice of look and reads the stored one back when asked. A save shows the
 * new look first, then writes the restaurant's row, and puts the old look back if that write
 * fails. A refresh takes over the stored value unless a short hold says the local one should stay.
 * Both work on the frame's values, so the hold time set by a save is what a later refresh is
 * checked against. After a wait, each coroutine checks that its restaurant is still the one shown
 * before it changes those values.
 */
#include "app/features/settings/appearance_work.h"

#include "app/features/settings/settings_tab_state.h"
#include "app/shared/app/appearance.h"
#include "app/shared/utils/audit_writer.h"
#include "app/shared/utils/detached.h"
#include "app/shared/utils/restaurant_action.h"
#include "app/shared/utils/row_values.h"
#include "backend/client/backend.h"
#include "platform/clock.h"

namespace kobu {

namespace {

const QString kAppearanceTag = QStringLiteral("[Kobu Appearance]");

// Brace-built maps stay out of the coroutines: g++ 12 miscompiles them there.
Row appearancePatch(const QString& next)
{
    return {{QStringLiteral("app_appearance"), next}, {QStringLiteral("updated_at"), clock().nowUtc().toString(Qt::ISODateWithMs)}};
}

// The restaurant is passed in, not read from the tab, because the tab may show another one by the
// time the write returns. The entry is written detached, so the save neither waits for it nor
// fails with it.
void recordAppearanceAudit(const SettingsFrame& tab, const RestaurantSummary& restaurant, const QString& previous,
                           const QString& next)
{
    AuditLogDetails details;
    details.oldData = QVariantMap{{QStringLiteral("app_appearance"), previous}};
    details.newData = QVariantMap{{QStringLiteral("app_appearance"), next}};
    runDetached(kobuWriteAuditLog(tab.access(), QStringLiteral("settings.app_appearance.updated"), QStringLiteral("App Appearance"),
                                  QStringLiteral("restaurant_settings"), restaurant,
                                  QStringLiteral("App appearance changed from %1 to %2.").arg(previous, next), details),
                kAppearanceTag);
}

} // namespace

SettingsAppearanceWork::SettingsAppearanceWork(SettingsFrame& frame)
    : SettingsTool(frame)
{
}

QString SettingsAppearanceWork::appearance() const
{
    return frame().values().restaurant.appAppearance;
}

bool SettingsAppearanceWork::isSaving() const
{
    return frame().values().savingAppearance;
}

void SettingsAppearanceWork::holdLocalAppearanceRefreshBriefly()
{
    // Local time, as the refresh passes nowLocal() to the check. With a hold of 8 seconds, a
    // choice made at 12:00:00 is held until 12:00:08.
    frame().values().appearanceHoldUntil = clock().nowLocal().addSecs(kHoldSeconds);
}

void SettingsAppearanceWork::clearLocalAppearanceRefreshHold()
{
    frame().values().appearanceHoldUntil.reset();
}

QCoro::Task<> SettingsAppearanceWork::saveAppAppearance(QString value)
{
    SettingsFrame& tab = frame();
    const RestaurantAction action(tab, this);
    const QString previous = appearance();
    const QString next = normalizeSettingsAppearance(value);
    // The normalized value is compared, so another spelling of the shown choice starts no write.
    if (next == previous || tab.isBusy())
        co_return;
    const QString restaurantId = action.id();
    SettingsBusyScope busy(tab);
    tab.values().savingAppearance = true;
    tab.values().restaurant.appAppearance = next;
    tab.refreshSettingsState();
    // The hold must start before the first wait: a refresh could otherwise read the row before the
    // update lands and bring the old look back.
    holdLocalAppearanceRefreshBriefly();
    applyKobuSettingsAppearance(next);
    try {
        co_await cacheKobuAppearanceForCurrentSession(next);
        // The other restaurant's look is its own now.
        if (!action.current())
            co_return;
        Query write = backend().from(QStringLiteral("restaurants"));
        // Selecting the id makes the update return the rows it changed, which is how a missing
        // restaurant is noticed below.
        write.select(QStringLiteral("id")).eq(QStringLiteral("id"), restaurantId);
        const Rows written = co_await write.update(appearancePatch(next));
        if (!action.alive())
            co_return;
        // An update that reached no row saved nothing.
        if (written.isEmpty())
            throw BackendError(QStringLiteral("The restaurant was not found."));
        // Asks only for alive() before this, not current(): the row is already changed, so the
        // change goes on record under its own restaurant even if the tab has moved on.
        recordAppearanceAudit(tab, action.restaurant(), previous, next);
        if (!action.current())
            co_return;
        // Counts the hold anew from the end of the write, which may have outlasted the first one.
        holdLocalAppearanceRefreshBriefly();
    } catch (const std::exception& error) {
        if (!action.current())
            co_return;
        // Nothing newer than the store is left to protect, so the next refresh may take the stored
        // value again.
        clearLocalAppearanceRefreshHold();
        tab.values().restaurant.appAppearance = previous;
        applyKobuSettingsAppearance(previous);
        tab.showSnack(QStringLiteral("Could not save appearance: ") + cleanSupabaseErrorText(error), true);
    }
    if (!action.current())
        co_return;
    tab.values().savingAppearance = false;
    tab.refreshSettingsState();
}

QCoro::Task<> SettingsAppearanceWork::refreshAppearanceFromShell()
{
    // The tool may be deleted while the read waits. self is tested first after it, because frame()
    // may only be called on a living object.
    QPointer<SettingsAppearanceWork> self(this);
    const QString restaurantId = frame().restaurant().id;
    try {
        Query read = backend().from(QStringLiteral("restaurants"));
        read.select(QStringLiteral("app_appearance")).eq(QStringLiteral("id"), restaurantId);
        const std::optional<Row> row = co_await read.maybeSingle();
        if (!self || !row || frame().restaurant().id != restaurantId)
            co_return;
        const QString fetched = normalizeSettingsAppearance(row->value(QStringLiteral("app_appearance")));
        if (frame().values().shouldKeepLocalAppearanceDuringRefresh(fetched, clock().nowLocal()))
            co_return;
        frame().values().restaurant.appAppearance = fetched;
        frame().refreshSettingsState();
        applyKobuSettingsAppearance(fetched);
    } catch (const std::exception&) {
    }
}

SettingsToolDescriptor appearanceToolDescriptor()
{
    SettingsToolDescriptor tool;
    tool.name = QStringLiteral("appearance");
    tool.cards = {{4, settings_card::appearance, [](const SettingsFrame& frame) {
                       return frame.access().canAccessSettingsTool(frame.restaurant(), QStringLiteral("appearance"));
                   }}};
    tool.create = [](SettingsFrame& frame) -> SettingsTool* { return new SettingsAppearanceWork(frame); };
    return tool;
}

} // namespace kobu
