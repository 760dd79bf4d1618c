// A merged bill copies its orders at the merge and never changes. When one
// of them is edited and paid on its own afterwards, the bill's card says so,
// and its print and share ask first, naming the order, and carry no payment
// code: the bill no longer asks for money its orders owe.
#include "app/features/orders/orders_tab_state.h"
#include "app/features/orders/ui/merged_bills_view.h"
#include "app/features/orders/ui/order_document_menu.h"
#include "app/shared/utils/row_values.h"
#include "tests/app/features/orders/closing_test_support.h"
#include "tests/app/features/orders/orders_page_fixture.h"
#include "tests/app/shared/printer/printer_test_support.h"
#include "tests/support/escpos_reading.h"
#include "tests/support/test_support.h"

#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace kobu::test {
namespace {

// Starts each test with two orders already merged into one bill, a loopback printer and a UPI id,
// so a test only has to decide whether an order changes afterwards.
class MergedBillChangesTest : public OrdersDocumentsPageFixture {
protected:
    void SetUp() override
    {
        OrdersDocumentsPageFixture::SetUp();
        useLanPrinter(printer.port());
        // The bill's payment code needs a UPI id to pay to. Without one, a bill lacking the code
        // would say nothing about changed orders.
        seedOne(QStringLiteral("restaurant_branding"), {{QStringLiteral("restaurant_id"), restaurantId},
                                                       {QStringLiteral("upi_id"), QStringLiteral("lotus@upi")}});
        const QDateTime now = manualClock->nowUtc();
        coffees = stringValue(seedOrder(1, QStringLiteral("pending"), now.addSecs(-600), {{QStringLiteral("subtotal"), 250.0}}).value("id"));
        tea = stringValue(seedOrder(2, QStringLiteral("served"), now.addSecs(-300), {{QStringLiteral("subtotal"), 250.0}}).value("id"));
        OrdersTabState& shown = showTab(QStringLiteral("manager"));
        // Toggling selects an order, and the merge takes the two selected here. The ids are kept
        // because later edits go straight to the stored rows.
        shown.toggleMergeOrder(coffees);
        shown.toggleMergeOrder(tea);
        await(shown.mergeSelectedOrdersIntoOne());
        // A fatal failure in SetUp keeps the test body from running, so no test works with an
        // empty bill number.
        ASSERT_EQ(shown.mergedOrders().size(), 1);
        number = shown.mergedOrders().first().merged_order_number;
    }

    // ORD-1 after the merge: one more dosa, then paid at the counter.
    void editAndPayFirstOrder()
    {
        // The line and the order are both updated so that they agree: a quantity of 3 goes with a
        // subtotal raised by 125, from 250 to 375. These writes go past the tab, which learns of
        // them when it loads again.
        await(service(QStringLiteral("order_items")).eq(QStringLiteral("order_id"), coffees).update({{QStringLiteral("quantity"), 3}}));
        await(service(QStringLiteral("orders"))
                  .eq(QStringLiteral("id"), coffees)
                  .update({{QStringLiteral("subtotal"), 375.0}, {QStringLiteral("grand_total"), 375.0},
                           {QStringLiteral("payment_method"), QStringLiteral("Cash")}, {QStringLiteral("payment_cash_amount"), 375.0},
                           {QStringLiteral("payment_completed"), true}}));
    }

    // The merged bills page, opened from the list's button.
    MergedBillsView* openMergedBills()
    {
        // Loads the orders again, so that edits written straight to the store are known before the
        // page opens.
        await(tab->state()->resetOrdersToToday());
        processEvents();
        click(visibleButton(QStringLiteral("Merged Orders (1)")));
        auto* view = tab->findChild<MergedBillsView*>();
        EXPECT_EQ(tab->currentPage(), view);
        return view;
    }
    OrderDocumentMenuButton* menu(MergedBillsView* view, const QString& label) const
    {
        // Looks only at menus on show within the tab, as hidden ones may have the same label.
        for (auto* shown : view->findChildren<OrderDocumentMenuButton*>()) {
            if (shown->isVisibleTo(tab.get()) && shown->label() == label)
                return shown;
        }
        return nullptr;
    }
    // Answers the question the print or share asks, from inside the loop.
    void answer(const QString& button)
    {
        // The QPointer turns null if the dialog is destroyed. A failed ASSERT leaves only this
        // helper and not the test, but the question is then not added to the asked list, whose
        // size is checked at the end.
        QPointer<QDialog> dialog = awaitDialog(QStringLiteral("Merged Bill Changed"));
        ASSERT_TRUE(dialog);
        // The text is read before the click, since answering closes the dialog.
        asked << dialog->findChild<QLabel*>(QStringLiteral("mergedBillChangedMessage"))->text();
        // The click is queued to run in the event loop. The lambda holds its own copy of the
        // pointer and tests it again, because the dialog may be gone by then.
        fromInsideTheLoop([dialog, button] {
            if (dialog)
                buttonWithText(dialog, button)->click();
        });
        // Returns only when the print or share that was answered has ended, so callers can check
        // its results directly.
        waitForDocuments();
    }
    qsizetype audits(const char* action)
    {
        return await(service(QStringLiteral("audit_logs")).eq(QStringLiteral("action"), QLatin1String(action)).execute()).size();
    }

    LoopbackPrinter printer;
    QString coffees;
    QString tea;
    QString number;
    // Gathers the questions in the order they came, for one comparison at the end of the test.
    QStringList asked;
};

// The counterpart of the next test: with nothing changed the code is printed, so its absence there
// can only come from the changed order.
TEST_F(MergedBillChangesTest, AnUnchangedBillPrintsWithItsPaymentCodeAndAsksNothing)
{
    MergedBillsView* view = openMergedBills();
    EXPECT_EQ(view->findChild<QLabel*>(QStringLiteral("mergedSourcesChanged")), nullptr);
    ASSERT_TRUE(menu(view, QStringLiteral("Print"))->choose(QStringLiteral("Receipt")));
    waitForDocuments();
    // Waits until the connection has closed, so that the received bytes are the whole job.
    printer.waitForClose();
    EXPECT_EQ(shownDialog(QStringLiteral("Merged Bill Changed")), nullptr);
    const EscPosPaper paper = decodeEscPos(printer.received());
    EXPECT_EQ(paper.qrCodes.size(), 1);
    EXPECT_TRUE(paper.lines.join('\n').contains(QStringLiteral("Scan to Pay")));
}

TEST_F(MergedBillChangesTest, ABillWhoseOrderChangedSaysSoAndAsksForNoMoney)
{
    // The edit comes before the page is opened, because the notice is looked up on the page as it
    // is first shown.
    editAndPayFirstOrder();
    MergedBillsView* view = openMergedBills();
    QLabel* notice = view->findChild<QLabel*>(QStringLiteral("mergedSourcesChanged"));
    // The notice is used on the next lines, so a null pointer has to stop the test here.
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->text(), QStringLiteral("Changed after merge: ORD-1 (edited, paid)"));
    EXPECT_TRUE(notice->isVisibleTo(tab.get()));

    // Asked first; declined, nothing is printed or recorded.
    ASSERT_TRUE(menu(view, QStringLiteral("Print"))->choose(QStringLiteral("Receipt")));
    answer(QStringLiteral("Cancel"));
    // No connection at all shows that the question comes before the printer is reached, not
    // between connecting and sending.
    EXPECT_EQ(printer.connections(), 0);
    EXPECT_EQ(audits("merged_order.bill_printed"), 0);

    // Printed anyway: it says what changed in place of the payment code.
    ASSERT_TRUE(menu(view, QStringLiteral("Print"))->choose(QStringLiteral("Receipt")));
    answer(QStringLiteral("Print Anyway"));
    printer.waitForClose();
    const EscPosPaper paper = decodeEscPos(printer.received());
    const QString printed = paper.lines.join('\n');
    EXPECT_TRUE(paper.qrCodes.isEmpty());
    EXPECT_FALSE(printed.contains(QStringLiteral("Scan to Pay")));
    // The sentence may be broken over several lines of paper. Joining the lines and simplifying
    // the whitespace makes it one searchable string.
    EXPECT_TRUE(printed.simplified().contains(QStringLiteral("Changed after merge: ORD-1 (edited, paid). Not for payment.")))
        << printed.toStdString();
    // One entry after two attempts: the declined print left none and the second left its own.
    EXPECT_EQ(audits("merged_order.bill_printed"), 1);

    // Shared likewise.
    ASSERT_TRUE(menu(view, QStringLiteral("Share"))->choose(QStringLiteral("Receipt")));
    answer(QStringLiteral("Share Anyway"));
    // Exactly one document, and the check must hold before first() is called on the list.
    ASSERT_EQ(share.shared.size(), 1);
    const QString pdf = readPdfText(share.shared.first().first);
    EXPECT_FALSE(pdf.contains(QStringLiteral("Scan to Pay")));
    EXPECT_TRUE(pdf.simplified().contains(QStringLiteral("Changed after merge: ORD-1 (edited, paid). Not for payment.")));
    // Each order's time as the store kept it, shown in this terminal's zone.
    EXPECT_TRUE(pdf.contains(formatDateTimeStatic(manualClock->nowUtc().addSecs(-600).toLocalTime()))) << pdf.toStdString();

    // One question each for the declined print, the print and the share. An earlier "Print Anyway"
    // is not remembered, so the share asks again in the same words.
    ASSERT_EQ(asked.size(), 3);
    for (const QString& question : asked)
        EXPECT_EQ(question, QStringLiteral("ORD-1 (edited, paid) changed after %1 was merged. The bill still shows its orders as they "
                                           "were then and asks for no payment.")
                                .arg(number));
    // Neither the refusal nor the two confirmed runs may report an error.
    EXPECT_TRUE(errors.isEmpty()) << errors.join('|').toStdString();
}

} // namespace
} // namespace kobu::test
