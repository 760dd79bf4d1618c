/*
 * Holds the order editor's working copy and saves it. Changes to lines and charges touch only
 * m_editItems, m_editCharges and m_editFields, each followed by changed() so the page redraws; the
 * loaded order in m_orders stays as it was. saveEditedOrder checks the input, computes the figures
 * and writes lines and money columns in one backend call that also carries what was loaded. A
 * successful write is audited, the orders are read again and the editor closes; a refused one
 * reloads the orders instead.
 */
#include "app/features/orders/order_edit_figures.h"
#include "app/features/orders/orders_tab_state.h"
#include "app/shared/bill/bill_tax.h"
#include "app/shared/utils/audit_writer.h"
#include "app/shared/utils/detached.h"
#include "app/shared/utils/row_values.h"
#include "backend/client/backend.h"

namespace kobu {

namespace {

// Blank text counts as missing: "  " gives the fallback, while " Staff " gives "Staff".
QString labelOr(const QString& text, const QString& fallback)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? fallback : trimmed;
}

// Used for both the old and the new side of the audit entry, so the two carry the same keys and
// can be compared. item_count counts lines, not portions: one line with quantity 3 counts as 1.
QVariantMap auditFigures(const OrderSummary& order, const QList<OrderItemSummary>& items, double chargesTotal,
                         double percent, double flatDiscount, double grandTotal)
{
    return {{QStringLiteral("order_number"), order.order_number},
            {QStringLiteral("items"), orderItemsAuditRows(items)},
            {QStringLiteral("item_count"), qint64(items.size())},
            {QStringLiteral("charges_total"), chargesTotal},
            {QStringLiteral("discount_percent"), percent},
            {QStringLiteral("flat_discount"), flatDiscount},
            {QStringLiteral("grand_total"), grandTotal}};
}

} // namespace

// Empty when nothing is being edited and also when a reload no longer contains the order, so
// callers must handle both. The result is a copy, and changing it does not touch m_orders.
std::optional<OrderSummary> OrdersTabState::editingOrder() const
{
    if (!m_editingOrderId)
        return std::nullopt;
    for (const OrderSummary& order : m_orders) {
        if (order.id == *m_editingOrderId)
            return order;
    }
    return std::nullopt;
}

// The fields are stored either way; without redraw, views hear nothing until the next changed().
void OrdersTabState::setEditFields(const OrderEditFields& fields, bool redraw)
{
    m_editFields = fields;
    if (redraw)
        emit changed();
}

void OrdersTabState::increaseEditItem(const QString& lineId)
{
    QList<OrderItemSummary> next;
    for (const OrderItemSummary& line : m_editItems)
        next.append(line.id == lineId ? line.copyWith({.quantity = line.quantity + 1}) : line);
    m_editItems = std::move(next);
    emit changed();
}

// A line that reaches zero is dropped: quantity 2 becomes 1, and pressing again removes it. This
// can empty the list, which saveEditedOrder refuses.
void OrdersTabState::decreaseEditItem(const QString& lineId)
{
    QList<OrderItemSummary> next;
    for (const OrderItemSummary& line : m_editItems) {
        const OrderItemSummary changedLine = line.id == lineId ? line.copyWith({.quantity = line.quantity - 1}) : line;
        if (changedLine.quantity > 0)
            next.append(changedLine);
    }
    m_editItems = std::move(next);
    emit changed();
}

void OrdersTabState::removeEditItem(const QString& lineId)
{
    QList<OrderItemSummary> next;
    for (const OrderItemSummary& line : m_editItems) {
        if (line.id != lineId)
            next.append(line);
    }
    m_editItems = std::move(next);
    emit changed();
}

// The label is checked first, so with both fields wrong only the label is refused. Typed text is
// cleared only after the charge is added, so a refusal leaves it there to correct.
void OrdersTabState::addChargeLine()
{
    const QString label = m_editFields.chargeLabel.trimmed();
    const std::optional<double> amount = orderEditChargeAmount(m_editFields.chargeAmount);
    if (label.isEmpty()) {
        refuseField(QStringLiteral("Charge Label"), QStringLiteral("Enter Charge Label."));
        return;
    }
    if (!amount) {
        refuseField(QStringLiteral("Amount"), QStringLiteral("Enter a valid charge amount."));
        return;
    }
    QList<OrderChargeLine> next = m_editCharges;
    // The local id gives an unsaved charge something for removeChargeLine to match.
    next.append(OrderChargeLine{localId(QStringLiteral("charge")), label, *amount});
    m_editCharges = std::move(next);
    m_editFields.chargeLabel.clear();
    m_editFields.chargeAmount.clear();
    emit changed();
}

// Charges other than the automatic GST line can always go. The GST line depends on the loaded
// order's bill, not on the unsaved edits; with no order being edited it can go too.
bool OrdersTabState::canRemoveEditCharge(const OrderChargeLine& charge) const
{
    if (!kobuIsAutoGstCharge(charge))
        return true;
    const std::optional<OrderSummary> editing = editingOrder();
    return !editing || !billFor(*editing).breakdown.hasTax();
}

// Applies the GST rule here as well, so a call for a protected line leaves the list as it was
// whatever the page offers.
void OrdersTabState::removeChargeLine(const QString& chargeId)
{
    QList<OrderChargeLine> next;
    for (const OrderChargeLine& charge : m_editCharges) {
        if (charge.id != chargeId || !canRemoveEditCharge(charge))
            next.append(charge);
    }
    m_editCharges = std::move(next);
    emit changed();
}

void OrdersTabState::requestSaveEditedOrder()
{
    runDetached(saveEditedOrder(), QStringLiteral("[Kobu Orders]"));
}

// Guards against overwriting another device's change by sending the line ids and grand total as
// they were loaded, next to the new rows. The write counts as done only if the first row of the
// answer carries this order's id; an empty answer means it was refused. Backend errors are thrown
// to the caller, so false is kept for the conflict case.
QCoro::Task<bool> OrdersTabState::replaceOrderItems(QString restaurantId, OrderSummary loaded, QList<OrderItemSummary> lines,
                                                    Row columns)
{
    QVariantList rows;
    for (const OrderItemSummary& line : lines)
        rows.append(line.toInsertRow(restaurantId, loaded.id));
    QVariantList loadedIds;
    for (const OrderItemSummary& line : loaded.items)
        loadedIds.append(line.id);
    const QVariantMap params{{QStringLiteral("p_order_id"), loaded.id},
                             {QStringLiteral("p_order"), columns},
                             {QStringLiteral("p_items"), rows},
                             {QStringLiteral("p_expected_item_ids"), loadedIds},
                             {QStringLiteral("p_expected_grand_total"), loaded.grand_total}};
    auto work = backend().rpc(QStringLiteral("kobu_replace_order_items"), params);
    const QVariant answer = co_await std::move(work);
    const QVariantList written = answer.toList();
    co_return !written.isEmpty() && written.first().toMap().value(QStringLiteral("id")).toString() == loaded.id;
}

// All checks run before m_isSaving is set, so a refused save leaves the tab free and the editor as
// it was. After each wait the tab or its restaurant is checked again before members are used.
QCoro::Task<> OrdersTabState::saveEditedOrder()
{
    const RestaurantAction action(*this);
    const std::optional<OrderSummary> editing = editingOrder();
    // Saving is shared by the whole tab, so a second press during a running write does nothing.
    if (!editing || m_isSaving)
        co_return;
    if (m_editItems.isEmpty()) {
        showSnack(QStringLiteral("An order must have at least one item."), true);
        co_return;
    }
    if (const std::optional<TypedFieldRefusal> refusal = orderEditDiscountRefusal(m_editFields)) {
        refuseField(refusal->field, refusal->message);
        co_return;
    }
    // Copies made before the first wait. The lists can change while the write runs, and the audit
    // entry must describe what was sent.
    const OrderSummary order = *editing;
    const QList<OrderItemSummary> items = m_editItems;
    // The charges, totals and discounts all come from this one calculation, so the stored columns
    // agree with each other. The charges written are the ones it kept, not m_editCharges as typed.
    const OrderEditFigures figures = orderEditFigures(items, m_editCharges, m_editFields);
    QVariantList charges;
    for (const OrderChargeLine& charge : figures.keptCharges)
        charges.append(charge.toJson());
    const Row columns{{QStringLiteral("subtotal"), figures.subtotal},
                      {QStringLiteral("charges"), charges},
                      {QStringLiteral("charges_total"), figures.chargesTotal},
                      {QStringLiteral("discount_percent"), figures.percent},
                      {QStringLiteral("discount_percent_amount"), figures.percentAmount},
                      {QStringLiteral("discount_percent_label"), labelOr(m_editFields.percentDiscountLabel, QStringLiteral("Discount"))},
                      {QStringLiteral("flat_discount"), figures.flatDiscount},
                      {QStringLiteral("flat_discount_label"), labelOr(m_editFields.flatDiscountLabel, QStringLiteral("Amount"))},
                      {QStringLiteral("grand_total"), figures.grandTotal}};

    m_isSaving = true;
    emit changed();
    QString failure;
    try {
        auto replace = replaceOrderItems(action.id(), order, items, columns);
        const bool written = co_await std::move(replace);
        // Comes first because no member may be touched once the tab is gone, not even to report
        // the outcome.
        if (!action.alive())
            co_return;
        if (!written) {
            // The conflict message and reload concern only the restaurant the save began with, so
            // neither happens once another is shown.
            if (!action.current())
                co_return;
            showSnack(QStringLiteral("This order was changed on another device. Reloaded."), true);
            auto reload = loadOrders();
            co_await std::move(reload);
        } else {
            // The audit entry is written before the reload and its restaurant check, so a save
            // that succeeded is recorded even if the user has moved to another restaurant.
            const QString summary = orderEditAuditSummary(order, items, figures);
            QVariantMap newData = auditFigures(order, items, figures.chargesTotal, figures.percent, figures.flatDiscount, figures.grandTotal);
            newData.insert(QStringLiteral("change_summary"), summary);
            AuditLogDetails details;
            details.entityId = order.id;
            // The old figures come from the order as it was loaded, including its stored totals,
            // and are not calculated again.
            details.oldData = auditFigures(order, order.items, order.charges_total, order.discount_percent, order.flat_discount, order.grand_total);
            details.newData = newData;
            runDetached(kobuWriteAuditLog(m_access, QStringLiteral("order.edited"), order.order_number, QStringLiteral("order"),
                                          action.restaurant(),
                                          order.order_number + QStringLiteral(" edited: ") + summary + QLatin1Char('.'), details),
                        QStringLiteral("[Kobu Audit]"));
            // The editor closes only after the orders are read again, so the view behind it shows
            // the saved figures. If the restaurant changed meanwhile, the new restaurant's view is
            // left alone.
            auto reload = reloadWhileCurrent(action);
            if (!co_await std::move(reload))
                co_return;
            showSnack(QStringLiteral("Order updated."));
            closeEdit();
        }
    } catch (const std::exception& error) {
        failure = QStringLiteral("Could not save order: ") + cleanSupabaseErrorText(error);
    }
    // Reached after a conflict, a success or an error. failure stays null in the first two, whose
    // messages were already shown, so this then only frees the tab.
    endSaving(action, failure);
}

} // namespace kobu
