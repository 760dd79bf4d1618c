/*
 * Divides a bill into UPI and cash parts, names what still blocks the completion of a payment, and
 * decides when an inline UPI QR is due and for which amount. Amounts are compared in whole paise,
 * so the parts given by paymentAmountsForMethod pass the match in paymentCompletionBlockReason for
 * the same bill. The functions only read the order and never change it.
 */
#include "app/features/orders/order_payment.h"

#include "app/shared/utils/row_values.h"
#include "app/shared/utils/typed_number.h"
#include "backend/client/money.h"

#include <algorithm>
#include <cmath>

namespace kobu {

namespace {

// Amounts agree when they come to the same paisa.
bool differs(double a, double b)
{
    // 0.1 + 0.2 and 0.3 are different doubles but both give 30 here, so they agree.
    return std::llround(roundToPaisa(a) * 100) != std::llround(roundToPaisa(b) * 100);
}

bool isOpenForPayment(const OrderSummary& order)
{
    return order.status != QLatin1String("Cancelled") && order.status != QLatin1String("Tabbed");
}

} // namespace

PaymentAmounts paymentAmountsForMethod(const QString& method, double grandTotal, double enteredUpi)
{
    const double total = roundToPaisa(std::max(0.0, grandTotal));
    if (method == QLatin1String(kPaymentMethodUpi))
        return {total, 0};
    if (method == QLatin1String(kPaymentMethodCash))
        return {0, total};
    if (method == QLatin1String(kPaymentMethodSplit)) {
        // The cash part is what the limited UPI part leaves: a total of 500 with 200 entered gives
        // 200 and 300, and 600 entered gives 500 and 0.
        const double upi = roundToPaisa(std::clamp(enteredUpi, 0.0, total));
        return {upi, roundToPaisa(std::clamp(total - upi, 0.0, total))};
    }
    // An unknown method gets 0 for both parts.
    return {};
}

std::optional<double> typedUpiAmount(const QString& text, double billTotal)
{
    return readTypedNumber(text, TypedNumberField::money(0).between(0, std::max(0.0, billTotal)));
}

QString upiAmountRefusal(double billTotal)
{
    return QStringLiteral("Enter a valid UPI amount, from 0 to ") + formatCurrency(std::max(0.0, billTotal)) + QLatin1Char('.');
}

// The first reason that applies is returned; an empty string means that nothing blocks the
// payment.
QString paymentCompletionBlockReason(const OrderSummary& order, double billTotal)
{
    // A cancelled order is never completed: asking for that first would
    // send the user to a button that refuses.
    if (order.status == QLatin1String("Cancelled"))
        return QStringLiteral("Cancelled orders cannot be paid.");
    if (!order.order_completed)
        return QStringLiteral("Press Order Complete first.");
    if (order.status == QLatin1String("Tabbed"))
        return QStringLiteral("Owner Tab orders are not paid through the bill payment flow.");
    const QString& method = order.payment_method;
    if (method.isEmpty())
        return QStringLiteral("Select a payment method first.");
    if (method == QLatin1String(kPaymentMethodUpi)) {
        return differs(order.payment_upi_amount, billTotal) ? QStringLiteral("UPI amount must match the total bill.")
                                                                    : QString();
    }
    if (method == QLatin1String(kPaymentMethodCash)) {
        return differs(order.payment_cash_amount, billTotal)
            ? QStringLiteral("Cash amount must match the total bill.")
            : QString();
    }
    if (method != QLatin1String(kPaymentMethodSplit))
        return QStringLiteral("Select a payment method first.");
    // Checked before the sum, as 500 and 0 would match a bill of 500 and still not be a split.
    if (order.payment_upi_amount <= 0 || order.payment_cash_amount <= 0)
        return QStringLiteral("Both UPI and Cash amounts must be greater than 0.");
    if (differs(roundToPaisa(order.payment_upi_amount) + roundToPaisa(order.payment_cash_amount), billTotal))
        return QStringLiteral("UPI and Cash together must match the total bill.");
    return {};
}

QString cleanPaymentNumber(double value)
{
    // Rounding first lets 99.999 come out as "100"; unrounded it would fail the whole-number test
    // and give "100.00".
    value = roundToPaisa(value);
    if (value == std::floor(value) && std::abs(value) < 1e15)
        return QString::number(qint64(value));
    return QString::number(value, 'f', 2);
}

bool orderStillOwesBill(const OrderSummary& order)
{
    return !order.payment_completed && isOpenForPayment(order);
}

bool shouldShowOrderInlineUpiQr(const OrderSummary& order, double billTotal)
{
    // Among the methods only cash hides the QR, in any letter case; an order with no method chosen
    // yet can still show one.
    return order.order_completed && orderStillOwesBill(order)
        && order.payment_method.trimmed().toLower() != QLatin1String("cash") && billTotal > 0;
}

double inlineUpiQrAmountForOrder(const OrderSummary& order, double billTotal)
{
    const QString method = order.payment_method.trimmed();
    const bool upiPart = method == QLatin1String(kPaymentMethodUpi) || method == QLatin1String(kPaymentMethodSplit);
    // A UPI or split order without a stored UPI amount falls back to the whole bill, as does every
    // other method.
    if (upiPart && order.payment_upi_amount > 0)
        return roundToPaisa(order.payment_upi_amount);
    return billTotal;
}

} // namespace kobu
