#include "app/features/analytics/analytics_load.h"

#include "app/features/analytics/analytics_periods.h"
#include "app/shared/bill/bill_tax.h"
#include "app/shared/bill/order_bill.h"
#include "app/shared/utils/local_time_cache.h"
#include "app/shared/utils/row_columns.h"
#include "app/shared/utils/row_values.h"
#include "backend/client/backend.h"

#include <QHash>

#include <algorithm>
#include <deque>
#include <numeric>
#include <optional>

namespace kobu {

namespace {

// Days of orders per read: small enough that the next read overlaps the
// parsing of this one, large enough that a read is worth its trip.
constexpr int kAnalyticsDaysPerRead = 2;

// Tables by column, not a map or a QVariant per value: a month is tens of
// thousands of rows. Orders come by time and id; byTimeOnly leaves the
// order of orders of one time to the caller (see inIdOrder), which spares
// the store a sort of each time's orders: the index gives the times' order.
QCoro::Task<ColumnTable> readOrderPage(QString restaurantId, AnalyticsPeriodBounds bounds, qint64 from, qint64 pageSize,
                                       bool byTimeOnly)
{
    Query page = backend().from(QStringLiteral("orders"));
    page.select(analyticsOrderColumns())
        .eq(QStringLiteral("restaurant_id"), restaurantId)
        .gte(QStringLiteral("created_at"), bounds.startUtc)
        .lt(QStringLiteral("created_at"), bounds.endUtc)
        .order(QStringLiteral("created_at"));
    if (!byTimeOnly)
        page.order(QStringLiteral("id"));
    page.range(from, from + pageSize - 1);
    co_return co_await page.executeColumns();
}

// The store's order of texts, that of their UTF-8 bytes and so of their
// code points; UTF-16 units differ from it past U+D7FF.
bool codePointLess(QStringView a, QStringView b)
{
    const auto rank = [](char16_t unit) -> int {
        if (unit < 0xD800)
            return unit;
        return unit >= 0xE000 ? unit - 0x800 : unit + 0x2000;
    };
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        if (a[i] != b[i])
            return rank(a[i].unicode()) < rank(b[i].unicode());
    }
    return a.size() < b.size();
}

// Orders read by time alone put in the order of a read by time and id:
// orders of the same stored time by id. Nothing when a time or an id is no
// plain text, for which the read by time and id is made instead.
std::optional<ColumnTable> inIdOrder(const ColumnTable& page)
{
    const qsizetype timeAt = page.columnIndex(u"created_at");
    const qsizetype idAt = page.columnIndex(u"id");
    if (timeAt < 0 || idAt < 0)
        return std::nullopt;
    const ColumnTable::Column& times = page.columns.at(timeAt);
    const ColumnTable::Column& ids = page.columns.at(idAt);
    using Cell = ColumnTable::Cell;
    const auto sameTime = [&times](qsizetype a, qsizetype b) {
        if (times.cell(a) != times.cell(b))
            return false;
        return times.cell(a) == Cell::Missing || times.textAt(a) == times.textAt(b);
    };
    QList<qsizetype> rows(page.rowCount);
    std::iota(rows.begin(), rows.end(), 0);
    bool moved = false;
    for (qsizetype row = 0; row < page.rowCount; ++row) {
        const Cell time = times.cell(row);
        if ((time != Cell::Text && time != Cell::Missing) || ids.cell(row) != Cell::Text)
            return std::nullopt;
    }
    for (qsizetype first = 0; first < page.rowCount;) {
        qsizetype end = first + 1;
        while (end < page.rowCount && sameTime(first, end))
            ++end;
        if (end - first > 1) {
            const auto byId = [&ids](qsizetype a, qsizetype b) { return codePointLess(ids.textAt(a), ids.textAt(b)); };
            if (!std::is_sorted(rows.begin() + first, rows.begin() + end, byId)) {
                std::stable_sort(rows.begin() + first, rows.begin() + end, byId);
                moved = true;
            }
        }
        first = end;
    }
    return moved ? page.rowsAt(rows) : page;
}

// By order id, each order's lines as stored: the store walks its index of
// order ids in that order, where the stored order of a batch costs a sort
// of every line. The load puts the orders in turn itself.
QCoro::Task<ColumnTable> readItemRows(QVariantList orderIds)
{
    Query batch = backend().from(QStringLiteral("order_items"));
    batch.select(analyticsOrderItemColumns()).in(QStringLiteral("order_id"), orderIds).order(QStringLiteral("order_id"));
    co_return co_await batch.executeColumns();
}

QCoro::Task<RowTable> readRestaurantRows(QString table, QString columns, QString restaurantId)
{
    Query query = backend().from(table);
    query.select(columns).eq(QStringLiteral("restaurant_id"), restaurantId);
    co_return co_await query.executeTable();
}

// Lines from first on in the order of their orders (orderIndex: each
// order's place plus one), each order's lines kept as stored: a batch
// comes by order id.
void sortByOrder(QList<AnalyticsOrderItemRow>& lines, qsizetype first, const QHash<QString, qsizetype>& orderIndex)
{
    QList<qsizetype> keys;
    keys.reserve(lines.size() - first);
    bool sorted = true;
    // An order's lines come together: its place is looked up once.
    const QString* lastId = nullptr;
    qsizetype lastKey = -1;
    for (qsizetype i = first; i < lines.size(); ++i) {
        const QString& orderId = lines.at(i).order_id;
        if (!lastId || orderId != *lastId) {
            lastId = &orderId;
            lastKey = orderIndex.value(orderId) - 1;
        }
        keys.append(lastKey);
        sorted = sorted && (keys.size() < 2 || keys.at(keys.size() - 2) <= keys.last());
    }
    if (sorted)
        return;
    QList<qsizetype> positions(keys.size());
    std::iota(positions.begin(), positions.end(), 0);
    std::stable_sort(positions.begin(), positions.end(), [&keys](qsizetype a, qsizetype b) { return keys.at(a) < keys.at(b); });
    QList<AnalyticsOrderItemRow> ordered;
    ordered.reserve(positions.size());
    for (const qsizetype position : std::as_const(positions))
        ordered.append(std::move(lines[first + position]));
    std::move(ordered.begin(), ordered.end(), lines.begin() + first);
}

// The period in spans of a few whole local days. Spans follow each other
// in time, so reading them in turn gives the orders in the order one read
// of the whole period gives.
QList<AnalyticsPeriodBounds> readSpans(const AnalyticsRangeInfo& range)
{
    QList<AnalyticsPeriodBounds> spans;
    for (QDate day = range.start; day.isValid() && day <= range.end; day = analyticsAddDays(day, kAnalyticsDaysPerRead))
        spans << analyticsPeriodBounds({day, std::min(range.end, analyticsAddDays(day, kAnalyticsDaysPerRead - 1)), range.label});
    if (spans.isEmpty())
        spans << analyticsPeriodBounds(range);
    return spans;
}

} // namespace

QCoro::Task<AnalyticsLoadedRows> loadAnalyticsRows(QString restaurantId, AnalyticsRangeInfo range, qint64 orderPageSize)
{
    const QList<AnalyticsPeriodBounds> spans = readSpans(range);
    // Every read queues on the store, which works through them while what
    // it already answered is parsed here: the next orders are asked for
    // before a span's orders are parsed, and lines are parsed as they come.
    auto settingRead = loadOrderBillGstSetting(restaurantId);
    // The menu's rows give the bills' menu rates too: no read of their own.
    auto menuRead = readRestaurantRows(QStringLiteral("menu_items"), QStringLiteral("id, category_id, name, sac_code, gst_percent"),
                                       restaurantId);
    auto categoriesRead = readRestaurantRows(QStringLiteral("menu_categories"), QStringLiteral("id, name"), restaurantId);
    qsizetype span = 0;
    qint64 from = 0;
    // A span's first read is by time alone; a span of a full page or more is
    // read again by time and id, page by page.
    bool byTimeOnly = true;
    std::optional<QCoro::Task<ColumnTable>> pageRead(
        readOrderPage(restaurantId, spans.at(span), from, orderPageSize, byTimeOnly));
    const KobuOrderBillGstSetting setting = co_await std::move(settingRead);

    AnalyticsLoadedRows loaded;
    // Each order id's place among the orders, plus one: a new id is placed
    // with one lookup.
    QHash<QString, qsizetype> orderIndex;
    // Every bill is decided once its lines are read: they say whether its
    // order was placed with GST. Only lines that stored their rate are kept
    // (all of an order that stored its GST line): the others tax nothing.
    QList<OrderSummary> billOrders;
    AnalyticsUiNames names;
    QHash<QString, qsizetype> taxedByOrderId;
    QList<QList<OrderItemSummary>> taxedLines;
    QList<bool> keepsEveryLine;
    // The last order asked for, as its lines come together.
    QString lastBillOrderId;
    qsizetype lastTaxed = -1;
    const auto billLineFor = [&](const QString& orderId, bool taxStored) -> OrderItemSummary* {
        if (lastBillOrderId.isNull() || orderId != lastBillOrderId) {
            lastBillOrderId = orderId;
            lastTaxed = taxedByOrderId.value(orderId, -1);
        }
        if (lastTaxed < 0 || !(taxStored || keepsEveryLine[lastTaxed]))
            return nullptr;
        taxedLines[lastTaxed].append(OrderItemSummary());
        return &taxedLines[lastTaxed].last();
    };
    // One reading of local times for every page.
    LocalTimeCache times;
    const auto addLines = [&](const ColumnTable& batch) {
        QList<AnalyticsOrderItemRow>& lines = loaded.orderItems;
        const qsizetype first = lines.size();
        if (taxedByOrderId.isEmpty())
            AnalyticsOrderItemRow::appendFromTable(batch, lines);
        else
            AnalyticsOrderItemRow::appendFromTable(batch, lines, billLineFor);
        sortByOrder(lines, first, orderIndex);
    };
    std::deque<QCoro::Task<ColumnTable>> lineReads;
    while (pageRead) {
        ColumnTable page = co_await std::move(*pageRead);
        pageRead.reset();
        if (byTimeOnly) {
            std::optional<ColumnTable> ordered;
            if (page.rowCount < orderPageSize)
                ordered = inIdOrder(page);
            byTimeOnly = false;
            if (!ordered) {
                pageRead.emplace(readOrderPage(restaurantId, spans.at(span), from, orderPageSize, byTimeOnly));
                continue;
            }
            page = std::move(*ordered);
        }
        if (page.rowCount >= orderPageSize) {
            from += orderPageSize;
        } else {
            ++span;
            from = 0;
            byTimeOnly = true;
        }
        if (span < spans.size())
            pageRead.emplace(readOrderPage(restaurantId, spans.at(span), from, orderPageSize, byTimeOnly));
        const qsizetype idAt = page.columnIndex(QStringLiteral("id"));
        QVariantList ids;
        ids.reserve(page.rowCount);
        for (qsizetype row = 0; idAt >= 0 && row < page.rowCount; ++row) {
            const QString id = stringCell(page.columns.at(idAt), row);
            if (id.isEmpty())
                continue;
            qsizetype& place = orderIndex[id];
            if (place == 0) {
                place = orderIndex.size();
                ids << id;
            }
        }
        for (qsizetype at = 0; at < ids.size(); at += kAnalyticsItemBatchSize)
            lineReads.push_back(readItemRows(ids.mid(at, kAnalyticsItemBatchSize)));
        const qsizetype firstOrder = loaded.orders.size();
        AnalyticsOrderRow::appendFromTable(page, loaded.orders, times, false);
        for (qsizetype at = firstOrder; at < loaded.orders.size(); ++at) {
            OrderSummary billOrder = loaded.orders[at].billOrder(names);
            if (taxedByOrderId.contains(billOrder.id))
                continue;
            keepsEveryLine.append(kobuStoredAutoGstChargeTotal(billOrder.charges) > 0);
            taxedByOrderId.insert(billOrder.id, billOrders.size());
            billOrders.append(std::move(billOrder));
            taxedLines.append(QList<OrderItemSummary>());
        }
        while (!lineReads.empty() && lineReads.front().isReady()) {
            QCoro::Task<ColumnTable>& read = lineReads.front();
            const ColumnTable batch = co_await std::move(read);
            addLines(batch);
            lineReads.pop_front();
        }
    }
    while (!lineReads.empty()) {
        QCoro::Task<ColumnTable>& read = lineReads.front();
        const ColumnTable batch = co_await std::move(read);
        addLines(batch);
        lineReads.pop_front();
    }
    const RowTable menuRows = co_await std::move(menuRead);
    loaded.menuItems = AnalyticsMenuItemRow::fromTable(menuRows);
    QList<QList<OrderItemSummary>> billLines;
    if (!taxedLines.isEmpty()) {
        BillMenuRatesById menuRates;
        const qsizetype idAt = menuRows.columnIndex(u"id");
        const qsizetype sacAt = menuRows.columnIndex(u"sac_code");
        const qsizetype gstAt = menuRows.columnIndex(u"gst_percent");
        for (qsizetype row = 0; idAt >= 0 && sacAt >= 0 && gstAt >= 0 && row < menuRows.rowCount; ++row)
            addBillMenuRates(menuRates, menuRows.at(row, idAt), menuRows.at(row, sacAt), menuRows.at(row, gstAt));
        billLines = orderItemListsPreparedWithRates(std::move(taxedLines), menuRates, setting);
    }
    for (AnalyticsOrderRow& order : loaded.orders) {
        const qsizetype taxed = taxedByOrderId.value(order.id, -1);
        if (taxed >= 0)
            order.bill = analyticsOrderBill(orderBill(billOrders.at(taxed), billLines.value(taxed)));
    }
    const RowTable categoryRows = co_await std::move(categoriesRead);
    loaded.menuCategories = AnalyticsMenuCategoryRow::fromTable(categoryRows);
    co_return loaded;
}

} // namespace kobu
