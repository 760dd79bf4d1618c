#pragma once

#include <QList>
#include <QString>

// The bill rule: how an order's line totals, tax and totals follow from its
// lines, charges and discounts. The store writes every order by it and
// every surface reads orders by it, so both come to the same paisa. Each
// amount is rounded to the paisa where it is computed (roundToPaisa's
// rule, on the exact decimal value) and totals are sums of rounded parts.
namespace kobu {

// SAC code used when a line has none.
inline constexpr const char* billDefaultSacCode = "996331";

// unit price x quantity, to the paisa.
double billLineTotal(double unitPrice, qint64 quantity);
// amount x percent / 100, to the paisa: a discount's amount, a tax half.
double billPercentOf(double amount, double percent);
// A percentage as bills use it: within 0 to 100 with two decimals; what is
// no number is 0.
double billPercent(double percent);
// Digits only, at most 8; the default code when none are left.
QString billSacCode(const QString& code);
// The CGST or SGST rate a split gives a GST rate (GST 5 at 50 is 2.5).
double billSharePercent(double gstPercent, double splitPercent);

// One line with the rates its bill uses (stored with it, or the menu's).
struct BillLine {
    double unitPrice = 0;
    qint64 quantity = 1;
    QString sacCode;
    double gstPercent = 0;
    // Stored shares; 0 takes half the GST rate.
    double cgstPercent = 0;
    double sgstPercent = 0;
};

// The tax of the lines that share a SAC code and rates.
struct BillTaxGroupFigures {
    QString sacCode;
    double gstPercent = 0;
    double cgstPercent = 0;
    double sgstPercent = 0;
    QList<qsizetype> lines; // indices of its lines, in bill order
    double taxableAmount = 0;
    double taxAmount = 0;
    double cgstAmount = 0;
    double sgstAmount = 0;
};

struct BillTaxFigures {
    QList<BillTaxGroupFigures> groups; // in order of each group's first line
    double totalTax = 0;
    double totalCgst = 0;
    double totalSgst = 0;
};

// The line's rates as the bill groups and taxes it.
double billLineGstPercent(const BillLine& line);
double billLineCgstPercent(const BillLine& line);
double billLineSgstPercent(const BillLine& line);

// Lines worth nothing are left out; an exempt group stays (its lines still
// print among the bill's items), a taxed group whose tax rounds to nothing
// does not. Each half is the group's taxable amount times its rate; the
// group's tax is the two halves, the bill's the groups'.
BillTaxFigures billTaxFigures(const QList<BillLine>& lines);

// What the bill makes of an order's parts.
struct BillTotals {
    double subtotal = 0;
    double regularCharges = 0;
    double gst = 0;
    double chargesTotal = 0; // regular charges and the GST line
    double discountPercent = 0;
    double discountPercentAmount = 0;
    // What the flat discount took off: never more than the bill before tax.
    double flatDiscount = 0;
    double grandTotal = 0;
};

// The percent discount is taken on the item subtotal; discounts never take
// the GST off (it is charged on the items before discounts). Every input
// amount is taken to the paisa first.
BillTotals billTotals(double subtotal, double regularCharges, double gst, double discountPercent, double flatDiscount);
// The grand total of stored parts: the base (subtotal and charges less the
// discounts, never below 0) plus the GST.
double billGrandTotal(double subtotal, double regularCharges, double percentDiscountAmount, double flatDiscount, double gst);

} // namespace kobu
