#include "app/features/analytics/analytics_records.h"

#include "app/shared/bill/bill_tax.h"
#include "app/shared/utils/local_time_cache.h"
#include "app/shared/utils/row_columns.h"
#include "app/shared/utils/row_values.h"

#include <QStringList>

#include <algorithm>
#include <array>

namespace kobu {

namespace {

enum class OrderColumn {
    id,
    orderNumber,
    orderType,
    status,
    subtotal,
    charges,
    chargesTotal,
    discountPercentAmount,
    discountPercentLabel,
    flatDiscount,
    flatDiscountLabel,
    grandTotal,
    paymentCompleted,
    paymentMethod,
    paymentUpiAmount,
    paymentCashAmount,
    orderCompleted,
    createdAt,
    count
};

const ColumnPicker<OrderColumn, int(OrderColumn::count)>& orderColumns()
{
    static const ColumnPicker<OrderColumn, int(OrderColumn::count)> picker({
        "id", "order_number", "order_type", "status", "subtotal", "charges", "charges_total", "discount_percent_amount",
        "discount_percent_label", "flat_discount", "flat_discount_label", "grand_total", "payment_completed",
        "payment_method", "payment_upi_amount", "payment_cash_amount", "order_completed", "created_at",
    });
    return picker;
}

// The tax snapshots decide a taxed bill's GST as they do on the receipt.
enum class ItemColumn {
    orderId,
    menuItemId,
    itemName,
    unitPrice,
    quantity,
    lineTotal,
    sacCode,
    gstPercent,
    cgstPercent,
    sgstPercent,
    count
};

const ColumnPicker<ItemColumn, int(ItemColumn::count)>& itemColumns()
{
    static const ColumnPicker<ItemColumn, int(ItemColumn::count)> picker({
        "order_id", "menu_item_id", "item_name", "unit_price", "quantity", "line_total", "sac_code_snapshot",
        "gst_percent_snapshot", "cgst_percent_snapshot", "sgst_percent_snapshot",
    });
    return picker;
}

// Room for a first page; later pages grow the list as appends do, which
// moves the rows as bytes (QList::reserve would copy each row).
template <typename T>
void reserveFirst(QList<T>& list, qsizetype rows)
{
    if (list.isEmpty())
        list.reserve(rows);
}

QVariant presentOrEmpty(const QVariant& value)
{
    return isNullValue(value) ? QVariant() : value;
}

QVariant column(const Row& row, const char* key)
{
    return row.value(QLatin1String(key));
}

} // namespace

QString analyticsReportModeLabel(AnalyticsReportMode mode)
{
    switch (mode) {
    case AnalyticsReportMode::daily:
        return QStringLiteral("Daily");
    case AnalyticsReportMode::weekly:
        return QStringLiteral("Weekly");
    case AnalyticsReportMode::monthly:
        break;
    }
    return QStringLiteral("Monthly / Custom");
}

AnalyticsOrderBill analyticsOrderBill(const OrderBill& bill)
{
    return {bill.subtotal, bill.grandTotal, bill.summaryChargeLines()};
}

QString analyticsOrderColumns()
{
    return orderColumns().selectList();
}

QString analyticsOrderItemColumns()
{
    return itemColumns().selectList();
}

namespace {

using OrderPicker = std::decay_t<decltype(orderColumns())>;
using ItemPicker = std::decay_t<decltype(itemColumns())>;

// A table's lines repeat a few tax snapshots: each distinct stored value
// is cleaned once.
template <typename T>
class CleanedValues {
public:
    explicit CleanedValues(T (*clean)(const QVariant&))
        : m_clean(clean)
    {
    }

    T operator()(const QVariant& stored)
    {
        for (const auto& [seen, cleaned] : m_seen) {
            if (seen.typeId() == stored.typeId() && seen == stored)
                return cleaned;
        }
        T cleaned = m_clean(stored);
        if (m_seen.size() < 8)
            m_seen.append({stored, cleaned});
        return cleaned;
    }

private:
    T (*m_clean)(const QVariant&);
    QList<std::pair<QVariant, T>> m_seen;
};

// Orders repeat a few stored charge lists: each is decoded once.
struct OrderCleaning {
    CleanedValues<QList<OrderChargeLine>> charges {[](const QVariant& v) { return decodeOrderCharges(v); }};
};

AnalyticsOrderRow orderFromPicked(const OrderPicker::Picked& picked, LocalTimeCache& times, OrderCleaning& cleaning,
                                  bool withBill = true)
{
    using C = OrderColumn;
    const auto at = [&picked](C column) -> const QVariant& { return OrderPicker::at(picked, column); };
    AnalyticsOrderRow order;
    order.id = stringValue(at(C::id));
    order.order_number = stringValue(at(C::orderNumber));
    order.order_type = stringValue(at(C::orderType));
    order.status = stringValue(at(C::status), QStringLiteral("pending"));
    order.subtotal = doubleValue(at(C::subtotal));
    order.charges = cleaning.charges(at(C::charges));
    order.charges_total = doubleValue(at(C::chargesTotal));
    order.discount_percent_amount = doubleValue(at(C::discountPercentAmount));
    order.discount_percent_label = stringValue(at(C::discountPercentLabel), QStringLiteral("Discount"));
    order.flat_discount = doubleValue(at(C::flatDiscount));
    order.flat_discount_label = stringValue(at(C::flatDiscountLabel), QStringLiteral("Amount Discount"));
    order.grand_total = doubleValue(at(C::grandTotal));
    order.payment_completed = storedTrue(at(C::paymentCompleted));
    order.payment_method = stringValue(at(C::paymentMethod));
    order.payment_upi_amount = doubleValue(at(C::paymentUpiAmount));
    order.payment_cash_amount = doubleValue(at(C::paymentCashAmount));
    order.order_completed = storedTrue(at(C::orderCompleted));
    order.created_at = times.local(at(C::createdAt));
    if (withBill)
        order.bill = analyticsOrderBill(orderBill(order.billOrder(), kobuDefaultOrderBillGstSetting, {}));
    return order;
}

struct SnapshotCleaning {
    CleanedValues<QString> sacCode {[](const QVariant& v) { return kobuCleanSacCode(v); }};
    CleanedValues<double> gstPercent {[](const QVariant& v) { return kobuCleanGstPercent(v); }};
    CleanedValues<double> sharePercent {[](const QVariant& v) { return kobuClampPercent(v); }};
};

AnalyticsOrderItemRow itemFromPicked(const ItemPicker::Picked& picked, OrderItemSummary* billLine,
                                     SnapshotCleaning& cleaning)
{
    using C = ItemColumn;
    const auto at = [&picked](C column) -> const QVariant& { return ItemPicker::at(picked, column); };
    AnalyticsOrderItemRow line;
    line.order_id = stringValue(at(C::orderId));
    line.menu_item_id = stringValue(at(C::menuItemId));
    line.item_name = stringValue(at(C::itemName), QStringLiteral("Unnamed item"));
    line.unit_price = doubleValue(at(C::unitPrice));
    const qint64 quantity = intValue(at(C::quantity));
    line.quantity = quantity > 0 ? quantity : 1;
    const double total = doubleValue(at(C::lineTotal));
    line.line_total = total > 0 ? total : double(line.quantity) * line.unit_price;
    if (billLine) {
        // As OrderItemSummary::fromRow() reads the same row.
        *billLine = OrderItemSummary();
        billLine->order_id = line.order_id;
        billLine->menu_item_id = line.menu_item_id;
        billLine->item_name = stringValue(at(C::itemName), QStringLiteral("Item"));
        billLine->unit_price = line.unit_price;
        billLine->quantity = line.quantity;
        billLine->sac_code = cleaning.sacCode(presentOrEmpty(at(C::sacCode)));
        billLine->gst_percent = cleaning.gstPercent(presentOrEmpty(at(C::gstPercent)));
        billLine->cgst_percent = cleaning.sharePercent(presentOrEmpty(at(C::cgstPercent)));
        billLine->sgst_percent = cleaning.sharePercent(presentOrEmpty(at(C::sgstPercent)));
        billLine->tax_stored = !isNullValue(at(C::gstPercent));
    }
    return line;
}

} // namespace

AnalyticsOrderRow AnalyticsOrderRow::fromRow(const Row& row)
{
    LocalTimeCache times;
    OrderCleaning cleaning;
    return orderFromPicked(orderColumns().pick(row), times, cleaning);
}

QList<AnalyticsOrderRow> AnalyticsOrderRow::fromTable(const RowTable& table, bool withBills)
{
    QList<AnalyticsOrderRow> orders;
    LocalTimeCache times;
    appendFromTable(table, orders, times, withBills);
    return orders;
}

void AnalyticsOrderRow::appendFromTable(const RowTable& table, QList<AnalyticsOrderRow>& orders, LocalTimeCache& times,
                                        bool withBills)
{
    const auto indices = orderColumns().indicesIn(table);
    reserveFirst(orders, table.rowCount);
    OrderCleaning cleaning;
    for (qsizetype row = 0; row < table.rowCount; ++row)
        orders.append(orderFromPicked(OrderPicker::pick(table, indices, row), times, cleaning, withBills));
}

OrderSummary AnalyticsOrderRow::billOrder() const
{
    // Filled from the same stored values OrderSummary::fromRowWithItems()
    // reads; no lines: the load adds them to the bills that tax them.
    OrderSummary order;
    order.id = id;
    order.order_number = displayNumber();
    order.status = dbStatusToUi(status);
    order.created_at = created_at;
    order.grand_total = grand_total;
    order.charges_total = charges_total;
    order.discount_percent_amount = discount_percent_amount;
    order.discount_percent_label = discount_percent_label;
    order.flat_discount = flat_discount;
    order.flat_discount_label = flat_discount_label;
    order.order_type = dbOrderTypeToUi(order_type);
    order.order_completed = order_completed;
    order.payment_completed = payment_completed;
    order.payment_method = payment_method;
    order.payment_upi_amount = payment_upi_amount;
    order.payment_cash_amount = payment_cash_amount;
    order.subtotal = std::max(0.0, subtotal);
    order.charges = charges;
    return order;
}

bool AnalyticsOrderRow::isCancelled() const
{
    return status.toLower() == QLatin1String("cancelled");
}

bool AnalyticsOrderRow::isRevenueOrder() const
{
    return !isCancelled();
}

QString AnalyticsOrderRow::uiStatus() const
{
    return dbStatusToUi(status);
}

QString AnalyticsOrderRow::displayNumber() const
{
    return QStringLiteral("ORD-") + (order_number.isEmpty() ? id.left(8) : order_number);
}

AnalyticsOrderItemRow AnalyticsOrderItemRow::fromRow(const Row& row, OrderItemSummary* billLine)
{
    SnapshotCleaning cleaning;
    return itemFromPicked(itemColumns().pick(row), billLine, cleaning);
}

void AnalyticsOrderItemRow::appendFromTable(const RowTable& table, QList<AnalyticsOrderItemRow>& lines,
                                            const std::function<OrderItemSummary*(const QString&)>& billLineFor)
{
    const auto indices = itemColumns().indicesIn(table);
    reserveFirst(lines, table.rowCount);
    const qsizetype orderIdAt = indices[int(ItemColumn::orderId)];
    SnapshotCleaning cleaning;
    for (qsizetype row = 0; row < table.rowCount; ++row) {
        OrderItemSummary* billLine =
            billLineFor ? billLineFor(orderIdAt < 0 ? QString() : stringValue(table.at(row, orderIdAt))) : nullptr;
        lines.append(itemFromPicked(ItemPicker::pick(table, indices, row), billLine, cleaning));
    }
}

AnalyticsMenuItemRow AnalyticsMenuItemRow::fromRow(const Row& row)
{
    return {stringValue(column(row, "id")), stringValue(column(row, "category_id"))};
}

AnalyticsMenuCategoryRow AnalyticsMenuCategoryRow::fromRow(const Row& row)
{
    return {stringValue(column(row, "id")), stringValue(column(row, "name"), QStringLiteral("Uncategorized"))};
}

QList<AnalyticsMenuItemRow> AnalyticsMenuItemRow::fromTable(const RowTable& table)
{
    QList<AnalyticsMenuItemRow> items;
    for (qsizetype row = 0; row < table.rowCount; ++row)
        items.append(fromRow(table.row(row)));
    return items;
}

QList<AnalyticsMenuCategoryRow> AnalyticsMenuCategoryRow::fromTable(const RowTable& table)
{
    QList<AnalyticsMenuCategoryRow> categories;
    for (qsizetype row = 0; row < table.rowCount; ++row)
        categories.append(fromRow(table.row(row)));
    return categories;
}

} // namespace kobu
