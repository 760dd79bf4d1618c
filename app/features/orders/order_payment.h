#pragma once

#include "app/shared/models/order_summary.h"

#include <QString>

#include <optional>

namespace kobu {

inline constexpr const char* kPaymentMethodUpi = "UPI";
inline constexpr const char* kPaymentMethodCash = "Cash";
inline constexpr const char* kPaymentMethodSplit = "Half UPI and Half Cash";

struct PaymentAmounts {
    double upi = 0;
    double cash = 0;

    bool operator==(const PaymentAmounts&) const = default;
};

// What each method stores from the bill; the split takes the UPI part the
// user entered (clamped to the bill) and leaves the rest in cash. Unknown
// methods store nothing.
PaymentAmounts paymentAmountsForMethod(const QString& method, double grandTotal, double enteredUpi = 0);

// The UPI part of a split typed into its dialog: blank is 0, else an amount
// from 0 to the bill's total; anything else is refused with the message.
std::optional<double> typedUpiAmount(const QString& text, double billTotal);
QString upiAmountRefusal(double billTotal);

// Empty when the payment may be completed, else the reason shown under the
// payment button. The amounts must add up to the bill's grand total
// (`OrderBill`), within 0.01.
QString paymentCompletionBlockReason(const OrderSummary& order, double billTotal);

// A whole number without decimals, any other with two.
QString cleanPaymentNumber(double value);

// Whether the order still owes its bill: not paid, and neither cancelled
// nor on an owner's tab (the owner settles a tab through the payout).
// Receipts ask for payment, with their UPI code, only then.
bool orderStillOwesBill(const OrderSummary& order);

// The payable QR under the bill: from completion until paid, unless cash.
bool shouldShowOrderInlineUpiQr(const OrderSummary& order, double billTotal);
// The UPI part of a split or UPI payment, else the bill's grand total.
double inlineUpiQrAmountForOrder(const OrderSummary& order, double billTotal);

} // namespace kobu
