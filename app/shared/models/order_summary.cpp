#include "app/shared/models/order_summary.h"

#include "app/shared/utils/row_values.h"

#include <QHash>

#include <cmath>

namespace kobu {
namespace {

QVariant column(const Row& row, const char* key)
{
    return row.value(QLatin1String(key));
}

QString chargeId(int index)
{
    return QStringLiteral("charge-") + QString::number(index);
}

QString referenceFallback(const QString& shownType)
{
    if (shownType == QLatin1String("Delivery"))
        return QStringLiteral("Home Delivery");
    if (shownType == QLatin1String("Pickup"))
        return QStringLiteral("Self Pick-Up");
    return QStringLiteral("Not assigned");
}

} // namespace

// ---- OrderChargeLine --------------------------------------------------------

OrderChargeLine OrderChargeLine::fromValue(const QVariant& value, int index)
{
    // Anything but a map reads like an empty one: ("charge-N", "Charge", 0).
    const Row map = mapValue(value);
    return {
        stringValue(map.value(QStringLiteral("id")), chargeId(index)),
        stringValue(map.value(QStringLiteral("label")), QStringLiteral("Charge")),
        doubleValue(map.value(QStringLiteral("amount"))),
    };
}

QVariantMap OrderChargeLine::toJson() const
{
    const QString trimmedLabel = label.trimmed();
    // NaN cannot be written as JSON; it is no amount at all.
    const double written = std::isnan(amount) || amount < 0 ? 0.0 : amount;
    return {
        {QStringLiteral("id"), id},
        {QStringLiteral("label"), trimmedLabel.isEmpty() ? QStringLiteral("Charge") : trimmedLabel},
        {QStringLiteral("amount"), written},
    };
}

OrderChargeLine OrderChargeLine::copyWith(const Changes& changes) const
{
    OrderChargeLine copy = *this;
    if (changes.amount)
        copy.amount = *changes.amount;
    if (changes.id)
        copy.id = *changes.id;
    if (changes.label)
        copy.label = *changes.label;
    return copy;
}

QList<OrderChargeLine> decodeOrderCharges(const QVariant& stored)
{
    const QVariantList list = decodeJsonArray(stored);
    QList<OrderChargeLine> lines;
    for (int index = 0; index < list.size(); ++index) {
        const OrderChargeLine line = OrderChargeLine::fromValue(list.at(index), index);
        if (line.amount > 0)
            lines << line;
    }
    return lines;
}

// ---- OrderItemSummary -------------------------------------------------------

OrderItemSummary OrderItemSummary::fromRow(const Row& row)
{
    const auto either = [&row](const char* snapshot, const char* plain) {
        return firstPresent(row, {QLatin1String(snapshot), QLatin1String(plain)});
    };
    OrderItemSummary item;
    item.id = stringValue(column(row, "id"));
    item.order_id = stringValue(column(row, "order_id"));
    item.menu_item_id = stringValue(column(row, "menu_item_id"));
    item.variant_id = stringValue(column(row, "variant_id"));
    item.item_name = stringValue(column(row, "item_name"), QStringLiteral("Item"));
    item.variant_name = stringValue(column(row, "variant_name"));
    item.unit_price = doubleValue(column(row, "unit_price"));
    const qint64 quantity = intValue(column(row, "quantity"));
    item.quantity = quantity > 0 ? quantity : 1;
    item.sac_code = kobuCleanSacCode(either("sac_code_snapshot", "sac_code"));
    item.gst_percent = kobuCleanGstPercent(either("gst_percent_snapshot", "gst_percent"));
    item.cgst_percent = kobuClampPercent(either("cgst_percent_snapshot", "cgst_percent"));
    item.sgst_percent = kobuClampPercent(either("sgst_percent_snapshot", "sgst_percent"));
    item.tax_stored = !isNullValue(either("gst_percent_snapshot", "gst_percent"));
    return item;
}

Row OrderItemSummary::toInsertRow(const QString& restaurantId, const QString& orderId) const
{
    // A line placed without tax values stays without them: writing the
    // defaults would fix a rate the line never had.
    const auto stored = [this](const QVariant& value) { return tax_stored ? value : QVariant::fromValue(nullptr); };
    return {
        {QStringLiteral("restaurant_id"), restaurantId},
        {QStringLiteral("order_id"), orderId},
        {QStringLiteral("menu_item_id"), textOrNull(menu_item_id)},
        {QStringLiteral("variant_id"), textOrNull(variant_id)},
        {QStringLiteral("item_name"), item_name},
        {QStringLiteral("variant_name"), textOrNull(variant_name)},
        {QStringLiteral("unit_price"), unit_price},
        {QStringLiteral("quantity"), quantity},
        {QStringLiteral("line_total"), unit_price * double(quantity)},
        {QStringLiteral("sac_code_snapshot"), stored(kobuCleanSacCode(sac_code))},
        {QStringLiteral("gst_percent_snapshot"), stored(kobuCleanGstPercent(gst_percent))},
        {QStringLiteral("cgst_percent_snapshot"), stored(kobuClampPercent(cgst_percent))},
        {QStringLiteral("sgst_percent_snapshot"), stored(kobuClampPercent(sgst_percent))},
    };
}

OrderItemSummary OrderItemSummary::copyWith(const Changes& changes) const
{
    OrderItemSummary copy = *this;
    if (changes.cgstPercent)
        copy.cgst_percent = kobuClampPercent(*changes.cgstPercent);
    if (changes.gstPercent)
        copy.gst_percent = kobuCleanGstPercent(*changes.gstPercent);
    if (changes.id)
        copy.id = *changes.id;
    if (changes.quantity)
        copy.quantity = *changes.quantity;
    if (changes.sacCode)
        copy.sac_code = kobuCleanSacCode(*changes.sacCode);
    if (changes.sgstPercent)
        copy.sgst_percent = kobuClampPercent(*changes.sgstPercent);
    return copy;
}

// ---- OrderSummary -----------------------------------------------------------

OrderSummary OrderSummary::fromRow(const Row& row, const QList<Row>& lineRows)
{
    const QString id = stringValue(column(row, "id"));
    QList<OrderItemSummary> items;
    for (const Row& line : lineRows) {
        if (stringValue(line.value(QStringLiteral("order_id"))) == id)
            items << OrderItemSummary::fromRow(line);
    }
    return fromRowWithItems(row, std::move(items));
}

QList<OrderSummary> OrderSummary::listFromRows(const QList<Row>& orderRows, const QList<Row>& lineRows)
{
    // Grouped first: matching every line against every order is quadratic
    // and a busy day has thousands of lines.
    QHash<QString, QList<OrderItemSummary>> linesByOrder;
    for (const Row& line : lineRows)
        linesByOrder[stringValue(line.value(QStringLiteral("order_id")))] << OrderItemSummary::fromRow(line);
    QList<OrderSummary> orders;
    orders.reserve(orderRows.size());
    for (const Row& row : orderRows)
        orders << fromRowWithItems(row, linesByOrder.value(stringValue(column(row, "id"))));
    return orders;
}

OrderSummary OrderSummary::fromRowWithItems(const Row& row, QList<OrderItemSummary> items)
{
    OrderSummary order;
    order.id = stringValue(column(row, "id"));
    const QString number = stringValue(column(row, "order_number"));
    order.order_number = QStringLiteral("ORD-") + (number.isEmpty() ? order.id.left(8) : number);
    order.status = dbStatusToUi(stringValue(column(row, "status")));
    order.created_at = localDateTimeValue(column(row, "created_at"));
    order.grand_total = doubleValue(column(row, "grand_total"));
    order.charges_total = doubleValue(column(row, "charges_total"));
    order.discount_percent = clampPercent(column(row, "discount_percent"));
    order.discount_percent_amount = doubleValue(column(row, "discount_percent_amount"));
    order.discount_percent_label = stringValue(column(row, "discount_percent_label"), QStringLiteral("Discount"));
    order.flat_discount = doubleValue(column(row, "flat_discount"));
    order.flat_discount_label = stringValue(column(row, "flat_discount_label"), QStringLiteral("Amount"));
    order.order_type = dbOrderTypeToUi(stringValue(column(row, "order_type")));
    order.customer_name = stringValue(column(row, "customer_name"));
    order.customer_phone = stringValue(column(row, "customer_phone"));
    order.delivery_address = stringValue(column(row, "delivery_address"));
    order.customer_request = stringValue(column(row, "customer_request"));
    order.reference = stringValue(column(row, "customer_note"), referenceFallback(order.order_type));
    order.order_completed = storedTrue(column(row, "order_completed"));
    order.payment_completed = storedTrue(column(row, "payment_completed"));
    order.payment_method = stringValue(column(row, "payment_method"));
    order.payment_upi_amount = doubleValue(column(row, "payment_upi_amount"));
    order.payment_cash_amount = doubleValue(column(row, "payment_cash_amount"));
    order.completed_at = localDateTimeValue(column(row, "completed_at"));

    order.items = std::move(items);
    const double storedSubtotal = doubleValue(column(row, "subtotal"));
    if (storedSubtotal > 0) {
        order.subtotal = storedSubtotal;
    } else {
        for (const OrderItemSummary& item : std::as_const(order.items))
            order.subtotal += item.unit_price * double(item.quantity);
    }
    order.charges = decodeOrderCharges(column(row, "charges"));
    return order;
}

OrderSummary OrderSummary::copyWith(const Changes& changes) const
{
    OrderSummary copy = *this;
    if (changes.completedAt)
        copy.completed_at = changes.completedAt;
    if (changes.items)
        copy.items = *changes.items;
    if (changes.orderCompleted)
        copy.order_completed = *changes.orderCompleted;
    if (changes.status)
        copy.status = *changes.status;
    return copy;
}

qint64 totalQuantity(const QList<OrderItemSummary>& items)
{
    qint64 total = 0;
    for (const OrderItemSummary& item : items)
        total += item.quantity;
    return total;
}

qint64 OrderSummary::totalItems() const
{
    return totalQuantity(items);
}

bool OrderSummary::canCancel() const
{
    return !isCancelled() && !payment_completed;
}

bool OrderSummary::isCancelled() const
{
    return status == QLatin1String("Cancelled");
}

bool OrderSummary::isOwnerTabbed() const
{
    return status == QLatin1String("Tabbed");
}

} // namespace kobu
