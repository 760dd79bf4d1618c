#include "app/features/analytics/analytics_load.h"

#include "app/features/analytics/analytics_periods.h"
#include "app/features/orders/bill_tax.h"
#include "app/features/orders/order_bill.h"
#include "app/shared/utils/row_values.h"
#include "backend/client/backend.h"

#include <QHash>

namespace kobu {

namespace {

const QString kOrderColumns = QStringLiteral(
    "id, order_number, restaurant_id, order_type, customer_note, status, subtotal, charges, charges_total, "
    "discount_percent, discount_percent_amount, discount_percent_label, flat_discount, flat_discount_label, grand_total, "
    "payment_completed, payment_method, payment_upi_amount, payment_cash_amount, order_completed, completed_at, created_at");
// The tax snapshots decide a bill's GST as they do on the receipt.
const QString kItemColumns = QStringLiteral(
    "id, order_id, menu_item_id, variant_id, item_name, variant_name, unit_price, quantity, line_total, "
    "sac_code_snapshot, gst_percent_snapshot, cgst_percent_snapshot, sgst_percent_snapshot");

QCoro::Task<Rows> readOrderRows(QString restaurantId, AnalyticsPeriodBounds bounds)
{
    Rows rows;
    for (qint64 from = 0;; from += kAnalyticsOrderPageSize) {
        Query page = backend().from(QStringLiteral("orders"));
        page.select(kOrderColumns)
            .eq(QStringLiteral("restaurant_id"), restaurantId)
            .gte(QStringLiteral("created_at"), bounds.startUtc)
            .lt(QStringLiteral("created_at"), bounds.endUtc)
            .order(QStringLiteral("created_at"))
            .order(QStringLiteral("id"))
            .range(from, from + kAnalyticsOrderPageSize - 1);
        const Rows chunk = co_await page.execute();
        rows << chunk;
        if (chunk.size() < kAnalyticsOrderPageSize)
            break;
    }
    co_return rows;
}

QCoro::Task<Rows> readItemRows(QVariantList orderIds)
{
    Rows rows;
    for (qsizetype from = 0; from < orderIds.size(); from += kAnalyticsItemBatchSize) {
        Query batch = backend().from(QStringLiteral("order_items"));
        batch.select(kItemColumns).in(QStringLiteral("order_id"), orderIds.mid(from, kAnalyticsItemBatchSize));
        rows << co_await batch.execute();
    }
    co_return rows;
}

QCoro::Task<Rows> readRestaurantRows(QString table, QString columns, QString restaurantId)
{
    Query query = backend().from(table);
    query.select(columns).eq(QStringLiteral("restaurant_id"), restaurantId);
    co_return co_await query.execute();
}

} // namespace

QCoro::Task<AnalyticsLoadedRows> loadAnalyticsRows(QString restaurantId, AnalyticsRangeInfo range)
{
    auto ordersRead = readOrderRows(restaurantId, analyticsPeriodBounds(range));
    const Rows orderRows = co_await std::move(ordersRead);
    QVariantList ids;
    ids.reserve(orderRows.size());
    for (const Row& row : orderRows) {
        const QString id = stringValue(row.value(QStringLiteral("id")));
        if (!id.isEmpty())
            ids << id;
    }
    auto itemsRead = readItemRows(ids);
    const Rows itemRows = co_await std::move(itemsRead);
    auto menuRead = readRestaurantRows(QStringLiteral("menu_items"), QStringLiteral("id, category_id, name"), restaurantId);
    const Rows menuRows = co_await std::move(menuRead);
    auto categoriesRead = readRestaurantRows(QStringLiteral("menu_categories"), QStringLiteral("id, name"), restaurantId);
    const Rows categoryRows = co_await std::move(categoriesRead);
    const KobuOrderBillGstSetting setting = co_await loadOrderBillGstSetting(restaurantId);

    // Only the bills that tax their lines need the lines prepared; every
    // other bill is decided by the stored figures alone.
    QList<OrderSummary> summaries;
    summaries.reserve(orderRows.size());
    QHash<QString, qsizetype> taxedByOrderId;
    for (const Row& row : orderRows) {
        summaries.append(OrderSummary::fromRowWithItems(row, {}));
        if (orderBillTaxesLines(summaries.last(), setting))
            taxedByOrderId.insert(summaries.last().id, taxedByOrderId.size());
    }
    AnalyticsLoadedRows loaded;
    loaded.orderItems.reserve(itemRows.size());
    QList<QList<OrderItemSummary>> taxedLines(taxedByOrderId.size());
    for (const Row& row : itemRows) {
        loaded.orderItems.append(AnalyticsOrderItemRow::fromRow(row));
        const auto taxed = taxedByOrderId.constFind(loaded.orderItems.last().order_id);
        if (taxed != taxedByOrderId.constEnd())
            taxedLines[*taxed].append(OrderItemSummary::fromRow(row));
    }
    QList<QList<OrderItemSummary>> billLines;
    if (!taxedLines.isEmpty()) {
        auto prepare = billLinesForMany(restaurantId, taxedLines, setting);
        billLines = co_await std::move(prepare);
    }

    loaded.orders.reserve(orderRows.size());
    for (qsizetype i = 0; i < orderRows.size(); ++i) {
        const qsizetype taxed = taxedByOrderId.value(summaries.at(i).id, -1);
        const OrderBill bill = orderBill(summaries.at(i), setting, taxed < 0 ? QList<OrderItemSummary>() : billLines.at(taxed));
        loaded.orders.append(AnalyticsOrderRow::fromRow(orderRows.at(i), summaries.at(i), bill));
    }
    for (const Row& row : menuRows)
        loaded.menuItems.append(AnalyticsMenuItemRow::fromRow(row));
    for (const Row& row : categoryRows)
        loaded.menuCategories.append(AnalyticsMenuCategoryRow::fromRow(row));
    co_return loaded;
}

} // namespace kobu
