/*
 * Works out the bill for a cart and prepares its parts for display and for the order. posBill
 * gathers charges, tax and typed discounts, then lets billTotals settle the final figures.
 * posOrderCharges turns that finished bill into the charge lines of an order. posBill counts an
 * unreadable discount as 0, while posTypedNumbersRefusal reports it, so the refusal check has to
 * be made separately before the figures are relied on.
 */
#include "app/features/pos/pos_bill.h"

#include "app/shared/utils/row_values.h"
#include "app/shared/utils/typed_number.h"
#include "backend/client/bill_rule.h"
#include "backend/client/money.h"

#include <cmath>

namespace kobu {

PosBill posBill(const PosBillInputs& inputs)
{
    PosBill bill;
    bill.totalItems = cartTotalItems(inputs.cart);
    double charges = 0;
    // Each line is a copy, so rounding leaves the inputs untouched. Charges of zero or less are
    // dropped from both the list and the sum.
    for (OrderChargeLine charge : inputs.chargeLines) {
        if (charge.amount > 0) {
            // Rounded before adding, so the sum matches the lines shown. Two charges of 10.004
            // become 10.00 each and add up to 20.00, where rounding only the sum would give 20.01.
            charge.amount = roundToPaisa(charge.amount);
            bill.visibleCharges.append(charge);
            charges += charge.amount;
        }
    }
    // A discount that does not read is refused by Place Order; until it is
    // mended it takes nothing off the bill shown.
    const double percent = readTypedNumber(inputs.discountPercentText, TypedNumberField::percent(0)).value_or(0);
    QList<OrderItemSummary> lines;
    lines.reserve(inputs.cart.size());
    for (const PosCartItem& line : inputs.cart)
        lines.append(line.toOrderItem());
    // Tax is built from the cart lines alone; neither the charges nor the discounts are passed in.
    bill.breakdown = kobuBuildBillTaxBreakdown(inputs.gstEnabled, lines);
    // The bill rule the store places the order by: a flat discount larger
    // than the bill before tax takes it to 0, and the discount recorded is
    // what was actually taken off; the GST stays.
    const double typedFlat = readTypedNumber(inputs.flatDiscountText, TypedNumberField::money(0)).value_or(0);
    // For example, a subtotal of 100 with no charges or percentage, GST of 5 and a typed flat
    // discount of 150 records a discount of 100 and leaves 5 to pay.
    const BillTotals totals = billTotals(cartSubtotal(inputs.cart), charges, bill.breakdown.totalTax, percent, typedFlat);
    bill.subtotal = totals.subtotal;
    bill.chargesTotal = totals.regularCharges;
    bill.discountPercent = totals.discountPercent;
    bill.discountPercentAmount = totals.discountPercentAmount;
    bill.gstTotal = totals.gst;
    bill.flatDiscount = totals.flatDiscount;
    bill.grandTotal = totals.grandTotal;
    return bill;
}

// Checks the charges in list order, then the percentage, then the flat discount, and returns the
// first one that fails, so one refusal is reported at a time. An empty result means all of them
// read.
std::optional<TypedFieldRefusal> posTypedNumbersRefusal(const QList<std::pair<QString, QString>>& chargeAmountFields,
                                                        const QString& discountPercentText, const QString& flatDiscountText)
{
    for (const auto& [field, text] : chargeAmountFields) {
        if (!readTypedNumber(text, TypedNumberField::money(0)))
            return TypedFieldRefusal{field, QStringLiteral("Enter a valid charge amount.")};
    }
    if (!readTypedNumber(discountPercentText, TypedNumberField::percent(0)))
        return TypedFieldRefusal{QStringLiteral("Discount %"), QStringLiteral("Enter a valid discount percentage between 0 and 100.")};
    if (!readTypedNumber(flatDiscountText, TypedNumberField::money(0)))
        return TypedFieldRefusal{QStringLiteral("Flat discount amount"), QStringLiteral("Enter a valid flat discount amount.")};
    return std::nullopt;
}

QList<OrderChargeLine> posOrderCharges(const PosBill& bill)
{
    QList<OrderChargeLine> charges;
    // Blank labels become "Charge". The amounts were already rounded by posBill.
    for (const OrderChargeLine& charge : bill.visibleCharges)
        charges.append({charge.id, posLabelOr(charge.label, QStringLiteral("Charge")), charge.amount});
    // GST travels as one more charge line under its own fixed id, placed last, and is left out
    // when the bill has no tax.
    if (bill.breakdown.hasTax())
        charges.append({QLatin1String(kobuAutoGstChargeId), QLatin1String(kobuAutoGstChargeLabel), bill.breakdown.totalTax});
    return charges;
}

QString posLabelOr(const QString& label, const QString& fallback)
{
    const QString trimmed = label.trimmed();
    return trimmed.isEmpty() ? fallback : trimmed;
}

QString posPercentDiscountLabel(const QString& label, double percent)
{
    // Whole percentages drop the decimal and others keep one: "Discount" with 10 gives "Discount
    // (10%)", and with 12.5 gives "Discount (12.5%)".
    const QString number = percent == std::floor(percent) ? QString::number(qint64(percent)) : QString::number(percent, 'f', 1);
    return label + QStringLiteral(" (") + number + QStringLiteral("%)");
}

QString posChargeAmountText(double amount)
{
    return formatCurrency(amount);
}

} // namespace kobu
