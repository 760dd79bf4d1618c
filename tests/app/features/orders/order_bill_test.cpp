#include "app/features/orders/merged_documents.h"
#include "app/shared/bill/order_bill.h"

#include <gtest/gtest.h>

#include <ostream>

namespace kobu {
namespace {

// Readable failure output for texts.
void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

constexpr KobuOrderBillGstSetting gstOn {true, 50, 50};
constexpr KobuOrderBillGstSetting gstOff {};

// A line placed with GST: it stored its rate and shares.
OrderItemSummary line(double unitPrice, qint64 quantity, double gst = 5, double cgst = 2.5, double sgst = 2.5)
{
    OrderItemSummary item;
    item.tax_stored = true;
    item.item_name = QStringLiteral("Thali");
    item.unit_price = unitPrice;
    item.quantity = quantity;
    item.gst_percent = gst;
    item.cgst_percent = cgst;
    item.sgst_percent = sgst;
    return item;
}

// A line placed with GST off: no rate stored (it reads as 5 %).
OrderItemSummary untaxed(double unitPrice, qint64 quantity)
{
    OrderItemSummary item = line(unitPrice, quantity, 5, 0, 0);
    item.tax_stored = false;
    return item;
}

OrderChargeLine autoGst(double amount)
{
    return {QLatin1String(kobuAutoGstChargeId), QLatin1String(kobuAutoGstChargeLabel), amount};
}

struct OrderFields {
    double subtotal = 0;
    double storedTotal = 0;
    QList<OrderChargeLine> charges;
    double percent = 0;
    double percentAmount = 0;
    double flat = 0;
    bool paid = false;
};

OrderSummary order(const QList<OrderItemSummary>& lines, const OrderFields& fields)
{
    OrderSummary order;
    order.items = lines;
    order.subtotal = fields.subtotal;
    order.grand_total = fields.storedTotal;
    order.charges = fields.charges;
    order.discount_percent = fields.percent;
    order.discount_percent_amount = fields.percentAmount;
    order.discount_percent_label = QStringLiteral("Happy hour");
    order.flat_discount = fields.flat;
    order.flat_discount_label = QStringLiteral("Loyalty");
    order.payment_completed = fields.paid;
    return order;
}

// The receipt's rows as "label amount", discounts and negative adjustments
// with a minus.
QStringList rowTexts(const OrderBill& bill)
{
    QStringList texts;
    for (const BillTotalRow& row : bill.receiptRows()) {
        const bool off = row.kind == BillTotalRow::Kind::percentDiscount || row.kind == BillTotalRow::Kind::flatDiscount;
        texts << row.label + QLatin1Char(' ') + (off ? QStringLiteral("-") : QString()) + QString::number(row.amount);
    }
    return texts;
}

double rowsSum(const OrderBill& bill)
{
    double sum = 0;
    for (const BillTotalRow& row : bill.receiptRows()) {
        switch (row.kind) {
        case BillTotalRow::Kind::grandTotal:
            break;
        case BillTotalRow::Kind::percentDiscount:
        case BillTotalRow::Kind::flatDiscount:
            sum -= row.amount;
            break;
        default:
            sum += row.amount;
        }
    }
    return sum;
}

double summarySum(const OrderBill& bill)
{
    double sum = bill.subtotal - bill.percentDiscountAmount - bill.flatDiscount + bill.summaryAdjustment();
    for (const OrderChargeLine& charge : bill.summaryChargeLines())
        sum += charge.amount;
    return sum;
}

// Whether a bill carries GST is what its order was placed under (its lines'
// stored rates, its stored GST line), never the restaurant's switch today.
TEST(OrderBill, OneTotalWhateverTheStoredOrderSays)
{
    // 398 of items at 5 % carry 19.90 of GST.
    const QList<OrderItemSummary> thali {line(199, 2)};
    const QList<OrderItemSummary> thaliWithoutGst {untaxed(199, 2)};
    struct Case {
        const char* name;
        OrderSummary order;
        double total;
        QStringList receipt;
        QStringList summary; // the detail view's charge lines
        QStringList recorded; // columns written when the amount is recorded
    };
    const Case cases[] = {
        {"placed with GST, with its line", order(thali, {398, 417.9, {autoGst(19.9)}}), 417.9,
         {"Main Subtotal 417.9", "Grand Total 417.9"}, {"GST Amount 19.9"}, {}},
        {"placed with GST, its line lost", order(thali, {398, 398}), 417.9, {"Main Subtotal 417.9", "Grand Total 417.9"},
         {"GST Amount 19.9"}, {"charges", "charges_total", "grand_total"}},
        {"placed with GST, paid", order(thali, {398, 417.9, {autoGst(19.9)}, 0, 0, 0, true}), 417.9,
         {"Main Subtotal 417.9", "Grand Total 417.9"}, {"GST Amount 19.9"}, {}},
        {"discounts percent and flat", order({line(250, 2)}, {500, 455, {autoGst(25)}, 10, 50, 20}), 455,
         {"Main Subtotal 525", "Happy hour -50", "Loyalty -20", "Grand Total 455"}, {"GST Amount 25"}, {}},
        {"charges without GST", order({untaxed(150, 2)}, {300, 340, {{"s", "Service", 30}, {"p", "Packing", 10}}}), 340,
         {"Main Subtotal 300", "Service 30", "Packing 10", "Grand Total 340"}, {"Service 30", "Packing 10"}, {}},
        {"placed with GST off, unpaid", order(thaliWithoutGst, {398, 398}), 398, {"Main Subtotal 398", "Grand Total 398"}, {}, {}},
        {"placed with GST off, paid", order(thaliWithoutGst, {398, 398, {}, 0, 0, 0, true}), 398,
         {"Main Subtotal 398", "Grand Total 398"}, {}, {}},
        // Exempt lines stored at 0 % were placed with GST: no tax, no
        // "prices include tax".
        {"exempt lines placed with GST", order({line(20, 3, 0, 0, 0)}, {60, 60}), 60, {"Main Subtotal 60", "Grand Total 60"}, {}, {}},
        // The stored GST wins over the tax computed now; the receipt's groups
        // show 10.02, so the 0.02 is a line of its own.
        {"stored GST apart from the computed", order({line(200.4, 1)}, {200.4, 210.4, {autoGst(10)}}), 210.4,
         {"Main Subtotal 210.42", "Adjustment -0.02", "Grand Total 210.4"}, {"GST Amount 10"}, {}},
        {"discounts above the bill leave the tax", order({line(100, 1)}, {100, 5, {}, 0, 0, 150}), 5,
         {"Main Subtotal 105", "Loyalty -150", "Adjustment 50", "Grand Total 5"}, {"GST Amount 5"},
         {"charges", "charges_total", "grand_total"}},
        // Stored before every amount was rounded: 5 % of 269.50 kept as
        // 13.475 and the total as 289.505. Read to the paisa, the parts add
        // up to 289.50 on every surface, and that is what the payment records.
        {"fractions of a paisa stored", order({untaxed(269.5, 1)}, {269.5, 289.505, {{"p", "Packing", 33.48}}, 5, 13.475}), 289.5,
         {"Main Subtotal 269.5", "Packing 33.48", "Happy hour -13.48", "Grand Total 289.5"}, {"Packing 33.48"}, {"grand_total"}},
        {"fractions of a paisa stored, paid", order({untaxed(269.5, 1)}, {269.5, 289.505, {{"p", "Packing", 33.48}}, 5, 13.475, 0, true}),
         289.5, {"Main Subtotal 269.5", "Packing 33.48", "Happy hour -13.48", "Grand Total 289.5"}, {"Packing 33.48"}, {"grand_total"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OrderBill bill = orderBill(c.order, c.order.items);
        EXPECT_DOUBLE_EQ(bill.grandTotal, c.total);
        EXPECT_EQ(rowTexts(bill), c.receipt);
        QStringList summary;
        for (const OrderChargeLine& charge : bill.summaryChargeLines())
            summary << charge.label + QLatin1Char(' ') + QString::number(charge.amount);
        EXPECT_EQ(summary, c.summary);
        // Every way the bill is shown adds up to its total.
        EXPECT_NEAR(rowsSum(bill), bill.grandTotal, 0.005);
        EXPECT_NEAR(summarySum(bill), bill.grandTotal, 0.005);
        EXPECT_EQ(billColumnsToRecord(c.order, bill).keys(), c.recorded);
    }
}

TEST(OrderBill, RecordingTheBillStoresItsGstAsTheAutomaticLine)
{
    const OrderSummary stored = order({line(199, 2)}, {398, 398, {{"s", "Service", 20}}});
    const OrderBill bill = orderBill(stored, stored.items);
    EXPECT_DOUBLE_EQ(bill.grandTotal, 437.9);
    const Row columns = billColumnsToRecord(stored, bill);
    EXPECT_DOUBLE_EQ(columns.value(QStringLiteral("grand_total")).toDouble(), 437.9);
    EXPECT_DOUBLE_EQ(columns.value(QStringLiteral("charges_total")).toDouble(), 39.9);
    const QVariantList charges = columns.value(QStringLiteral("charges")).toList();
    ASSERT_EQ(charges.size(), 2);
    EXPECT_EQ(charges.last().toMap().value(QStringLiteral("id")), QStringLiteral("kobu-auto-gst"));
    EXPECT_EQ(charges.last().toMap().value(QStringLiteral("label")), QStringLiteral("GST Amount"));

    // Read back as it is stored, the order's bill asks the same, unpaid
    // and once paid.
    OrderSummary recorded = stored;
    recorded.grand_total = 437.9;
    recorded.charges = decodeOrderCharges(charges);
    for (const bool paid : {false, true}) {
        recorded.payment_completed = paid;
        const OrderBill again = orderBill(recorded, recorded.items);
        EXPECT_DOUBLE_EQ(again.grandTotal, 437.9) << paid;
        EXPECT_TRUE(billColumnsToRecord(recorded, again).isEmpty());
    }
}

TEST(OrderBill, MergedBillsCountTheSourcesGstOnce)
{
    MergedOrderSummary merged;
    merged.subtotal = 600;
    struct Case {
        const char* name;
        KobuOrderBillGstSetting setting;
        QList<OrderItemSummary> items;
        double chargesTotal;
        double sourcesGst;
        double storedTotal;
        double total;
        QStringList receipt;
    };
    const Case cases[] = {
        // The sources stored 30 of GST and 40 of service among the charges.
        {"sources with their lines", gstOn, {line(300, 2)}, 70, 30, 660, 660,
         {"Main Subtotal 630", "Charges 40", "Discount -10", "Grand Total 660"}},
        {"GST switched off since", gstOff, {line(300, 2)}, 70, 30, 660, 660,
         {"Main Subtotal 630", "Charges 40", "Discount -10", "Grand Total 660"}},
        {"sources placed with GST off", gstOn, {untaxed(300, 2)}, 70, 0, 660, 660,
         {"Main Subtotal 600", "Charges 70", "Discount -10", "Grand Total 660"}},
        {"sources without lines", gstOn, {line(300, 2)}, 40, 0, 630, 660,
         {"Main Subtotal 630", "Charges 40", "Discount -10", "Grand Total 660"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        merged.items = c.items;
        merged.charges_total = c.chargesTotal;
        merged.discount_total = 10;
        merged.grand_total = c.storedTotal;
        const OrderBill bill = mergedOrderBill(merged, mergedBillBasis(merged, c.setting), merged.items, c.sourcesGst);
        EXPECT_DOUBLE_EQ(bill.grandTotal, c.total);
        EXPECT_EQ(rowTexts(bill), c.receipt);
        EXPECT_NEAR(rowsSum(bill), bill.grandTotal, 0.005);
    }
}

// Two orders of 10.10 at 5 % were each billed 0.50 of GST; their lines
// together would carry 1.02. The merged bill's subtotal is the sum of its
// parts as billed, so no adjustment line explains a difference.
TEST(OrderBill, AMergedBillsSubtotalIsItsPartsAsBilled)
{
    MergedOrderSummary merged;
    merged.subtotal = 20.2;
    merged.items = {line(10.1, 1), line(10.1, 1)};
    merged.charges_total = 1;
    merged.grand_total = 21.2;
    for (const bool paid : {false, true}) {
        merged.payment_completed = paid;
        const OrderBill bill = mergedOrderBill(merged, gstOn, merged.items, 1);
        EXPECT_DOUBLE_EQ(bill.breakdown.totalTax, 1.02);
        EXPECT_EQ(rowTexts(bill), (QStringList {"Main Subtotal 21.2", "Grand Total 21.2"})) << paid;
    }
}

} // namespace
} // namespace kobu
