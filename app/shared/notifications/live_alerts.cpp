/*
 * Turns database changes of one restaurant into in-app alerts with a sound. Attaching opens a
 * realtime channel whose callbacks advance a time mark and then run the rule for the changed
 * table; a rule whose conditions hold publishes the alert through a notifier. After a connection
 * gap, rows newer than the mark are read back and passed to the same rules. The channel, mark and
 * repeat memories sit in one process-wide state without a lock, so the calls belong on one thread.
 * Separate coroutines deactivate the push token and send a manual low-stock report.
 */
#include "app/shared/notifications/live_alerts.h"

#include "app/shared/utils/audit_writer.h"
#include "app/shared/utils/detached.h"
#include "app/shared/utils/row_values.h"
#include "backend/client/backend.h"
#include "platform/clock.h"
#include "platform/sound_player.h"

#include <QDebug>
#include <QPointer>

#include <exception>

namespace kobu {

namespace {

const QString kAlertLogTag = QStringLiteral("[Kobu Windows Alert]");
const QString kPushLogTag = QStringLiteral("[Kobu Push]");
const QString kLowStockTitle = QStringLiteral("Low stock alert");
const QString kStockItemFallback = QStringLiteral("Stock item");

// An item whose quantity has not changed stays quiet for ten minutes. The keep time must stay
// longer than the repeat window, or the purge would drop entries that still have to suppress.
constexpr qint64 kItemRepeatWindowSecs = 10 * 60;
constexpr qint64 kItemMemoryKeepSecs = 2 * 60 * 60;
// One manual report can be heard twice, as a movement row and as an audit row. Both handlers share
// this window, so the second arrival within 4000 ms makes no alert.
constexpr qint64 kManualRepeatWindowMs = 4000;
constexpr qint64 kManualMemoryKeepSecs = 60;

// There is one instance, reached through alertState(). The guarded pointers turn null when the
// channel or backend is destroyed elsewhere, so they are tested before use.
struct AlertChannelState {
    QPointer<RealtimeChannel> channel;
    // The backend the channel lives on, which tests may replace.
    QPointer<Backend> owner;
    std::optional<QString> restaurantId;
    std::optional<QString> pushRestaurantId;
    std::optional<QString> pushToken;
    QHash<QString, QDateTime> lowStockMemory;
    QHash<QString, QDateTime> manualReportMemory;
    // The newest store stamp heard on the channel: after a gap, what is
    // newer was missed.
    QString heardUpTo;
    // catchingUp admits one catch-up at a time; gapAgain remembers that another gap came while it
    // ran.
    bool catchingUp = false;
    bool gapAgain = false;
};

// The state lives until the process ends, so coroutines may hold the reference across a co_await.
// Its contents can still change during the wait and must be checked again.
AlertChannelState& alertState()
{
    static AlertChannelState state;
    return state;
}

QString filterFor(const QString& restaurantId)
{
    return QStringLiteral("restaurant_id=eq.") + restaurantId;
}

// Missing, null and blank values all come back as empty text, so the rules need only one isEmpty()
// test.
QString field(const QVariantMap& record, const char* key)
{
    return kobuCleanPayloadValue(record.value(QLatin1String(key)));
}

double number(const QVariantMap& record, const char* key)
{
    return doubleValue(record.value(QLatin1String(key)));
}

// The value of the first key the map holds, even when that value is empty.
std::optional<QVariant> firstPresent(std::initializer_list<std::pair<const QVariantMap*, const char*>> keys)
{
    for (const auto& [map, key] : keys) {
        if (map->contains(QLatin1String(key)))
            return map->value(QLatin1String(key));
    }
    return std::nullopt;
}

QString currentOrCheck(const QString& unit, double quantity)
{
    // Zero also stands for a quantity that the audit row did not carry, so no number is claimed in
    // that case.
    return quantity > 0 ? QStringLiteral("Current: ") + kobuWindowsQuantityText(unit, quantity)
                        : QStringLiteral("Check stock count");
}

// Stamps are compared as text, which equals time order only while they share one layout and time
// zone. The mark moves forward only; a column the row lacks gives empty text and changes nothing.
void noteHeard(const Row& row)
{
    QString& mark = alertState().heardUpTo;
    for (const char* key : {"created_at", "updated_at"}) {
        const QString stamp = row.value(QLatin1String(key)).toString();
        if (stamp > mark)
            mark = stamp;
    }
}

// Every change on the channel moves the mark before its alert rule runs.
RealtimeChannel::Callback heard(void (*rule)(const ChangeEvent&))
{
    return [rule](const ChangeEvent& change) {
        noteHeard(change.newRow);
        rule(change);
    };
}

// The arguments are taken by value because the coroutine still uses them after the caller's
// temporaries are gone.
QCoro::Task<Rows> newerRows(QString table, QString restaurantId, QString stampColumn, QString mark,
                            std::optional<std::pair<QString, QString>> match = std::nullopt)
{
    Query query = backend().from(table);
    query.eq(QStringLiteral("restaurant_id"), restaurantId).gt(stampColumn, mark);
    if (match)
        query.eq(match->first, match->second);
    // Newest first, so the callers' first() is the latest row and the limit drops the oldest of a
    // long gap.
    query.order(stampColumn, false).limit(20);
    // A table this role may not read only leaves its alerts out.
    try {
        QCoro::Task<Rows> reading = query.execute();
        Rows rows = co_await std::move(reading);
        co_return rows;
    } catch (const std::exception& error) {
        qDebug().noquote() << kAlertLogTag + QStringLiteral(" Catch-up read of ") + table
                + QStringLiteral(" failed: ") + QString::fromUtf8(error.what());
    }
    co_return Rows();
}

// One read for whatever the channel missed; one alert at most, the most
// pressing: the newest order, else the newest manual report, else an item
// that fell to its alert level.
QCoro::Task<> catchUpMissedAlerts(QString restaurantId)
{
    AlertChannelState& state = alertState();
    // Copied before the first read: live changes keep moving heardUpTo during the waits, and all
    // three reads must start from the same point.
    const QString mark = state.heardUpTo;
    // Checked after each wait, since the user may have detached or moved to another restaurant
    // meanwhile, and an alert for the old one must not appear.
    const auto stillAttached = [restaurantId] {
        return alertState().channel && alertState().restaurantId == restaurantId;
    };
    // Dresses a row that was read as a live event, so that the ordinary rules can judge it
    // unchanged.
    const auto change = [](const QString& table, const Row& row) {
        ChangeEvent event;
        event.event = QStringLiteral("INSERT");
        event.table = table;
        event.newRow = row;
        return event;
    };
    QCoro::Task<Rows> readingOrders = newerRows(QStringLiteral("orders"), restaurantId, QStringLiteral("created_at"), mark);
    const Rows orders = co_await std::move(readingOrders);
    if (!stillAttached())
        co_return;
    QCoro::Task<Rows> readingReports = newerRows(QStringLiteral("inventory_movements"), restaurantId, QStringLiteral("created_at"),
                                                 mark, std::pair(QStringLiteral("movement_type"), QStringLiteral("low_stock_report")));
    const Rows reports = co_await std::move(readingReports);
    if (!stillAttached())
        co_return;
    QCoro::Task<Rows> readingItems = newerRows(QStringLiteral("inventory_items"), restaurantId, QStringLiteral("updated_at"), mark);
    const Rows items = co_await std::move(readingItems);
    if (!stillAttached())
        co_return;
    // The rules are called directly below, not through heard(), so the mark is moved here. Rows
    // that get no alert count too; otherwise the next gap would read them again.
    for (const Rows* rows : {&orders, &reports, &items}) {
        for (const Row& row : *rows)
            noteHeard(row);
    }
    // Three missed orders give one alert, for the latest, and the reports and items read with them
    // stay silent.
    if (!orders.isEmpty()) {
        handleKobuWindowsOrderInsert(change(QStringLiteral("orders"), orders.first()));
        co_return;
    }
    if (!reports.isEmpty()) {
        handleKobuWindowsInventoryMovementInsert(change(QStringLiteral("inventory_movements"), reports.first()));
        co_return;
    }
    // The item rule returns nothing, so a changed alert id is the sign that it showed something.
    // Inactive, well-stocked or recently alerted items leave the id as it was, and the loop tries
    // the next one.
    const auto shown = [] { return kobuWindowsInAppAlertNotifier().value() ? kobuWindowsInAppAlertNotifier().value()->id : QString(); };
    const QString before = shown();
    for (const Row& item : std::as_const(items)) {
        ChangeEvent event = change(QStringLiteral("inventory_items"), item);
        event.event = QStringLiteral("UPDATE");
        handleKobuWindowsInventoryItemUpdate(event);
        if (shown() != before)
            co_return;
    }
}

// A gap while a catch-up runs is caught up after it, once.
QCoro::Task<> catchUpAfterGap()
{
    // Three gaps during one running pass lead to a single further pass, because they only set the
    // same flag.
    AlertChannelState& state = alertState();
    if (state.catchingUp) {
        state.gapAgain = true;
        co_return;
    }
    state.catchingUp = true;
    do {
        state.gapAgain = false;
        // Tested before each pass, as a detach during the previous one clears both.
        if (!state.channel || !state.restaurantId)
            break;
        try {
            QCoro::Task<> catchingUp = catchUpMissedAlerts(*state.restaurantId);
            co_await std::move(catchingUp);
        } catch (...) {
            // Without this reset, each later gap would only set gapAgain and return, and no
            // catch-up would run again.
            state.catchingUp = false;
            throw;
        }
    } while (state.gapAgain);
    state.catchingUp = false;
}

// An entry exactly at the limit is kept. erase() returns the next position, so the iterator
// advances only in the other branch.
void purgeOlderThan(QHash<QString, QDateTime>& memory, const QDateTime& limit)
{
    for (auto it = memory.begin(); it != memory.end();) {
        if (it.value() < limit)
            it = memory.erase(it);
        else
            ++it;
    }
}

} // namespace

void KobuWindowsInAppAlertNotifier::setValue(std::optional<KobuWindowsInAppAlert> value)
{
    // Alerts are the same when their ids match. The value is replaced in either case, but
    // listeners hear only of a new id, or of a change between set and empty.
    const bool same = (!m_value && !value) || (m_value && value && m_value->id == value->id);
    m_value = std::move(value);
    if (!same)
        emit changed();
}

void KobuPendingOrderNavigationNotifier::setValue(std::optional<KobuPendingOrderNavigation> value)
{
    // Setting the same order twice signals twice, so a repeated request to open it still reaches
    // the listener. Only clearing an already empty value is silent.
    const bool wasSet = m_value.has_value();
    m_value = std::move(value);
    if (wasSet || m_value)
        emit changed();
}

KobuWindowsInAppAlertNotifier& kobuWindowsInAppAlertNotifier()
{
    // Created on first use and not deleted, so no destructor runs during shutdown; the navigation
    // notifier below works the same way.
    static auto* notifier = new KobuWindowsInAppAlertNotifier;
    return *notifier;
}

KobuPendingOrderNavigationNotifier& kobuPendingOrderNavigationNotifier()
{
    static auto* notifier = new KobuPendingOrderNavigationNotifier;
    return *notifier;
}

QCoro::Task<> initializeKobuPushNotifications()
{
    co_return;
}

void registerRestaurantForPushNotifications(const RestaurantSummary&) { }

QCoro::Task<> kobuFirebaseMessagingBackgroundHandler(QVariantMap)
{
    co_return;
}

// Repeating the call for the attached restaurant does nothing, while another id replaces the
// channel. A blank id leaves the current channel in place.
void attachKobuForegroundOrderRealtimeNotifications(const RestaurantSummary& restaurant)
{
    const QString id = restaurant.id.trimmed();
    if (id.isEmpty())
        return;
    AlertChannelState& state = alertState();
    if (state.channel && state.restaurantId == id) {
        qDebug().noquote() << kAlertLogTag + QStringLiteral(" In-app alert listener already attached for restaurant: ") + id;
        return;
    }
    // Removal is immediate, so overlapping attaches still leave one channel.
    detachKobuForegroundOrderRealtimeNotifications();
    // Must follow the detach above, which clears this id and the mark.
    state.restaurantId = id;
    Backend& client = backend();
    RealtimeChannel* channel = client.channel(QStringLiteral("kobu-windows-in-app-alerts-") + id);
    const QString filter = filterFor(id);
    // Starting at the present keeps a later catch-up from alerting about rows older than the
    // attach.
    state.heardUpTo = clock().nowUtc().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"));
    channel->onChange(QStringLiteral("INSERT"), QStringLiteral("orders"), filter, heard(handleKobuWindowsOrderInsert));
    channel->onChange(QStringLiteral("INSERT"), QStringLiteral("inventory_movements"), filter,
                      heard(handleKobuWindowsInventoryMovementInsert));
    channel->onChange(QStringLiteral("UPDATE"), QStringLiteral("inventory_items"), filter,
                      heard(handleKobuWindowsInventoryItemUpdate));
    channel->onChange(QStringLiteral("INSERT"), QStringLiteral("audit_logs"), filter, heard(handleKobuWindowsAuditLogInsert));
    // Changes missed while the connection was down: one catch-up read.
    channel->onGap([] { runDetached(catchUpAfterGap(), kAlertLogTag); });
    // Subscribing comes last, when each table has its rule and the gap handler is in place.
    channel->subscribe();
    state.channel = channel;
    state.owner = &client;
    qDebug().noquote() << kAlertLogTag + QStringLiteral(" In-app alert listener attached for restaurant: ") + id;
}

void detachKobuForegroundOrderRealtimeNotifications()
{
    AlertChannelState& state = alertState();
    // Local copies are taken so that the state can be emptied before the channel is removed; code
    // that runs during the removal already finds nothing attached.
    QPointer<RealtimeChannel> channel = state.channel;
    QPointer<Backend> owner = state.owner;
    state.channel = nullptr;
    state.owner = nullptr;
    state.restaurantId.reset();
    // With the memories gone, an item may alert again right after a new attach. The push fields
    // are left alone, because stopPushTokenRefreshListener() detaches first and reads them
    // afterwards.
    state.lowStockMemory.clear();
    state.manualReportMemory.clear();
    state.heardUpTo.clear();
    if (!channel)
        return;
    // The channel is removed from the backend it was opened on, not from whatever backend()
    // returns now. If that backend is gone, there is nothing to call.
    if (owner)
        owner->removeChannel(channel);
    qDebug().noquote() << kPushLogTag + QStringLiteral(" Foreground realtime notifications detached.");
}

RealtimeChannel* kobuForegroundAlertChannel()
{
    return alertState().channel.data();
}

QVariantMap kobuRealtimeRecordMap(const QVariant& value)
{
    // Only a real map is accepted, without conversion: JSON held as text gives an empty map, and
    // lookups in it find nothing.
    return value.typeId() == QMetaType::QVariantMap ? value.toMap() : QVariantMap();
}

QVariantMap kobuJsonMapValue(const QVariant& value)
{
    return kobuRealtimeRecordMap(value);
}

QString kobuCleanPayloadValue(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return {};
    return value.toString().trimmed();
}

QString kobuWindowsQuantityText(const QString& unit, double quantity)
{
    const QString trimmed = unit.trimmed();
    const QString amount = kobuCompactQuantity(quantity);
    return trimmed.isEmpty() ? amount : amount + QLatin1Char(' ') + trimmed;
}

QString kobuWindowsOrderNumberLabel(const Row& order)
{
    const QString number = field(order, "order_number");
    if (number.isEmpty())
        return QStringLiteral("New order");
    return prefixedOrderNumber(number);
}

QString kobuWindowsOrderTypeLabel(const Row& order)
{
    const QString type = field(order, "order_type");
    return type.isEmpty() ? QStringLiteral("Order") : dbOrderTypeToUi(type);
}

void handleKobuWindowsOrderInsert(const ChangeEvent& change)
{
    const QVariantMap row = kobuRealtimeRecordMap(QVariant(change.newRow));
    const QString id = field(row, "id");
    const QString restaurant = field(row, "restaurant_id");
    // The alert carries both ids, so a row lacking either is dropped.
    if (id.isEmpty() || restaurant.isEmpty())
        return;
    const QString numberLabel = kobuWindowsOrderNumberLabel(row);
    const double total = number(row, "grand_total");
    // A total of zero or less leaves the amount out, and the message ends with the order type.
    const QString amount = total > 0 ? QStringLiteral(" • ") + formatCurrency(total) : QString();
    showKobuWindowsInAppAlert(KobuWindowsInAppAlertKind::newOrder,
                              numberLabel + QStringLiteral(" • ") + kobuWindowsOrderTypeLabel(row) + amount,
                              QStringLiteral("New order received"), id, numberLabel, restaurant);
}

void handleKobuWindowsInventoryItemUpdate(const ChangeEvent& change)
{
    const QVariantMap row = kobuRealtimeRecordMap(QVariant(change.newRow));
    const QVariant active = row.value(QStringLiteral("is_active"));
    // Only a value that is present and false stops the alert; a row without the column counts as
    // active.
    if (active.isValid() && !active.isNull() && !active.toBool())
        return;
    const QString id = field(row, "id");
    const double level = number(row, "low_stock_quantity");
    const double current = number(row, "current_quantity");
    // A level of zero or less means the item has no alert level. Reaching the level is enough:
    // with level 5, a quantity of 5 alerts and 5.5 does not.
    if (id.isEmpty() || level <= 0 || current > level)
        return;
    // This test also records the item, so it has to come after the others. Run earlier, it would
    // use up the repeat window on rows that show nothing.
    if (kobuWindowsShouldSuppressLowStockAlert(id, current))
        return;
    QString name = field(row, "name");
    if (name.isEmpty())
        name = kStockItemFallback;
    const QString unit = field(row, "base_unit");
    showKobuWindowsInAppAlert(KobuWindowsInAppAlertKind::lowStock,
                              name + QStringLiteral(" • Current: ") + kobuWindowsQuantityText(unit, current)
                                  + QStringLiteral(" • Alert: ") + kobuWindowsQuantityText(unit, level),
                              kLowStockTitle);
}

void handleKobuWindowsInventoryMovementInsert(const ChangeEvent& change)
{
    const QVariantMap row = kobuRealtimeRecordMap(QVariant(change.newRow));
    if (field(row, "movement_type") != QLatin1String("low_stock_report"))
        return;
    const QString id = field(row, "inventory_item_id");
    QString name = field(row, "inventory_item_name_snapshot");
    if (name.isEmpty())
        name = kStockItemFallback;
    const double quantity = number(row, "new_quantity");
    const QString unit = field(row, "inventory_item_unit_snapshot");
    // Uses the same memory as the audit rule, so whichever row of one report arrives first makes
    // the alert.
    if (kobuWindowsShouldSuppressManualLowStockReport(id))
        return;
    showKobuWindowsInAppAlert(KobuWindowsInAppAlertKind::lowStock,
                              name + QStringLiteral(" • ") + currentOrCheck(unit, quantity), kLowStockTitle);
}

void handleKobuWindowsAuditLogInsert(const ChangeEvent& change)
{
    const QVariantMap row = kobuRealtimeRecordMap(QVariant(change.newRow));
    if (field(row, "action") != QLatin1String("stock.movement.low_stock_report"))
        return;
    const QVariantMap nd = kobuJsonMapValue(row.value(QStringLiteral("new_data")));
    const QVariantMap md = kobuJsonMapValue(row.value(QStringLiteral("metadata")));
    const auto text = [](const std::optional<QVariant>& value) {
        return value ? kobuCleanPayloadValue(*value) : QString();
    };
    const auto amount = [](const std::optional<QVariant>& value) { return value ? doubleValue(*value) : 0.0; };
    // The order of the keys is the order of preference, and presence alone decides. If new_data
    // holds an empty "inventory_item_name", "ingredient_name" is not tried and the name becomes
    // the fallback text below.
    const QString itemId = text(firstPresent({{&nd, "inventory_item_id"}, {&md, "inventory_item_id"}, {&row, "entity_id"}}));
    QString name = text(firstPresent(
        {{&nd, "inventory_item_name"}, {&nd, "ingredient_name"}, {&md, "ingredient_name"}, {&row, "entity_label"}}));
    const double current = amount(firstPresent({{&nd, "current_quantity"}, {&nd, "new_quantity"}}));
    const double level = amount(firstPresent({{&nd, "low_stock_quantity"}}));
    const QString unit = text(firstPresent({{&nd, "base_unit"}, {&nd, "unit"}}));
    const QString note = text(firstPresent({{&nd, "low_stock_note"}, {&nd, "reason"}, {&row, "summary"}}));
    if (kobuWindowsShouldSuppressManualLowStockReport(itemId))
        return;
    if (name.isEmpty())
        name = kStockItemFallback;
    QString message = name + QStringLiteral(" • ") + currentOrCheck(unit, current);
    if (level > 0)
        message += QStringLiteral(" • Alert: ") + kobuWindowsQuantityText(unit, level);
    if (!note.isEmpty())
        message += QStringLiteral(" • ") + note;
    showKobuWindowsInAppAlert(KobuWindowsInAppAlertKind::lowStock, message, kLowStockTitle);
}

bool kobuWindowsShouldSuppressLowStockAlert(const QString& itemId, double currentQuantity)
{
    QHash<QString, QDateTime>& memory = alertState().lowStockMemory;
    // The quantity is part of the key, so a further drop alerts at once: "42:3.0000" and
    // "42:2.5000" are separate entries.
    const QString key = itemId + QLatin1Char(':') + QString::number(currentQuantity, 'f', 4);
    const QDateTime now = clock().nowUtc();
    const auto found = memory.constFind(key);
    // A suppressed repeat does not renew the stored time, so the ten minutes count from the last
    // update let through, not from the last one heard.
    if (found != memory.constEnd() && found.value().secsTo(now) < kItemRepeatWindowSecs)
        return true;
    memory.insert(key, now);
    purgeOlderThan(memory, now.addSecs(-kItemMemoryKeepSecs));
    return false;
}

bool kobuWindowsShouldSuppressManualLowStockReport(const QString& itemId)
{
    const QString key = itemId.trimmed();
    // Reports without an item id cannot be told apart, so none of them is suppressed or
    // remembered.
    if (key.isEmpty())
        return false;
    QHash<QString, QDateTime>& memory = alertState().manualReportMemory;
    const QDateTime now = clock().nowUtc();
    const auto found = memory.constFind(key);
    // The comparison is strict: a report 3999 ms after the last one is dropped, one at 4000 ms
    // passes.
    if (found != memory.constEnd() && found.value().msecsTo(now) < kManualRepeatWindowMs)
        return true;
    memory.insert(key, now);
    purgeOlderThan(memory, now.addSecs(-kManualMemoryKeepSecs));
    return false;
}

void showKobuWindowsInAppAlert(KobuWindowsInAppAlertKind kind, const QString& message, const QString& title,
                               const QString& orderId, const QString& orderNumber, const QString& restaurantId)
{
    // Two alerts within one microsecond (a frozen test clock) still differ.
    static quint64 counter = 0;
    const QString kindText = kind == KobuWindowsInAppAlertKind::lowStock ? QStringLiteral("lowStock")
                                                                           : QStringLiteral("newOrder");
    KobuWindowsInAppAlert alert;
    // The milliseconds are scaled to microseconds and the counter follows: 1700000000000 ms with
    // counter 7 gives "1700000000000000.7-newOrder". The notifier and the catch-up loop both rely
    // on ids being distinct.
    alert.id = QString::number(clock().nowUtc().toMSecsSinceEpoch() * 1000) + QLatin1Char('.')
        + QString::number(++counter) + QLatin1Char('-') + kindText;
    alert.kind = kind;
    alert.title = title;
    alert.message = message;
    alert.orderId = orderId;
    alert.restaurantId = restaurantId;
    alert.orderNumber = orderNumber;
    // Published before the sound starts, so the alert is already visible if playback fails.
    kobuWindowsInAppAlertNotifier().setValue(alert);
    playKobuWindowsAlertSound(kind);
}

void playKobuWindowsAlertSound(KobuWindowsInAppAlertKind kind)
{
    try {
        SoundPlayer& player = soundPlayer();
        // Stopping first lets a new alert cut off a sound that is still playing.
        player.stop();
        player.play(kind == KobuWindowsInAppAlertKind::lowStock ? QStringLiteral("audio/low_stock_alert.wav")
                                                                : QStringLiteral("audio/kobu_new_order.wav"));
    } catch (const std::exception& error) {
        qDebug().noquote() << kAlertLogTag + QStringLiteral(" Could not play alert sound: ") + QString::fromUtf8(error.what());
    }
}

// Detaching comes first so that no live change raises an alert during the wait for the server. The
// push fields are reset last, because the deactivation reads them.
QCoro::Task<> stopPushTokenRefreshListener()
{
    detachKobuForegroundOrderRealtimeNotifications();
    kobuWindowsInAppAlertNotifier().setValue(std::nullopt);
    try {
        soundPlayer().stop();
    } catch (const std::exception& error) {
        qDebug().noquote() << kAlertLogTag + QStringLiteral(" Could not play alert sound: ") + QString::fromUtf8(error.what());
    }
    auto deactivation = deactivateCurrentRestaurantPushToken();
    co_await std::move(deactivation);
    alertState().pushRestaurantId.reset();
    alertState().pushToken.reset();
}

QCoro::Task<> deactivateCurrentRestaurantPushToken()
{
    const AlertChannelState& state = alertState();
    // Copied out of the shared state, so both attempts below use the same pair even if the state
    // changes during a wait.
    const QString restaurantId = state.pushRestaurantId.value_or(QString()).trimmed();
    const QString token = state.pushToken.value_or(QString()).trimmed();
    if (restaurantId.isEmpty() || token.isEmpty())
        co_return;
    const std::optional<Session> session = backend().auth().currentSession();
    // Without a signed-in user nothing is sent, as the fallback update needs the user id to find
    // its row.
    if (!session || session->user.id.isEmpty())
        co_return;
    const QString userId = session->user.id;
    QVariantMap params{{QStringLiteral("p_restaurant_id"), restaurantId}, {QStringLiteral("p_fcm_token"), token}};
    try {
        auto call = backend().rpc(QStringLiteral("kobu_deactivate_restaurant_push_token"), params);
        co_await std::move(call);
        qDebug().noquote() << kPushLogTag + QStringLiteral(" Current FCM token deactivated through secure RPC.");
        // Success ends here; the direct update runs only after the call has thrown.
        co_return;
    } catch (const std::exception& error) {
        qDebug().noquote() << kPushLogTag
                + QStringLiteral(" Secure token deactivation RPC failed. Falling back to direct update: ")
                + QString::fromUtf8(error.what());
    }
    try {
        Query query = backend().from(QStringLiteral("restaurant_push_tokens"));
        // All three conditions together limit the update to this user's token at this restaurant.
        query.eq(QStringLiteral("restaurant_id"), restaurantId)
            .eq(QStringLiteral("user_id"), userId)
            .eq(QStringLiteral("fcm_token"), token);
        const Row patch{{QStringLiteral("is_active"), false},
                        {QStringLiteral("updated_at"), clock().nowUtc().toString(Qt::ISODateWithMs)}};
        auto update = query.update(patch);
        co_await std::move(update);
        qDebug().noquote() << kPushLogTag + QStringLiteral(" Current FCM token deactivated through fallback update.");
    } catch (const std::exception& error) {
        // The failure is logged and goes no further, so the caller still forgets the token.
        qDebug().noquote() << kPushLogTag + QStringLiteral(" Fallback token deactivation failed: ")
                + QString::fromUtf8(error.what());
    }
}

QCoro::Task<> reportInventoryLowStockAlert(UserAccess access, RestaurantSummary restaurant, InventoryItemSummary item,
                                           QString note)
{
    const QString trimmedNote = note.trimmed();
    QVariantMap params{{QStringLiteral("p_inventory_item_id"), item.id}, {QStringLiteral("p_note"), trimmedNote}};
    auto call = backend().rpc(QStringLiteral("kobu_report_inventory_low_stock"), params);
    // An exception here leaves the coroutine, so the audit entry is written only after the report
    // has been accepted.
    co_await std::move(call);
    AuditLogDetails details;
    details.entityId = item.id;
    // These are key names that handleKobuWindowsAuditLogInsert() looks up in new_data; a key
    // renamed here must be renamed there as well.
    details.newData = QVariantMap{
        {QStringLiteral("inventory_item_id"), item.id},
        {QStringLiteral("inventory_item_name"), item.name},
        {QStringLiteral("current_quantity"), item.current_quantity},
        {QStringLiteral("low_stock_quantity"), item.low_stock_quantity},
        {QStringLiteral("base_unit"), item.base_unit},
        {QStringLiteral("low_stock_note"), trimmedNote},
    };
    details.metadata = QVariantMap{
        {QStringLiteral("source"), QStringLiteral("stock_ledger")},
        {QStringLiteral("operation"), QStringLiteral("low_stock_report")},
        {QStringLiteral("inventory_item_id"), item.id},
        {QStringLiteral("ingredient_name"), item.name},
    };
    // The action text must stay equal to the one the audit rule tests, or that rule ignores the
    // entry.
    auto audit = kobuWriteAuditLog(std::move(access), QStringLiteral("stock.movement.low_stock_report"), item.name,
                                   QStringLiteral("inventory_item"), std::move(restaurant),
                                   QStringLiteral("Reported low stock for ") + item.name + QStringLiteral(". Reason: ")
                                       + trimmedNote,
                                   std::move(details));
    co_await std::move(audit);
}

} // namespace kobu
