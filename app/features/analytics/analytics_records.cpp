#include "app/features/analytics/analytics_records.h"

#include "app/features/orders/bill_tax.h"
#include "app/shared/utils/row_values.h"

namespace kobu {

namespace {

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

AnalyticsOrderRow AnalyticsOrderRow::fromRow(const Row& row)
{
    const OrderSummary summary = OrderSummary::fromRowWithItems(row, {});
    return fromRow(row, summary, orderBill(summary, kobuDefaultOrderBillGstSetting, {}));
}

AnalyticsOrderRow AnalyticsOrderRow::fromRow(const Row& row, const OrderSummary& summary, const OrderBill& bill)
{
    // Reading a time and decoding charges are the dear parts of a row:
    // done once, for the summary.
    AnalyticsOrderRow order;
    order.id = stringValue(column(row, "id"));
    order.order_number = stringValue(column(row, "order_number"));
    order.order_type = stringValue(column(row, "order_type"));
    order.status = stringValue(column(row, "status"), QStringLiteral("pending"));
    order.subtotal = doubleValue(column(row, "subtotal"));
    order.charges = summary.charges;
    order.charges_total = doubleValue(column(row, "charges_total"));
    order.discount_percent_amount = doubleValue(column(row, "discount_percent_amount"));
    order.discount_percent_label = stringValue(column(row, "discount_percent_label"), QStringLiteral("Discount"));
    order.flat_discount = doubleValue(column(row, "flat_discount"));
    order.flat_discount_label = stringValue(column(row, "flat_discount_label"), QStringLiteral("Amount Discount"));
    order.grand_total = doubleValue(column(row, "grand_total"));
    order.payment_completed = storedTrue(column(row, "payment_completed"));
    order.payment_method = stringValue(column(row, "payment_method"));
    order.payment_upi_amount = doubleValue(column(row, "payment_upi_amount"));
    order.payment_cash_amount = doubleValue(column(row, "payment_cash_amount"));
    order.order_completed = storedTrue(column(row, "order_completed"));
    order.created_at = summary.created_at;
    order.bill = analyticsOrderBill(bill);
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

AnalyticsOrderItemRow AnalyticsOrderItemRow::fromRow(const Row& row)
{
    AnalyticsOrderItemRow line;
    line.order_id = stringValue(column(row, "order_id"));
    line.menu_item_id = stringValue(column(row, "menu_item_id"));
    line.item_name = stringValue(column(row, "item_name"), QStringLiteral("Unnamed item"));
    line.unit_price = doubleValue(column(row, "unit_price"));
    const qint64 quantity = intValue(column(row, "quantity"));
    line.quantity = quantity > 0 ? quantity : 1;
    const double total = doubleValue(column(row, "line_total"));
    line.line_total = total > 0 ? total : double(line.quantity) * line.unit_price;
    return line;
}

AnalyticsMenuItemRow AnalyticsMenuItemRow::fromRow(const Row& row)
{
    return {stringValue(column(row, "id")), stringValue(column(row, "category_id"))};
}

AnalyticsMenuCategoryRow AnalyticsMenuCategoryRow::fromRow(const Row& row)
{
    return {stringValue(column(row, "id")), stringValue(column(row, "name"), QStringLiteral("Uncategorized"))};
}

} // namespace kobu
