/*
 * Reads a restaurant's orders and merged bills from the backend, by day or by id. The day reads
 * share one query shape, bounded by a UTC interval made from the local date. Both order loaders
 * hand their query to withLines, which awaits the orders, collects their ids, fetches the lines of
 * all of them in one further query and joins the two results. The choice of fields travels with
 * the query, so that orders and lines are read with matching column lists.
 */
#include "app/shared/bill/orders_day.h"

#include "app/shared/models/order_summary_tables.h"
#include "app/shared/utils/row_columns.h"
#include "app/shared/utils/row_values.h"
#include "backend/client/backend.h"

namespace kobu {

namespace {

const QString kOrderColumns = QStringLiteral(
    "id, order_number, restaurant_id, order_type, customer_note, customer_name, customer_phone, delivery_address, "
    "customer_request, status, subtotal, charges, charges_total, discount_percent, discount_percent_amount, "
    "discount_percent_label, flat_discount, flat_discount_label, grand_total, payment_completed, payment_method, "
    "payment_upi_amount, payment_cash_amount, order_completed, completed_at, created_at");
const QString kLineColumns = QStringLiteral(
    "id, order_id, menu_item_id, variant_id, item_name, variant_name, unit_price, quantity, sac_code_snapshot, "
    "gst_percent_snapshot, cgst_percent_snapshot, sgst_percent_snapshot");
// An order's bill and the figures of its day: no customer, no times, no line ids.
const QString kBillOrderColumns = QStringLiteral(
    "id, order_number, order_type, customer_note, status, subtotal, charges, discount_percent, "
    "discount_percent_amount, discount_percent_label, flat_discount, flat_discount_label, grand_total, "
    "payment_completed, payment_method, payment_upi_amount, payment_cash_amount, order_completed");
// order_id has to stay in both line lists: it is the column that ties a line to its order.
// Likewise the order lists need id, from which withLines builds its second query.
const QString kBillLineColumns = QStringLiteral(
    "order_id, menu_item_id, item_name, variant_name, unit_price, quantity, sac_code_snapshot, gst_percent_snapshot, "
    "cgst_percent_snapshot, sgst_percent_snapshot");
const QString kMergedColumns = QStringLiteral(
    "id, restaurant_id, merged_order_number, source_orders, items, status, subtotal, charges_total, discount_total, "
    "grand_total, order_completed, payment_completed, completed_at, created_at, updated_at");

// Serves both tables because each has restaurant_id and created_at. The start is included and the
// end is not, so an order created exactly at midnight falls in the new day only. With the newest
// first, a day holding more rows than the limit loses its oldest ones.
Query dayQuery(const QString& table, const QString& columns, const QString& restaurantId, const OrdersDayInterval& interval,
               int limit)
{
    Query query = backend().from(table);
    query.select(columns)
        .eq(QStringLiteral("restaurant_id"), restaurantId)
        .gte(QStringLiteral("created_at"), interval.startUtc)
        .lt(QStringLiteral("created_at"), interval.endUtc)
        .order(QStringLiteral("created_at"), false)
        .limit(limit);
    return query;
}

} // namespace

OrdersDayInterval ordersDayInterval(const QDate& day)
{
    // The day is added to the date, not 24 hours to the time, because a day with a clock change
    // can last 23 or 25 hours. At UTC+5:30, 10 March runs from 18:30 UTC on the 9th to 18:30 UTC
    // on the 10th.
    return {isoUtc(day.startOfDay()), isoUtc(day.addDays(1).startOfDay())};
}

QString isoUtc(const QDateTime& time)
{
    // The conversion comes first because the format prints the time in the zone it carries; only a
    // UTC time ends in "Z".
    return time.toUTC().toString(Qt::ISODateWithMs);
}

namespace {

// The orders read with their lines, the lines of all of them at once.
QCoro::Task<QList<OrderSummary>> withLines(Query orderQuery, DayOrderFields fields)
{
    const bool all = fields == DayOrderFields::all;
    const ColumnTable orderRows = co_await orderQuery.executeColumns();
    QVariantList ids;
    ids.reserve(orderRows.rowCount);
    const qsizetype idAt = orderRows.columnIndex(u"id");
    // The index is tested before each use, so a result without an id column collects no ids and
    // never reaches columns.at.
    for (qsizetype row = 0; idAt >= 0 && row < orderRows.rowCount; ++row) {
        const QString id = stringCell(orderRows.columns.at(idAt), row);
        if (!id.isEmpty())
            ids << id;
    }
    ColumnTable lineRows;
    // With no orders there is nothing to match, so the second request is left out and the empty
    // line table is passed on.
    if (!ids.isEmpty()) {
        Query lineQuery = backend().from(QStringLiteral("order_items"));
        lineQuery.select(all ? kLineColumns : kBillLineColumns).in(QStringLiteral("order_id"), ids);
        lineRows = co_await lineQuery.executeColumns();
    }
    co_return orderSummariesFromColumns(orderRows, lineRows);
}

} // namespace

QCoro::Task<QList<OrderSummary>> loadDayOrders(QString restaurantId, OrdersDayInterval interval, int limit,
                                               DayOrderFields fields)
{
    const bool all = fields == DayOrderFields::all;
    // The limit counts orders; the lines of those read are not limited here.
    co_return co_await withLines(dayQuery(QStringLiteral("orders"), all ? kOrderColumns : kBillOrderColumns, restaurantId, interval, limit),
                                 fields);
}

QCoro::Task<QList<OrderSummary>> loadOrdersById(QString restaurantId, QVariantList ids, DayOrderFields fields)
{
    // No ids means no orders, answered without a request.
    if (ids.isEmpty())
        co_return {};
    const bool all = fields == DayOrderFields::all;
    Query query = backend().from(QStringLiteral("orders"));
    // The restaurant filter applies together with the ids, so an id belonging to another
    // restaurant matches nothing.
    query.select(all ? kOrderColumns : kBillOrderColumns).eq(QStringLiteral("restaurant_id"), restaurantId).in(QStringLiteral("id"), ids);
    co_return co_await withLines(std::move(query), fields);
}

QCoro::Task<QList<MergedOrderSummary>> loadDayMergedOrders(QString restaurantId, OrdersDayInterval interval, int limit)
{
    // A merged bill carries its items and source orders in its own columns, so one query is enough
    // and withLines is not involved.
    Query mergedQuery = dayQuery(QStringLiteral("merged_orders"), kMergedColumns, restaurantId, interval, limit);
    const Rows rows = co_await mergedQuery.execute();
    QList<MergedOrderSummary> merged;
    merged.reserve(rows.size());
    for (const Row& row : rows)
        merged << MergedOrderSummary::fromRow(row);
    co_return merged;
}

} // namespace kobu
