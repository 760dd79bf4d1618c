/*
 * Holds what the orders tab shows for one restaurant at a time: the day's orders and merged bills,
 * the selection, the inner view and the edit fields. Realtime events lead through a timer to
 * loadOrders, which swaps in the new figures together after its reads have succeeded. A status
 * change or owner tab shows its result in m_orders first, opens a quiet window against its own
 * echo, then is confirmed, rolled back or reloaded. Coroutines that go on after a wait hold a
 * RestaurantAction or a QPointer and test it before touching members again, because the restaurant
 * may have changed meanwhile. m_isSaving keeps a second write from starting, and changed() tells
 * the views to redraw.
 */
#include "app/features/orders/orders_tab_state.h"

#include "app/features/orders/merged_documents.h"
#include "app/features/orders/order_status.h"
#include "app/shared/bill/orders_day.h"
#include "app/shared/printer/thermal_printer_settings.h"
#include "app/shared/utils/audit_writer.h"
#include "app/shared/utils/detached.h"
#include "app/shared/utils/membership_loss.h"
#include "app/shared/utils/restaurant_queries.h"
#include "app/shared/utils/row_values.h"
#include "app/shared/utils/typed_number.h"
#include "backend/client/backend.h"
#include "platform/clock.h"
#include "backend/client/bill_rule.h"

#include <QMetaMethod>

namespace kobu {

namespace {

const QString kAuditTag = QStringLiteral("[Kobu Audit]");
const QString kStaleWriteMessage = QStringLiteral("This order was changed on another device. Reloaded.");

// Passed to the orders read and to the merged bills read separately. The day counts are taken from
// the rows those reads bring back.
constexpr int kDayLimit = 100;

QString errorText(const std::exception& error)
{
    return cleanSupabaseErrorText(error);
}

// A whole number without decimals, anything else with two.
QString editorNumberText(double value)
{
    // Zero and negative amounts become an empty text, so an unset discount opens as a blank field
    // instead of "0".
    if (value <= 0)
        return {};
    // The cast drops the fraction, so the two sides agree for whole numbers alone: 10.0 gives
    // "10", while 12.5 falls through and gives "12.50".
    if (value == double(qint64(value)))
        return QString::number(qint64(value));
    return QString::number(value, 'f', 2);
}

// An order numbered "ORD-0042" is found by "ORD-0042" and by "0042". The wanted text is compared
// as given, letter case included, so callers trim it first.
bool matchesNumber(const OrderSummary& order, const QString& wanted)
{
    return order.order_number == wanted || orderNumberWithoutPrefix(order.order_number) == wanted;
}

} // namespace

QString orderNumberWithoutPrefix(const QString& orderNumber)
{
    const QString trimmed = orderNumber.trimmed();
    // The four characters dropped are the prefix itself, in any letter case. The second trim takes
    // a space left behind it: " ord- 57 " gives "57".
    if (trimmed.startsWith(QLatin1String("ORD-"), Qt::CaseInsensitive))
        return trimmed.mid(4).trimmed();
    return trimmed;
}

// Looks through the list once and returns a copy of the first order that fits. The id argument may
// hold a row id or an order number, so it is tried as both; the separate number is tried after it
// on the same order.
std::optional<OrderSummary> findOrderForNotification(const QList<OrderSummary>& orders, const QString& orderId,
                                                     const QString& orderNumber)
{
    const QString id = orderId.trimmed();
    const QString number = orderNumber.trimmed();
    for (const OrderSummary& order : orders) {
        // A blank id or number is skipped, since it would otherwise match an order whose own
        // number is blank.
        if (!id.isEmpty() && (order.id == id || matchesNumber(order, id)))
            return order;
        if (!number.isEmpty() && matchesNumber(order, number))
            return order;
    }
    return std::nullopt;
}

OrdersTabState::OrdersTabState(RestaurantSummary restaurant, UserAccess access, QObject* parent)
    : QObject(parent)
    , m_restaurant(std::move(restaurant))
    , m_access(std::move(access))
    , m_ordersRefreshTimer(new OneShotTimer(this))
    , m_quietWindowTimer(new OneShotTimer(this))
{
    // No date is passed, so a reload caused by an event stays on the day being shown, today or a
    // past one.
    connect(m_ordersRefreshTimer, &OneShotTimer::timeout, this, [this] { runDetached(loadOrders(), QStringLiteral("[Kobu Orders]")); });
    connect(m_quietWindowTimer, &OneShotTimer::timeout, this, &OrdersTabState::onQuietWindowEnded);
}

// Timers stop and the channel goes back to the backend before the members are gone. Coroutines
// still waiting find out through their QPointer or RestaurantAction.
OrdersTabState::~OrdersTabState()
{
    m_ordersRefreshTimer->stop();
    m_quietWindowTimer->stop();
    removeOrdersChannel();
}

// The constructor loads nothing; orders and the realtime channel come with this call.
// setRestaurant calls it again after a change of restaurant.
void OrdersTabState::start()
{
    runDetached(loadOrdersAndSubscribe(), QStringLiteral("[Kobu Orders]"));
}

void OrdersTabState::setRestaurant(const RestaurantSummary& restaurant)
{
    // Compared before m_restaurant is overwritten, or the two ids would always be equal.
    const bool otherRestaurant = restaurant.id != m_restaurant.id;
    m_restaurant = restaurant;
    // With the same id just the details, such as the name, can differ, so the loaded orders and
    // the channel stay and a redraw is enough.
    if (!otherRestaurant) {
        emit changed();
        return;
    }
    // The old channel goes first. The new one is opened only after the first load, and until then
    // events of the old restaurant would keep asking for reloads.
    removeOrdersChannel();
    // An action of the other restaurant still under way ends on its own.
    m_isSaving = false;
    // The quiet window belonged to a write of the old restaurant. Left open, it would hold back
    // the first events of the new one.
    m_quietWindowTimer->stop();
    m_ignoreRealtimeUntil.reset();
    m_droppedDuringQuietWindow = false;
    // Cleared before changed() is emitted, so no redraw shows the old orders under the new
    // restaurant's name.
    forgetRestaurantFigures();
    emit changed();
    start();
}

// Empties what was loaded or chosen for one restaurant, for a switch of restaurant and for a lost
// membership. The status filter is kept. It emits nothing itself, so callers emit changed()
// afterwards.
void OrdersTabState::forgetRestaurantFigures()
{
    m_orders.clear();
    m_mergedOrders.clear();
    m_billLines.clear();
    m_mergedBillLines.clear();
    m_mergedSourcesGst.clear();
    m_mergedSourceChanges.clear();
    m_billGstSetting = kobuDefaultOrderBillGstSetting;
    // Without a history date the next load falls on today, not on the day last looked up for the
    // other restaurant.
    m_historyDate.reset();
    m_selectedOrderId.reset();
    m_editingOrderId.reset();
    m_brandingName.clear();
    m_viewDirection = -1;
    m_currentView = QStringLiteral("list");
    m_selectedMergeOrderIds.clear();
}

void OrdersTabState::setAccess(const UserAccess& access)
{
    m_access = access;
    emit changed();
}

RealtimeChannel* OrdersTabState::ordersChannel() const
{
    return m_ordersChannel;
}

bool OrdersTabState::isRefreshPending() const
{
    return m_ordersRefreshTimer->isActive();
}

// Looked up on each call, so the role follows both setRestaurant and setAccess without a copy that
// could go stale.
QString OrdersTabState::currentRole() const
{
    return m_access.roleForRestaurantId(m_restaurant.id);
}

bool OrdersTabState::isAdminOrManager() const
{
    const QString role = currentRole();
    return role == QLatin1String("admin") || role == QLatin1String("manager");
}

bool OrdersTabState::isWaiter() const
{
    return currentRole() == QLatin1String("waiter");
}

bool OrdersTabState::isCook() const
{
    return currentRole() == QLatin1String("cook");
}

bool OrdersTabState::canUseOrderHistoryPicker() const
{
    return isAdminOrManager() || isWaiter() || isCook();
}

bool OrdersTabState::canUseOwnerTabs() const
{
    return currentRole() == QLatin1String("manager");
}

QString OrdersTabState::displayRestaurantName() const
{
    // The branding name is blank until a load has finished and again after closeDetail; the
    // restaurant's own name stands in then.
    const QString branding = m_brandingName.trimmed();
    return branding.isEmpty() ? m_restaurant.name : branding;
}

QDate OrdersTabState::activeOrdersDate() const
{
    // No history date means today, read from the clock on each call, so the answer moves on at
    // midnight by itself.
    return m_historyDate.value_or(clock().nowLocal().date());
}

OrderBill OrdersTabState::billFor(const OrderSummary& order) const
{
    const auto prepared = m_billLines.constFind(order.id);
    // Prepared lines are used only when there are as many as the order has items. An order billed
    // without GST was stored with an empty list, so with 3 items the sizes are 0 and 3 and its own
    // items are used. An order whose item count has changed since the load falls back the same
    // way.
    const bool fresh = prepared != m_billLines.cend() && prepared->size() == order.items.size();
    return orderBill(order, fresh ? *prepared : order.items);
}

OrderBill OrdersTabState::mergedBillFor(const MergedOrderSummary& bill) const
{
    const auto prepared = m_mergedBillLines.constFind(bill.id);
    const bool fresh = prepared != m_mergedBillLines.cend() && prepared->size() == bill.items.size();
    // The same size test as in billFor. A bill without an entry in m_mergedSourcesGst gets 0 as
    // the GST its sources carried in.
    return mergedOrderBill(bill, mergedBillBasis(bill, m_billGstSetting), fresh ? *prepared : bill.items,
                           m_mergedSourcesGst.value(bill.id));
}

QList<OrderSummary> OrdersTabState::filteredOrders() const
{
    if (m_statusFilter == QLatin1String("All"))
        return m_orders;
    QList<OrderSummary> shown;
    for (const OrderSummary& order : m_orders) {
        if (order.status == m_statusFilter)
            shown << order;
    }
    return shown;
}

// Active means not cancelled, so the counts overlap: one Pending, one Ready and one Cancelled
// order give active 2, pending 1 and ready 1. The status filter plays no part here.
OrdersDayCounts OrdersTabState::dayCounts() const
{
    OrdersDayCounts counts;
    for (const OrderSummary& order : m_orders) {
        if (order.status != QLatin1String("Cancelled"))
            ++counts.active;
        if (order.status == QLatin1String("Pending"))
            ++counts.pending;
        if (order.status == QLatin1String("Ready"))
            ++counts.ready;
    }
    return counts;
}

void OrdersTabState::setStatusFilter(const QString& filter)
{
    m_statusFilter = filter;
    emit changed();
}

// ---- shell ----

QCoro::Task<> OrdersTabState::refreshFromShell()
{
    // A refresh from the shell also leaves a past day, since the load is told to go back to today.
    co_await resetOrdersToToday();
}

void OrdersTabState::resetToMainPageFromFooter()
{
    // Nothing happens during a save, so the edit fields and the selection are not cleared under a
    // write still running.
    if (m_isSaving || m_currentView == QLatin1String("list"))
        return;
    m_selectedOrderId.reset();
    m_editingOrderId.reset();
    m_selectedMergeOrderIds.clear();
    m_editItems.clear();
    m_editCharges.clear();
    m_editFields = {};
    showView(QStringLiteral("list"), -1);
}

// Goes back one level: edit closes to the detail view, the other inner views to the list. In the
// list itself the button does nothing here.
void OrdersTabState::handleShellBackButton()
{
    if (m_isSaving)
        return;
    if (m_currentView == QLatin1String("edit"))
        closeEdit();
    else if (m_currentView == QLatin1String("detail"))
        closeDetail();
    else if (m_currentView == QLatin1String("merge"))
        closeMergeView();
    else if (m_currentView == QLatin1String("merged"))
        closeMergedOrdersView();
}

QCoro::Task<> OrdersTabState::openOrderFromNotification(QString orderId, QString orderNumber)
{
    const RestaurantAction action(*this);
    const QString id = orderId.trimmed();
    if (id.isEmpty())
        co_return;
    std::optional<OrderSummary> found = findOrderForNotification(m_orders, id, orderNumber);
    if (!found) {
        // The order may be newer than the loaded list, so the day is read once more before giving
        // up. This is the day being shown, so an order of another day can still be missing.
        co_await loadOrders();
        if (!action.current())
            co_return;
        found = findOrderForNotification(m_orders, id, orderNumber);
    }
    if (found) {
        // The filter is moved so that the list behind the detail view holds the order too; a
        // filter such as "Ready" could hide it.
        m_statusFilter = QLatin1String(found->isCancelled() ? "Cancelled" : "All");
        emit changed();
        openDetail(*found);
        co_return;
    }
    // After a failed search the tab goes to the unfiltered list, where the order would appear once
    // a refresh brings it.
    m_statusFilter = QStringLiteral("All");
    m_selectedOrderId.reset();
    m_editingOrderId.reset();
    showView(QStringLiteral("list"), -1);
    showSnack(QStringLiteral("Order not found yet. Pull down to refresh Orders."));
}

// ---- loading ----

QCoro::Task<> OrdersTabState::loadOrders(std::optional<QDate> overrideDate, bool resetToToday)
{
    QPointer<OrdersTabState> self(this);
    // Each call takes the next number, and that alone makes the loads before it outdated. The
    // restaurant is copied as well, so all reads below are for the same one.
    const quint64 sequence = ++m_loadSequence;
    const RestaurantSummary restaurant = m_restaurant;
    // A load is applied only while it is the newest one for the restaurant
    // still shown; an older one finishing late must not bring back its day.
    const auto current = [&] { return self && self->m_loadSequence == sequence && self->m_restaurant.id == restaurant.id; };

    // Set again by each load. An outdated load returns without clearing it, because the newer load
    // still running will do so.
    m_isLoading = true;
    m_loadError.clear();
    emit changed();

    std::optional<QDate> chosen;
    // resetToToday wins over a given date, and a given date wins over the day already shown. While
    // 3 May is shown, a plain call reloads 3 May, and a call with resetToToday leaves chosen
    // empty, which means today.
    if (!resetToToday)
        chosen = overrideDate ? std::optional<QDate>(*overrideDate) : m_historyDate;
    const QDate day = chosen.value_or(clock().nowLocal().date());
    const OrdersDayInterval interval = ordersDayInterval(day);

    // A QCoro task starts running when it is created, so the name is read alongside the orders. It
    // is awaited last, inside the try, where its errors are handled like the others.
    QCoro::Task<QString> branding = fetchRestaurantBrandingName(restaurant.id, restaurant.name);
    try {
        auto ordersJob = loadDayOrders(restaurant.id, interval, kDayLimit);
        QList<OrderSummary> orders = co_await std::move(ordersJob);
        auto mergedJob = loadDayMergedOrders(restaurant.id, interval, kDayLimit);
        QList<MergedOrderSummary> merged = co_await std::move(mergedJob);
        const KobuOrderBillGstSetting billSetting = co_await loadOrderBillGstSetting(restaurant.id);
        // Every bill of the day placed with GST in one menu read: the
        // orders', then the merged ones'. The others tax no lines.
        QList<QList<OrderItemSummary>> lineLists;
        bool mergedWithGst = false;
        // An order without GST still adds an empty list, which keeps the positions in step. Two
        // orders and one merged bill fill places 0, 1 and 2, and the results are handed out below
        // by the same count.
        for (const OrderSummary& order : std::as_const(orders))
            lineLists << (orderBilledWithGst(order) ? order.items : QList<OrderItemSummary> {});
        for (const MergedOrderSummary& bill : std::as_const(merged)) {
            // Uses the setting just read. m_billGstSetting still holds the one from the last load
            // until the results are applied.
            const bool withGst = mergedBillBasis(bill, billSetting).enabled;
            mergedWithGst = mergedWithGst || withGst;
            lineLists << (withGst ? bill.items : QList<OrderItemSummary> {});
        }
        auto prepare = billLinesForMany(restaurant.id, lineLists, billSetting);
        const QList<QList<OrderItemSummary>> billLines = co_await std::move(prepare);
        // The merged bills' sources as they stand now: the GST they carried
        // in, and whether they changed since the merge.
        QHash<QString, double> mergedSourcesGst;
        QHash<QString, QList<MergedSourceChange>> mergedSourceChanges;
        if (!merged.isEmpty()) {
            auto sourcesJob = loadMergedSources(restaurant.id, merged);
            const QHash<QString, OrderSummary> sources = co_await std::move(sourcesJob);
            // The sources are read for their changes anyway; their GST is needed only if at least
            // one merged bill is billed with GST.
            if (mergedWithGst)
                mergedSourcesGst = mergedSourcesAutoGstIn(merged, sources);
            for (const MergedOrderSummary& bill : std::as_const(merged)) {
                // The namespace is spelled out because the local hash of the same name hides the
                // function.
                const QList<MergedSourceChange> changes = kobu::mergedSourceChanges(bill, sources);
                // Only changed bills get an entry, so a missing id means that no source differs
                // from the merge.
                if (!changes.isEmpty())
                    mergedSourceChanges.insert(bill.id, changes);
            }
        }

        const QString brandingName = co_await std::move(branding);
        // Up to here the results sit in locals. A failed or outdated load therefore leaves the
        // figures on screen as they were, and the lines below replace them with no wait in
        // between, so orders and bill lines match.
        if (!current())
            co_return;
        // Stored only on success: when another day fails to load, the tab keeps both the old day
        // and its orders.
        m_historyDate = chosen;
        m_brandingName = brandingName;
        m_billGstSetting = billSetting;
        m_billLines.clear();
        m_mergedBillLines.clear();
        // Walks the results in the order lineLists was filled, orders first and merged bills after
        // them. Changing one loop without the other would give bills the lines of a different
        // order.
        qsizetype next = 0;
        for (const OrderSummary& order : std::as_const(orders))
            m_billLines.insert(order.id, billLines.at(next++));
        for (const MergedOrderSummary& bill : std::as_const(merged))
            m_mergedBillLines.insert(bill.id, billLines.at(next++));
        m_mergedSourcesGst = std::move(mergedSourcesGst);
        m_mergedSourceChanges = std::move(mergedSourceChanges);
        m_orders = std::move(orders);
        m_mergedOrders = std::move(merged);
    } catch (const std::exception& error) {
        // An error of an outdated load is dropped, since it would be shown over the newer load's
        // result.
        if (!current())
            co_return;
        m_loadError = errorText(error);
        // No longer a member: an empty board would pass for a quiet day.
        if (isNotMemberError(error)) {
            // The figures are cleared before the message is set and the loss reported, so the
            // views redraw with the reason in place of the orders.
            forgetRestaurantFigures();
            m_loadError = notMemberMessage();
            reportMembershipLost(restaurant.id);
        }
    }
    m_isLoading = false;
    emit changed();
}

QCoro::Task<> OrdersTabState::loadOrdersAndSubscribe()
{
    QPointer<OrdersTabState> self(this);
    const QString restaurantId = m_restaurant.id;
    // loadOrders keeps its errors in m_loadError instead of throwing, so a first load that failed
    // still goes on to subscribe.
    co_await loadOrders();
    // A restaurant change meanwhile subscribes for its own restaurant.
    if (!self || self->m_restaurant.id != restaurantId)
        co_return;
    subscribeToOrders();
}

QCoro::Task<> OrdersTabState::resetOrdersToToday()
{
    co_await loadOrders(std::nullopt, true);
}

// Can be called with no channel open. The pointer is cleared so that a second call does not remove
// the same channel twice.
void OrdersTabState::removeOrdersChannel()
{
    if (m_ordersChannel)
        backend().removeChannel(m_ordersChannel);
    m_ordersChannel = nullptr;
}

void OrdersTabState::subscribeToOrders()
{
    removeOrdersChannel();
    const QString id = m_restaurant.id;
    const QString filter = QStringLiteral("restaurant_id=eq.") + id;
    RealtimeChannel* channel = backend().channel(QStringLiteral("kobu-orders-") + id);
    QPointer<OrdersTabState> self(this);
    // What changed is not looked at: an event just asks for a reload of the day. The QPointer
    // covers a callback that arrives after this object is gone.
    const auto onEvent = [self](const ChangeEvent&) {
        if (self)
            self->scheduleOrdersRefresh();
    };
    // The one filter serves the three tables, so each of them needs a restaurant_id column,
    // order_items included.
    for (const char* table : {"orders", "order_items", "merged_orders"})
        channel->onChange(QStringLiteral("*"), QLatin1String(table), filter, onEvent);
    // Events missed while a server was out of reach: one reload covers them.
    channel->onGap([self] {
        if (self)
            self->scheduleOrdersRefresh();
    });
    channel->subscribe();
    m_ordersChannel = channel;
}

void OrdersTabState::scheduleOrdersRefresh()
{
    if (m_ignoreRealtimeUntil && clock().nowLocal() < *m_ignoreRealtimeUntil) {
        // Our own echo, or someone else's change hidden by it: look again
        // once the window closes.
        m_droppedDuringQuietWindow = true;
        return;
    }
    // The reload comes after a delay, not straight from the event, through the timer connected in
    // the constructor.
    m_ordersRefreshTimer->start(kRefreshDelayMs);
}

// Called right after the optimistic change and before the request is sent, so the echo of the
// write cannot arrive ahead of the window.
void OrdersTabState::beginQuietWindow()
{
    // A reload already waiting could read the row before the write lands and put the old status
    // back on screen.
    m_ordersRefreshTimer->stop();
    m_ignoreRealtimeUntil = clock().nowLocal().addMSecs(kQuietWindowMs);
    m_droppedDuringQuietWindow = false;
    // The time stored above is what incoming events are checked against; the timer, of the same
    // length, picks up what was dropped when the window ends.
    m_quietWindowTimer->start(kQuietWindowMs);
}

void OrdersTabState::endQuietWindow()
{
    // Cleared before onQuietWindowEnded runs. Otherwise scheduleOrdersRefresh would find the
    // window still open and drop the reload once more.
    m_ignoreRealtimeUntil.reset();
    m_quietWindowTimer->stop();
    onQuietWindowEnded();
}

// Reached by the timer and by endQuietWindow. However many events were dropped, they lead to one
// reload, and a window that hid nothing leads to none.
void OrdersTabState::onQuietWindowEnded()
{
    if (!m_droppedDuringQuietWindow)
        return;
    m_droppedDuringQuietWindow = false;
    scheduleOrdersRefresh();
}

QCoro::Task<> OrdersTabState::openOrdersDatePicker()
{
    if (!m_prompts)
        co_return;
    const RestaurantAction action(*this);
    const QDate today = clock().nowLocal().date();
    QDate initial = activeOrdersDate();
    // The picker's range ends today, so a later active day, possible if the clock was set back, is
    // pulled into it.
    if (initial > today)
        initial = today;
    const std::optional<QDate> picked = co_await m_prompts->pickOrdersDate(initial, QDate(2020, 1, 1), today);
    if (!action.current() || !picked)
        co_return;
    // Picking today stores it as a fixed day. Unlike an empty history date, it does not move on at
    // midnight.
    co_await loadOrders(*picked);
}

// ---- inner views ----

void OrdersTabState::notifyInternalViewChanged()
{
    if (m_viewChanged)
        m_viewChanged();
}

// The members are set before either notice goes out, so listeners read the new view. Going deeper
// passes 1 as the direction, going back passes -1.
void OrdersTabState::showView(const QString& view, int direction)
{
    m_viewDirection = direction;
    m_currentView = view;
    emit changed();
    notifyInternalViewChanged();
}

void OrdersTabState::openDetail(const OrderSummary& order)
{
    ++m_viewOpenCount;
    m_selectedOrderId = order.id;
    m_editingOrderId.reset();
    showView(QStringLiteral("detail"), 1);
}

void OrdersTabState::closeDetail()
{
    m_selectedOrderId.reset();
    m_editingOrderId.reset();
    m_brandingName.clear();
    showView(QStringLiteral("list"), -1);
}

void OrdersTabState::openEdit(const OrderSummary& order)
{
    // Completed and cancelled orders are not opened for editing. An order put on an owner tab
    // counts as completed too.
    if (order.order_completed || order.status == QLatin1String("Cancelled"))
        return;
    ++m_editOpenCount;
    m_selectedOrderId = order.id;
    m_editingOrderId = order.id;
    // The editor works on copies, so closeEdit can throw them away without touching the order in
    // the list.
    m_editItems = order.items;
    m_editCharges = order.charges;
    m_editFields = {};
    // The stored labels, so a save that does not touch them keeps them; the
    // defaults a blank field saves anyway leave its placeholder showing.
    const auto storedLabel = [](const QString& label, const QString& fallback) {
        // A stored "Discount" opens as a blank field, while a label such as "Staff" is shown as
        // stored. Spaces around the text are ignored for the comparison alone.
        return label.trimmed() == fallback ? QString() : label;
    };
    m_editFields.percentDiscountLabel = storedLabel(order.discount_percent_label, QStringLiteral("Discount"));
    m_editFields.percentDiscount = editorNumberText(order.discount_percent);
    // An order without a flat discount carries the POS's default label
    // ("Discount"), which is no label of its own.
    if (order.flat_discount > 0)
        m_editFields.flatDiscountLabel = storedLabel(order.flat_discount_label, QStringLiteral("Amount"));
    m_editFields.flatDiscount = editorNumberText(order.flat_discount);
    showView(QStringLiteral("edit"), 1);
}

void OrdersTabState::closeEdit()
{
    m_editingOrderId.reset();
    m_editItems.clear();
    m_editCharges.clear();
    m_editFields = {};
    // openEdit selects the order as well, so leaving the editor lands on its detail view even when
    // it was opened from the list. The list is the fallback once that selection has been cleared.
    showView(m_selectedOrderId ? QStringLiteral("detail") : QStringLiteral("list"), -1);
}

void OrdersTabState::openMergeView()
{
    ++m_viewOpenCount;
    m_selectedMergeOrderIds.clear();
    showView(QStringLiteral("merge"), 1);
}

void OrdersTabState::closeMergeView()
{
    m_selectedMergeOrderIds.clear();
    showView(QStringLiteral("list"), -1);
}

void OrdersTabState::openMergedOrdersView()
{
    ++m_viewOpenCount;
    m_selectedOrderId.reset();
    m_editingOrderId.reset();
    m_selectedMergeOrderIds.clear();
    showView(QStringLiteral("merged"), 1);
}

void OrdersTabState::closeMergedOrdersView()
{
    showView(QStringLiteral("list"), -1);
}

void OrdersTabState::showSnack(const QString& message, bool isError)
{
    emit snackRequested(message, isError);
}

void OrdersTabState::refuseField(const QString& field, const QString& message)
{
    // If something listens to fieldRefused, the message can be shown at the field. With no
    // listener it would be lost, so it goes out as a snack instead.
    if (isSignalConnected(QMetaMethod::fromSignal(&OrdersTabState::fieldRefused)))
        emit fieldRefused(field, message);
    else
        showSnack(message, true);
}

// ---- audit entries ----

void OrdersTabState::recordStatusAudit(const RestaurantSummary& restaurant, const OrderSummary& order, const QString& previousStatus,
                                       const QString& target) const
{
    // Accepting has its own action name in the log; the other status changes share one.
    const bool accepted = target == QLatin1String("Accepted");
    AuditLogDetails details;
    details.entityId = order.id;
    details.oldData = QVariantMap{{QStringLiteral("status"), previousStatus}};
    details.newData = QVariantMap{{QStringLiteral("status"), target}, {QStringLiteral("order_number"), order.order_number}};
    // The restaurant comes from the caller and not from m_restaurant, because the tab may show
    // another one by the time the entry is written. The entry runs detached, so the order's own
    // flow does not wait for it.
    runDetached(kobuWriteAuditLog(m_access, QLatin1String(accepted ? "order.status.accepted" : "order.status.updated"),
                                  order.order_number, QStringLiteral("order"), restaurant,
                                  order.order_number + QStringLiteral(" moved from ") + previousStatus + QStringLiteral(" to ")
                                      + target + QStringLiteral("."),
                                  details),
                kAuditTag);
}

void OrdersTabState::recordCancelAudit(const RestaurantSummary& restaurant, const OrderSummary& order) const
{
    AuditLogDetails details;
    details.entityId = order.id;
    // The caller passes its copy from before the cancel, so this is the status the order had then.
    details.oldData = QVariantMap{{QStringLiteral("status"), order.status}, {QStringLiteral("order_number"), order.order_number}};
    details.newData = QVariantMap{{QStringLiteral("status"), QStringLiteral("Cancelled")},
                                  {QStringLiteral("order_number"), order.order_number}};
    runDetached(kobuWriteAuditLog(m_access, QStringLiteral("order.cancelled"), order.order_number, QStringLiteral("order"),
                                  restaurant, order.order_number + QStringLiteral(" cancelled."), details),
                kAuditTag);
}

void OrdersTabState::recordOwnerTabAudit(const RestaurantSummary& restaurant, const OrderSummary& order, const Row& owner,
                                         qint64 itemCount, double tabTotal) const
{
    const QString ownerName = stringValue(owner.value(QStringLiteral("name")), QStringLiteral("Owner"));
    AuditLogDetails details;
    details.entityId = order.id;
    details.oldData = QVariantMap{{QStringLiteral("status"), order.status},
                                  {QStringLiteral("order_completed"), order.order_completed},
                                  {QStringLiteral("order_number"), order.order_number},
                                  {QStringLiteral("grand_total"), order.grand_total}};
    // tab_total is the bill worked out for the tab and may differ from the grand_total in the old
    // data, which is what the order carried before.
    details.newData = QVariantMap{{QStringLiteral("status"), QStringLiteral("Tabbed")},
                                  {QStringLiteral("owner_id"), stringValue(owner.value(QStringLiteral("id")))},
                                  {QStringLiteral("owner_name"), ownerName},
                                  {QStringLiteral("owner_share_percent"), doubleValue(owner.value(QStringLiteral("share_percent")))},
                                  {QStringLiteral("order_number"), order.order_number},
                                  {QStringLiteral("tab_total"), tabTotal},
                                  {QStringLiteral("item_count"), itemCount}};
    details.metadata = QVariantMap{{QStringLiteral("ledger_area"), QStringLiteral("ownership")}};
    runDetached(kobuWriteAuditLog(m_access, QStringLiteral("order.owner_tabbed"), order.order_number,
                                  QStringLiteral("ownership_owner_tab"), restaurant,
                                  order.order_number + QStringLiteral(" marked as Owner Tab for ") + ownerName
                                      + QStringLiteral(". Amount: ") + formatCurrency(tabTotal) + QStringLiteral("."),
                                  details),
                kAuditTag);
}

// ---- status workflow ----

bool OrdersTabState::canUseOrderStatusAction(const QString& target) const
{
    return roleCanUseOrderStatusAction(currentRole(), target);
}

bool OrdersTabState::canPressOrderStatusAction(const OrderSummary& order, const QString& target) const
{
    return roleCanPressOrderStatusAction(currentRole(), order, target);
}

// An id that is not in the list changes nothing, as when a reload has meanwhile brought another
// day.
void OrdersTabState::replaceOrder(const OrderSummary& updated)
{
    QList<OrderSummary> next = m_orders;
    for (OrderSummary& order : next) {
        if (order.id == updated.id)
            order = updated;
    }
    m_orders = std::move(next);
}

void OrdersTabState::rollbackOptimisticWrite(const QList<OrderSummary>& previous, const QString& message)
{
    // Closing the window early also schedules a reload if events were dropped, so a change from
    // another device hidden by the failed write still shows up.
    endQuietWindow();
    m_orders = previous;
    m_isSaving = false;
    emit changed();
    showSnack(message, true);
}

void OrdersTabState::endSaving(const RestaurantAction& action, const QString& failure)
{
    // After a change of restaurant m_isSaving belongs to the new one, and clearing it here could
    // let a second write start there.
    if (!action.current())
        return;
    // A null text means success. The test is for null and not for empty, so an error without any
    // text is still reported.
    if (!failure.isNull())
        showSnack(failure, true);
    m_isSaving = false;
    emit changed();
}

// Reloads and tells the caller whether it may go on: false if the restaurant had changed before
// the load or did so during it. The action is taken by value so that it outlives the wait.
QCoro::Task<bool> OrdersTabState::reloadWhileCurrent(RestaurantAction action)
{
    if (!action.current())
        co_return false;
    auto reload = loadOrders();
    co_await std::move(reload);
    co_return action.current();
}

QCoro::Task<> OrdersTabState::refuseStaleWrite(QList<OrderSummary> previous)
{
    // The reload below covers whatever the quiet window hid.
    m_droppedDuringQuietWindow = false;
    endQuietWindow();
    // The list from before the write is put back first, so the refused status is not left on
    // screen while the reload runs, or if that reload fails.
    m_orders = std::move(previous);
    m_isSaving = false;
    emit changed();
    showSnack(kStaleWriteMessage, true);
    co_await loadOrders();
}

QCoro::Task<> OrdersTabState::updateOrderStatus(OrderSummary order, QString target)
{
    const RestaurantAction action(*this);
    if (m_isSaving)
        co_return;
    // Cancelled is final: no other status can follow it.
    if (order.isCancelled() && target != QLatin1String("Cancelled"))
        co_return;
    // Cancelling leaves before the press check, as it has its own rules and needs a passcode.
    if (target == QLatin1String("Cancelled")) {
        co_await cancelOrderWithPasscode(order);
        co_return;
    }
    if (!canPressOrderStatusAction(order, target)) {
        showSnack(QStringLiteral("This status is locked for the current order stage."), true);
        co_return;
    }

    // The whole list is kept, so a rollback restores it in one assignment.
    const QList<OrderSummary> previous = m_orders;
    const QString previousStatus = order.status;
    const OrderSummary moved = order.copyWith({.status = target});
    m_isSaving = true;
    replaceOrder(moved);
    emit changed();
    beginQuietWindow();

    bool written = false;
    try {
        Query update = backend().from(QStringLiteral("orders")).select(QStringLiteral("id"));
        // The update applies only to a row that is still open and still has the status shown here.
        // If another device moved the order first, no row matches and the answer is empty, which
        // is treated as stale and not as an error.
        update.eq(QStringLiteral("id"), order.id).eq(QStringLiteral("order_completed"), false);
        whereStatusStillShows(update, previousStatus);
        const Row patch{{QStringLiteral("status"), uiStatusToDb(target)}, {QStringLiteral("updated_at"), isoUtc(clock().nowUtc())}};
        const Rows changedRows = co_await update.update(patch);
        written = !changedRows.isEmpty();
    } catch (const std::exception& error) {
        if (!action.current())
            co_return;
        rollbackOptimisticWrite(previous, QStringLiteral("Could not update order: ") + errorText(error));
        co_return;
    }
    // The write is logged as long as this object exists, even if the tab has moved to another
    // restaurant, because the stored order did change. Only after that does the restaurant decide
    // whether the screen may be touched.
    if (!action.alive())
        co_return;
    if (written)
        recordStatusAudit(action.restaurant(), order, previousStatus, target);
    if (!action.current())
        co_return;
    if (!written) {
        co_await refuseStaleWrite(previous);
        co_return;
    }

    const bool accepted = target == QLatin1String("Accepted");
    // An order that was already Accepted does not print a second ticket. m_isSaving stays set
    // during printing, so no other write starts until the ticket is dealt with.
    if (accepted && previousStatus != QLatin1String("Accepted")) {
        co_await autoPrintKotAfterAccept(moved, action);
        if (!action.current())
            co_return;
    }
    m_isSaving = false;
    emit changed();
}

// The order is already accepted in the store when this runs. A failure here is therefore only
// reported, and the status is not rolled back.
QCoro::Task<> OrdersTabState::autoPrintKotAfterAccept(OrderSummary acceptedOrder, RestaurantAction action)
{
    QString failure;
    try {
        // The switch of the restaurant the order belongs to.
        auto read = loadNexaAutoPrintKotOnAcceptSetting(action.id());
        const bool enabled = co_await std::move(read);
        if (!action.current())
            co_return;
        if (enabled) {
            co_await printKotOnAccept(acceptedOrder);
        } else {
            // The switch and the printers are kept per computer: an Accept
            // where neither is set up prints nothing, and says so, since the
            // kitchen may be waiting for a ticket from here.
            auto looking = hasActiveThermalPrinterRouteForRestaurant(action.id());
            const bool printerHere = co_await std::move(looking);
            if (action.current() && !printerHere)
                showSnack(QStringLiteral("Order accepted. No KOT was printed on this computer: no KOT printer is set up here."));
        }
    } catch (const std::exception& error) {
        failure = errorText(error);
    }
    if (action.current() && !failure.isNull())
        showSnack(QStringLiteral("Order accepted, but Auto Print KOT failed: ") + failure, true);
}

QCoro::Task<> OrdersTabState::cancelOrderWithPasscode(OrderSummary order)
{
    const RestaurantAction action(*this);
    if (!order.canCancel()) {
        showSnack(QStringLiteral("Payment completed orders cannot be cancelled."), true);
        co_return;
    }
    if (!m_prompts)
        co_return;
    const std::optional<QString> typed = co_await m_prompts->askCancelPasscode();
    // A closed prompt or a blank entry counts as a change of mind and ends quietly; text that is
    // not a passcode gets a message below.
    if (!action.current() || !typed || typed->trimmed().isEmpty())
        co_return;
    const std::optional<QString> digits = readTypedPasscode(*typed);
    if (!digits) {
        showSnack(QStringLiteral("Enter the 4-digit admin passcode."), true);
        co_return;
    }
    const QString passcode = *digits;
    // Tested after the prompt, since another write may have started while it was open.
    if (m_isSaving)
        co_return;
    m_isSaving = true;
    emit changed();

    try {
        const QVariantMap params{{QStringLiteral("p_order_id"), order.id}, {QStringLiteral("p_admin_passcode"), passcode}};
        // Nothing is changed on screen beforehand and no quiet window is opened: the cancelled
        // status appears with the reload below.
        co_await backend().rpc(QStringLiteral("cancel_order_with_admin_passcode"), params);
    } catch (const std::exception& error) {
        if (!action.current())
            co_return;
        const QString fallback = QStringLiteral("Cancel failed: ") + errorText(error);
        // The procedure's own name holds "passcode"; a store without it has
        // not refused the passcode.
        const auto* backendError = dynamic_cast<const BackendError*>(&error);
        // The cast gives null for other kinds of error, which then count as an ordinary refusal
        // and go through adminPasscodeFailureMessage.
        const bool missingProcedure = backendError && backendError->code() == QLatin1String(errorcode::unknownProcedure);
        showSnack(missingProcedure ? fallback : adminPasscodeFailureMessage(error, fallback), true);
        m_isSaving = false;
        emit changed();
        co_return;
    }
    if (!action.alive())
        co_return;
    if (!action.current()) {
        // The procedure refuses by failing, so the order is cancelled.
        recordCancelAudit(action.restaurant(), order);
        co_return;
    }
    co_await loadOrders();
    if (!action.alive())
        co_return;
    if (!action.current()) {
        recordCancelAudit(action.restaurant(), order);
        co_return;
    }

    // The procedure reports a refusal by failing; an answer that left the
    // order as it was is a failure all the same.
    const std::optional<OrderSummary> reloaded = findOrderForNotification(m_orders, order.id, {});
    // Only an order that was reloaded and is still not cancelled counts as a failure. If the load
    // failed or the order is not in the day shown, the procedure's answer stands. The id is
    // compared again because the finder also accepts an order whose number equals the text.
    if (m_loadError.isEmpty() && reloaded && reloaded->id == order.id && !reloaded->isCancelled()) {
        showSnack(QStringLiteral("Cancel failed: ") + order.order_number + QStringLiteral(" is still ") + reloaded->status
                      + QStringLiteral("."),
                  true);
    } else {
        recordCancelAudit(action.restaurant(), order);
        showSnack(QStringLiteral("Order cancelled."));
    }
    m_isSaving = false;
    emit changed();
}

// ---- owner tab ----

QCoro::Task<> OrdersTabState::openOwnerTabDialog(OrderSummary order)
{
    const RestaurantAction action(*this);
    if (m_isSaving)
        co_return;
    if (!canUseOwnerTabs()) {
        showSnack(QStringLiteral("Owner Tab is available only to the Manager role."), true);
        co_return;
    }
    // These orders end quietly: they are cancelled, on a tab already, or paid.
    if (order.status == QLatin1String("Cancelled") || order.status == QLatin1String("Tabbed") || order.payment_completed)
        co_return;

    Rows owners;
    try {
        owners = co_await backend()
                     .from(QStringLiteral("kobu_restaurant_owners"))
                     .select(QStringLiteral("id, name, share_percent"))
                     .eq(QStringLiteral("restaurant_id"), action.id())
                     .eq(QStringLiteral("is_active"), true)
                     .order(QStringLiteral("name"), true)
                     .execute();
    } catch (const std::exception& error) {
        if (action.current())
            showSnack(QStringLiteral("Could not load owner records: ") + errorText(error), true);
        co_return;
    }
    // Tested before the messages and the prompt, so a list of owners is not offered after the tab
    // has moved to another restaurant.
    if (!action.current())
        co_return;
    if (owners.isEmpty()) {
        showSnack(QStringLiteral("Add owner records in Workforce & Ownership Ledger before using Owner Tab."), true);
        co_return;
    }
    if (!m_prompts)
        co_return;
    const std::optional<Row> chosen = co_await m_prompts->pickOwner(owners);
    if (!action.current() || !chosen)
        co_return;
    co_await markOrderAsOwnerTab(order, *chosen);
}

QCoro::Task<> OrdersTabState::markOrderAsOwnerTab(OrderSummary order, Row owner)
{
    const RestaurantAction action(*this);
    const QString ownerId = stringValue(owner.value(QStringLiteral("id")));
    const QString ownerName = stringValue(owner.value(QStringLiteral("name")), QStringLiteral("Owner"));
    // Tested again here, because picking an owner took time and another write may have begun.
    // Without an owner id there is no one to book the tab to.
    if (ownerId.isEmpty() || m_isSaving)
        co_return;

    const QList<OrderSummary> previous = m_orders;
    // Read once, so the completion time shown now and the one on the recorded copy below are the
    // same.
    const QDateTime now = clock().nowUtc();
    m_isSaving = true;
    const QString tabbed = QStringLiteral("Tabbed");
    replaceOrder(order.copyWith({.completedAt = now.toLocalTime(), .orderCompleted = true, .status = tabbed}));
    emit changed();
    beginQuietWindow();

    const qint64 itemCount = totalQuantity(order.items);
    OrderBill bill;
    Row billColumns;
    bool written = false;
    QString failure;
    try {
        // The bill is worked out before the order is marked, so the amounts recorded with the tab
        // are ready for the same call.
        auto decide = loadOrderBill(order, action.id());
        bill = co_await std::move(decide);
        action.ensureCurrent();
        // The order and its ledger row in one store step, on the copy the
        // screen showed: neither is written without the other.
        billColumns = billColumnsToRecord(order, bill);
        const QVariantMap params{{QStringLiteral("p_order_id"), order.id},
                                 {QStringLiteral("p_shown_status"), order.status},
                                 {QStringLiteral("p_order_completed"), order.order_completed},
                                 {QStringLiteral("p_owner_id"), ownerId},
                                 {QStringLiteral("p_bill"), billColumns}};
        auto work = backend().rpc(QStringLiteral("kobu_mark_order_owner_tab"), params);
        const QVariant answer = co_await std::move(work);
        const QVariantList changedRows = answer.toList();
        // Counts as written only if the first returned row carries this order's id. An empty
        // answer leaves it false and is handled as a stale write.
        written = !changedRows.isEmpty() && changedRows.first().toMap().value(QStringLiteral("id")).toString() == order.id;
    } catch (const std::exception& error) {
        // Kept for later, so that a failure, an empty answer and a success pass through the same
        // checks below.
        failure = errorText(error);
    }
    if (!action.alive())
        co_return;
    // Logged before the restaurant is checked, as in updateOrderStatus: the tab is in the store
    // whatever the screen shows by now.
    if (written)
        recordOwnerTabAudit(action.restaurant(), order, owner, itemCount, bill.grandTotal);
    if (!action.current())
        co_return;
    if (!failure.isNull()) {
        rollbackOptimisticWrite(previous, QStringLiteral("Could not mark Owner Tab: ") + failure);
        co_return;
    }
    if (!written) {
        co_await refuseStaleWrite(previous);
        co_return;
    }

    // With no columns to record, the copy shown since the start is already right and keeps its
    // totals.
    if (!billColumns.isEmpty()) {
        // The tab recorded the bill with the order; the shown copy says so too.
        OrderSummary recorded = order.copyWith({.completedAt = now.toLocalTime(), .orderCompleted = true, .status = tabbed});
        recorded.grand_total = bill.grandTotal;
        // Charges are replaced only when the bill recorded them; otherwise the order's own charges
        // and their total stay.
        if (billColumns.contains(QStringLiteral("charges"))) {
            recorded.charges = decodeOrderCharges(billColumns.value(QStringLiteral("charges")));
            recorded.charges_total = billColumns.value(QStringLiteral("charges_total")).toDouble();
        }
        replaceOrder(recorded);
    }
    showSnack(order.order_number + QStringLiteral(" marked as Owner Tab for ") + ownerName + QStringLiteral("."));
    m_isSaving = false;
    emit changed();
}

} // namespace kobu
