/*
 * Reads merged bills, with their lines and the orders they were made from, out of stored rows and
 * JSON, and writes a source order back to JSON. A bill's own lines and those of its sources pass
 * through the same line reader. That reader and the source reader accept several spellings of a
 * key, so they can take both the written JSON and order columns. A source may also carry its bill
 * as it stood at the merge, which is rebuilt around the lines already read.
 */
#include "app/shared/models/merged_order_summary.h"

#include "app/shared/utils/row_values.h"

namespace kobu {
namespace {

// The keys are alternative spellings of one field, passed on in the order given; callers put the
// camelCase form that toJson writes first.
QVariant pick(const Row& row, std::initializer_list<const char*> keys)
{
    QStringList names;
    for (const char* key : keys)
        names << QLatin1String(key);
    return firstPresent(row, names);
}

QList<OrderItemSummary> mergedLines(const QVariant& stored, const QString& orderId)
{
    const QVariantList list = decodeJsonArray(stored);
    QList<OrderItemSummary> lines;
    // Each entry yields a line, so a line's position equals its position in the stored array, and
    // the index can stand in for a missing id.
    for (int index = 0; index < list.size(); ++index)
        lines << mergedLineFromValue(list.at(index), index, orderId);
    return lines;
}

// The store keeps a source's time as the time itself, shown here in this
// terminal's zone; bills merged before that kept the text as shown.
QString shownSourceTime(const QString& stored)
{
    const QDateTime time = QDateTime::fromString(stored, Qt::ISODateWithMs);
    return time.isValid() ? formatDateTimeStatic(time.toLocalTime()) : stored;
}

} // namespace

OrderItemSummary mergedLineFromValue(const QVariant& value, int index, const QString& orderId)
{
    const Row line = mapValue(value);
    OrderItemSummary item;
    // Without a stored id the first line becomes "merged-item-0". Such an id is unique only within
    // its own list; the lines of another source start at 0 again.
    item.id = stringValue(pick(line, {"id"}), QStringLiteral("merged-item-") + QString::number(index));
    item.order_id = orderId;
    item.menu_item_id = stringValue(pick(line, {"menuItemId", "menu_item_id"}));
    item.variant_id = stringValue(pick(line, {"variantId", "variant_id"}));
    item.item_name = stringValue(pick(line, {"name", "item_name"}), QStringLiteral("Item"));
    item.variant_name = stringValue(pick(line, {"variantName", "variant_name"}));
    item.unit_price = doubleValue(pick(line, {"price", "unit_price"}));
    const qint64 quantity = intValue(pick(line, {"quantity"}));
    // A line counts at least once: a missing, zero or negative quantity becomes 1.
    item.quantity = quantity > 0 ? quantity : 1;
    item.sac_code = kobuCleanSacCode(pick(line, {"sacCode", "sac_code", "sac_code_snapshot"}));
    item.gst_percent = kobuCleanGstPercent(pick(line, {"gstPercent", "gst_percent", "gst_percent_snapshot"}));
    item.cgst_percent = kobuClampPercent(pick(line, {"cgstPercent", "cgst_percent", "cgst_percent_snapshot"}));
    item.sgst_percent = kobuClampPercent(pick(line, {"sgstPercent", "sgst_percent", "sgst_percent_snapshot"}));
    // Tested on the raw value, because the cleaned gst_percent above no longer shows whether
    // anything was stored. Only the GST keys count: a line with just a CGST or SGST value is
    // treated as having no stored tax, and insertStoredLineTax then writes none of the four
    // values.
    item.tax_stored = !isNullValue(pick(line, {"gstPercent", "gst_percent", "gst_percent_snapshot"}));
    return item;
}

void insertStoredLineTax(QVariantMap& json, const OrderItemSummary& line)
{
    if (!line.tax_stored)
        return;
    // These keys are the first spellings mergedLineFromValue looks for, so the values are found
    // again when the line is read back.
    json.insert(QStringLiteral("sacCode"), line.sac_code);
    json.insert(QStringLiteral("gstPercent"), line.gst_percent);
    json.insert(QStringLiteral("cgstPercent"), line.cgst_percent);
    json.insert(QStringLiteral("sgstPercent"), line.sgst_percent);
}

MergedSourceOrderSummary MergedSourceOrderSummary::fromValue(const QVariant& value, int index)
{
    const Row source = mapValue(value);
    MergedSourceOrderSummary order;
    // The fallback id counts from 0 and the fallback number from 1: the first source becomes
    // "source-0" and "Order 1".
    order.id = stringValue(pick(source, {"id"}), QStringLiteral("source-") + QString::number(index));
    order.orderNumber = stringValue(pick(source, {"orderNumber", "order_number"}),
        QStringLiteral("Order ") + QString::number(index + 1));
    order.table = stringValue(pick(source, {"table", "reference", "customer_note"}), QStringLiteral("-"));
    order.status = dbStatusToUi(stringValue(pick(source, {"status"})));
    // Reading back what toJson wrote is harmless here: the shown form, such as "21 Dec 2026, 9:30
    // AM", is not an ISO time and passes through unchanged.
    order.createdAt = shownSourceTime(stringValue(pick(source, {"createdAt", "created_at"})));
    order.totalAmount = doubleValue(pick(source, {"totalAmount", "total_amount", "grand_total"}));
    // Needs order.id, which each line takes as its order_id, and must come before the bill below,
    // which is built from these lines.
    order.items = mergedLines(pick(source, {"items"}), order.id);
    order.orderType = dbOrderTypeToUi(stringValue(pick(source, {"orderType", "order_type"})));
    order.customerName = stringValue(pick(source, {"customerName", "customer_name"}));
    order.customerPhone = stringValue(pick(source, {"customerPhone", "customer_phone"}));
    Row kept = mapValue(pick(source, {"bill"}));
    // With no kept bill, or an empty one, billAtMerge stays unset, so callers have to test it
    // before use.
    if (!kept.isEmpty()) {
        // The JSON bill written by toJson holds amounts only. The id goes in before the bill is
        // built, and number and status are set afterwards, so the bill agrees with its source
        // order.
        kept.insert(QStringLiteral("id"), order.id);
        OrderSummary bill = OrderSummary::fromRowWithItems(kept, order.items);
        bill.order_number = order.orderNumber;
        bill.status = order.status;
        order.billAtMerge = std::move(bill);
    }
    return order;
}

// Writes the camelCase keys that fromValue tries first. A line's order_id is left out, since
// fromValue fills it from the order's id.
QVariantMap MergedSourceOrderSummary::toJson() const
{
    QVariantList lines;
    for (const OrderItemSummary& item : items) {
        QVariantMap line{
            {QStringLiteral("id"), item.id},
            {QStringLiteral("menuItemId"), item.menu_item_id},
            {QStringLiteral("variantId"), textOrNull(item.variant_id)},
            {QStringLiteral("variantName"), textOrNull(item.variant_name)},
            {QStringLiteral("name"), item.item_name},
            {QStringLiteral("price"), item.unit_price},
            {QStringLiteral("quantity"), item.quantity},
        };
        // Added after the fixed keys, and only for a line with stored tax. Writing the values for
        // other lines would make them count as stored at the next read.
        insertStoredLineTax(line, item);
        lines << line;
    }
    QVariantMap json{
        {QStringLiteral("id"), id},
        {QStringLiteral("orderNumber"), orderNumber},
        {QStringLiteral("table"), table},
        {QStringLiteral("status"), status},
        {QStringLiteral("createdAt"), createdAt},
        {QStringLiteral("totalAmount"), totalAmount},
        {QStringLiteral("items"), lines},
        {QStringLiteral("orderType"), orderType},
        {QStringLiteral("customerName"), customerName},
        {QStringLiteral("customerPhone"), customerPhone},
    };
    if (billAtMerge) {
        QVariantList charges;
        for (const OrderChargeLine& charge : billAtMerge->charges)
            charges << charge.toJson();
        // The bill's lines are not repeated here, because fromValue rebuilds the bill from the
        // order's own items. Its keys are snake_case, as the bill is read back as an order row.
        json.insert(QStringLiteral("bill"),
                    QVariantMap{{QStringLiteral("subtotal"), billAtMerge->subtotal},
                                {QStringLiteral("charges"), charges},
                                {QStringLiteral("charges_total"), billAtMerge->charges_total},
                                {QStringLiteral("discount_percent"), billAtMerge->discount_percent},
                                {QStringLiteral("discount_percent_amount"), billAtMerge->discount_percent_amount},
                                {QStringLiteral("discount_percent_label"), billAtMerge->discount_percent_label},
                                {QStringLiteral("flat_discount"), billAtMerge->flat_discount},
                                {QStringLiteral("flat_discount_label"), billAtMerge->flat_discount_label},
                                {QStringLiteral("grand_total"), billAtMerge->grand_total}});
    }
    return json;
}

MergedOrderSummary MergedOrderSummary::fromRow(const Row& row)
{
    MergedOrderSummary bill;
    bill.id = stringValue(row.value(QStringLiteral("id")));
    // Uses bill.id, so the id must be read first: an id starting "3f2a9c10-77" gives
    // "MO-3f2a9c10".
    bill.merged_order_number = stringValue(row.value(QStringLiteral("merged_order_number")),
        QStringLiteral("MO-") + bill.id.left(8));
    bill.status = dbStatusToUi(stringValue(row.value(QStringLiteral("status"))));
    bill.created_at = localDateTimeValue(row.value(QStringLiteral("created_at")));
    // The totals are taken as stored and not recomputed from the lines.
    bill.subtotal = doubleValue(row.value(QStringLiteral("subtotal")));
    bill.charges_total = doubleValue(row.value(QStringLiteral("charges_total")));
    bill.discount_total = doubleValue(row.value(QStringLiteral("discount_total")));
    bill.grand_total = doubleValue(row.value(QStringLiteral("grand_total")));
    bill.order_completed = storedTrue(row.value(QStringLiteral("order_completed")));
    bill.payment_completed = storedTrue(row.value(QStringLiteral("payment_completed")));
    bill.completed_at = localDateTimeValue(row.value(QStringLiteral("completed_at")));
    bill.items = mergedLines(row.value(QStringLiteral("items")), bill.id);

    const QVariantList sources = decodeJsonArray(row.value(QStringLiteral("source_orders")));
    for (int index = 0; index < sources.size(); ++index) {
        // Skipped entries still use up their index, so fallback names follow the stored position:
        // with a map, a null and a map, the unnumbered sources become "Order 1" and "Order 3".
        if (!isMapValue(sources.at(index)))
            continue;
        const MergedSourceOrderSummary source = MergedSourceOrderSummary::fromValue(sources.at(index), index);
        if (!source.orderNumber.isEmpty())
            bill.sourceOrderNumbers << source.orderNumber;
        bill.source_orders << source;
    }
    return bill;
}

qint64 MergedOrderSummary::totalItems() const
{
    // Counts the bill's own lines only; source_orders hold their lines separately and would count
    // the same goods twice.
    return totalQuantity(items);
}

} // namespace kobu
