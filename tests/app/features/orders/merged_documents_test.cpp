/*
 * Runs merged bills through the thermal receipt, the kitchen ticket and the PDF and searches the
 * resulting text, chiefly to prove that GST enters the total once. The helpers build a bill of two
 * sources: billLine makes the items, source wraps them, and twoOrderBill sums them into figures
 * the expectations rely on, so changing a price there shifts amounts in several tests. The printed
 * helper waits for the thermal bytes, while PDF text is read back with readPdfText. One test also
 * seeds stored orders and later changes the restaurant's GST setting, and its steps must stay in
 * that order.
 */
#include "app/features/orders/merged_documents.h"
#include "app/features/orders/order_documents.h"
#include "app/shared/printer/thermal_printer_settings.h"
#include "tests/app/features/orders/closing_test_support.h"
#include "tests/app/features/orders/orders_test_support.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

namespace kobu::test {
namespace {

// A line placed with GST at that rate.
OrderItemSummary billLine(const QString& name, double price, qint64 quantity, double gst)
{
    OrderItemSummary line;
    // Marks the rate as one the line was placed with, so the bill can take its tax from the line
    // and not from the restaurant's current setting.
    line.tax_stored = true;
    line.item_name = name;
    line.unit_price = price;
    line.quantity = quantity;
    line.gst_percent = gst;
    return line;
}

// The total is stored as given and is not checked against the items, so a caller can pass a figure
// that differs from what the lines add up to.
MergedSourceOrderSummary source(const QString& id, const QString& number, const QList<OrderItemSummary>& items,
                                double total)
{
    MergedSourceOrderSummary order;
    order.id = id;
    order.orderNumber = number;
    // Takes the last character of the number, so "ORD-1" sits at "Table 1"; numbers ending in the
    // same digit would share a table.
    order.table = QStringLiteral("Table ") + number.right(1);
    order.orderType = QStringLiteral("Dine In");
    order.items = items;
    order.totalAmount = total;
    return order;
}

// Two orders merged, their lines taxed at 5 %; 20 of charges and 10 off.
MergedOrderSummary twoOrderBill()
{
    MergedOrderSummary bill;
    bill.id = QStringLiteral("m-1");
    bill.merged_order_number = QStringLiteral("MRG-5");
    bill.status = QStringLiteral("Pending");
    const QList<OrderItemSummary> first {billLine(QStringLiteral("Paneer Tikka"), 100, 2, 5)};
    const QList<OrderItemSummary> second {billLine(QStringLiteral("Masala Tea"), 30, 3, 5)};
    // The first total includes its tax (200 + 10), the second does not (3 x 30 = 90). The receipt
    // must still show 94.50 for the second, so its section has to be worked out from the lines.
    bill.source_orders = {source(QStringLiteral("o-1"), QStringLiteral("ORD-1"), first, 210),
                          source(QStringLiteral("o-2"), QStringLiteral("ORD-2"), second, 90)};
    bill.sourceOrderNumbers = {QStringLiteral("ORD-1"), QStringLiteral("ORD-2")};
    bill.items = first + second;
    // 2 x 100 + 3 x 30 = 290, before tax. At 5 % the lines carry 10 + 4.50 = 14.50 of GST on top.
    bill.subtotal = 290;
    bill.charges_total = 20;
    bill.discount_total = 10;
    // Stored before tax was added: the documents recompute it once.
    bill.grand_total = 300;
    return bill;
}

class MergedDocumentsTest : public CounterPrintFixture {
protected:
    QByteArray printed(const MergedOrderSummary& bill, OrderPdfDocumentType kind)
    {
        return await(buildEscPosMergedOrderPrintBytes(bill, kind, restaurantId, QStringLiteral("Lotus Kitchen")));
    }
};

TEST_F(MergedDocumentsTest, PrintedReceiptHasOneSectionPerSourceAndCountsTheTaxOnce)
{
    // No orders are seeded for "o-1" and "o-2", so the 20 of charges holds no known GST part and
    // the tax comes from the lines alone.
    const QByteArray bytes = printed(twoOrderBill(), OrderPdfDocumentType::receipt);
    for (const char* text : {"MERGED CUSTOMER BILL", "MRG-5", "ORD-1, ORD-2", "Table 1", "Table 2", "Paneer Tikka",
                             "Masala Tea", "Merged Order Total", "Thank you"})
        EXPECT_TRUE(bytes.contains(text)) << text;
    // Per source: its own subtotal and total with its own GST.
    EXPECT_EQ(bytes.count("Main Subtotal"), 3);
    // indexOf gives -1 for absent text, so a missing 210.00 fails the first comparison. The order
    // places ORD-1's amount inside its own section, before the second source's item begins.
    EXPECT_TRUE(bytes.indexOf("ORD-1") < bytes.indexOf("INR 210.00") && bytes.indexOf("INR 210.00") < bytes.indexOf("Masala Tea"));
    EXPECT_GT(bytes.indexOf("INR 94.50"), bytes.indexOf("Masala Tea"));
    const qsizetype totals = bytes.indexOf("Merged Order Total");
    // Must hold before the cut below: with -1 there would be no totals block to slice, and the
    // checks on it would search the wrong text.
    ASSERT_GT(totals, 0);
    const QByteArray merged = bytes.mid(totals);
    // 290 of items + 14.5 of tax, once; then 20 of charges, 10 off: 314.5.
    for (const char* text : {"INR 304.50", "Charges", "INR 20.00", "Discount", "- INR 10.00", "Grand Total", "INR 314.50"})
        EXPECT_TRUE(merged.contains(text)) << text;
    // 314.50 plus another 14.50 is 329.00, the figure that would appear if the tax were added a
    // second time.
    EXPECT_FALSE(merged.contains("INR 329.00"));
    // Charges and discount belong to the merged totals; a count of two would mean a source section
    // had repeated them.
    EXPECT_EQ(bytes.count("Charges"), 1);
    EXPECT_EQ(bytes.count("Discount"), 1);
    EXPECT_FALSE(bytes.contains("Payment")) << "an unpaid merged bill shows no payment block";
}

// Sources that carried their automatic GST line bring it into the stored
// charges total; the receipt shows that tax once, not again on top.
TEST_F(MergedDocumentsTest, TaxAlreadyInTheSourcesChargesIsNotAddedAgain)
{
    const QDateTime created = QDateTime(QDate(2026, 3, 10), QTime(9, 0), Qt::UTC);
    const auto charges = [](const QVariantList& lines) { return Row {{QStringLiteral("charges"), lines}}; };
    const QVariantMap packing {{QStringLiteral("id"), QStringLiteral("c-1")}, {QStringLiteral("label"), QStringLiteral("Packing")},
                               {QStringLiteral("amount"), 15.0}};
    // The id is what sets this line apart from an ordinary charge; mergedChargeLines gives its own
    // GST line the same id.
    const auto gst = [](double amount) {
        return QVariantMap {{QStringLiteral("id"), QStringLiteral("kobu-auto-gst")},
                            {QStringLiteral("label"), QStringLiteral("GST Amount")},
                            {QStringLiteral("amount"), amount}};
    };
    const Row first = seedOrder(1, QStringLiteral("accepted"), created, charges({packing, gst(10)}));
    const Row second = seedOrder(2, QStringLiteral("accepted"), created, charges({gst(4.5)}));

    MergedOrderSummary bill = twoOrderBill();
    // The bill itself holds just the sum of the charges. Its GST part, 10 + 4.50, is in the seeded
    // orders, so the sources must carry those orders' ids for it to be found.
    bill.source_orders[0].id = first.value(QStringLiteral("id")).toString();
    bill.source_orders[1].id = second.value(QStringLiteral("id")).toString();
    // As merging stores it: every charge line of the sources, GST included.
    bill.charges_total = 29.5;
    // 290 of items + 29.50 of charges - 10 off = 309.50. On the receipt the same total reads
    // 304.50 + 15.00 - 10.00, with the GST moved from the charges into the subtotal.
    bill.discount_total = 10;
    bill.grand_total = 309.5;

    const QByteArray bytes = printed(bill, OrderPdfDocumentType::receipt);
    const QByteArray merged = bytes.mid(bytes.indexOf("Merged Order Total"));
    for (const char* text : {"INR 304.50", "Charges", "INR 15.00", "- INR 10.00", "INR 309.50"})
        EXPECT_TRUE(merged.contains(text)) << text;
    EXPECT_FALSE(merged.contains("INR 29.50")) << "the GST part is not shown again as a charge";
    // 309.50 + 14.50 = 324.00 is the total with the GST taken both from the stored charges and
    // from the lines.
    EXPECT_FALSE(merged.contains("INR 324.00")) << "tax counted twice";

    // The list of loaded orders is empty here, yet the GST must still be split out of the charges,
    // as on the thermal receipt.
    const GeneratedOrderPdf pdf = await(buildMergedOrderPdf(bill, OrderPdfDocumentType::receipt, {}, restaurantId,
                                                            QStringLiteral("Lotus Kitchen")));
    const QString text = readPdfText(pdf.bytes);
    // Cuts to the closing summary so that an equal amount in a source's section cannot satisfy the
    // checks.
    const QString summary = text.mid(text.indexOf(QStringLiteral("Grand Total Summary")));
    for (const char* expected : {"INR 304.50", "INR 15.00", "INR 309.50"})
        EXPECT_TRUE(summary.contains(QLatin1String(expected))) << expected << " missing from: " << summary.toStdString();
    EXPECT_FALSE(summary.contains(QStringLiteral("INR 324.00")));

    // With GST turned off since, the bill stays as its lines were placed.
    await(service(QStringLiteral("restaurant_order_settings"))
              .eq(QStringLiteral("restaurant_id"), restaurantId)
              .update(Row {{QStringLiteral("gst_enabled"), false}}));
    const QByteArray later = printed(bill, OrderPdfDocumentType::receipt);
    // Compares everything from the merged totals to the end, byte for byte, with the print made
    // before the setting changed.
    EXPECT_EQ(later.mid(later.indexOf("Merged Order Total")), merged);
}

// Splits a stored charges total into plain charges and GST without any stored orders: the GST
// amount is passed in directly. A part that comes to zero yields no line, so 14.50 of charges with
// 14.50 of GST gives the GST line alone, and the plain charges come first when both exist.
TEST_F(MergedDocumentsTest, MergedChargeLinesSplitOutTheSourcesGst)
{
    MergedOrderSummary bill;
    struct Case {
        double chargesTotal;
        double gst;
        QList<double> amounts;
        QStringList ids;
    };
    const QList<Case> cases {
        {0, 0, {}, {}},
        {20, 0, {20}, {QStringLiteral("merged-charges")}},
        {29.5, 14.5, {15, 14.5}, {QStringLiteral("merged-charges"), QStringLiteral("kobu-auto-gst")}},
        {14.5, 14.5, {14.5}, {QStringLiteral("kobu-auto-gst")}},
        // More GST than the stored total (a source edited since): capped.
        {10, 12, {10}, {QStringLiteral("kobu-auto-gst")}},
    };
    // The bill is shared by all cases and just its charges total changes, so a case must not
    // depend on other fields.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chargesTotal);
        bill.charges_total = c.chargesTotal;
        const QList<OrderChargeLine> lines = mergedChargeLines(bill, c.gst);
        QList<double> amounts;
        QStringList ids;
        for (const OrderChargeLine& line : lines) {
            amounts << line.amount;
            ids << line.id;
        }
        // The lists compare doubles exactly, which works because the amounts are whole or end in
        // .5; a case with other fractions could fail on rounding alone.
        EXPECT_EQ(amounts, c.amounts);
        EXPECT_EQ(ids, c.ids);
    }
}

TEST_F(MergedDocumentsTest, WithoutSourcesTheBillItselfIsTheOneSection)
{
    MergedOrderSummary bill = twoOrderBill();
    bill.source_orders.clear();
    bill.sourceOrderNumbers.clear();
    const QByteArray receipt = printed(bill, OrderPdfDocumentType::receipt);
    // One for the single section and one for the merged totals, against three when there are two
    // sources.
    EXPECT_EQ(receipt.count("Main Subtotal"), 2);
    EXPECT_TRUE(receipt.contains("Type")) << "the stand-in source has a type";
    // "Dine In" is set by the source helper alone, so finding it would mean a cleared source was
    // still printed.
    EXPECT_FALSE(receipt.contains("Dine In"));
    EXPECT_GE(receipt.count("MRG-5"), 2);
    const QByteArray kot = printed(bill, OrderPdfDocumentType::kot);
    for (const char* text : {"MERGED KITCHEN ORDER TICKET", "Source", "Paneer Tikka", "Masala Tea"})
        EXPECT_TRUE(kot.contains(text)) << text;
    // A kitchen ticket lists dishes without prices, so the currency prefix must not occur anywhere
    // in it.
    EXPECT_FALSE(kot.contains("INR"));
}

TEST_F(MergedDocumentsTest, PdfReceiptShowsEachSourceWithItsLoadedChargesAndOneGrandTotal)
{
    OrderSummary loaded;
    loaded.id = QStringLiteral("o-1");
    loaded.order_number = QStringLiteral("ORD-1");
    // Loaded, ORD-1 comes to 200 of items + 10 of GST + 15 of packing = 225. Without the loaded
    // order its packing is unknown and must not show.
    loaded.charges = {{QStringLiteral("c-1"), QStringLiteral("Packing"), 15},
                      {QStringLiteral("kobu-auto-gst"), QStringLiteral("GST Amount"), 10}};
    struct Case {
        QList<OrderSummary> loadedOrders;
        bool packing;
    };
    // Both runs use the same merged bill, so the 304.50 and 314.50 below must hold whether or not
    // a source is loaded; its packing affects its own section alone.
    for (const Case& c : {Case {{loaded}, true}, Case {{}, false}}) {
        SCOPED_TRACE(c.packing ? "source loaded" : "source from another day");
        const GeneratedOrderPdf pdf = await(buildMergedOrderPdf(twoOrderBill(), OrderPdfDocumentType::receipt, c.loadedOrders,
                                                                restaurantId, QStringLiteral("Lotus Kitchen")));
        // The merged number goes into the name in lower case, followed by the document kind.
        EXPECT_EQ(pdf.fileName, QStringLiteral("kobu-document_mrg-5_receipt.pdf"));
        const QString text = readPdfText(pdf.bytes);
        for (const char* expected : {"Merged Receipt -", "Merged Order Details", "Source Orders", "ORD-1, ORD-2",
                                     "Items - ORD-1", "Order Total - ORD-1", "Items - ORD-2", "Order Total - ORD-2",
                                     "Grand Total Summary", "INR 304.50", "INR 314.50"})
            EXPECT_TRUE(text.contains(QLatin1String(expected))) << expected << " missing from: " << text.toStdString();
        EXPECT_EQ(text.contains(QStringLiteral("Packing")), c.packing);
        EXPECT_EQ(text.contains(QStringLiteral("INR 225.00")), c.packing) << "ORD-1 total with its packing";
        EXPECT_FALSE(text.contains(QStringLiteral("INR 329.00")));
        // The loaded GST line is folded into the amounts and gets no row of its own.
        EXPECT_FALSE(text.contains(QStringLiteral("GST Amount")));
    }
    const GeneratedOrderPdf kot = await(buildMergedOrderPdf(twoOrderBill(), OrderPdfDocumentType::kot, {}, restaurantId,
                                                            QStringLiteral("Lotus Kitchen")));
    EXPECT_EQ(kot.fileName, QStringLiteral("kobu-document_mrg-5_kot.pdf"));
    const QString kotText = readPdfText(kot.bytes);
    EXPECT_TRUE(kotText.contains(QStringLiteral("MERGED KITCHEN ORDER TICKET"))) << kotText.toStdString();
    EXPECT_FALSE(kotText.contains(QStringLiteral("INR")));
}

} // namespace
} // namespace kobu::test
