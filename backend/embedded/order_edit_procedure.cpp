#include "backend/embedded/embedded_backend.h"
#include "backend/embedded/procedure_support.h"
#include "backend/embedded/store.h"

#include <QRegularExpression>
#include <QSet>

#include <cmath>

namespace kobu {

namespace {

// The columns an order edit may write; the rest of the order stays.
const QStringList kEditedOrderColumns{
    QStringLiteral("subtotal"),        QStringLiteral("charges"),
    QStringLiteral("charges_total"),   QStringLiteral("discount_percent"),
    QStringLiteral("discount_percent_amount"), QStringLiteral("discount_percent_label"),
    QStringLiteral("flat_discount"),   QStringLiteral("flat_discount_label"),
    QStringLiteral("grand_total")};

const QStringList kEditedLineColumns{
    QStringLiteral("menu_item_id"),      QStringLiteral("variant_id"),           QStringLiteral("item_name"),
    QStringLiteral("variant_name"),      QStringLiteral("unit_price"),           QStringLiteral("quantity"),
    QStringLiteral("line_total"),        QStringLiteral("sac_code_snapshot"),    QStringLiteral("gst_percent_snapshot"),
    QStringLiteral("cgst_percent_snapshot"), QStringLiteral("sgst_percent_snapshot")};

QSet<QString> textSet(const QVariant& list)
{
    QSet<QString> values;
    for (const QVariant& value : list.toList())
        values.insert(value.toString());
    return values;
}

// The order's money columns and lines in one step. Answers an empty list when
// the order no longer is what the editor loaded (closed, cancelled, or its
// lines or total changed), so the caller can reload instead of overwriting.
QVariant replaceOrderItems(StoreTransaction& transaction, const QVariantMap& params)
{
    checkParameters(QStringLiteral("order edit"), params,
                    {QStringLiteral("p_order_id"), QStringLiteral("p_order"), QStringLiteral("p_items"),
                     QStringLiteral("p_expected_item_ids"), QStringLiteral("p_expected_grand_total")});
    const QString orderId = params.value(QStringLiteral("p_order_id")).toString().trimmed();
    const Rows found = selectRows(transaction, QStringLiteral("orders"),
                                  QStringLiteral("id, restaurant_id, status, order_completed, grand_total"),
                                  {{QStringLiteral("id"), orderId}});
    if (found.isEmpty())
        throw refusal(QStringLiteral("Order not found."));
    const Row order = found.first();
    const QString restaurantId = order.value(QStringLiteral("restaurant_id")).toString();
    if (!callerHolds(transaction.caller(), restaurantId, role::admin | role::manager))
        throw refusal(QStringLiteral("Only admins and managers can edit orders."));

    const QVariantList items = params.value(QStringLiteral("p_items")).toList();
    if (items.isEmpty())
        throw refusal(QStringLiteral("An order must have at least one item."));

    QSet<QString> storedIds;
    for (const Row& line : selectRows(transaction, QStringLiteral("order_items"), QStringLiteral("id"),
                                      {{QStringLiteral("order_id"), orderId}}))
        storedIds.insert(line.value(QStringLiteral("id")).toString());
    const bool unchanged = !order.value(QStringLiteral("order_completed")).toBool()
        && order.value(QStringLiteral("status")).toString() != QLatin1String("cancelled")
        && storedIds == textSet(params.value(QStringLiteral("p_expected_item_ids")))
        && std::abs(order.value(QStringLiteral("grand_total")).toDouble()
                    - params.value(QStringLiteral("p_expected_grand_total")).toDouble()) <= 0.001;
    if (!unchanged)
        return QVariantList{};

    const QVariantMap sent = params.value(QStringLiteral("p_order")).toMap();
    Row patch;
    for (const QString& column : kEditedOrderColumns) {
        if (sent.contains(column))
            patch.insert(column, sent.value(column));
    }
    patch.insert(QStringLiteral("payment_completed"), false);
    patch.insert(QStringLiteral("updated_at"), transaction.now());
    updateRows(transaction, QStringLiteral("orders"), patch, {{QStringLiteral("id"), orderId}});

    QueryRequest removal;
    removal.kind = QueryRequest::Kind::Delete;
    removal.table = QStringLiteral("order_items");
    QueryFilter sameOrder;
    sameOrder.op = QueryFilter::Op::Eq;
    sameOrder.column = QStringLiteral("order_id");
    sameOrder.value = orderId;
    removal.filters = {sameOrder};
    transaction.runAsService(removal);
    for (const QVariant& value : items) {
        const QVariantMap line = value.toMap();
        Row row{{QStringLiteral("order_id"), orderId}, {QStringLiteral("restaurant_id"), restaurantId}};
        for (const QString& column : kEditedLineColumns) {
            if (line.contains(column))
                row.insert(column, line.value(column));
        }
        insertRow(transaction, QStringLiteral("order_items"), row);
    }
    return QVariantList{QVariantMap{{QStringLiteral("id"), orderId}}};
}

// A merged bill with the next "MO-yyyyMMdd-NNN" number of its restaurant and
// day, counted and written in one step so two devices never share a number.
QVariant createMergedOrder(StoreTransaction& transaction, const QVariantMap& params)
{
    checkParameters(QStringLiteral("merged order"), params,
                    {QStringLiteral("p_restaurant_id"), QStringLiteral("p_day"), QStringLiteral("p_merged_order")});
    const QString restaurantId = params.value(QStringLiteral("p_restaurant_id")).toString().trimmed();
    if (!callerHolds(transaction.caller(), restaurantId, role::admin | role::manager))
        throw refusal(QStringLiteral("Only admins and managers can merge orders."));
    const QString day = params.value(QStringLiteral("p_day")).toString().trimmed();
    static const QRegularExpression dayPattern(QStringLiteral("^\\d{8}$"));
    if (!dayPattern.match(day).hasMatch())
        throw refusal(QStringLiteral("The merged bill needs its day as yyyyMMdd."));

    const QString prefix = QStringLiteral("MO-") + day + QLatin1Char('-');
    StoreStatement numbers = transaction.sql(
        QStringLiteral("SELECT merged_order_number FROM merged_orders WHERE restaurant_id = ? AND merged_order_number LIKE ?"),
        {restaurantId, prefix + QLatin1Char('%')});
    qint64 highest = 0;
    while (numbers.next()) {
        bool ok = false;
        const qint64 counter = numbers.value(0).toString().trimmed().mid(prefix.size()).toLongLong(&ok);
        if (ok && counter > highest)
            highest = counter;
    }
    const QString number = prefix + QStringLiteral("%1").arg(highest + 1, 3, 10, QLatin1Char('0'));

    const QVariantMap sent = params.value(QStringLiteral("p_merged_order")).toMap();
    Row row;
    for (const char* column : {"source_orders", "items", "subtotal", "charges_total", "discount_total", "grand_total"}) {
        const QString key = QLatin1String(column);
        if (sent.contains(key))
            row.insert(key, sent.value(key));
    }
    row.insert(QStringLiteral("restaurant_id"), restaurantId);
    row.insert(QStringLiteral("merged_order_number"), number);
    row.insert(QStringLiteral("status"), QStringLiteral("pending"));
    row.insert(QStringLiteral("order_completed"), false);
    row.insert(QStringLiteral("payment_completed"), false);
    const Row inserted = insertRow(transaction, QStringLiteral("merged_orders"), row);
    return QVariantList{QVariantMap{{QStringLiteral("id"), inserted.value(QStringLiteral("id"))},
                                    {QStringLiteral("merged_order_number"), number}}};
}

} // namespace

void registerOrderEditProcedures(EmbeddedBackend& backend)
{
    backend.registerProcedure(QStringLiteral("kobu_replace_order_items"), replaceOrderItems);
    backend.registerProcedure(QStringLiteral("kobu_create_merged_order"), createMergedOrder);
}

} // namespace kobu
