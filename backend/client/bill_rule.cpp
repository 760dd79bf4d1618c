/*
 * Turns prices, quantities and percentages into amounts exact to the paisa, then into tax groups
 * and bill totals. Products go through productToPaisa, which multiplies the decimal digits of both
 * factors as 128-bit integers and uses floating point only when that gives no result.
 * billTaxFigures groups lines by their cleaned rates and taxes each group's sum, while billTotals
 * and billGrandTotal combine rounded parts. No function keeps state, so they can be called in any
 * order.
 */
#include "backend/client/bill_rule.h"

#include "backend/client/money.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

namespace kobu {

namespace {

// A finite value as the decimal it reads as: digits x 10^exponent.
struct Decimal {
    // The sign is not kept here; exactProductToPaisa works it out from the original factors.
    unsigned __int128 digits = 0;
    int exponent = 0;
};

std::optional<Decimal> decimalOf(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    char text[40];
    // With no precision given, to_chars writes the shortest text that reads back as the same
    // double, so 0.1 yields the single digit 1 and not its long binary expansion.
    const auto written = std::to_chars(text, text + sizeof text, std::fabs(value), std::chars_format::scientific);
    if (written.ec != std::errc())
        return std::nullopt;
    Decimal decimal;
    int fractionDigits = 0;
    bool fraction = false;
    const char* at = text;
    for (; at != written.ptr && *at != 'e'; ++at) {
        if (*at == '.') {
            fraction = true;
            continue;
        }
        decimal.digits = decimal.digits * 10 + unsigned(*at - '0');
        if (fraction)
            ++fractionDigits;
    }
    int exponent = 0;
    // from_chars accepts a minus but no plus, so a plus is stepped over. For 12.5 the text is
    // 1.25e+01: digits 125, two of them after the point, exponent 1 - 2 = -1.
    if (at != written.ptr)
        std::from_chars(at + 1 + (at[1] == '+' ? 1 : 0), written.ptr, exponent);
    decimal.exponent = exponent - fractionDigits;
    return decimal;
}

unsigned __int128 powerOfTen(int exponent)
{
    unsigned __int128 power = 1;
    for (int i = 0; i < exponent; ++i)
        power *= 10;
    return power;
}

// a x b x 10^-shift to the paisa, half away from zero, on the decimals a
// and b read as; nothing when the product is beyond exact reach.
std::optional<double> exactProductToPaisa(double a, double b, int shift)
{
    const std::optional<Decimal> x = decimalOf(a);
    const std::optional<Decimal> y = decimalOf(b);
    if (!x || !y)
        return std::nullopt;
    // Both hold at most 17 digits: their product fits in 128 bits.
    const unsigned __int128 product = x->digits * y->digits;
    // The product in paise is product x 10^scale.
    const int scale = x->exponent + y->exponent - shift + 2;
    unsigned __int128 paise = 0;
    if (product == 0) {
        paise = 0;
    } else if (scale >= 0) {
        // Any non-zero product scaled this far is well past the 2^53 limit below, so giving up
        // early loses nothing.
        if (scale > 20)
            return std::nullopt;
        paise = product * powerOfTen(scale);
        // Unsigned multiplication wraps silently; dividing back shows whether it did.
        if (paise / powerOfTen(scale) != product)
            return std::nullopt;
    } else if (-scale <= 38) {
        // 10^38 is the largest power of ten that fits in 128 bits. For a smaller scale the product
        // is far below half a paisa, and paise stays 0.
        const unsigned __int128 divisor = powerOfTen(-scale);
        paise = product / divisor;
        // 1.005 x 1 has digits 1005 and scale -1, so the divisor is 10: 100 paise, remainder 5,
        // rounded up to 1.01. Plain double arithmetic could give 1.00, as the stored 1.005 lies
        // slightly below its decimal.
        if ((product % divisor) * 2 >= divisor)
            ++paise;
    }
    // Beyond 2^53 a double no longer holds every whole number, so the count of paise could change
    // in the conversion.
    if (paise > (unsigned __int128)(1) << 53)
        return std::nullopt;
    const double magnitude = double((unsigned long long)(paise)) / 100;
    // A result that rounds to zero gets no minus sign, so -0.001 x 1 gives 0 and not -0.
    const bool negative = (a < 0) != (b < 0) && paise != 0;
    return negative ? -magnitude : magnitude;
}

double productToPaisa(double a, double b, int shift)
{
    if (const std::optional<double> exact = exactProductToPaisa(a, b, shift))
        return *exact;
    return roundToPaisa(a * b / std::pow(10.0, shift));
}

bool sameRates(const BillTaxGroupFigures& group, const QString& sacCode, double gst, double cgst, double sgst)
{
    // Comparing doubles with == works because the caller passes rates already cleaned to two
    // decimals, so equal rates have equal values.
    return group.sacCode == sacCode && group.gstPercent == gst && group.cgstPercent == cgst && group.sgstPercent == sgst;
}

} // namespace

double billLineTotal(double unitPrice, qint64 quantity)
{
    return productToPaisa(unitPrice, double(quantity), 0);
}

double billPercentOf(double amount, double percent)
{
    return productToPaisa(amount, percent, 2);
}

double billPercent(double percent)
{
    // Written as a negation so that NaN, which fails every comparison, ends up here with zero and
    // the negatives.
    if (!(percent > 0))
        return 0;
    if (percent > 100)
        return 100;
    return roundToPaisa(percent);
}

QString billSacCode(const QString& code)
{
    QString digits;
    for (const QChar c : code) {
        if (c >= u'0' && c <= u'9')
            digits.append(c);
        if (digits.size() == 8)
            break;
    }
    return digits.isEmpty() ? QString::fromLatin1(billDefaultSacCode) : digits;
}

double billSharePercent(double gstPercent, double splitPercent)
{
    return billPercentOf(billPercent(gstPercent), billPercent(splitPercent));
}

double billLineGstPercent(const BillLine& line)
{
    return billPercent(line.gstPercent);
}

double billLineCgstPercent(const BillLine& line)
{
    const double share = billPercent(line.cgstPercent);
    return share > 0 ? share : roundToPaisa(billLineGstPercent(line) / 2);
}

double billLineSgstPercent(const BillLine& line)
{
    const double share = billPercent(line.sgstPercent);
    return share > 0 ? share : roundToPaisa(billLineGstPercent(line) / 2);
}

BillTaxFigures billTaxFigures(const QList<BillLine>& lines)
{
    BillTaxFigures figures;
    QList<BillTaxGroupFigures> groups;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const BillLine& line = lines[i];
        // Skipped lines still count in i, so a group's indices always refer to the list as passed
        // in.
        if (!(billLineTotal(line.unitPrice, line.quantity) > 0))
            continue;
        const QString sac = billSacCode(line.sacCode);
        const double gst = billLineGstPercent(line);
        const double cgst = billLineCgstPercent(line);
        const double sgst = billLineSgstPercent(line);
        // A bill has a few groups: a look along them beats hashing a key.
        const auto found = std::find_if(groups.begin(), groups.end(),
                                        [&](const BillTaxGroupFigures& group) { return sameRates(group, sac, gst, cgst, sgst); });
        if (found != groups.end()) {
            found->lines.append(i);
            continue;
        }
        BillTaxGroupFigures group;
        group.sacCode = sac;
        group.gstPercent = gst;
        group.cgstPercent = cgst;
        group.sgstPercent = sgst;
        group.lines.append(i);
        groups.append(group);
    }
    double tax = 0;
    double cgst = 0;
    double sgst = 0;
    // Tax is taken on the group's sum, not line by line. Three lines of 0.10 at 2.5 percent would
    // each round to 0.00, but their sum of 0.30 gives 0.0075, which rounds to 0.01.
    for (BillTaxGroupFigures& group : groups) {
        double taxable = 0;
        for (const qsizetype i : std::as_const(group.lines))
            taxable += billLineTotal(lines[i].unitPrice, lines[i].quantity);
        group.taxableAmount = roundToPaisa(taxable);
        group.cgstAmount = billPercentOf(group.taxableAmount, group.cgstPercent);
        group.sgstAmount = billPercentOf(group.taxableAmount, group.sgstPercent);
        group.taxAmount = roundToPaisa(group.cgstAmount + group.sgstAmount);
        if (!(group.taxAmount > 0) && group.gstPercent > 0)
            continue;
        tax += group.taxAmount;
        cgst += group.cgstAmount;
        sgst += group.sgstAmount;
        // The move empties the group, so its amounts are added to the sums first.
        figures.groups.append(std::move(group));
    }
    figures.totalTax = roundToPaisa(tax);
    figures.totalCgst = roundToPaisa(cgst);
    figures.totalSgst = roundToPaisa(sgst);
    return figures;
}

BillTotals billTotals(double subtotal, double regularCharges, double gst, double discountPercent, double flatDiscount)
{
    const auto paise = [](double amount) { return amount > 0 ? roundToPaisa(amount) : 0.0; };
    BillTotals totals;
    totals.subtotal = paise(subtotal);
    totals.regularCharges = paise(regularCharges);
    totals.gst = paise(gst);
    totals.chargesTotal = roundToPaisa(totals.regularCharges + totals.gst);
    totals.discountPercent = billPercent(discountPercent);
    totals.discountPercentAmount = billPercentOf(totals.subtotal, totals.discountPercent);
    const double beforeFlat = roundToPaisa(totals.subtotal + totals.regularCharges - totals.discountPercentAmount);
    // With subtotal 200, charges 20, GST 10, a 10 percent discount and a flat 500, beforeFlat is
    // 200, the flat discount is cut to 200 and the grand total is the GST, 10.
    totals.flatDiscount = std::min(paise(flatDiscount), std::max(0.0, beforeFlat));
    totals.grandTotal = roundToPaisa(std::max(0.0, roundToPaisa(beforeFlat - totals.flatDiscount)) + totals.gst);
    return totals;
}

double billGrandTotal(double subtotal, double regularCharges, double percentDiscountAmount, double flatDiscount, double gst)
{
    const auto paise = [](double amount) { return amount > 0 ? roundToPaisa(amount) : 0.0; };
    // Discounts arrive as positive amounts. With 100 less 20 less 150 the base is -70; it counts
    // as 0 below, and a GST of 5 makes the total 5.
    const double base = roundToPaisa(paise(subtotal) + paise(regularCharges) - paise(percentDiscountAmount) - paise(flatDiscount));
    // Also catches a total that is not a number, which no bill may show.
    return roundToPaisa((base > 0 ? base : 0.0) + paise(gst));
}

} // namespace kobu
