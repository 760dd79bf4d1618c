/*
 * Deletes one restaurant's orders for a range of days through a single backend call guarded by the
 * admin passcode. The setters keep the dialog's texts as typed, and nothing is parsed until
 * clearOrderData() runs. It checks the dates, their order, the passcode and the busy state, in
 * that order, then waits for the backend. Because the tab may show another restaurant by the time
 * the answer arrives, the action taken at the start is asked again before anything is shown.
 */
#include "app/features/settings/clear_order_data_work.h"

#include "app/shared/app/settings_dates.h"
#include "app/features/settings/settings_tab_state.h"
#include "app/shared/utils/audit_writer.h"
#include "app/shared/utils/restaurant_action.h"
#include "app/shared/utils/row_values.h"
#include "app/shared/utils/typed_number.h"
#include "backend/client/backend.h"

namespace kobu {

namespace {

// Kept out of the coroutine: g++ 12 miscompiles brace-built maps there.
QVariantMap clearParameters(const QString& restaurantId, const QDateTime& start, const QDateTime& end, const QString& passcode)
{
    // Both ends go out in UTC, so the backend gets the same instants whatever zone the device is
    // in. Midnight at +05:30 is sent as 18:30 of the day before, ending in Z.
    return {{QStringLiteral("p_restaurant_id"), restaurantId},
            {QStringLiteral("p_start_date"), start.toUTC().toString(Qt::ISODateWithMs)},
            {QStringLiteral("p_end_date"), end.toUTC().toString(Qt::ISODateWithMs)},
            {QStringLiteral("p_admin_passcode"), passcode}};
}

} // namespace

SettingsClearOrderDataWork::SettingsClearOrderDataWork(SettingsFrame& frame)
    : SettingsTool(frame)
{
}

// Drops what was typed for the previous restaurant, so that its range and passcode cannot be sent
// for the next one.
void SettingsClearOrderDataWork::restaurantChanged()
{
    m_startDate.clear();
    m_endDate.clear();
    m_passcode.clear();
}

void SettingsClearOrderDataWork::setStartDate(const QString& text)
{
    m_startDate = text;
    emit changed();
}

void SettingsClearOrderDataWork::setEndDate(const QString& text)
{
    m_endDate = text;
    emit changed();
}

QCoro::Task<bool> SettingsClearOrderDataWork::clearOrderData()
{
    SettingsFrame& tab = frame();
    // Taken before the co_await: id() names the restaurant the request is for, and current() tells
    // afterwards whether the tab still shows it.
    const RestaurantAction action(tab, this);
    const std::optional<QDateTime> start = settingsDateFromInput(m_startDate, false);
    const std::optional<QDateTime> end = settingsDateFromInput(m_endDate, true);
    if (!start || !end) {
        tab.showSnack(QStringLiteral("Select both starting and ending dates."), true);
        co_return false;
    }
    // Equal instants pass; the range is refused only when the start is later.
    if (*start > *end) {
        tab.showSnack(QStringLiteral("Starting date cannot be after ending date."), true);
        co_return false;
    }
    // Exactly four digits: any other entry is refused, never cut to four.
    const std::optional<QString> typed = readTypedPasscode(m_passcode);
    if (!typed) {
        tab.showSnack(QStringLiteral("Enter the 4-digit admin passcode first."), true);
        co_return false;
    }
    const QString passcode = *typed;
    // There is no co_await between this check and the scope below, so a second call cannot start
    // in between.
    if (tab.isBusy())
        co_return false;
    SettingsBusyScope busy(tab);
    try {
        const QVariant answer = co_await backend().rpc(QStringLiteral("clear_restaurant_order_data"),
                                                       clearParameters(action.id(), *start, *end, passcode));
        if (!action.current())
            co_return false;
        // Only an answer that says what happened counts as done.
        const QVariantMap result = answer.toMap();
        if (answer.typeId() != QMetaType::QVariantMap || !result.contains(QStringLiteral("success"))) {
            tab.showSnack(QStringLiteral("Could not clear order data: the store gave no result."), true);
            co_return false;
        }
        // An answer whose message mentions the passcode counts as a refusal, even if its success
        // value is true.
        if (!result.value(QStringLiteral("success")).toBool()
            || resultPasscodeMessage(result).contains(QLatin1String("passcode"))) {
            tab.showSnack(QStringLiteral("Wrong Passcode"), true);
            co_return false;
        }
        const qint64 orders = intValue(result.value(QStringLiteral("deleted_orders")));
        const qint64 items = intValue(result.value(QStringLiteral("deleted_order_items")));
        // The entries go only after a confirmed deletion, and changed() follows once when all
        // three are empty.
        m_startDate.clear();
        m_endDate.clear();
        m_passcode.clear();
        emit changed();
        tab.showSnack(QStringLiteral("Deleted %1 order(s) and %2 order item(s).").arg(orders).arg(items));
        co_return true;
    } catch (const std::exception& error) {
        // A failure that arrives after a switch of restaurant stays silent, like a late answer.
        if (!action.current())
            co_return false;
        tab.showSnack(adminPasscodeFailureMessage(error, QStringLiteral("Could not clear order data: ") + cleanSupabaseErrorText(error)),
                      true);
    }
    co_return false;
}

SettingsToolDescriptor clearOrderDataToolDescriptor()
{
    SettingsToolDescriptor tool;
    tool.name = QStringLiteral("clear order data");
    tool.create = [](SettingsFrame& frame) -> SettingsTool* { return new SettingsClearOrderDataWork(frame); };
    return tool;
}

} // namespace kobu
