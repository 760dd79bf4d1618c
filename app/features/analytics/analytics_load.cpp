#include "app/features/analytics/analytics_load.h"

#include "app/features/analytics/analytics_periods.h"
#include "app/features/orders/bill_tax.h"
#include "app/features/orders/order_bill.h"
#include "app/shared/utils/row_values.h"
#include "backend/client/backend.h"

#include <QHash>

namespace kobu {

namespace {

// Whole tables, not a map per row: a month is tens of thousands of rows.
QCoro::Task<RowTable> readOrderRows(QString restaurantId, AnalyticsPeriodBounds bounds)
{
    RowTable rows;
    for (qint64 from = 0;; from += kAnalyticsOrderPageSize) {
        Query page = backend().from(QStringLiteral("orders"));
        page.select(analyticsOrderColumns())
            .eq(QStringLiteral("restaurant_id"), restaurantId)
            .gte(QStringLiteral("created_at"), bounds.startUtc)
            .lt(QStringLiteral("created_at"), bounds.endUtc)
            .order(QStringLiteral("created_at"))
            .order(QStringLiteral("id"))
            .range(from, from + kAnalyticsOrderPageSize - 1);
        const RowTable chunk = co_await page.executeTable();
        rows.append(chunk);
        const qsizetype count = chunk.rowCount;
        if (count < kAnalyticsOrderPageSize)
            break;
    }
    co_return rows;
}

QCoro::Task<QList<RowTable>> readItemRows(QVariantList orderIds)
{
    QList<RowTable> batches;
    for (qsizetype from = 0; from < orderIds.size(); from += kAnalyticsItemBatchSize) {
        Query batch = backend().from(QStringLiteral("order_items"));
        batch.select(analyticsOrderItemColumns()).in(QStringLiteral("order_id"), orderIds.mid(from, kAnalyticsItemBatchSize));
        batches << co_await batch.executeTable();
    }
    co_return batches;
}

QCoro::Task<RowTable> readRestaurantRows(QString table, QString columns, QString restaurantId)
{
    Query query = backend().from(table);
    query.select(columns).eq(QStringLiteral("restaurant_id"), restaurantId);
    co_return co_await query.executeTable();
}

} // namespace

QCoro::Task<AnalyticsLoadedRows> loadAnalyticsRows(QString restaurantId, AnalyticsRangeInfo range)
{
    auto ordersRead = readOrderRows(restaurantId, analyticsPeriodBounds(range));
    RowTable orderRows = co_await std::move(ordersRead);
    // Each row is read once into its record; the tables go as soon as they
    // are read.
    AnalyticsLoadedRows loaded;
    loaded.orders = AnalyticsOrderRow::fromTable(orderRows);
    orderRows = {};
    QVariantList ids;
    ids.reserve(loaded.orders.size());
    for (const AnalyticsOrderRow& order : std::as_const(loaded.orders)) {
        if (!order.id.isEmpty())
            ids << order.id;
    }
    auto itemsRead = readItemRows(ids);
    QList<RowTable> itemBatches = co_await std::move(itemsRead);
    auto menuRead = readRestaurantRows(QStringLiteral("menu_items"), QStringLiteral("id, category_id, name"), restaurantId);
    const RowTable menuRows = co_await std::move(menuRead);
    auto categoriesRead = readRestaurantRows(QStringLiteral("menu_categories"), QStringLiteral("id, name"), restaurantId);
    const RowTable categoryRows = co_await std::move(categoriesRead);
    const KobuOrderBillGstSetting setting = co_await loadOrderBillGstSetting(restaurantId);

    // Only the bills that tax their lines need the lines prepared; every
    // other bill is decided by the stored figures alone.
    QList<OrderSummary> billOrders;
    QHash<QString, qsizetype> taxedByOrderId;
    if (setting.enabled) {
        for (qsizetype i = 0; i < loaded.orders.size(); ++i) {
            OrderSummary order = loaded.orders.at(i).billOrder();
            if (orderBillTaxesLines(order, setting)) {
                taxedByOrderId.insert(order.id, billOrders.size());
                billOrders.append(std::move(order));
            }
        }
    }
    QList<QList<OrderItemSummary>> taxedLines(billOrders.size());
    const auto billLineFor = [&](const QString& orderId) -> OrderItemSummary* {
        const auto taxed = taxedByOrderId.constFind(orderId);
        if (taxed == taxedByOrderId.constEnd())
            return nullptr;
        taxedLines[*taxed].append(OrderItemSummary());
        return &taxedLines[*taxed].last();
    };
    qsizetype lineCount = 0;
    for (const RowTable& batch : std::as_const(itemBatches))
        lineCount += batch.rowCount;
    loaded.orderItems.reserve(lineCount);
    for (RowTable& batch : itemBatches) {
        if (taxedByOrderId.isEmpty())
            AnalyticsOrderItemRow::appendFromTable(batch, loaded.orderItems);
        else
            AnalyticsOrderItemRow::appendFromTable(batch, loaded.orderItems, billLineFor);
        batch = {};
    }
    QList<QList<OrderItemSummary>> billLines;
    if (!taxedLines.isEmpty()) {
        auto prepare = billLinesForMany(restaurantId, taxedLines, setting);
        billLines = co_await std::move(prepare);
    }
    // Bills that do not tax their lines keep the stored figures' bill.
    for (AnalyticsOrderRow& order : loaded.orders) {
        const qsizetype taxed = taxedByOrderId.value(order.id, -1);
        if (taxed >= 0)
            order.bill = analyticsOrderBill(orderBill(billOrders.at(taxed), setting, billLines.at(taxed)));
    }
    loaded.menuItems = AnalyticsMenuItemRow::fromTable(menuRows);
    loaded.menuCategories = AnalyticsMenuCategoryRow::fromTable(categoryRows);
    co_return loaded;
}

} // namespace kobu
