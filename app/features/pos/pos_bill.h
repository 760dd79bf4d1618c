#pragma once

#include "app/shared/utils/typed_number.h"

#include "app/shared/bill/bill_tax.h"
#include "app/features/pos/pos_cart.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The bill of a cart at the counter: what checkout shows and what placing
// the order sends. GST comes from the same breakdown every order bill uses.
namespace kobu {

struct PosBillInputs {
    QList<PosCartItem> cart;
    QList<OrderChargeLine> chargeLines;
    QString discountPercentText;
    QString flatDiscountText;
    bool gstEnabled = false;
};

struct PosBill {
    qint64 totalItems = 0;
    double subtotal = 0;
    // The charge lines above 0, in order, as typed.
    QList<OrderChargeLine> visibleCharges;
    double chargesTotal = 0;
    double discountPercent = 0;
    double discountPercentAmount = 0;
    // As typed, but never more than the bill before tax: the total stops at
    // the GST, which no discount takes off.
    double flatDiscount = 0;
    KobuBillTaxBreakdown breakdown;
    double gstTotal = 0;
    double grandTotal = 0;
};

PosBill posBill(const PosBillInputs& inputs);

// Placing refuses a typed number the bill would otherwise read as another:
// a charge amount or flat discount that is not an amount of 0 or more, a
// percentage outside 0 to 100. The refusal names the first such field:
// the charge's own field name (given with its text), "Discount %" or
// "Flat discount amount", as the checkout page names them.
std::optional<TypedFieldRefusal> posTypedNumbersRefusal(const QList<std::pair<QString, QString>>& chargeAmountFields,
                                                        const QString& discountPercentText, const QString& flatDiscountText);

// The user's charges as sent: the visible lines, labels trimmed ("Charge"
// when blank), then the automatic GST line when the bill has tax.
QList<OrderChargeLine> posOrderCharges(const PosBill& bill);

// A label as the bill shows it: trimmed, else the fallback.
QString posLabelOr(const QString& label, const QString& fallback);
// "Discount (10%)", "Discount (12.5%)".
QString posPercentDiscountLabel(const QString& label, double percent);
// A charge row's amount, as every amount is written: "INR 125,000.00".
QString posChargeAmountText(double amount);

} // namespace kobu
