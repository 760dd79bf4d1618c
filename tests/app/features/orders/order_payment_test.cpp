/*
 * Checks the cleaning of phone numbers, the links opened for calls and chats, the reasons that
 * stop a payment from being completed, the split of a total into UPI and cash, and the amount
 * shown as an inline QR code. Most tests call functions on plain values. The link tests install a
 * recording launcher through setUrlLauncher and tell it how many links to accept, so that the
 * fallback after a failed link can be followed. Payment functions get the bill total as a separate
 * argument, because it can be higher than the total stored with the order.
 */
#include "app/features/orders/order_contact.h"
#include "app/features/orders/ui/order_contact_buttons.h"
#include "app/features/orders/order_payment.h"
#include "platform/url_launcher.h"

#include <QUrl>

#include <gtest/gtest.h>

namespace kobu {
namespace {

TEST(OrderContact, PhoneNumbersBecomeDiallableAndChattable)
{
    struct Case {
        const char* typed;
        const char* call;
        const char* chat;
    };
    // Ten digits get 91 in front, after a leading 0 is dropped, and twelve digits that already
    // start with 91 gain just the plus sign for calls. A number typed with a plus keeps its
    // spacing for calls, while the chat form is digits alone. Text without digits gives an empty
    // string, and the short 12345 passes unchanged.
    const Case cases[] = {
        {"0 98765 43210", "+919876543210", "919876543210"},
        {"9876543210", "+919876543210", "919876543210"},
        {"+44 7911 123456", "+44 7911 123456", "447911123456"},
        {"919876543210", "+919876543210", "919876543210"},
        {"12345", "12345", "12345"},
        {"call me", "", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(callablePhoneNumber(QString::fromUtf8(c.typed)), QString::fromUtf8(c.call)) << c.typed;
        EXPECT_EQ(whatsappPhoneNumber(QString::fromUtf8(c.typed)), QString::fromUtf8(c.chat)) << c.typed;
    }
}

// Notes the links it is asked to open without opening them.
class RecordingLauncher : public UrlLauncher {
public:
    QStringList opened;
    int accepting = 99; // how many links succeed before the rest fail
    bool openUrl(const QUrl& url) override
    {
        opened << url.toString();
        // The link is recorded before the answer is worked out, so refused links show up too. With
        // accepting at 1 the first call succeeds and the second fails; with 0 the first one
        // already fails.
        return accepting-- > 0;
    }
};

// The launcher is registered by pointer while the fixture owns the object, so TearDown has to
// withdraw it before the member is destroyed.
class LauncherTest : public ::testing::Test {
protected:
    void SetUp() override { setUrlLauncher(&launcher); }
    void TearDown() override { setUrlLauncher(nullptr); }
    RecordingLauncher launcher;
};

TEST_F(LauncherTest, LinksOpenedForCallsAndChats)
{
    struct Case {
        const char* phone;
        bool whatsapp;
        int accepting;
        QStringList expected;
    };
    const QString web = whatsappWebChatBase();
    // A second link is expected just where the app link was refused. A phone text without digits
    // must open nothing, whether for a call or a chat.
    const Case cases[] = {
        {"98765 43210", false, 1, {QStringLiteral("tel:+919876543210")}},
        {"98765 43210", true, 1, {QStringLiteral("whatsapp://send?phone=919876543210")}},
        // No app: the web chat takes the number as its path.
        {"98765 43210", true, 0, {QStringLiteral("whatsapp://send?phone=919876543210"), web + QStringLiteral("919876543210")}},
        {"no number", false, 1, {}},
        {"no number", true, 1, {}},
    };
    for (const Case& c : cases) {
        // The launcher is shared by all cases, so the links and the count of accepted ones are set
        // afresh for each.
        launcher.opened.clear();
        launcher.accepting = c.accepting;
        if (c.whatsapp)
            launchWhatsAppChat(nullptr, QString::fromUtf8(c.phone));
        else
            launchPhoneCall(nullptr, QString::fromUtf8(c.phone));
        EXPECT_EQ(launcher.opened, c.expected) << c.phone << " whatsapp=" << c.whatsapp;
    }
}

// Builds an order that passes the status checks. Method and amounts are taken as given, even when
// they do not fit the total, so a test can aim at one payment rule.
OrderSummary completedOrder(double total, const QString& method, double upi, double cash)
{
    OrderSummary order;
    order.status = QStringLiteral("Served");
    order.order_completed = true;
    order.grand_total = total;
    order.payment_method = method;
    order.payment_upi_amount = upi;
    order.payment_cash_amount = cash;
    return order;
}

TEST(OrderPayment, BlockReasonsInTheirOrder)
{
    struct Case {
        OrderSummary order;
        const char* reason;
        // The bill's grand total; below 0, the stored one.
        double bill = -1;
    };
    // The amounts match the total, so the missing completion is the sole thing that can block this
    // order.
    OrderSummary open = completedOrder(500, QStringLiteral("UPI"), 500, 0);
    open.order_completed = false;
    OrderSummary cancelled = completedOrder(500, QStringLiteral("UPI"), 500, 0);
    cancelled.status = QStringLiteral("Cancelled");
    // Cancelled before it was completed: it is not sent to Order Complete.
    OrderSummary cancelledOpen = cancelled;
    cancelledOpen.order_completed = false;
    OrderSummary tabbed = completedOrder(500, QStringLiteral("UPI"), 500, 0);
    tabbed.status = QStringLiteral("Tabbed");
    // The rows fix the order of the checks as well as the texts. An open cancelled order gets the
    // cancelled reason, so that check precedes completion, and a split of 0 and 0 is refused
    // although it adds up to the total of 0. Small rounding is tolerated: 500.004 pays 500, but
    // 500.02 and 499.98 do not. Method names must match exactly, so "upi" counts as no method.
    const Case cases[] = {
        {open, "Press Order Complete first."},
        {cancelled, "Cancelled orders cannot be paid."},
        {cancelledOpen, "Cancelled orders cannot be paid."},
        {tabbed, "Owner Tab orders are not paid through the bill payment flow."},
        {completedOrder(500, {}, 0, 0), "Select a payment method first."},
        {completedOrder(500, QStringLiteral("upi"), 500, 0), "Select a payment method first."},
        {completedOrder(500, QStringLiteral("UPI"), 500.004, 0), ""},
        {completedOrder(500, QStringLiteral("UPI"), 500.02, 0), "UPI amount must match the total bill."},
        {completedOrder(500, QStringLiteral("Cash"), 0, 499.98), "Cash amount must match the total bill."},
        {completedOrder(500, QStringLiteral("Cash"), 0, 500), ""},
        {completedOrder(0, QStringLiteral("UPI"), 0, 0), ""},
        {completedOrder(500, QStringLiteral("Half UPI and Half Cash"), 500, 0), "Both UPI and Cash amounts must be greater than 0."},
        {completedOrder(0, QStringLiteral("Half UPI and Half Cash"), 0, 0), "Both UPI and Cash amounts must be greater than 0."},
        {completedOrder(500, QStringLiteral("Half UPI and Half Cash"), 300, 150), "UPI and Cash together must match the total bill."},
        {completedOrder(500, QStringLiteral("Half UPI and Half Cash"), 300, 200), ""},
        // The bill adds GST the stored total lacks: the amounts must pay the bill.
        {completedOrder(398, QStringLiteral("UPI"), 398, 0), "UPI amount must match the total bill.", 417.9},
        {completedOrder(398, QStringLiteral("UPI"), 417.9, 0), "", 417.9},
        {completedOrder(398, QStringLiteral("Half UPI and Half Cash"), 200, 198), "UPI and Cash together must match the total bill.", 417.9},
    };
    for (const Case& c : cases) {
        // Rows that give no bill are checked against their own stored total. The others use 417.9,
        // which is 398 plus 5 percent, so paying 398 falls short.
        EXPECT_EQ(paymentCompletionBlockReason(c.order, c.bill < 0 ? c.order.grand_total : c.bill), QString::fromUtf8(c.reason))
            << c.order.payment_method.toStdString() << " " << c.order.payment_upi_amount;
    }
}

TEST(OrderPayment, AmountsPerMethodAndTheSplitDefault)
{
    EXPECT_EQ(paymentAmountsForMethod(QStringLiteral("UPI"), 500), (PaymentAmounts{500, 0}));
    EXPECT_EQ(paymentAmountsForMethod(QStringLiteral("Cash"), 500), (PaymentAmounts{0, 500}));
    // In a split the UPI part is capped at the total and cash takes the rest: 600 entered against
    // 500 gives 500 and 0, while 0 entered leaves all 500 to cash.
    EXPECT_EQ(paymentAmountsForMethod(QStringLiteral("Half UPI and Half Cash"), 500, 600), (PaymentAmounts{500, 0}));
    EXPECT_EQ(paymentAmountsForMethod(QStringLiteral("Half UPI and Half Cash"), 500, 0), (PaymentAmounts{0, 500}));
    // An unknown method assigns nothing to either part.
    EXPECT_EQ(paymentAmountsForMethod(QStringLiteral("Card"), 500), (PaymentAmounts{0, 0}));
    // Halves show two decimals, and whole amounts drop them.
    EXPECT_EQ(cleanPaymentNumber(501.0 / 2), QStringLiteral("250.50"));
    EXPECT_EQ(cleanPaymentNumber(500.0 / 2), QStringLiteral("250"));
}

TEST(OrderPayment, InlineQrFollowsTheUpiPart)
{
    // With no method chosen yet the QR code asks for the whole bill, 417.9, and not for the stored
    // 398. A bill of 0 shows none.
    OrderSummary order = completedOrder(398, {}, 0, 0);
    EXPECT_TRUE(shouldShowOrderInlineUpiQr(order, 417.9));
    EXPECT_DOUBLE_EQ(inlineUpiQrAmountForOrder(order, 417.9), 417.9);
    EXPECT_FALSE(shouldShowOrderInlineUpiQr(order, 0));
    // Spaces and lower case around the method must not bring the QR code back for a cash order.
    order = completedOrder(500, QStringLiteral(" cash "), 0, 500);
    EXPECT_FALSE(shouldShowOrderInlineUpiQr(order, 500));
    order = completedOrder(500, QStringLiteral("Half UPI and Half Cash"), 300, 200);
    // For a split the code asks for the UPI part alone, 300 of the 500.
    EXPECT_DOUBLE_EQ(inlineUpiQrAmountForOrder(order, 500), 300);
    order.status = QStringLiteral("Tabbed");
    EXPECT_FALSE(shouldShowOrderInlineUpiQr(order, 500));
}

} // namespace
} // namespace kobu
