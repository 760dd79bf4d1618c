#include "app/features/orders/daily_closing_report.h"
#include "app/features/orders/merged_documents.h"
#include "app/features/orders/order_documents.h"
#include "app/features/orders/order_printing.h"
#include "app/shared/printer/escpos_builders.h"
#include "app/shared/printer/thermal_printer_settings.h"
#include "app/shared/utils/row_values.h"
#include "tests/app/features/orders/orders_test_support.h"
#include "tests/support/escpos_reading.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <functional>

namespace kobu::test {
namespace {

// Every byte that is a control to a printer: C0, DEL and C1.
QList<char16_t> controlCodes()
{
    QList<char16_t> codes;
    for (char16_t code = 0; code < 0x20; ++code)
        codes << code;
    for (char16_t code = 0x7F; code <= 0x9F; ++code)
        codes << code;
    return codes;
}

// What a control prints as. A line break that splits a text the builders
// lay out in lines (an address, a long name) stays theirs to place.
QString printedAs(char16_t code)
{
    switch (code) {
    case u'\n':
    case u'\r':
        return QString(QChar(code));
    case u'\t':
    case u'\v':
    case u'\f':
    case u'\u0085':
        return QStringLiteral(" ");
    default:
        return QStringLiteral("?");
    }
}

QString codeName(char16_t code) { return QStringLiteral("U+%1").arg(int(code), 4, 16, QLatin1Char('0')).toUpper(); }

// A text from a user or the store with the marker inside it.
QString typed(const char* before, const QString& marker, const char* after)
{
    return QLatin1String(before) + marker + QLatin1String(after);
}

OrderItemSummary line(const QString& marker, double price)
{
    OrderItemSummary item;
    item.item_name = typed("Paneer", marker, "Tikka");
    item.variant_name = typed("Half", marker, "Plate");
    item.unit_price = price;
    item.quantity = 2;
    item.gst_percent = 5;
    item.cgst_percent = 2.5;
    item.sgst_percent = 2.5;
    item.sac_code = typed("99", marker, "63");
    item.tax_stored = true;
    return item;
}

class PrintedTextsTest : public CounterPrintFixture {
protected:
    void SetUp() override
    {
        CounterPrintFixture::SetUp();
        seedOne(QStringLiteral("restaurant_branding"), {{QStringLiteral("restaurant_id"), restaurantId}});
        // One order of the day the closing report reads.
        const Row order = seedOrder(7, QStringLiteral("served"), manualClock->nowUtc());
        dayLine = stringValue(await(service(QStringLiteral("order_items"))
                                        .eq(QStringLiteral("order_id"), order.value(QStringLiteral("id")))
                                        .single())
                                  .value(QStringLiteral("id")));
    }

    // The restaurant's stored texts and the day's line, each with the marker.
    // The store refuses U+0000, so its texts hold the substitute instead.
    void storeTexts(const QString& typedMarker)
    {
        const QString marker = QString(typedMarker).replace(QChar(0), printedAs(0));
        await(service(QStringLiteral("restaurant_branding"))
                  .eq(QStringLiteral("restaurant_id"), restaurantId)
                  .update(Row {{QStringLiteral("restaurant_name"), typed("Lotus", marker, "Kitchen")},
                               {QStringLiteral("business_address"), typed("12 MG", marker, "Road, Pune")},
                               {QStringLiteral("phone_number"), typed("98200", marker, "12345")},
                               {QStringLiteral("gstin"), typed("27AAPFU", marker, "0939F1ZV")},
                               {QStringLiteral("fssai"), typed("1152", marker, "2999")},
                               {QStringLiteral("upi_id"), typed("lotus", marker, "@upi")}}));
        await(service(QStringLiteral("order_items"))
                  .eq(QStringLiteral("id"), dayLine)
                  .update(Row {{QStringLiteral("item_name"), typed("Masala", marker, "Dosa")}}));
    }

    static OrderSummary order(const QString& marker, bool paid)
    {
        OrderSummary order;
        order.id = QStringLiteral("o-1");
        order.order_number = typed("ORD", marker, "-12");
        order.reference = typed("Table", marker, "4");
        order.order_type = typed("Dine", marker, "In");
        order.customer_name = typed("Ravi", marker, "Kumar");
        order.customer_phone = typed("98765", marker, "43210");
        order.items = {line(marker, 120)};
        order.subtotal = 240;
        order.charges = {{QStringLiteral("c-1"), typed("Packing", marker, "Charge"), 20}};
        order.discount_percent = 10;
        order.discount_percent_amount = 24;
        order.discount_percent_label = typed("Festival", marker, "Offer");
        order.flat_discount = 5;
        order.flat_discount_label = typed("Regular", marker, "Guest");
        order.grand_total = 243;
        order.payment_completed = paid;
        order.payment_method = typed("Card", marker, "Tap");
        return order;
    }

    // The order above, merged with another.
    static MergedOrderSummary mergedBill(const QString& marker)
    {
        const OrderSummary placed = order(marker, false);
        MergedSourceOrderSummary source {placed.id, placed.order_number, placed.reference, QStringLiteral("served"), QString(),
                                         252, placed.items, placed.order_type, placed.customer_name, placed.customer_phone};
        MergedOrderSummary bill;
        bill.id = QStringLiteral("m-1");
        bill.merged_order_number = typed("MRG", marker, "-3");
        bill.source_orders = {source};
        bill.sourceOrderNumbers = {source.orderNumber, typed("ORD", marker, "-13")};
        bill.items = source.items;
        bill.subtotal = 240;
        bill.grand_total = 252;
        return bill;
    }

    struct Document {
        const char* name;
        std::function<QCoro::Task<QByteArray>(const QString& marker)> build;
    };
    QList<Document> documents()
    {
        const QString id = restaurantId;
        const auto name = [](const QString& marker) { return typed("Lotus", marker, "Kitchen"); };
        return {
            {"receipt", [id, name](const QString& m) { return buildEscPosOrderPrintBytes(order(m, false), OrderPdfDocumentType::receipt, id, name(m)); }},
            {"paid receipt", [id, name](const QString& m) { return buildEscPosOrderPrintBytes(order(m, true), OrderPdfDocumentType::receipt, id, name(m)); }},
            {"kitchen ticket", [id, name](const QString& m) { return buildEscPosOrderPrintBytes(order(m, false), OrderPdfDocumentType::kot, id, name(m)); }},
            {"merged bill", [id, name](const QString& m) { return buildEscPosMergedOrderPrintBytes(mergedBill(m), OrderPdfDocumentType::receipt, id, name(m)); }},
            {"merged kitchen ticket", [id, name](const QString& m) { return buildEscPosMergedOrderPrintBytes(mergedBill(m), OrderPdfDocumentType::kot, id, name(m)); }},
            {"daily closing", [this, id, name](const QString& m) { return buildDailyClosingReportPrintBytes(id, name(m), today()); }},
            {"test page", [name](const QString& m) {
                 return buildThermalPrinterTestBytes(name(m), {typed("Front", m, "Counter"), QStringLiteral("192.168.1.50:9100"), QStringLiteral("80")},
                                                     typed("If you can read", m, "this, printing works."));
             }},
        };
    }

    QDate today() const { return manualClock->nowUtc().toLocalTime().date(); }

    EscPosPaper printed(const Document& document, const QString& marker)
    {
        storeTexts(marker);
        return decodeEscPos(await(document.build(marker)));
    }

    QString dayLine;
};

// Each control byte in every text of every document: read by the printer's
// grammar, the paper holds the text with the control's substitute, and the
// only commands are the ones the same document has with plain texts.
TEST_F(PrintedTextsTest, AControlByteInAnyTextPrintsAsTextAndCommandsNothing)
{
    const QList<char16_t> codes = controlCodes();
    ASSERT_EQ(codes.size(), 65);
    for (const Document& document : documents()) {
        SCOPED_TRACE(document.name);
        for (const char16_t code : codes) {
            SCOPED_TRACE(codeName(code).toStdString());
            const EscPosPaper paper = printed(document, QString(QChar(code)));
            const EscPosPaper plain = printed(document, printedAs(code));
            EXPECT_EQ(paper.strays, QStringList()) << paper.strays.join(QLatin1Char('|')).toStdString();
            ASSERT_EQ(paper.commands, plain.commands);
            ASSERT_EQ(paper.lines, plain.lines);
        }
    }
}

// All of them at once, in every text of a receipt: the text that reaches
// the paper is the typed text with the substitutes, and nothing else.
TEST_F(PrintedTextsTest, AReceiptWithEveryControlByteInItsTextsPrintsTheTextsWithTheirSubstitutes)
{
    QString every;
    QString substitutes;
    for (const char16_t code : controlCodes()) {
        every += QChar(code);
        substitutes += printedAs(code);
    }
    const Document receipt = documents().first();
    const EscPosPaper paper = printed(receipt, every);
    const EscPosPaper plain = printed(receipt, substitutes);
    EXPECT_EQ(paper.strays, QStringList());
    EXPECT_EQ(paper.commands, plain.commands);
    EXPECT_EQ(paper.lines, plain.lines);
    // The builders' own: one reset, one cut, no drawer pulse.
    EXPECT_EQ(paper.commands.count(QStringLiteral("ESC @")), 1);
    EXPECT_EQ(paper.commands.filter(QStringLiteral("GS V")).size(), 1);
    EXPECT_TRUE(paper.commands.filter(QStringLiteral("ESC p")).isEmpty());
    EXPECT_TRUE(paper.commands.filter(QStringLiteral("DLE")).isEmpty());
    // On one line, as a customer's name is: every white-space control a
    // space, every other one a "?".
    QString name = QStringLiteral("Ravi");
    for (const char16_t code : controlCodes())
        name += QChar(code).isSpace() ? QLatin1Char(' ') : QLatin1Char('?');
    name += QStringLiteral("Kumar");
    EXPECT_TRUE(paper.lines.contains(name)) << paper.lines.join(QLatin1Char('\n')).toStdString();
}

} // namespace
} // namespace kobu::test
