/*
 * Turns a stored order and its lines into the figures its bill asks, then into display rows and
 * the columns to write back. Whether the lines are taxed is settled first, from the stored
 * charges, the payment state and the lines; orderBill then fills an OrderBill from that answer.
 * The bill's methods only derive from those fields, so the receipt rows, the detail view and the
 * recorded columns start from one grand total. loadOrderBill awaits the GST setting and the
 * prepared lines only for an order that carries GST.
 */
#include "app/shared/bill/order_bill.h"

#include "backend/client/bill_rule.h"
#include "backend/client/money.h"

#include <algorithm>
#include <cmath>

namespace kobu {

namespace {

// Below half a paisa a difference is rounding, not money.
constexpr double kMoneyEpsilon = 0.005;

// The absolute value lets a difference count in either direction. One paisa, 0.01 or -0.01,
// passes, while the leftovers of adding doubles do not.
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

bool orderBilledWithGst(const OrderSummary& order, const QList<OrderItemSummary>& lines)
{
    // An order that stored its tax as the automatic line was placed with
    // GST; a recorded one without it was settled without GST. Otherwise a
    // line that stored its rate (0 % included) was placed with GST on.
    if (kobuStoredAutoGstChargeTotal(order.charges) > 0)
        return true;
    // Comes after the stored GST test, so a recorded order that kept its GST line still answers
    // true. An unpaid order whose line stored a 0 % rate gets past this and answers true; once
    // paid without a GST line, the same order answers false.
    if (isOrderBillRecorded(order))
        return false;
    return std::any_of(lines.cbegin(), lines.cend(), [](const OrderItemSummary& line) { return line.tax_stored; });
}

bool orderBilledWithGst(const OrderSummary& order)
{
    return orderBilledWithGst(order, order.items);
}

OrderBill orderBill(const OrderSummary& order, const QList<OrderItemSummary>& billLines)
{
    return orderBill(order, billLines, orderBilledWithGst(order, billLines));
}

OrderBill orderBill(const OrderSummary& order, const QList<OrderItemSummary>& billLines, bool taxesLines)
{
    const bool recorded = isOrderBillRecorded(order);
    const double storedGst = kobuStoredAutoGstChargeTotal(order.charges);

    OrderBill bill;
    bill.lines = billLines;
    // Every stored amount is read to the paisa: orders written before every
    // amount was rounded hold fractions of one.
    bill.subtotal = roundToPaisa(order.subtotal);
    bill.discountPercent = order.discount_percent;
    bill.percentDiscountAmount = roundToPaisa(order.discount_percent_amount);
    bill.percentDiscountLabel = order.discount_percent_label;
    bill.flatDiscount = roundToPaisa(order.flat_discount);
    bill.flatDiscountLabel = order.flat_discount_label;
    bill.storedGrandTotal = roundToPaisa(order.grand_total);
    bill.breakdown = kobuBuildBillTaxBreakdown(taxesLines, billLines);
    // The stored GST wins over the computed one: with 5.00 stored and 5.01 computed the bill
    // counts 5.00. Without tax in the breakdown this stays 0, and stored GST can then enter only
    // through storedGstLines below.
    if (bill.breakdown.hasTax())
        bill.tax = storedGst > 0 ? storedGst : bill.breakdown.totalTax;

    double storedGstShown = 0;
    for (OrderChargeLine charge : order.charges) {
        // Written as a negated test so that an amount that is not a number is skipped too, along
        // with zero and negative ones.
        if (!(charge.amount > 0))
            continue;
        charge.amount = roundToPaisa(charge.amount);
        // An automatic GST line never joins the regular charges. When the breakdown has tax the
        // line is already counted in bill.tax, and listing it again would charge it twice; it is
        // shown on its own only when a stored grand total above 0 includes it.
        if (!kobuIsAutoGstCharge(charge)) {
            bill.charges << charge;
        } else if (!bill.breakdown.hasTax() && order.grand_total > 0) {
            bill.storedGstLines << charge;
            storedGstShown += charge.amount;
        }
    }

    // The last argument is either the bill's tax or the sum of the stored GST lines, never both,
    // to match what was listed above.
    const double ofParts = billGrandTotal(bill.subtotal, kobuRegularChargesTotal(order.charges), bill.percentDiscountAmount,
                                          bill.flatDiscount, bill.breakdown.hasTax() ? bill.tax : storedGstShown);
    // A bill with tax is its parts; a recorded one, or one without tax, is
    // the total stored with it.
    if (order.grand_total > 0 && (recorded || !bill.breakdown.hasTax()))
        bill.grandTotal = kobuStoredBillTotal(order.grand_total, ofParts);
    else
        bill.grandTotal = ofParts;
    return bill;
}

double OrderBill::mainSubtotal() const
{
    // With a subtotal of 100, a stored GST of 5.00 and 5.01 computed from the lines, an ordinary
    // bill gives 105.01 here and a merged one 105.00.
    if (!breakdown.hasTax())
        return subtotal;
    // A merged bill's parts add up as each was billed: its stored GST is
    // theirs, which the tax of its lines taken together can miss by a
    // paisa of rounding.
    return roundToPaisa(subtotal + (sumOfBilledParts ? tax : breakdown.totalTax));
}

QList<BillTotalRow> OrderBill::receiptRows() const
{
    using Kind = BillTotalRow::Kind;
    QList<BillTotalRow> rows {{Kind::mainSubtotal, QStringLiteral("Main Subtotal"), mainSubtotal()}};
    // Follows the rows as they are added, charges up and discounts down, so that what remains
    // against the grand total is exactly what the rows do not explain. A new kind of row has to
    // change it too, or its amount turns up again as an adjustment.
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
    // Rows adding up to 105.01 against a grand total of 105.00 leave -0.01, which is shown; the
    // rounding keeps smaller floating-point remainders out.
    const double rest = roundToPaisa(grandTotal - shown);
    if (isMoney(rest))
        rows << BillTotalRow {Kind::adjustment, QLatin1String(kobuBillAdjustmentLabel), rest};
    rows << BillTotalRow {Kind::grandTotal, QStringLiteral("Grand Total"), grandTotal};
    return rows;
}

QList<OrderChargeLine> OrderBill::summaryChargeLines() const
{
    // The detail view starts from the untaxed subtotal, so the GST has to appear among these
    // lines, where a receipt has it inside its main subtotal. orderBill fills storedGstLines only
    // when the breakdown has no tax, so its bills never list GST from both sources.
    QList<OrderChargeLine> lines = charges;
    if (breakdown.hasTax())
        lines << autoGstLine(tax);
    lines << storedGstLines;
    return lines;
}

double OrderBill::summaryAdjustment() const
{
    // Subtotal 100, a GST line of 5 and a flat discount of 10 make 95; a grand total of 96 leaves
    // an adjustment of 1.
    const double rest = roundToPaisa(grandTotal - (subtotal + chargesSum(summaryChargeLines()) -
                                                         percentDiscountAmount - flatDiscount));
    return isMoney(rest) ? rest : 0;
}

bool OrderBill::differsFromStored() const
{
    return isMoney(grandTotal - storedGrandTotal);
}

// The order and the id are taken by value because the coroutine still needs them after it has been
// suspended, when the caller's own may be gone.
QCoro::Task<OrderBill> loadOrderBill(OrderSummary order, QString restaurantId)
{
    // Without GST the stored lines decide the bill as they are, so neither the setting nor the
    // menu is read.
    if (!orderBilledWithGst(order))
        co_return orderBill(order, order.items);
    const KobuOrderBillGstSetting setting = co_await loadOrderBillGstSetting(restaurantId);
    auto prepare = orderItemsPreparedForBillTax(restaurantId, order.items, setting);
    const QList<OrderItemSummary> lines = co_await std::move(prepare);
    co_return orderBill(order, lines);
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
    // An order that already stores GST keeps its charges untouched, so recording the bill again
    // after that does not add a second line.
    if (bill.breakdown.hasTax() && !(kobuStoredAutoGstChargeTotal(order.charges) > 0)) {
        // The tax the bill adds becomes the order's automatic GST line, as
        // the till stores it.
        QVariantList charges;
        for (OrderChargeLine charge : order.charges) {
            // A charge that is not above 0 stays in the list as 0.0, in line with the bill, which
            // leaves it out.
            charge.amount = charge.amount > 0 ? roundToPaisa(charge.amount) : 0.0;
            charges << charge.toJson();
        }
        charges << autoGstLine(bill.tax).toJson();
        columns.insert(QStringLiteral("charges"), charges);
        columns.insert(QStringLiteral("charges_total"), roundToPaisa(kobuRegularChargesTotal(order.charges) + bill.tax));
    }
    // New charges take the grand total with them even when it is unchanged, so the columns written
    // together agree. An empty row means there is nothing to write.
    if (!columns.isEmpty() || bill.differsFromStored())
        columns.insert(QStringLiteral("grand_total"), bill.grandTotal);
    return columns;
}

} // namespace kobu
