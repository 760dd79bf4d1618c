// What an Accept pressed on an order card says of the kitchen ticket, on a
// computer with no KOT printer, with one switched off, and with one that
// takes the job and resets.
#include "app/features/orders/ui/orders_list_card.h"
#include "app/features/orders/ui/orders_list_view.h"
#include "app/shared/printer/thermal_printer_settings.h"
#include "tests/app/features/orders/orders_page_fixture.h"
#include "tests/app/shared/printer/printer_test_support.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

namespace kobu::test {
namespace {

class KotOnAcceptTest : public OrdersPageFixture {
protected:
    // Presses Accept on the order's card and waits until the status and
    // whatever printing it brings are done.
    void accept(const QString& orderNumber)
    {
        OrdersListCard* shown = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (shown = card(orderNumber)) != nullptr; })) << orderNumber.toStdString();
        ASSERT_TRUE(clickStage(shown, QStringLiteral("Accept")));
        ASSERT_TRUE(waitUntil([this] { return !tab->state()->isSaving() && !tab->state()->isDocumentBusy(); }));
        processEvents();
    }
    int printedEntries()
    {
        return int(await(service(QStringLiteral("audit_logs")).eq(QStringLiteral("action"), QStringLiteral("order.bill_printed")).execute())
                       .size());
    }
};

TEST_F(KotOnAcceptTest, AnAcceptSaysWhenThisComputerPrintedNoKitchenTicket)
{
    const QString noPrinterHere =
        QStringLiteral("Order accepted. No KOT was printed on this computer: no KOT printer is set up here.");
    QStringList ids;
    for (int n = 1; n <= 3; ++n)
        ids << seedOrder(n, QStringLiteral("pending"), manualClock->nowUtc().addSecs(-60 * n)).value(QStringLiteral("id")).toString();
    OrdersTabState& state = showTab(QStringLiteral("manager"));
    ASSERT_EQ(state.orders().size(), 3);

    // Nothing set up on this computer: the Accept stands and says so.
    accept(QStringLiteral("ORD-1"));
    EXPECT_EQ(storedStatus(ids.at(0)), QStringLiteral("accepted"));
    EXPECT_EQ(shownNotice(), noPrinterHere);
    EXPECT_FALSE(shownNoticeIsError());

    // A printer set up here, its switch off: printing stays manual, unsaid.
    test::LoopbackPrinter printer(test::PrinterBehaviour::resetsAtOnce);
    useLanPrinter(printer.port());
    snacks.clear();
    errors.clear();
    accept(QStringLiteral("ORD-2"));
    EXPECT_EQ(snacks, QStringList());
    EXPECT_EQ(errors, QStringList());
    EXPECT_EQ(printer.connections(), 0);

    // Switched on, with a printer that takes the connection and resets: it
    // was reached, and the job may be partly printed.
    await(saveNexaAutoPrintKotOnAcceptSetting(restaurantId, true));
    accept(QStringLiteral("ORD-3"));
    EXPECT_EQ(storedStatus(ids.at(2)), QStringLiteral("accepted"));
    EXPECT_EQ(errors, QStringList{QStringLiteral("Could not print through selected printer mode: The printer closed the connection "
                                                 "before confirming the job; it may be partly printed. Check the paper and print "
                                                 "again.")});
    EXPECT_EQ(shownNotice(), errors.value(0));
    EXPECT_GE(printer.connections(), 1);
    EXPECT_EQ(printedEntries(), 0) << "a dropped job is not on record as printed";
}

} // namespace
} // namespace kobu::test
