/*
 * Takes an order through completion, the choice of payment method and the final payment, and
 * starts its document flows. Each write goes through guardedOrderUpdate, so it applies only to a
 * row that still matches the screen, and an empty answer is handled as stale. Completion changes
 * the list first and rolls back on failure, while the payment steps write first and then reload.
 * m_isSaving holds off overlapping actions, and each successful write is audited before the screen
 * is brought up to date.
 */
#include "app/features/orders/orders_tab_state.h"

#include "app/features/orders/order_documents.h"
#include "app/features/orders/order_payment.h"
#include "app/features/orders/order_status.h"
#include "app/shared/bill/orders_day.h"
#include "app/shared/utils/audit_writer.h"
#include "app/shared/utils/detached.h"
#include "app/shared/utils/row_values.h"
#include "backend/client/backend.h"
#include "platform/clock.h"

namespace kobu {

namespace {

const QString kAuditTag = QStringLiteral("[Kobu Audit]");

bool isOpenForPayment(const OrderSummary& order)
{
    return order.status != QLatin1String("Cancelled") && order.status != QLatin1String("Tabbed");
}

// An update of one order that applies only while the row still reads as the
// screen showed it; the changed ids come back so an empty answer means stale.
Query guardedOrderUpdate(const OrderSummary& shown)
{
    // Suppose two devices show the same unpaid order and one marks it paid. The other's update
    // still asks for payment_completed = false, matches no row and returns no ids, so the first
    // write is not overwritten.
    Query update = backend().from(QStringLiteral("orders"));
    update.select(QStringLiteral("id"))
        .eq(QStringLiteral("id"), shown.id)
        .eq(QStringLiteral("order_completed"), shown.order_completed)
        .eq(QStringLiteral("payment_completed"), shown.payment_completed);
    whereStatusStillShows(update, shown.status);
    return update;
}

} // namespace

// Looks the order up by id on every call, so the copy returned reflects the latest reload or
// optimistic change. It is empty when nothing is selected or when the selected order has left the
// list.
std::optional<OrderSummary> OrdersTabState::detailOrder() const
{
    if (!m_selectedOrderId)
        return std::nullopt;
    for (const OrderSummary& order : m_orders) {
        if (order.id == *m_selectedOrderId)
            return order;
    }
    return std::nullopt;
}

void OrdersTabState::requestOrderDocument(const OrderSummary& order, const QString& kind, const QString& action)
{
    // Anything other than "kot" becomes a receipt, and below, anything other than "print" becomes
    // a share.
    const OrderPdfDocumentType type = kind == QLatin1String("kot") ? OrderPdfDocumentType::kot : OrderPdfDocumentType::receipt;
    // Each flow reports its own outcome and never fails its caller.
    if (action == QLatin1String("print"))
        runDetached(printOrderDocument(order, type), QStringLiteral("[Kobu Orders]"));
    else
        runDetached(shareOrderDocument(order, type), QStringLiteral("[Kobu Orders]"));
}

// Shows the order as served at once, then writes it. Three outcomes follow: an error restores the
// old list, an empty answer is refused as stale, and a changed row confirms what the screen
// already shows.
QCoro::Task<> OrdersTabState::completeOrder(OrderSummary order)
{
    const RestaurantAction action(*this);
    if (m_isSaving)
        co_return;
    if (order.status == QLatin1String("Cancelled")) {
        showSnack(QStringLiteral("Cancelled orders cannot be completed."), true);
        co_return;
    }
    // Must be copied before replaceOrder, since it is what a failed or stale write goes back to.
    const QList<OrderSummary> previous = m_orders;
    // One instant serves both the screen, as local time, and the row, as UTC text, so the two
    // cannot disagree.
    const QDateTime now = clock().nowUtc();
    m_isSaving = true;
    replaceOrder(order.copyWith({.completedAt = now.toLocalTime(), .orderCompleted = true, .status = QStringLiteral("Served")}));
    emit changed();
    beginQuietWindow();

    bool written = false;
    QString failure;
    try {
        Query update = guardedOrderUpdate(order);
        const QString nowText = isoUtc(now);
        const Row patch{{QStringLiteral("status"), uiStatusToDb(QStringLiteral("Served"))},
                        {QStringLiteral("order_completed"), true},
                        {QStringLiteral("completed_at"), nowText},
                        {QStringLiteral("updated_at"), nowText}};
        const Rows changedRows = co_await update.update(patch);
        written = !changedRows.isEmpty();
    } catch (const std::exception& error) {
        failure = cleanSupabaseErrorText(error);
    }
    // Two checks with the audit between them: once the row is written the completion is a fact and
    // is logged while the action is alive, even if it is no longer current. Only a current action
    // may go on to touch the screen.
    if (!action.alive())
        co_return;
    if (written)
        recordCompletionAudit(action.restaurant(), order);
    if (!action.current())
        co_return;
    if (!failure.isNull()) {
        rollbackOptimisticWrite(previous, QStringLiteral("Could not complete order: ") + failure);
        co_return;
    }
    if (!written) {
        // Passes the earlier list because m_orders already carries the unconfirmed Served status.
        co_await refuseStaleWrite(previous);
        co_return;
    }
    showSnack(QStringLiteral("Order completed. Velor will deduct mapped stock if recipes are configured."));
    m_isSaving = false;
    emit changed();
}

// A missing prompt gives the same empty result as no amount entered, so the caller handles both as
// a cancelled choice.
QCoro::Task<std::optional<double>> OrdersTabState::askAmount(QString initialText, double billTotal)
{
    if (!m_amountPrompt)
        co_return std::nullopt;
    auto asked = m_amountPrompt(initialText, billTotal);
    co_return co_await std::move(asked);
}

// Sets m_isSaving and leaves it set when it returns a bill, so the caller must clear it on every
// later path. It does not test the flag itself; callers do that first. An empty result means the
// action stopped being current during the load, and callers then just return.
QCoro::Task<std::optional<OrderBill>> OrdersTabState::billWhileSaving(OrderSummary order, RestaurantAction action)
{
    m_isSaving = true;
    emit changed();
    auto decide = loadOrderBill(order, action.id());
    OrderBill bill = co_await std::move(decide);
    if (!action.current())
        co_return std::nullopt;
    co_return bill;
}

// Records how an order will be paid without marking it paid. It applies only to a completed,
// unpaid order that is neither Cancelled nor Tabbed; otherwise it returns without a message.
QCoro::Task<> OrdersTabState::setPaymentMethod(OrderSummary order, QString method)
{
    const RestaurantAction action(*this);
    if (m_isSaving || !order.order_completed || order.payment_completed || !isOpenForPayment(order))
        co_return;
    // What the customer is asked now: the receipt's and the UPI code's amount.
    auto decide = billWhileSaving(order, action);
    const std::optional<OrderBill> bill = co_await std::move(decide);
    if (!bill)
        co_return;
    // Stays 0 unless the method is split; paymentAmountsForMethod receives it either way.
    double enteredUpi = 0;
    if (method == QLatin1String(kPaymentMethodSplit)) {
        // The saving state is lifted while the dialog waits for the user and taken again
        // afterwards. A bill of 500 suggests 250 as the UPI part.
        m_isSaving = false;
        emit changed();
        const QString initial = cleanPaymentNumber(bill->grandTotal / 2);
        const std::optional<double> entered = co_await askAmount(initial, bill->grandTotal);
        // Leaving here needs no clean-up, since m_isSaving was already cleared before the dialog
        // opened.
        if (!action.current() || !entered)
            co_return;
        // The dialog was open meanwhile; another action may have started.
        if (m_isSaving)
            co_return;
        enteredUpi = *entered;
        m_isSaving = true;
        emit changed();
    }
    const PaymentAmounts amounts = paymentAmountsForMethod(method, bill->grandTotal, enteredUpi);

    bool written = false;
    QString failure;
    try {
        Query update = guardedOrderUpdate(order);
        Row patch{{QStringLiteral("payment_completed"), false},
                  {QStringLiteral("payment_method"), method},
                  {QStringLiteral("payment_upi_amount"), amounts.upi},
                  {QStringLiteral("payment_cash_amount"), amounts.cash},
                  {QStringLiteral("updated_at"), isoUtc(clock().nowUtc())}};
        // The amounts are recorded with the bill they pay: a GST the order
        // did not store yet is stored with them, so every later reading of
        // the order (receipts, the closing report) asks the same total.
        const Row billColumns = billColumnsToRecord(order, *bill);
        // The extra columns were worked out from the grand total on screen, so they may be stored
        // only while the row still has that total. If it differs, the update matches nothing and
        // counts as stale.
        if (!billColumns.isEmpty()) {
            patch.insert(billColumns);
            update.eq(QStringLiteral("grand_total"), order.grand_total);
        }
        const Rows changedRows = co_await update.update(patch);
        written = !changedRows.isEmpty();
        // The audit entry is started before the reload because the reload waits, and the action
        // may end during that wait.
        if (written && action.alive()) {
            recordPaymentMethodAudit(action.restaurant(), order, method, amounts.upi, amounts.cash);
            co_await loadOrders();
        }
    } catch (const std::exception& error) {
        failure = cleanSupabaseErrorText(error);
    }
    if (!action.current())
        co_return;
    if (!failure.isNull())
        showSnack(QStringLiteral("Could not update payment: ") + failure, true);
    else if (!written) {
        // Nothing was changed on screen in advance here, so the current list is passed rather than
        // an earlier copy as in completeOrder.
        co_await refuseStaleWrite(m_orders);
        co_return;
    }
    // Both success and a reported error end here, so the saving state is released in either case.
    m_isSaving = false;
    emit changed();
}

// Marks the payment as done only if the recorded method and amounts satisfy
// paymentCompletionBlockReason for the bill as loaded now, not merely for the total stored in the
// order.
QCoro::Task<> OrdersTabState::markPaymentComplete(OrderSummary order)
{
    const RestaurantAction action(*this);
    if (m_isSaving)
        co_return;
    auto decide = billWhileSaving(order, action);
    const std::optional<OrderBill> bill = co_await std::move(decide);
    if (!bill)
        co_return;
    const QString reason = paymentCompletionBlockReason(order, bill->grandTotal);
    // billWhileSaving left m_isSaving set, so a refusal has to clear it before returning or later
    // actions would be turned away.
    if (!reason.isEmpty()) {
        m_isSaving = false;
        emit changed();
        showSnack(reason, true);
        co_return;
    }

    bool written = false;
    QString failure;
    try {
        // The method and amounts that made the payment add up on screen.
        Query update = guardedOrderUpdate(order);
        // If another device changes the cash part from 200 to 300 after this screen loaded, the
        // filter finds no row with 200. The payment then stays open instead of being closed on
        // amounts nobody checked here.
        update.eq(QStringLiteral("payment_method"), order.payment_method)
            .eq(QStringLiteral("payment_upi_amount"), order.payment_upi_amount)
            .eq(QStringLiteral("payment_cash_amount"), order.payment_cash_amount)
            .eq(QStringLiteral("grand_total"), order.grand_total);
        // Only the completion fields are written; the method and amounts stay as setPaymentMethod
        // recorded them.
        const Row patch{{QStringLiteral("payment_completed"), true},
                        {QStringLiteral("payment_status"), QStringLiteral("paid")},
                        {QStringLiteral("updated_at"), isoUtc(clock().nowUtc())}};
        const Rows changedRows = co_await update.update(patch);
        written = !changedRows.isEmpty();
        if (written && action.alive()) {
            recordPaymentCompletedAudit(action.restaurant(), order, bill->grandTotal);
            co_await loadOrders();
        }
    } catch (const std::exception& error) {
        failure = cleanSupabaseErrorText(error);
    }
    if (!action.current())
        co_return;
    if (!failure.isNull()) {
        showSnack(QStringLiteral("Could not complete payment: ") + failure, true);
    } else if (!written) {
        co_await refuseStaleWrite(m_orders);
        co_return;
    } else {
        showSnack(QStringLiteral("Payment completed."));
    }
    m_isSaving = false;
    emit changed();
}

// Expects the order as it was before completion: oldData is read from it, while the new values are
// fixed. completeOrder therefore passes its original argument, not the changed copy.
void OrdersTabState::recordCompletionAudit(const RestaurantSummary& restaurant, const OrderSummary& order) const
{
    AuditLogDetails details;
    details.entityId = order.id;
    details.oldData = QVariantMap{{QStringLiteral("order_completed"), order.order_completed},
                                  {QStringLiteral("status"), order.status}};
    details.newData = QVariantMap{{QStringLiteral("order_completed"), true},
                                  {QStringLiteral("status"), QStringLiteral("Served")},
                                  {QStringLiteral("order_number"), order.order_number}};
    runDetached(kobuWriteAuditLog(m_access, QStringLiteral("order.completed"), order.order_number, QStringLiteral("order"),
                                  restaurant, order.order_number + QStringLiteral(" marked complete."), details),
                kAuditTag);
}

// The amounts logged are those worked out for the method and written to the row, not the raw
// figure typed in the dialog.
void OrdersTabState::recordPaymentMethodAudit(const RestaurantSummary& restaurant, const OrderSummary& order, const QString& method,
                                              double upi, double cash) const
{
    AuditLogDetails details;
    details.entityId = order.id;
    details.newData = QVariantMap{{QStringLiteral("payment_method"), method},
                                  {QStringLiteral("upi_amount"), upi},
                                  {QStringLiteral("cash_amount"), cash}};
    runDetached(kobuWriteAuditLog(m_access, QStringLiteral("order.payment_method_set"), order.order_number,
                                  QStringLiteral("order"), restaurant,
                                  QStringLiteral("Payment method selected for ") + order.order_number + QStringLiteral(": ")
                                      + method + QStringLiteral("."),
                                  details),
                kAuditTag);
}

// The total is the bill loaded for this payment, which may differ from the grand total held in the
// order.
void OrdersTabState::recordPaymentCompletedAudit(const RestaurantSummary& restaurant, const OrderSummary& order, double total) const
{
    AuditLogDetails details;
    details.entityId = order.id;
    details.newData = QVariantMap{{QStringLiteral("payment_method"), order.payment_method},
                                  {QStringLiteral("total_amount"), total}};
    runDetached(kobuWriteAuditLog(m_access, QStringLiteral("order.payment_completed"), order.order_number,
                                  QStringLiteral("order"), restaurant,
                                  QStringLiteral("Payment completed for ") + order.order_number + QStringLiteral("."), details),
                kAuditTag);
}

} // namespace kobu
