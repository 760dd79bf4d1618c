/*
 * Turns the selected orders into one merged bill through a single backend call. The selection is a
 * list of order ids that toggling edits; merging narrows it to the orders still eligible and sends
 * only their ids. After the answer come the audit entry, the reload and the closing of the merge
 * view, in that order. m_isSaving keeps a second merge from starting meanwhile.
 */
#include "app/features/orders/order_merge_rules.h"
#include "app/features/orders/orders_tab_state.h"
#include "app/shared/utils/audit_writer.h"
#include "app/shared/utils/detached.h"
#include "app/shared/utils/row_values.h"
#include "backend/client/backend.h"
#include "platform/clock.h"

#include <QLocale>

namespace kobu {

// The kobu:: prefix is needed: without it the name finds this member, which takes no arguments,
// and the call does not compile.
QList<OrderSummary> OrdersTabState::mergeEligibleOrders() const
{
    return kobu::mergeEligibleOrders(m_orders);
}

void OrdersTabState::toggleMergeOrder(const QString& orderId)
{
    // removeOne returns false when the id was absent, and only then is it added, so toggling never
    // puts an id in twice.
    QStringList next = m_selectedMergeOrderIds;
    if (!next.removeOne(orderId))
        next.append(orderId);
    m_selectedMergeOrderIds = std::move(next);
    emit changed();
}

void OrdersTabState::requestMergeSelectedOrders()
{
    runDetached(mergeSelectedOrdersIntoOne(), QStringLiteral("[Kobu Orders]"));
}

QCoro::Task<> OrdersTabState::mergeSelectedOrdersIntoOne()
{
    const RestaurantAction action(*this);
    if (m_isSaving)
        co_return;
    if (m_selectedMergeOrderIds.size() < 2) {
        showSnack(QStringLiteral("Select at least 2 orders to merge."), true);
        co_return;
    }
    QList<OrderSummary> sources;
    for (const OrderSummary& order : mergeEligibleOrders()) {
        if (m_selectedMergeOrderIds.contains(order.id))
            sources.append(order);
    }
    // Counted again because a selected order may have stopped being eligible. With A, B and C
    // selected and only A still eligible, the first check passes with 3 and this one refuses with
    // 1. Both checks come before m_isSaving is set, so returning leaves nothing to undo.
    if (sources.size() < 2) {
        showSnack(QStringLiteral("Select at least 2 eligible orders."), true);
        co_return;
    }
    // The store makes the bill from the orders as it holds them.
    QVariantList sourceIds;
    for (const OrderSummary& order : std::as_const(sources))
        sourceIds.append(QVariantMap{{QStringLiteral("id"), order.id}});

    m_isSaving = true;
    emit changed();
    QString failure;
    try {
        // The store counts the day's bills and writes this one in one step.
        const QString day = QLocale(QLocale::English, QLocale::UnitedStates).toString(clock().nowUtc().toLocalTime().date(), QStringLiteral("yyyyMMdd"));
        // The day is the local calendar date, not the UTC one, so a bill made just after local
        // midnight counts towards the new day. 5 March 2024 is sent as 20240305.
        const QVariantMap params{{QStringLiteral("p_restaurant_id"), action.id()},
                                 {QStringLiteral("p_day"), day},
                                 {QStringLiteral("p_merged_order"), QVariantMap{{QStringLiteral("source_orders"), sourceIds}}}};
        auto work = backend().rpc(QStringLiteral("kobu_create_merged_order"), params);
        const QVariant answer = co_await std::move(work);
        // The bill may exist in the store by now, so alive() is enough to go on and record it.
        // Whether the action is still current matters for the screen and is left to
        // reloadWhileCurrent.
        if (!action.alive())
            co_return;
        // An empty or unexpected answer does not crash here: value(0) gives an invalid variant,
        // which becomes an empty map and an empty number. The throw below then sends it down the
        // same path as a failed call.
        const QVariantMap created = answer.toList().value(0).toMap();
        const QString number = created.value(QStringLiteral("merged_order_number")).toString();
        if (number.isEmpty())
            throw BackendError(QStringLiteral("The merged bill was not created."));
        AuditLogDetails details;
        details.newData = QVariantMap{{QStringLiteral("merged_order_number"), number},
                                      {QStringLiteral("source_order_count"), qint64(sources.size())},
                                      {QStringLiteral("grand_total"), doubleValue(created.value(QStringLiteral("grand_total")))}};
        runDetached(kobuWriteAuditLog(m_access, QStringLiteral("merged_order.created"), number, QStringLiteral("merged_order"), action.restaurant(),
                                      QStringLiteral("Merged order %1 created from %2 order(s).").arg(number, QString::number(sources.size())), details),
                    QStringLiteral("[Kobu Audit]"));
        auto reload = reloadWhileCurrent(action);
        if (!co_await std::move(reload))
            co_return;
        closeMergeView();
        showSnack(QStringLiteral("Merged order %1 created. Source orders kept intact.").arg(number));
    } catch (const std::exception& error) {
        failure = QStringLiteral("Could not merge orders: ") + cleanSupabaseErrorText(error);
    }
    // Reached after success, with failure still null, and after a caught error.
    endSaving(action, failure);
}

} // namespace kobu
