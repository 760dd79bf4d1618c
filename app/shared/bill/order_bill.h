#pragma once

#include "app/shared/bill/bill_tax.h"
#include "app/shared/models/order_summary.h"

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

// app/shared/bill: the bill and day rules every tab that shows or counts
// orders uses (an order's bill, its GST, the orders of a day).

// What an order's bill asks, decided once from the stored order and the
// tax values stored with its lines (the menu's current ones only for lines
// without). The detail
// view, the payment, the printed and shared receipts, the UPI code and the
// closing report all show these figures, so the amount asked is the amount
// recorded.
namespace kobu {

// A line a bill shows between its subtotal and its grand total.
struct BillTotalRow {
    enum class Kind { mainSubtotal, charge, percentDiscount, flatDiscount, adjustment, grandTotal };
    Kind kind = Kind::charge;
    // As stored for a percent discount (the surfaces word it); else as shown.
    QString label;
    // Never negative, except an adjustment, which may take money off.
    double amount = 0;
};

inline constexpr const char* kobuBillAdjustmentLabel = "Adjustment";

struct OrderBill {
    // The order's lines with the tax values the bill uses.
    QList<OrderItemSummary> lines;
    KobuBillTaxBreakdown breakdown;
    double subtotal = 0;
    // The GST the grand total counts: the stored automatic line when there
    // is one, else the tax computed now; 0 on a bill without tax.
    double tax = 0;
    // The regular charges above 0, in stored order.
    QList<OrderChargeLine> charges;
    // Automatic GST lines the stored grand total holds while the bill adds
    // no tax (GST turned off after the order was placed).
    QList<OrderChargeLine> storedGstLines;
    double discountPercent = 0;
    double percentDiscountAmount = 0;
    QString percentDiscountLabel;
    double flatDiscount = 0;
    QString flatDiscountLabel;
    double grandTotal = 0;
    double storedGrandTotal = 0;

    // A merged bill: its parts were billed one by one.
    bool sumOfBilledParts = false;

    // The receipts' "Main Subtotal": the subtotal with the tax its groups
    // show; a merged bill's is the sum of its parts as they were billed.
    double mainSubtotal() const;
    // The receipts' lines from "Main Subtotal" to "Grand Total"; a
    // difference they would leave unexplained is an "Adjustment" line.
    QList<BillTotalRow> receiptRows() const;
    // The detail view's charge lines: the stored ones the total counts, and
    // the GST as a line when the order stores none.
    QList<OrderChargeLine> summaryChargeLines() const;
    // What the detail view's lines leave unexplained; 0 when they add up.
    double summaryAdjustment() const;
    // The grand total is not the one stored with the order.
    bool differsFromStored() const;
};

// Payment completed or on an owner tab: the order's stored figures are the
// record, and the bill adds no tax the order did not store.
bool isOrderBillRecorded(const OrderSummary& order);

// Whether the order's bill carries GST: it was placed with GST (a line
// stored its rate, 0 % included, or the order stored its tax as the
// automatic GST line) and was not settled without its GST line. Its bill
// computes tax from its lines then, and only then, whatever the
// restaurant's GST setting says today; otherwise its lines change nothing
// and need not be prepared. lines: the order's own, or as prepared.
bool orderBilledWithGst(const OrderSummary& order);
bool orderBilledWithGst(const OrderSummary& order, const QList<OrderItemSummary>& lines);

// The bill of the stored order, every amount to the paisa. billLines are
// the order's lines prepared for its tax (`orderItemsPreparedForBillTax`);
// with its charges they say whether it carries GST (orderBilledWithGst).
OrderBill orderBill(const OrderSummary& order, const QList<OrderItemSummary>& billLines);
// The same, with whether its lines are taxed said by the caller: a merged
// bill by its sources, a kitchen ticket never.
OrderBill orderBill(const OrderSummary& order, const QList<OrderItemSummary>& billLines, bool taxesLines);
// Reads the restaurant's GST setting and menu rates, then decides the bill.
QCoro::Task<OrderBill> loadOrderBill(OrderSummary order, QString restaurantId);
// The lines of many bills prepared with one menu read, list by list.
QCoro::Task<QList<QList<OrderItemSummary>>> billLinesForMany(QString restaurantId,
                                                            QList<QList<OrderItemSummary>> lineLists,
                                                            KobuOrderBillGstSetting setting);

// The `orders` columns that make the stored order say what its bill asks
// (the GST as its automatic line, the grand total); empty when it already
// does. Written when the bill's amount is recorded: a payment method chosen
// or an owner tab.
Row billColumnsToRecord(const OrderSummary& order, const OrderBill& bill);

} // namespace kobu
