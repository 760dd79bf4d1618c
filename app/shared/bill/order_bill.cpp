#include "app/shared/bill/order_bill.h"

#include <cmath>

namespace kobu {

namespace {

// Below half a paisa a difference is rounding, not money.
constexpr double kMoneyEpsilon = 0.005;

bool isMoney(double amount)
{
    return std::abs(amount) >= kMoneyEpsilon;
}

double chargesSum(const QList<OrderChargeLine>& charges)
{
    double sum = 0;
    for (const OrderChargeLine& charge : charges)
        sum += charge.amount;
    return sum;
}

OrderChargeLine autoGstLine(double amount)
{
    return {QLatin1String(kobuAutoGstChargeId), QLatin1String(kobuAutoGstChargeLabel), amount};
}

QString shownChargeLabel(const OrderChargeLine& charge, const char* fallback)
{
    const QString label = charge.label.trimmed();
    return label.isEmpty() ? QLatin1String(fallback) : label;
}

} // namespace

bool isOrderBillRecorded(const OrderSummary& order)
{
    return order.payment_completed || order.isOwnerTabbed();
}

bool orderBillTaxesLines(const OrderSummary& order, const KobuOrderBillGstSetting& setting)
{
    // A recorded order without a stored GST line was settled without GST;
    // switching GST on afterwards does not add tax to it.
    return setting.enabled && !(isOrderBillRecorded(order) && kobuStoredAutoGstChargeTotal(order.charges) <= 0);
}

OrderBill orderBill(const OrderSummary& order, const KobuOrderBillGstSetting& setting,
                    const QList<OrderItemSummary>& billLines)
{
    const bool recorded = isOrderBillRecorded(order);
    const double storedGst = kobuStoredAutoGstChargeTotal(order.charges);

    OrderBill bill;
    bill.lines = billLines;
    bill.subtotal = order.subtotal;
    bill.discountPercent = order.discount_percent;
    bill.percentDiscountAmount = order.discount_percent_amount;
    bill.percentDiscountLabel = order.discount_percent_label;
    bill.flatDiscount = order.flat_discount;
    bill.flatDiscountLabel = order.flat_discount_label;
    bill.storedGrandTotal = order.grand_total;
    bill.breakdown = kobuBuildBillTaxBreakdown(orderBillTaxesLines(order, setting), billLines);
    if (bill.breakdown.hasTax())
        bill.tax = storedGst > 0 ? storedGst : bill.breakdown.totalTax;

    for (const OrderChargeLine& charge : order.charges) {
        if (!(charge.amount > 0))
            continue;
        if (!kobuIsAutoGstCharge(charge))
            bill.charges << charge;
        else if (!bill.breakdown.hasTax() && order.grand_total > 0)
            bill.storedGstLines << charge;
    }

    if (recorded && order.grand_total > 0)
        bill.grandTotal = order.grand_total;
    else
        bill.grandTotal = kobuTaxAwareBillGrandTotal(order.charges, bill.breakdown, order.discount_percent_amount,
                                                     order.flat_discount, order.grand_total, order.subtotal);
    return bill;
}

double OrderBill::mainSubtotal() const
{
    if (!breakdown.hasTax())
        return subtotal;
    // A merged bill's parts add up as each was billed: its stored GST is
    // theirs, which the tax of its lines taken together can miss by a
    // paisa of rounding.
    return kobuRoundBillMoney(subtotal + (sumOfBilledParts ? tax : breakdown.totalTax));
}

QList<BillTotalRow> OrderBill::receiptRows() const
{
    using Kind = BillTotalRow::Kind;
    QList<BillTotalRow> rows {{Kind::mainSubtotal, QStringLiteral("Main Subtotal"), mainSubtotal()}};
    double shown = mainSubtotal();
    for (const OrderChargeLine& charge : charges) {
        rows << BillTotalRow {Kind::charge, shownChargeLabel(charge, "Charge"), charge.amount};
        shown += charge.amount;
    }
    for (const OrderChargeLine& charge : storedGstLines) {
        rows << BillTotalRow {Kind::charge, shownChargeLabel(charge, kobuAutoGstChargeLabel), charge.amount};
        shown += charge.amount;
    }
    if (percentDiscountAmount > 0) {
        rows << BillTotalRow {Kind::percentDiscount, percentDiscountLabel, percentDiscountAmount};
        shown -= percentDiscountAmount;
    }
    if (flatDiscount > 0) {
        const QString label = flatDiscountLabel.trimmed();
        rows << BillTotalRow {Kind::flatDiscount, label.isEmpty() ? QStringLiteral("Discount") : label, flatDiscount};
        shown -= flatDiscount;
    }
    const double rest = kobuRoundBillMoney(grandTotal - shown);
    if (isMoney(rest))
        rows << BillTotalRow {Kind::adjustment, QLatin1String(kobuBillAdjustmentLabel), rest};
    rows << BillTotalRow {Kind::grandTotal, QStringLiteral("Grand Total"), grandTotal};
    return rows;
}

QList<OrderChargeLine> OrderBill::summaryChargeLines() const
{
    QList<OrderChargeLine> lines = charges;
    if (breakdown.hasTax())
        lines << autoGstLine(tax);
    lines << storedGstLines;
    return lines;
}

double OrderBill::summaryAdjustment() const
{
    const double rest = kobuRoundBillMoney(grandTotal - (subtotal + chargesSum(summaryChargeLines()) -
                                                         percentDiscountAmount - flatDiscount));
    return isMoney(rest) ? rest : 0;
}

bool OrderBill::differsFromStored() const
{
    return isMoney(grandTotal - storedGrandTotal);
}

QCoro::Task<OrderBill> loadOrderBill(OrderSummary order, QString restaurantId)
{
    const KobuOrderBillGstSetting setting = co_await loadOrderBillGstSetting(restaurantId);
    auto prepare = orderItemsPreparedForBillTax(restaurantId, order.items, setting);
    const QList<OrderItemSummary> lines = co_await std::move(prepare);
    co_return orderBill(order, setting, lines);
}

QCoro::Task<QList<QList<OrderItemSummary>>> billLinesForMany(QString restaurantId,
                                                            QList<QList<OrderItemSummary>> lineLists,
                                                            KobuOrderBillGstSetting setting)
{
    auto prepare = orderItemListsPreparedForBillTax(restaurantId, std::move(lineLists), setting);
    co_return co_await std::move(prepare);
}

Row billColumnsToRecord(const OrderSummary& order, const OrderBill& bill)
{
    Row columns;
    if (bill.breakdown.hasTax() && !(kobuStoredAutoGstChargeTotal(order.charges) > 0)) {
        // The tax the bill adds becomes the order's automatic GST line, as
        // the till stores it.
        QVariantList charges;
        double chargesTotal = 0;
        for (const OrderChargeLine& charge : order.charges) {
            charges << charge.toJson();
            chargesTotal += charge.amount > 0 ? charge.amount : 0;
        }
        charges << autoGstLine(bill.tax).toJson();
        columns.insert(QStringLiteral("charges"), charges);
        columns.insert(QStringLiteral("charges_total"), chargesTotal + bill.tax);
    }
    if (!columns.isEmpty() || bill.differsFromStored())
        columns.insert(QStringLiteral("grand_total"), bill.grandTotal);
    return columns;
}

} // namespace kobu
