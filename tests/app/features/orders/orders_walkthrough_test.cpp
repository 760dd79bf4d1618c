// A manager's day worked through the Orders tab's own pages: an order
// edited, two merged, the merged bill printed on a network printer and
// shared, and the day's closing report printed and shared.
#include "app/features/orders/daily_closing_report.h"
#include "app/features/orders/ui/merged_bills_view.h"
#include "app/features/orders/ui/order_document_menu.h"
#include "app/features/orders/ui/order_editor.h"
#include "app/features/orders/ui/order_merge.h"
#include "app/features/orders/ui/orders_list_card.h"
#include "app/features/orders/ui/orders_list_view.h"
#include "app/features/orders/orders_tab_state.h"
#include "app/shared/printer/thermal_printer_settings.h"
#include "app/shared/utils/row_values.h"
#include "tests/app/features/orders/closing_test_support.h"
#include "tests/app/features/orders/orders_page_fixture.h"
#include "tests/app/shared/printer/printer_test_support.h"
#include "tests/support/test_support.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace kobu::test {
namespace {

using OrdersWalkthroughTest = OrdersDocumentsPageFixture;

// The steps build on one another: the edited order is merged, and the merged bill then appears in
// the closing report. ASSERT is used where a later line would follow a missing widget or an empty
// list, EXPECT where the walk can go on.
TEST_F(OrdersWalkthroughTest, EditMergePrintAndCloseTheDay)
{
    LoopbackPrinter printer;
    // The port is stored in the preferences before the tab is shown, so both later print jobs go
    // to this loopback printer.
    useLanPrinter(printer.port());
    const QDateTime now = manualClock->nowUtc();
    // Placed five minutes before the second order, this one is expected on the last card, which is
    // the card clicked below.
    const QString firstId = stringValue(seedOrder(1, QStringLiteral("pending"), now.addSecs(-600),
                                                  {{QStringLiteral("subtotal"), 250.0}})
                                            .value(QStringLiteral("id")));
    seedOrder(2, QStringLiteral("served"), now.addSecs(-300), {{QStringLiteral("subtotal"), 250.0}});
    OrdersTabState& state = showTab(QStringLiteral("manager"));
    ASSERT_EQ(state.orders().size(), 2);

    // Edit ORD-1: one more dosa.
    click(tab->listView()->cards().last(), QPoint(20, 10));
    ASSERT_EQ(state.currentView(), QStringLiteral("detail"));
    click(visibleButton(QStringLiteral("Edit Order")));
    auto* editor = tab->findChild<OrderEditView*>();
    ASSERT_EQ(tab->currentPage(), editor);
    QWidget* dosaRow = nullptr;
    // The item labels share one object name, so the row is found by its text. The label's parent
    // is the row that also holds the Increase button.
    for (QLabel* label : editor->findChildren<QLabel*>(QStringLiteral("orders-edit-item-name"))) {
        if (label->text() == QStringLiteral("Masala Dosa"))
            dosaRow = label->parentWidget();
    }
    ASSERT_NE(dosaRow, nullptr);
    click(buttonNamed(dosaRow, QStringLiteral("Increase")));
    click(editor->findChild<QPushButton*>(QStringLiteral("orders-edit-save")));
    // Saving runs asynchronously. The events processed after the wait let the page catch up before
    // its message is checked.
    ASSERT_TRUE(waitUntil([&state] { return !state.isSaving(); }));
    processEvents();
    EXPECT_TRUE(snacks.contains(QStringLiteral("Order updated."))) << snacks.join(QLatin1Char('|')).toStdString();
    // Read back from the store rather than from the tab. The quantity went from 2 to 3, so the
    // subtotal is 3 x 125 = 375.
    const Row edited = await(service(QStringLiteral("orders")).eq(QStringLiteral("id"), firstId).single());
    EXPECT_DOUBLE_EQ(doubleValue(edited.value(QStringLiteral("subtotal"))), 375.0);

    // Merge both orders.
    state.handleShellBackButton();
    processEvents();
    click(visibleButton(QStringLiteral("Merge Orders")));
    auto* merge = tab->findChild<OrderMergeView*>();
    ASSERT_EQ(tab->currentPage(), merge);
    // The boxes are gathered anew on each pass and ticked ones are left out, so the second pass
    // picks the other order and no pointer from before the first click is used again.
    for (int tick = 0; tick < 2; ++tick) {
        QList<QCheckBox*> boxes;
        for (QCheckBox* box : merge->findChildren<QCheckBox*>()) {
            if (box->isVisibleTo(tab.get()) && !box->isChecked())
                boxes << box;
        }
        ASSERT_FALSE(boxes.isEmpty());
        click(boxes.first());
    }
    click(visibleButton(QStringLiteral("Merge Selected")));
    // The end of saving alone would also hold after a failed merge, so the merged order must be in
    // the list too.
    ASSERT_TRUE(waitUntil([&state] { return !state.isSaving() && state.mergedOrders().size() == 1; }));
    processEvents();
    const QString mergedNumber = state.mergedOrders().first().merged_order_number;
    EXPECT_TRUE(mergedNumber.startsWith(QStringLiteral("MO-"))) << mergedNumber.toStdString();

    // Print and share the merged bill from its card.
    click(visibleButton(QStringLiteral("Merged Orders (1)")));
    auto* mergedView = tab->findChild<MergedBillsView*>();
    ASSERT_EQ(tab->currentPage(), mergedView);
    // Both menus have the same class and are told apart by label: "Print" fills the first pointer,
    // and any other visible label fills the second. Hidden menus are skipped.
    OrderDocumentMenuButton* print = nullptr;
    OrderDocumentMenuButton* shareMenu = nullptr;
    for (auto* menu : mergedView->findChildren<OrderDocumentMenuButton*>()) {
        if (!menu->isVisibleTo(tab.get()))
            continue;
        (menu->label() == QStringLiteral("Print") ? print : shareMenu) = menu;
    }
    ASSERT_TRUE(print && shareMenu);
    ASSERT_TRUE(print->choose(QStringLiteral("Receipt")));
    // The order matters: first the tab finishes its job, then the printer sees the connection
    // close, and only then are the received bytes read as a complete bill.
    waitForDocuments();
    printer.waitForClose();
    // Kept for its length as well as its text, since the closing report is cut out of the
    // printer's bytes by it.
    const QByteArray bill = printer.received();
    for (const char* text : {"MERGED CUSTOMER BILL", "ORD-1, ORD-2", "Masala Dosa", "Merged Order Total", "Grand Total"})
        EXPECT_TRUE(bill.contains(text)) << text;
    EXPECT_TRUE(bill.contains(mergedNumber.toLatin1()));
    ASSERT_TRUE(shareMenu->choose(QStringLiteral("Receipt")));
    waitForDocuments();
    // Checked before first() is called, which needs a non-empty list.
    ASSERT_EQ(share.shared.size(), 1);
    EXPECT_TRUE(readPdfText(share.shared.first().first).contains(QStringLiteral("Merged Order Details")));

    // The day's closing report, printed and shared from the list's header.
    state.handleShellBackButton();
    processEvents();
    ASSERT_NE(shownReportMenu(), nullptr);
    ASSERT_TRUE(shownReportMenu()->choose(QStringLiteral("Print")));
    waitForDocuments();
    printer.waitForClose();
    // The printer keeps the bytes of both jobs in one buffer. If the bill took 900 bytes, the
    // report starts at offset 900, and without the cut a text from the bill could satisfy the
    // checks below.
    const QByteArray closing = printer.received().mid(bill.size());
    for (const char* text : {"DAILY CLOSING REPORT", "Orders", "Net Sales", "Merged Bills", "End of report"})
        EXPECT_TRUE(closing.contains(text)) << text;
    // The menu is looked up again after printing instead of keeping the earlier pointer.
    ASSERT_NE(shownReportMenu(), nullptr);
    ASSERT_TRUE(shownReportMenu()->choose(QStringLiteral("Share")));
    waitForDocuments();
    ASSERT_EQ(share.shared.size(), 2);
    // The merged bill is still the first shared document, so the report is the last.
    const QString closingPdf = readPdfText(share.shared.last().first);
    for (const char* text : {"Daily Closing Report -", "Closing Summary", "ORD-1", "Masala Dosa"})
        EXPECT_TRUE(closingPdf.contains(QLatin1String(text))) << text << " missing from: " << closingPdf.toStdString();
    // Checked once at the end, this covers error messages from every step above.
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('|')).toStdString();
}

} // namespace
} // namespace kobu::test
