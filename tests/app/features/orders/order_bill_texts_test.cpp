/*
 * Pins the exact wording of bill texts: the UPI payment link, the roll's dates and times, amounts,
 * percentages and the rows of the totals block. The tests call the formatting functions directly
 * on small hand-filled values, without a database or a restaurant's stored settings. The last one
 * passes an order through orderBill and then orderBillTotalRows, so it also depends on how the
 * bill is computed.
 */
#include "app/features/orders/order_documents.h"
#include "app/shared/utils/row_values.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace kobu::test {
namespace {

TEST(OrderBillTexts, UpiPaymentUri)
{
    RestaurantBrandingSettings branding;
    branding.restaurantName = QStringLiteral("Spice Hub");
    // The spaces around the id must be trimmed before it goes into the link. The branding's
    // restaurant name wins over the name passed in.
    branding.upiId = QStringLiteral(" shop.pay ");
    EXPECT_EQ(upiPaymentUri(branding, QStringLiteral("Tab name"), QStringLiteral("ORD-7 payment"), 250),
              QStringLiteral("upi://pay?pa=shop.pay&pn=Spice+Hub&am=250.00&cu=INR&tn=ORD-7+payment"));

    // With no branding name the passed one is used. "@" and "é" are percent-encoded as UTF-8,
    // spaces become "+", a blank note falls back to a default, and 99.999 rounds to 100.00.
    branding.upiId = QStringLiteral("spice@okbank");
    branding.restaurantName.clear();
    EXPECT_EQ(upiPaymentUri(branding, QStringLiteral("Café One"), QStringLiteral("  "), 99.999),
              QStringLiteral("upi://pay?pa=spice%40okbank&pn=Caf%C3%A9+One&am=100.00&cu=INR&tn=Kobu+Order+Payment"));
    // With both names empty the pn key stays, without an equals sign.
    EXPECT_EQ(upiPaymentUri(branding, QString(), QString(), 10),
              QStringLiteral("upi://pay?pa=spice%40okbank&pn&am=10.00&cu=INR&tn=Kobu+Order+Payment"));

    // A zero amount or a blank id gives an empty string, so callers must be ready for no link at
    // all.
    EXPECT_TRUE(upiPaymentUri(branding, QStringLiteral("x"), QStringLiteral("n"), 0).isEmpty());
    branding.upiId = QStringLiteral("  ");
    EXPECT_TRUE(upiPaymentUri(branding, QStringLiteral("x"), QStringLiteral("n"), 10).isEmpty());
}

TEST(OrderBillTexts, RollDatesTakeEnglishOrdinals)
{
    struct Case {
        int day;
        const char* suffix;
    };
    // 11 to 13 take "th" despite their last digit, while 21 to 23 follow it again. December is
    // used because it has a 31st.
    const Case cases[] = {{1, "st"}, {2, "nd"}, {3, "rd"}, {4, "th"}, {11, "th"}, {12, "th"}, {13, "th"},
                          {21, "st"}, {22, "nd"}, {23, "rd"}, {31, "st"}};
    for (const Case& c : cases) {
        const QDateTime date(QDate(2026, 12, c.day), QTime(19, 5));
        EXPECT_TRUE(thermalBillDate(date).contains(QString::number(c.day) + QLatin1String(c.suffix) + QStringLiteral(" December 2026")))
            << thermalBillDate(date).toStdString();
    }
    const QDateTime evening(QDate(2026, 12, 13), QTime(19, 5));
    // The loop above looks for part of the text since the weekday varies; this checks the whole of
    // it.
    EXPECT_EQ(thermalBillDate(evening), QStringLiteral("Sunday, 13th December 2026"));
    EXPECT_EQ(thermalBillTime(evening), QStringLiteral("7:05 pm"));
    // A missing date reads as a dash, not as empty text.
    EXPECT_EQ(formatDateTime(std::nullopt), QStringLiteral("-"));
}

TEST(OrderBillTexts, AmountsAndPercents)
{
    // One format for every amount on a bill: grouped in thousands, always
    // two decimals ("INR 1,160.00" under "INR 1,589.50").
    const std::pair<double, const char*> amounts[] = {
        {123456.7, "INR 123,456.70"}, {999, "INR 999.00"}, {1160, "INR 1,160.00"}, {1589.5, "INR 1,589.50"},
        {12345678.125, "INR 12,345,678.13"}, {-5, "INR 0.00"}, {0.5, "INR 0.50"}, {852.31125, "INR 852.31"}};
    // A negative amount shows as zero, so the minus of a discount has to be written outside
    // formatCurrency. The half in 12345678.125 rounds up to .13.
    for (const auto& [amount, text] : amounts)
        EXPECT_EQ(formatCurrency(amount), QLatin1String(text));
    // At most one decimal is kept, and a whole number shows none.
    const std::pair<double, const char*> percents[] = {{10, "10"}, {12.5, "12.5"}, {33.33, "33.3"}};
    for (const auto& [percent, text] : percents)
        EXPECT_EQ(discountPercentText(percent), QLatin1String(text));
}

TEST(OrderBillTexts, TotalRowsShowEveryLineOfTheStoredTotalWhenGstIsOff)
{
    // The order has no items, so no tax can come from lines and the stored 12.50 gets its own row
    // instead of joining the subtotal.
    OrderSummary order;
    order.subtotal = 250;
    order.charges = {{QStringLiteral("kobu-auto-gst"), QStringLiteral("GST Amount"), 12.5},
                     {QStringLiteral("c1"), QStringLiteral("  "), 20},
                     {QStringLiteral("c2"), QStringLiteral("Free"), 0}};
    order.discount_percent = 12.5;
    order.discount_percent_amount = 31.25;
    order.discount_percent_label = QStringLiteral("Happy hour");
    order.flat_discount = 5;
    // 250 + 20 + 12.50 - 31.25 - 5 = 246.25, so the rows add up with no adjustment row.
    order.grand_total = 246.25;
    // The order was placed with GST; the restaurant has turned it off since.
    const QList<QStringList> rows = orderBillTotalRows(orderBill(order, order.items));
    // The GST row comes after the other charges although it was stored first, the blank label
    // becomes "Charge", the zero charge is dropped, and the unnamed flat discount reads
    // "Discount".
    const QList<QStringList> expected {
        {QStringLiteral("Main Subtotal"), QStringLiteral("INR 250.00")},
        {QStringLiteral("Charge"), QStringLiteral("INR 20.00")},
        {QStringLiteral("GST Amount"), QStringLiteral("INR 12.50")},
        {QStringLiteral("Happy hour (12.5%)"), QStringLiteral("- INR 31.25")},
        {QStringLiteral("Discount"), QStringLiteral("- INR 5.00")},
        {QStringLiteral("Grand Total"), QStringLiteral("INR 246.25")},
    };
    EXPECT_EQ(rows, expected);
}

} // namespace
} // namespace kobu::test
