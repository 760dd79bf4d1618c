/*
 * Builds two kinds of bill record from stored orders: one bill merged from several orders, and the
 * entry that puts one order on an owner's tab. Both builders read the orders and their lines
 * through the transaction, write nothing themselves, and return a Row of column values to their
 * caller. The small helpers turn stored values into display words, finite amounts and line JSON,
 * so both records word and round things alike. Lines carry tax values only when they were stored
 * with the line, and that difference is kept all the way into the result.
 */
#include "backend/embedded/settled_bills.h"

#include "backend/client/money.h"
#include "backend/embedded/access_rules.h"
#include "backend/embedded/order_stock.h"
#include "backend/embedded/procedure_support.h"
#include "backend/embedded/store.h"

#include <QHash>
#include <QUuid>

#include <algorithm>
#include <cmath>

namespace kobu {

namespace {

// Case is ignored, and a type that is empty or unknown counts as Dine In. shownReference compares
// against these exact labels, so a label changed here must change there too.
QString shownOrderType(const QString& stored)
{
    const QString type = stored.toLower();
    if (type == QLatin1String("delivery"))
        return QStringLiteral("Delivery");
    if (type == QLatin1String("takeaway") || type == QLatin1String("pickup"))
        return QStringLiteral("Pickup");
    return QStringLiteral("Dine In");
}

// The reference the Orders screen shows for an order without a note.
QString shownReference(const QVariant& note, const QString& shownType)
{
    // A note of nothing but spaces counts as no note and falls through to the wording for the
    // order type.
    const QString text = note.toString().trimmed();
    if (!text.isEmpty())
        return text;
    if (shownType == QLatin1String("Delivery"))
        return QStringLiteral("Home Delivery");
    if (shownType == QLatin1String("Pickup"))
        return QStringLiteral("Self Pick-Up");
    return QStringLiteral("Not assigned");
}

// Gives a missing value and an empty one the same form, null. The text is not trimmed, so a single
// space stays as it is.
QVariant textOrNull(const QVariant& value)
{
    const QString text = value.toString();
    return text.isEmpty() ? QVariant() : QVariant(text);
}

// Null, unreadable text, NaN and infinity all count as 0, so one bad column cannot turn a whole
// total into NaN.
double amountOf(const QVariant& value)
{
    bool ok = false;
    const double amount = value.toDouble(&ok);
    return ok && std::isfinite(amount) ? amount : 0.0;
}

// The GST percentage alone decides for all four tax columns. A stored 0 is not null, so a line
// taxed at 0% still counts as having its tax stored.
bool storesTax(const Row& line)
{
    return !line.value(QStringLiteral("gst_percent_snapshot")).isNull();
}

// A source's line as the merged bill's JSON keeps it; the tax values only
// when the line stored them at placement.
QVariantMap lineJson(const Row& line, const QString& id)
{
    // The id comes from the caller because the same line is written twice: under its own id within
    // its source order, and under a new one in the merged list.
    QVariantMap json{{QStringLiteral("id"), id},
                     {QStringLiteral("menuItemId"), line.value(QStringLiteral("menu_item_id")).toString()},
                     {QStringLiteral("variantId"), textOrNull(line.value(QStringLiteral("variant_id")))},
                     {QStringLiteral("variantName"), textOrNull(line.value(QStringLiteral("variant_name")))},
                     {QStringLiteral("name"), line.value(QStringLiteral("item_name")).toString()},
                     {QStringLiteral("price"), amountOf(line.value(QStringLiteral("unit_price")))},
                     {QStringLiteral("quantity"), line.value(QStringLiteral("quantity")).toLongLong()}};
    if (storesTax(line)) {
        json.insert(QStringLiteral("sacCode"), line.value(QStringLiteral("sac_code_snapshot")).toString());
        json.insert(QStringLiteral("gstPercent"), amountOf(line.value(QStringLiteral("gst_percent_snapshot"))));
        json.insert(QStringLiteral("cgstPercent"), amountOf(line.value(QStringLiteral("cgst_percent_snapshot"))));
        json.insert(QStringLiteral("sgstPercent"), amountOf(line.value(QStringLiteral("sgst_percent_snapshot"))));
    }
    return json;
}

// Lines of the same dish at the same price (and stored tax) are one line.
QString groupKey(const Row& line)
{
    // The price is written with 17 significant digits, enough to keep any two different doubles
    // apart. The item name is part of the key, so a dish renamed between two orders stays as two
    // lines. A missing variant adds an empty part, which keeps the later parts in place.
    QStringList parts{line.value(QStringLiteral("menu_item_id")).toString(), line.value(QStringLiteral("variant_id")).toString(),
                      line.value(QStringLiteral("item_name")).toString(),
                      QString::number(amountOf(line.value(QStringLiteral("unit_price"))), 'g', 17)};
    // A line with stored tax gets four more parts, so it never joins a line without them, even
    // when its rate is 0.
    if (storesTax(line)) {
        parts << line.value(QStringLiteral("sac_code_snapshot")).toString();
        // Two decimals make rates that differ only by floating-point noise equal: 2.5 and
        // 2.5000001 both become "2.50".
        for (const char* column : {"gst_percent_snapshot", "cgst_percent_snapshot", "sgst_percent_snapshot"})
            parts << QString::number(amountOf(line.value(QLatin1String(column))), 'f', 2);
    }
    return parts.join(QStringLiteral("::"));
}

QString mergedLineId(const QString& now)
{
    // Milliseconds times 1000, so the last three digits are always zero. Lines of one merge share
    // the same time, and it is the UUID that tells them apart.
    const qint64 micros = QDateTime::fromString(now, Qt::ISODateWithMs).toMSecsSinceEpoch() * 1000;
    return QStringLiteral("item-%1-%2").arg(micros).arg(QUuid::createUuid().toString(QUuid::Id128));
}

// Reads the rows whose column holds one of the ids, in a single query. An id that matches nothing
// simply brings no row, so callers must check for missing ones.
QueryRequest readOf(const QString& table, const QString& columns, const QString& column, const QStringList& ids)
{
    QueryRequest request;
    request.table = table;
    request.columns = columns;
    QVariantList values;
    for (const QString& id : ids)
        values.append(id);
    request.filters = {queryFilter(QueryFilter::Op::In, column, values)};
    return request;
}

// An order's lines in the order they were written.
Rows orderLines(StoreTransaction& transaction, const QStringList& orderIds)
{
    // Takes several ids so that a merge reads the lines of all its orders at once; each line
    // carries order_id so that they can be sorted out again.
    return transaction.runAsService(readOf(
        QStringLiteral("order_items"),
        QStringLiteral("id, order_id, menu_item_id, variant_id, item_name, variant_name, unit_price, quantity, sac_code_snapshot, "
                       "gst_percent_snapshot, cgst_percent_snapshot, sgst_percent_snapshot"),
        QStringLiteral("order_id"), orderIds));
}

// A source's bill columns as they stood at the merge: its receipt shows what
// it charged then (charges, its GST line, discounts), whatever it becomes.
QVariantMap sourceBillAtMerge(const Row& order)
{
    QVariantList charges;
    for (const QVariant& stored : order.value(QStringLiteral("charges")).toList()) {
        QVariantMap charge = stored.toMap();
        // Replaces only the amount and keeps the charge's other fields. A negative amount becomes
        // 0, as it does when mergedBillFromSources adds up the charges, so the receipt and the
        // merged total treat it alike.
        charge.insert(QStringLiteral("amount"), roundToPaisa(std::max(0.0, amountOf(charge.value(QStringLiteral("amount"))))));
        charges.append(charge);
    }
    QVariantMap bill{{QStringLiteral("charges"), charges}};
    // These figures come from the order's own columns and are not worked out again from the
    // charges or lines. A missing one becomes 0.
    for (const char* column : {"subtotal", "charges_total", "discount_percent", "discount_percent_amount", "flat_discount", "grand_total"})
        bill.insert(QLatin1String(column), roundToPaisa(amountOf(order.value(QLatin1String(column)))));
    for (const char* column : {"discount_percent_label", "flat_discount_label"})
        bill.insert(QLatin1String(column), order.value(QLatin1String(column)).toString());
    return bill;
}

} // namespace

QString shownOrderStatus(const QString& stored)
{
    // Both "served" and "completed" show as Served, so the shown word cannot be turned back into
    // the stored one. Anything not listed, an empty status included, shows as Pending.
    static const QHash<QString, QString> shown{
        {QStringLiteral("accepted"), QStringLiteral("Accepted")}, {QStringLiteral("preparing"), QStringLiteral("Preparing")},
        {QStringLiteral("ready"), QStringLiteral("Ready")},       {QStringLiteral("served"), QStringLiteral("Served")},
        {QStringLiteral("completed"), QStringLiteral("Served")},  {QStringLiteral("tabbed"), QStringLiteral("Tabbed")},
        {QStringLiteral("cancelled"), QStringLiteral("Cancelled")}};
    return shown.value(stored.toLower(), QStringLiteral("Pending"));
}

// Checks the chosen orders, then walks them oldest first, collecting each one's snapshot, joining
// equal lines and adding up the amounts. It throws a refusal if fewer than two distinct orders are
// named, if one cannot be found for this restaurant, or if one is already settled.
Row mergedBillFromSources(StoreTransaction& transaction, const QString& restaurantId, const QStringList& sourceIds)
{
    QStringList ids;
    for (const QString& id : sourceIds) {
        // Ids are trimmed and repeats dropped before they are counted, so "a1" and " a1" are one
        // order and are refused as too few. The comparison of sizes after the read also depends on
        // the ids being distinct.
        if (!id.trimmed().isEmpty() && !ids.contains(id.trimmed()))
            ids.append(id.trimmed());
    }
    if (ids.size() < 2)
        throw refusal(QStringLiteral("Select at least 2 eligible orders."));

    Rows orders = transaction.runAsService(readOf(QStringLiteral("orders"), QStringLiteral("*"), QStringLiteral("id"), ids));
    // The read filters by id alone, so orders of other restaurants are dropped here. They then
    // fail the size check with the same message as an id that does not exist.
    orders.removeIf([&](const Row& order) { return order.value(QStringLiteral("restaurant_id")).toString() != restaurantId; });
    if (orders.size() != ids.size())
        throw refusal(QStringLiteral("Order not found."));
    for (const Row& order : std::as_const(orders)) {
        // An empty answer means the order is still open; otherwise the word returned goes into the
        // refusal. One settled order stops the whole merge.
        const QString settled = orderSettledAs(order);
        if (!settled.isEmpty())
            throw refusal(QStringLiteral("%1 is %2 and can no longer be merged.")
                              .arg(shownOrderNumber(order.value(QStringLiteral("order_number"))), settled));
    }
    // Oldest first; stored times are ISO text, so text order is time order.
    std::stable_sort(orders.begin(), orders.end(), [](const Row& a, const Row& b) {
        return a.value(QStringLiteral("created_at")).toString() < b.value(QStringLiteral("created_at")).toString();
    });

    QHash<QString, Rows> linesByOrder;
    for (const Row& line : orderLines(transaction, ids))
        linesByOrder[line.value(QStringLiteral("order_id")).toString()].append(line);

    const QString now = transaction.now();
    double subtotal = 0;
    double chargesTotal = 0;
    double discountTotal = 0;
    QVariantList sources;
    QVariantList items;
    // Maps a group key to the line's position in items. Positions stay valid because items is only
    // appended to or replaced in place, never reordered or shortened.
    QHash<QString, qsizetype> itemByKey;
    for (const Row& order : std::as_const(orders)) {
        const QString id = order.value(QStringLiteral("id")).toString();
        subtotal += amountOf(order.value(QStringLiteral("subtotal")));
        // Each charge is raised to zero before it is added, so 50 and -20 give 50, not 30. The sum
        // uses the charges themselves rather than the order's charges_total column.
        for (const QVariant& charge : order.value(QStringLiteral("charges")).toList())
            chargesTotal += std::max(0.0, amountOf(charge.toMap().value(QStringLiteral("amount"))));
        discountTotal += amountOf(order.value(QStringLiteral("discount_percent_amount"))) + amountOf(order.value(QStringLiteral("flat_discount")));

        QVariantList sourceLines;
        // An order without lines yields an empty list here, and still appears among the sources
        // with its amounts counted.
        for (const Row& line : linesByOrder.value(id)) {
            sourceLines.append(lineJson(line, line.value(QStringLiteral("id")).toString()));
            const QString key = groupKey(line);
            const auto found = itemByKey.constFind(key);
            if (found != itemByKey.cend()) {
                // toMap gives a copy, so the changed map has to be put back into the list.
                // Quantities of 2 and 3 leave one line of 5; its other values, such as the variant
                // name, stay those of the first line seen.
                QVariantMap merged = items.at(*found).toMap();
                merged.insert(QStringLiteral("quantity"), merged.value(QStringLiteral("quantity")).toLongLong()
                                                              + line.value(QStringLiteral("quantity")).toLongLong());
                items[*found] = merged;
                continue;
            }
            // The size before the append is the position the new line will take, so these two
            // statements must keep their order.
            itemByKey.insert(key, items.size());
            items.append(lineJson(line, mergedLineId(now)));
        }
        const QString type = shownOrderType(order.value(QStringLiteral("order_type")).toString());
        sources.append(QVariantMap{{QStringLiteral("id"), id},
                                   {QStringLiteral("orderNumber"), shownOrderNumber(order.value(QStringLiteral("order_number")))},
                                   {QStringLiteral("table"), shownReference(order.value(QStringLiteral("customer_note")), type)},
                                   {QStringLiteral("status"), shownOrderStatus(order.value(QStringLiteral("status")).toString())},
                                   // The time itself: each screen shows it in its own zone.
                                   {QStringLiteral("createdAt"), order.value(QStringLiteral("created_at")).toString()},
                                   {QStringLiteral("totalAmount"), roundToPaisa(amountOf(order.value(QStringLiteral("grand_total"))))},
                                   {QStringLiteral("items"), sourceLines},
                                   {QStringLiteral("orderType"), type},
                                   {QStringLiteral("customerName"), order.value(QStringLiteral("customer_name")).toString()},
                                   {QStringLiteral("customerPhone"), order.value(QStringLiteral("customer_phone")).toString()},
                                   {QStringLiteral("bill"), sourceBillAtMerge(order)}});
    }
    // Sums are rounded once, after all orders are added, and before the grand total is taken, so
    // the grand total follows from the very figures stored beside it.
    subtotal = roundToPaisa(subtotal);
    chargesTotal = roundToPaisa(chargesTotal);
    discountTotal = roundToPaisa(discountTotal);
    // The grand total is not the sum of the sources' own grand totals. With a subtotal of 500,
    // charges of 50 and discounts of 600 the result would be -50, and it is held at 0.
    return {{QStringLiteral("source_orders"), sources},
            {QStringLiteral("items"), items},
            {QStringLiteral("subtotal"), subtotal},
            {QStringLiteral("charges_total"), chargesTotal},
            {QStringLiteral("discount_total"), discountTotal},
            {QStringLiteral("grand_total"), std::max(0.0, roundToPaisa(subtotal + chargesTotal - discountTotal))}};
}

// Turns one order into a tab entry: the amount owed, the number of units, and a snapshot holding
// copies of the order's details and lines. An unknown id is refused.
Row ownerTabEntry(StoreTransaction& transaction, const QString& orderId)
{
    const Rows found = selectRows(transaction, QStringLiteral("orders"), QStringLiteral("*"), {{QStringLiteral("id"), orderId}});
    if (found.isEmpty())
        throw refusal(QStringLiteral("Order not found."));
    // This reference points into found, which must therefore live as long as order is used.
    const Row& order = found.first();
    // Counts units, not lines: 2 of one dish and 3 of another give 5.
    qint64 units = 0;
    QVariantList items;
    for (const Row& line : orderLines(transaction, {orderId})) {
        const qint64 quantity = line.value(QStringLiteral("quantity")).toLongLong();
        const double price = amountOf(line.value(QStringLiteral("unit_price")));
        const bool taxed = storesTax(line);
        // Without a stored GST percentage all four tax fields are null, which keeps "not recorded"
        // apart from a rate of 0. Stored values pass through unrounded.
        const auto tax = [&](const char* column) { return taxed ? line.value(QLatin1String(column)) : QVariant(); };
        units += quantity;
        items.append(QVariantMap{{QStringLiteral("name"), line.value(QStringLiteral("item_name")).toString()},
                                 {QStringLiteral("variant"), line.value(QStringLiteral("variant_name")).toString()},
                                 {QStringLiteral("quantity"), quantity},
                                 {QStringLiteral("unit_price"), price},
                                 {QStringLiteral("line_total"), roundToPaisa(price * double(quantity))},
                                 {QStringLiteral("sac_code"), tax("sac_code_snapshot")},
                                 {QStringLiteral("gst_percent"), tax("gst_percent_snapshot")},
                                 {QStringLiteral("cgst_percent"), tax("cgst_percent_snapshot")},
                                 {QStringLiteral("sgst_percent"), tax("sgst_percent_snapshot")}});
    }
    // The number is kept in two forms: the snapshot holds it as shown to people, the entry itself
    // as plain text, or null when the order has none.
    const QVariant number = order.value(QStringLiteral("order_number"));
    // Worked out once and used for both tab_total and the snapshot's grand_total, so the two
    // cannot differ.
    const double grandTotal = roundToPaisa(amountOf(order.value(QStringLiteral("grand_total"))));
    const QString type = shownOrderType(order.value(QStringLiteral("order_type")).toString());
    // The totals are the order's stored ones, rounded, and are not added up from the line totals
    // above.
    const QVariantMap snapshot{
        {QStringLiteral("order_number"), shownOrderNumber(number)},
        {QStringLiteral("order_type"), type},
        {QStringLiteral("reference"), shownReference(order.value(QStringLiteral("customer_note")), type)},
        {QStringLiteral("customer_name"), order.value(QStringLiteral("customer_name")).toString()},
        {QStringLiteral("customer_phone"), order.value(QStringLiteral("customer_phone")).toString()},
        {QStringLiteral("customer_request"), order.value(QStringLiteral("customer_request")).toString()},
        {QStringLiteral("items"), items},
        {QStringLiteral("subtotal"), roundToPaisa(amountOf(order.value(QStringLiteral("subtotal"))))},
        {QStringLiteral("charges_total"), roundToPaisa(amountOf(order.value(QStringLiteral("charges_total"))))},
        {QStringLiteral("grand_total"), grandTotal}};
    return {{QStringLiteral("order_id"), orderId},
            {QStringLiteral("order_number"), number.isNull() ? QVariant() : QVariant(number.toString())},
            {QStringLiteral("tab_total"), grandTotal},
            {QStringLiteral("item_count"), units},
            {QStringLiteral("order_snapshot"), snapshot}};
}

} // namespace kobu
