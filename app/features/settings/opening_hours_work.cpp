/*
 * Keeps a restaurant's opening hours and its auto access switch while they are edited, tells
 * whether those hours put the restaurant online right now, and stores them on its row. The two
 * times live in the frame's fields and the switch in the tool, so edits stay local until
 * saveOpeningHours writes the three values together. The setters and the save pass times through
 * normalizeSettingsTime, and the minute arithmetic does so again for its own input. After a
 * successful write the audit entry goes out on its own, and the frame's copy of the row is brought
 * into line without a reload.
 */
#include "app/features/settings/opening_hours_work.h"

#include "app/features/settings/settings_tab_state.h"
#include "app/shared/utils/audit_writer.h"
#include "app/shared/utils/detached.h"
#include "app/shared/utils/restaurant_action.h"
#include "app/shared/utils/row_values.h"
#include "backend/client/backend.h"
#include "platform/clock.h"

namespace kobu {

namespace {

// Brace-built maps stay out of the coroutines: g++ 12 miscompiles them there.
Row hoursPatch(bool enabled, const QString& opening, const QString& closing)
{
    // The three settings travel in one update, so the row cannot end up with a new opening time
    // beside an old closing time. The timestamp comes from the application's clock, in UTC with
    // milliseconds.
    return {{QStringLiteral("auto_access_enabled"), enabled},
            {QStringLiteral("opening_time"), opening},
            {QStringLiteral("closing_time"), closing},
            {QStringLiteral("updated_at"), clock().nowUtc().toString(Qt::ISODateWithMs)}};
}

// Starts the audit write and returns at once; the save neither waits for it nor fails with it. The
// caller must pass the row as it was before the save, because the old half of the entry is read
// from it.
void recordHoursAudit(const SettingsFrame& tab, const RestaurantSummary& restaurant, const SettingsRestaurantRow& before,
                      bool enabled, const QString& opening, const QString& closing)
{
    AuditLogDetails details;
    details.oldData = QVariantMap{{QStringLiteral("auto_access_enabled"), before.autoAccessEnabled},
                                  {QStringLiteral("opening_time"), before.openingTime},
                                  {QStringLiteral("closing_time"), before.closingTime}};
    details.newData = QVariantMap{{QStringLiteral("auto_access_enabled"), enabled},
                                  {QStringLiteral("opening_time"), opening},
                                  {QStringLiteral("closing_time"), closing}};
    runDetached(kobuWriteAuditLog(tab.access(), QStringLiteral("settings.opening_hours.updated"), QStringLiteral("Opening and Closing Hours"),
                                  QStringLiteral("restaurant_settings"), restaurant,
                                  QStringLiteral("Opening hours changed to %1 - %2.").arg(opening, closing), details),
                QStringLiteral("[Kobu Opening Hours]"));
}

} // namespace

int settingsTimeToMinutes(const QString& time)
{
    // QStringList::value gives an empty string for a missing part and toInt gives 0 for text that
    // is no number, so odd input yields a number instead of a crash. "09:30" becomes 9 * 60 + 30 =
    // 570.
    const QStringList parts = normalizeSettingsTime(time).split(QLatin1Char(':'));
    return parts.value(0).toInt() * 60 + parts.value(1).toInt();
}

bool settingsShouldBeOnlineAt(const QString& opening, const QString& closing, const QTime& now)
{
    // Seconds are dropped, so 20:59:59 still counts as minute 1259, and a closing time of 21:00
    // takes effect exactly at 21:00:00.
    const int minute = now.hour() * 60 + now.minute();
    const int open = settingsTimeToMinutes(opening);
    const int close = settingsTimeToMinutes(closing);
    // The overnight test at the end would also be true for equal times; this branch spells the
    // all-day rule out, and it must stay if that test changes.
    if (open == close)
        return true;
    // For 09:00 to 21:00 the range is 540 to 1260: minute 540 is online, 1259 is online, 1260 is
    // offline.
    if (open < close)
        return minute >= open && minute < close;
    // The hours wrap past midnight, so either side is enough. For 18:00 to 02:00 (1080 and 120),
    // 23:00 is 1380 and passes the first test, 01:00 is 60 and passes the second, and noon, 720,
    // fails both.
    return minute >= open || minute < close;
}

bool settingsShouldBeOnlineNow(const QString& opening, const QString& closing)
{
    // Opening hours are compared with local wall time, unlike the UTC timestamp in the saved
    // patch.
    return settingsShouldBeOnlineAt(opening, closing, clock().nowLocal().time());
}

SettingsOpeningHoursWork::SettingsOpeningHoursWork(SettingsFrame& frame)
    : SettingsTool(frame)
{
}

QCoro::Task<> SettingsOpeningHoursWork::load()
{
    // The frame has just read the row and filled the time fields.
    m_autoAccessEnabled = frame().values().restaurant.autoAccessEnabled;
    emit changed();
    co_return;
}

void SettingsOpeningHoursWork::setAutoAccessEnabled(bool enabled)
{
    // Only the tool's own copy changes here; the frame's row keeps the stored value until a save
    // succeeds.
    m_autoAccessEnabled = enabled;
    frame().refreshSettingsState();
}

QString SettingsOpeningHoursWork::openingTime() const
{
    return frame().values().openingTimeField;
}

QString SettingsOpeningHoursWork::closingTime() const
{
    return frame().values().closingTimeField;
}

std::optional<QString> SettingsOpeningHoursWork::savedOpeningTime() const
{
    const SettingsRestaurantRow& stored = frame().values().restaurant;
    // The stored flag decides, not the text: openingTime may hold something even when the row has
    // no saved time, so callers must not infer one from the other.
    return stored.openingTimeStored ? std::optional<QString>(stored.openingTime) : std::nullopt;
}

std::optional<QString> SettingsOpeningHoursWork::savedClosingTime() const
{
    const SettingsRestaurantRow& stored = frame().values().restaurant;
    return stored.closingTimeStored ? std::optional<QString>(stored.closingTime) : std::nullopt;
}

void SettingsOpeningHoursWork::setOpeningTime(const QString& time)
{
    frame().values().openingTimeField = normalizeSettingsTime(time);
    frame().refreshSettingsState();
}

void SettingsOpeningHoursWork::setClosingTime(const QString& time)
{
    frame().values().closingTimeField = normalizeSettingsTime(time);
    frame().refreshSettingsState();
}

QString SettingsOpeningHoursWork::scheduleSentence() const
{
    // Built from the edited fields, so the sentence previews unsaved changes. Passing both labels
    // to a single arg call replaces them in one pass.
    QString sentence = QStringLiteral("Current schedule: %1 to %2. ")
                           .arg(formatSettingsTimeLabel(openingTime()), formatSettingsTimeLabel(closingTime()));
    if (!m_autoAccessEnabled)
        return sentence + QStringLiteral("Auto schedule is currently disabled.");
    const bool online = settingsShouldBeOnlineNow(openingTime(), closingTime());
    return sentence + QStringLiteral("Based on the current time, this restaurant should be %1.")
                          .arg(online ? QStringLiteral("online") : QStringLiteral("offline"));
}

// Snapshots the edited values, updates the row, then records the audit entry and refreshes the
// local copy. The checks on action after the await decide how much of that may still happen.
QCoro::Task<> SettingsOpeningHoursWork::saveOpeningHours()
{
    SettingsFrame& tab = frame();
    const RestaurantAction action(tab, this);
    if (tab.isBusy())
        co_return;
    // Taken only after the isBusy test, and held until the coroutine ends, whichever way it
    // leaves.
    SettingsBusyScope busy(tab);
    // Copied before the await, so that edits made while the request runs cannot make the patch,
    // the audit entry and the local row disagree.
    const QString opening = normalizeSettingsTime(openingTime());
    const QString closing = normalizeSettingsTime(closingTime());
    const bool enabled = m_autoAccessEnabled;
    // A copy, not a reference: the frame's row may change during the await and is overwritten
    // further down, while the audit entry needs the old values.
    const SettingsRestaurantRow before = tab.values().restaurant;
    try {
        Query write = backend().from(QStringLiteral("restaurants"));
        // Selecting the id asks for the updated rows back, which is what lets the empty result
        // below mean that no row matched.
        write.select(QStringLiteral("id")).eq(QStringLiteral("id"), action.id());
        const Rows written = co_await write.update(hoursPatch(enabled, opening, closing));
        if (!action.alive())
            co_return;
        // Thrown inside the try so that a missing row takes the same path to the user as a failed
        // request.
        if (written.isEmpty())
            throw BackendError(QStringLiteral("The restaurant was not found."));
        // Comes before the current() test on purpose: the row has been changed even if the user
        // has since moved to another restaurant, so the change is still recorded.
        recordHoursAudit(tab, action.restaurant(), before, enabled, opening, closing);
        // The other restaurant's fields are not these hours.
        if (!action.current())
            co_return;
        tab.values().openingTimeField = opening;
        tab.values().closingTimeField = closing;
        tab.values().restaurant.autoAccessEnabled = enabled;
        tab.values().restaurant.openingTime = opening;
        tab.values().restaurant.closingTime = closing;
        // Without these flags savedOpeningTime and savedClosingTime would go on returning nothing
        // after a first save.
        tab.values().restaurant.openingTimeStored = true;
        tab.values().restaurant.closingTimeStored = true;
        tab.showSnack(QStringLiteral("Opening hours saved."));
    } catch (const std::exception& error) {
        // A failure that belongs to a restaurant no longer shown is dropped without a message.
        // Otherwise the edited fields stay as they are, so the user can try again.
        if (!action.current())
            co_return;
        tab.showSnack(QStringLiteral("Could not save opening hours: ") + cleanSupabaseErrorText(error), true);
    }
    if (action.current())
        tab.refreshSettingsState();
}

SettingsToolDescriptor openingHoursToolDescriptor()
{
    SettingsToolDescriptor tool;
    tool.name = QStringLiteral("opening hours");
    tool.views = {settingsDesktopToolPage(QStringLiteral("settingsOpeningHoursTool"), QStringLiteral("Opening and Closing Hours"),
                                          QStringLiteral("Automatically switch restaurant access based on opening and closing time."))};
    // The card depends on the access check for "opening_hours" on the frame's own restaurant.
    tool.cards = {{3, settings_card::openingHours, [](const SettingsFrame& frame) {
                       return frame.access().canAccessSettingsTool(frame.restaurant(), QStringLiteral("opening_hours"));
                   }}};
    tool.create = [](SettingsFrame& frame) -> SettingsTool* { return new SettingsOpeningHoursWork(frame); };
    return tool;
}

} // namespace kobu
