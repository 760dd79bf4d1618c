/*
 * Opens the orders tab's dialogs for cancelling, picking a day, naming an owner and splitting a
 * payment, and checks what each leaves in the notice, the tab and the store. A test seeds its rows
 * first, then shows the tab and settles it, because the cards it clicks come from that load. The
 * click that opens a dialog is followed by awaitDialog, and the typing is queued with
 * fromInsideTheLoop so that it runs while the dialog is open. Results arrive later through the
 * event loop, so they are polled with waitUntil before the exact checks. The tab, the acting user
 * and the restaurant are shared fixture state, which tests with several cases must put back
 * between cases.
 */
#include "app/features/orders/orders_tab_state.h"
#include "app/features/orders/ui/order_detail_view.h"
#include "app/features/orders/ui/orders_list_card.h"
#include "app/features/orders/ui/orders_list_view.h"
#include "app/shared/utils/row_values.h"
#include "app/shared/widgets/top_activity_snack.h"
#include "backend/embedded/store.h"
#include "tests/app/features/orders/orders_page_fixture.h"
#include "tests/support/member_access.h"
#include "tests/support/test_support.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QLabel>
#include <QDateEdit>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace kobu::test {
namespace {

// Each dialog is met as a user meets it: opened by the real button of the
// tab, typed into and closed by its own button from inside the running event
// loop (a 0 ms timer), then the notice and the store are checked while the
// loop keeps running.
class OrdersTabDialogsTest : public OrdersPageFixture {
protected:
    // From the list, a click on the card opens the order.
    void openOrder(const QString& orderNumber)
    {
        OrdersListCard* target = card(orderNumber);
        // A failed ASSERT returns from this helper only, so the calling test carries on from the
        // list and fails at its next step.
        ASSERT_NE(target, nullptr) << orderNumber.toStdString();
        // The click lands 20 pixels in and 10 down from the card's top left corner; without a
        // position mouseClick would take the centre.
        QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(20, 10));
        ASSERT_TRUE(waitUntil([this] { return tab->currentPage() == tab->detailView(); }));
    }

    // ORD-9, completed with a bill of 250, and its split payment's dialog
    // opened through the detail page's button.
    QDialog* openSplitPayment(QString* orderId)
    {
        // The order has to be stored before showTab, as openOrder below looks for its card
        // straight after the tab has settled.
        const Row order = seedOrder(9, QStringLiteral("served"), manualClock->nowUtc(), {{QStringLiteral("order_completed"), true}});
        *orderId = order.value(QStringLiteral("id")).toString();
        showTab(QStringLiteral("manager"));
        settle();
        openOrder(QStringLiteral("ORD-9"));
        QTest::mouseClick(buttonWithText(tab->detailView(), QStringLiteral("Half UPI + Cash")), Qt::LeftButton);
        // The result may be null when no such dialog appears, so callers put it in a QPointer and
        // assert on it before they queue any typing.
        return awaitDialog(QStringLiteral("UPI amount"));
    }

    // Counts the rows of the whole table, for all users and restaurants together. It runs as the
    // store itself and not as the manager under test. A query that gives no row comes back as -1,
    // which no case expects, so it cannot pass for an empty table.
    qint64 passcodeAttempts()
    {
        return store()
            .runAsStoreNow([](StoreTransaction& transaction, const QVariantMap&) {
                StoreStatement count = transaction.sql(QStringLiteral("SELECT COUNT(*) FROM passcode_attempts"));
                return count.next() ? count.value(0) : QVariant(-1);
            })
            .toLongLong();
    }
};

// Three orders meet the same dialog in turn: a wrong passcode, the right one sent with the Return
// key, and a right one typed but then abandoned with the dialog's own Cancel button.
TEST_F(OrdersTabDialogsTest, CancellingWithThePasscodeDialog)
{
    struct Case {
        const char* typed;
        const char* press; // a button's text, or "Return"
        // An empty text means that no notice may appear at all.
        const char* notice;
        const char* storedStatus;
        // Rows in the attempts table after this case, including what the earlier cases left there.
        qint64 attempts;
    };
    // The order of the cases matters for the attempts. The wrong 0000 leaves 1 row, the right 7316
    // brings the count from 1 back to 0, and the abandoned dialog adds none, so it stays 0.
    const Case cases[] = {
        {"0000", "Confirm", "Wrong Passcode", "preparing", 1},
        {"7316", "Return", "Order cancelled.", "cancelled", 0},
        {"7316", "Cancel", "", "preparing", 0},
    };
    // The index ties everything together: cases[i] works on ids[i], which is order ORD-31 plus i,
    // so case 2 cancels nothing on ORD-33.
    QStringList ids;
    for (int i = 0; i < 3; ++i)
        ids << seedOrder(31 + i, QStringLiteral("preparing"), manualClock->nowUtc().addSecs(-60 * i)).value(QStringLiteral("id")).toString();
    showTab(QStringLiteral("manager"));
    settle();

    for (int i = 0; i < 3; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(std::string(c.typed) + " " + c.press);
        // The notice of the case before would otherwise still be showing, and would break the case
        // that expects none.
        hideKobuTopActivitySnack();
        openOrder(QStringLiteral("ORD-%1").arg(31 + i));
        QTest::mouseClick(buttonWithText(tab->detailView(), QStringLiteral("Cancel")), Qt::LeftButton);
        // The QPointer turns null when the dialog is destroyed, which is how the wait further down
        // learns that it has closed. A plain pointer would be left dangling.
        QPointer<QDialog> dialog = awaitDialog(QStringLiteral("Admin Passcode"));
        ASSERT_TRUE(dialog);
        // Both captures are copies, since the lambda runs later from the event loop and not at
        // this call.
        fromInsideTheLoop([dialog, c] {
            // The title is inside the dialog, not only on a window frame.
            auto* title = dialog->findChild<QLabel*>(QStringLiteral("dialogTitle"));
            ASSERT_NE(title, nullptr);
            EXPECT_EQ(title->text(), QStringLiteral("Admin Passcode"));
            EXPECT_TRUE(title->isVisible());
            auto* field = dialog->findChild<QLineEdit*>();
            EXPECT_EQ(field->echoMode(), QLineEdit::Password);
            QTest::keyClicks(field, QLatin1String(c.typed));
            // Return is sent to the text field, so this case also shows that the dialog can be
            // confirmed without touching a button.
            if (QLatin1String(c.press) == QLatin1String("Return"))
                QTest::keyClick(field, Qt::Key_Return);
            else
                QTest::mouseClick(buttonWithText(dialog, QLatin1String(c.press)), Qt::LeftButton);
        });
        EXPECT_TRUE(waitUntil([&] { return !dialog; }));
        // With no notice expected there is nothing to wait for; the comparison after settle then
        // catches one that turns up late.
        if (*c.notice) {
            EXPECT_TRUE(waitUntil([&] { return shownNotice() == QLatin1String(c.notice); })) << shownNotice().toStdString();
        }
        // Lets the remaining work finish before the exact checks, so a second notice or a late
        // write to the order would show up in them.
        settle();
        EXPECT_EQ(shownNotice(), QLatin1String(c.notice));
        EXPECT_EQ(storedStatus(ids[i]), QLatin1String(c.storedStatus));
        EXPECT_EQ(passcodeAttempts(), c.attempts);
        EXPECT_FALSE(tab->state()->isSaving());
        // Goes back from the detail to the list, where openOrder looks for the card of the next
        // case.
        tab->state()->handleShellBackButton();
        processEvents();
    }
}

// A manager with the right passcode during a lock is told about the lock,
// not that the passcode is wrong: for their own tries and the restaurant's.
TEST_F(OrdersTabDialogsTest, CancellingDuringALockShowsTheStoresText)
{
    // The two locks are reached separately. In the first case the manager fails 5 times and nobody
    // else does; in the second 4 other managers fail 5 times each, 20 tries in all, and this
    // manager has none.
    struct Case {
        const char* whose;
        int otherManagers; // five wrong tries each
        int ownWrongTries;
        const char* notice;
    } cases[] = {
        {"own tries", 0, 5, "Too many wrong passcode attempts. Try again in 15 minutes."},
        {"the restaurant's", 4, 0, "Too many wrong passcode attempts at this restaurant. Try again in 15 minutes."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.whose);
        // Drops the user of the case before, then gives each case a restaurant of its own. Wrong
        // tries collected at one restaurant therefore do not count towards the other's lock, and
        // ORD-41 can be used twice.
        actAs({});
        restaurantId = createRestaurant(QStringLiteral("Kitchen %1").arg(c.otherManagers));
        const QString order = seedOrder(41, QStringLiteral("preparing"), manualClock->nowUtc()).value(QStringLiteral("id")).toString();
        guessPasscodeAsNewManagers(*this, restaurantId, c.otherManagers);
        showTab(QStringLiteral("manager"));
        settle();
        // These tries go straight to the store's function and not through the dialog, so the
        // dialog opened below is the first one this manager sees.
        for (int attempt = 0; attempt < c.ownWrongTries; ++attempt)
            await(backend().rpc(QStringLiteral("verify_branding_admin_passcode"), {{"p_restaurant_id", restaurantId}, {"p_passcode", "0000"}}));

        hideKobuTopActivitySnack();
        openOrder(QStringLiteral("ORD-41"));
        QTest::mouseClick(buttonWithText(tab->detailView(), QStringLiteral("Cancel")), Qt::LeftButton);
        QPointer<QDialog> dialog = awaitDialog(QStringLiteral("Admin Passcode"));
        ASSERT_TRUE(dialog);
        fromInsideTheLoop([dialog] {
            // This is the passcode that cancels an order in the test above, so a refusal here
            // comes from the lock and not from the typing.
            QTest::keyClicks(dialog->findChild<QLineEdit*>(), QStringLiteral("7316"));
            QTest::mouseClick(buttonWithText(dialog, QStringLiteral("Confirm")), Qt::LeftButton);
        });
        EXPECT_TRUE(waitUntil([&] { return !dialog; }));
        EXPECT_TRUE(waitUntil([&] { return shownNotice() == QLatin1String(c.notice); })) << shownNotice().toStdString();
        // The same text must also reach the fixture's list of errors, and the order must keep its
        // status although the passcode was right.
        EXPECT_EQ(errors.last(), QLatin1String(c.notice));
        EXPECT_EQ(storedStatus(order), QStringLiteral("preparing"));
        hideKobuTopActivitySnack();
        // The old tab belongs to this case's restaurant; it goes away before the next case creates
        // another one and shows a new tab.
        tab.reset();
    }
}

// Types the day with the keyboard. Only ORD-1 is listed at first, as ORD-2 is three days old, and
// after the pick only ORD-2 may be listed.
TEST_F(OrdersTabDialogsTest, ShowOrdersOpensThePickedDay)
{
    const QDateTime now = manualClock->nowUtc();
    seedOrder(1, QStringLiteral("pending"), now);
    seedOrder(2, QStringLiteral("served"), now.addDays(-3));
    showTab(QStringLiteral("waiter"));
    settle();
    ASSERT_EQ(tab->listView()->cards().size(), 1);

    QTest::mouseClick(buttonWithText(tab->listView(), QStringLiteral("Show Orders")), Qt::LeftButton);
    QPointer<QDialog> dialog = awaitDialog(QStringLiteral("Show Orders"));
    ASSERT_TRUE(dialog);
    fromInsideTheLoop([dialog] {
        auto* field = dialog->findChild<QDateEdit*>();
        field->setFocus();
        // Three days back, on the day section.
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(field, Qt::Key_Down);
        // The button in the list has the same text, so the search has to start from the dialog to
        // press the right one.
        QTest::mouseClick(buttonWithText(dialog, QStringLiteral("Show Orders")), Qt::LeftButton);
    });
    // The clock gives UTC while the dialog deals in local days, so the expected date is taken
    // after the conversion.
    const QDate picked = now.toLocalTime().date().addDays(-3);
    // Both conditions are needed: the cards are complete only when the chosen day is set and its
    // load has ended.
    EXPECT_TRUE(waitUntil([&] { return tab->state()->historyDate() == picked && !tab->state()->isLoading(); }));
    processEvents();
    QStringList shown;
    for (OrdersListCard* listed : tab->listView()->cards())
        shown << listed->order().order_number;
    EXPECT_EQ(shown, QStringList{QStringLiteral("ORD-2")});
}

// Picks the day on the calendar and checks its limits: the first selectable day is 1 January 2020
// and the last is today, which is also the day selected at the start.
TEST_F(OrdersTabDialogsTest, ShowOrdersPicksTheDayOnACalendarWithinItsRange)
{
    const QDateTime now = manualClock->nowUtc();
    const QDate today = now.toLocalTime().date();
    seedOrder(1, QStringLiteral("pending"), now);
    seedOrder(2, QStringLiteral("served"), now.addDays(-2));
    showTab(QStringLiteral("cook"));
    settle();

    QTest::mouseClick(buttonWithText(tab->listView(), QStringLiteral("Show Orders")), Qt::LeftButton);
    QPointer<QDialog> dialog = awaitDialog(QStringLiteral("Show Orders"));
    ASSERT_TRUE(dialog);
    fromInsideTheLoop([dialog, today] {
        auto* calendar = dialog->findChild<QCalendarWidget*>();
        // A failed ASSERT in here leaves only the lambda. The dialog then stays open and the wait
        // for the picked day fails as well.
        ASSERT_NE(calendar, nullptr);
        EXPECT_TRUE(calendar->isVisible());
        EXPECT_EQ(calendar->minimumDate(), QDate(2020, 1, 1));
        EXPECT_EQ(calendar->maximumDate(), today);
        EXPECT_EQ(calendar->selectedDate(), today);
        // The days are keys on the calendar's grid: tomorrow is out of
        // reach, two days back is not.
        auto* grid = calendar->findChild<QAbstractItemView*>();
        ASSERT_NE(grid, nullptr);
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Right);
        EXPECT_EQ(calendar->selectedDate(), today);
        // The key to the right changed nothing, so two steps to the left from today end at today
        // minus 2, the day ORD-2 was seeded on.
        QTest::keyClick(grid, Qt::Key_Left);
        QTest::keyClick(grid, Qt::Key_Left);
        EXPECT_EQ(calendar->selectedDate(), today.addDays(-2));
        // The typed form follows the calendar.
        EXPECT_EQ(dialog->findChild<QDateEdit*>()->date(), today.addDays(-2));
        QTest::mouseClick(buttonWithText(dialog, QStringLiteral("Show Orders")), Qt::LeftButton);
    });
    EXPECT_TRUE(waitUntil([&] { return tab->state()->historyDate() == today.addDays(-2) && !tab->state()->isLoading(); }));
    processEvents();
    QStringList shown;
    for (OrdersListCard* listed : tab->listView()->cards())
        shown << listed->order().order_number;
    EXPECT_EQ(shown, QStringList{QStringLiteral("ORD-2")});
}

// Two owners make the choice visible: the dialog starts on Arun, so a tab stored for Zara proves
// that the selection was used and not the default.
TEST_F(OrdersTabDialogsTest, MarkOwnerTabFromTheCard)
{
    for (const auto& [name, share] : {std::pair{"Arun", 60.0}, std::pair{"Zara", 40.0}}) {
        seedOne(QStringLiteral("kobu_restaurant_owners"), {{QStringLiteral("restaurant_id"), restaurantId},
                                                           {QStringLiteral("name"), QLatin1String(name)},
                                                           {QStringLiteral("share_percent"), share},
                                                           {QStringLiteral("is_active"), true}});
    }
    const Row order = seedOrder(7, QStringLiteral("ready"), manualClock->nowUtc());
    showTab(QStringLiteral("manager"));
    settle();

    // The button is pressed on the card in the list, without opening the order's detail first.
    ASSERT_TRUE(clickStage(card(QStringLiteral("ORD-7")), QStringLiteral("Owner Tab")));
    QPointer<QDialog> dialog = awaitDialog(QStringLiteral("Select Owner"));
    ASSERT_TRUE(dialog);
    fromInsideTheLoop([dialog] {
        auto* owners = dialog->findChild<QComboBox*>();
        EXPECT_EQ(owners->currentText(), QStringLiteral("Arun"));
        owners->setFocus();
        // One step down moves the closed combo box from Arun to Zara.
        QTest::keyClick(owners, Qt::Key_Down);
        QTest::mouseClick(buttonWithText(dialog, QStringLiteral("Mark Owner Tab")), Qt::LeftButton);
    });
    EXPECT_TRUE(waitUntil([&] { return shownNotice() == QStringLiteral("ORD-7 marked as Owner Tab for Zara."); }))
        << shownNotice().toStdString();
    const QString orderId = order.value(QStringLiteral("id")).toString();
    EXPECT_EQ(storedStatus(orderId), QStringLiteral("tabbed"));
    // There is no filter here, so a second tab written by mistake would make the count wrong.
    const Rows tabs = await(service(QStringLiteral("kobu_owner_tabs")).select(QStringLiteral("order_id, owner_id")).execute());
    ASSERT_EQ(tabs.size(), 1);
    // The owner's id is not kept when the row is seeded, so it is looked up by name for the
    // comparison.
    const Row zara = await(service(QStringLiteral("kobu_restaurant_owners")).eq(QStringLiteral("name"), QStringLiteral("Zara")).single());
    EXPECT_EQ(tabs.first().value(QStringLiteral("owner_id")), zara.value(QStringLiteral("id")));
}

// The dialog suggests half the bill, 250 / 2 = 125. With 100 typed instead, the cash part is
// worked out as 250 - 100 = 150.
TEST_F(OrdersTabDialogsTest, TheSplitPaymentAsksTheUpiAmount)
{
    QString orderId;
    QPointer<QDialog> dialog = openSplitPayment(&orderId);
    ASSERT_TRUE(dialog);
    fromInsideTheLoop([dialog] {
        auto* field = dialog->findChild<QLineEdit*>();
        EXPECT_EQ(field->text(), QStringLiteral("125"));
        // Selecting the suggested text makes the typing replace it; otherwise the new digits would
        // be added to 125.
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("100"));
        QTest::mouseClick(buttonWithText(dialog, QStringLiteral("Save")), Qt::LeftButton);
    });
    Row stored;
    // The order is read afresh on each turn, and an empty payment method means the write has not
    // arrived. The last row read stays in stored for the checks below.
    EXPECT_TRUE(waitUntil([&] {
        stored = await(service(QStringLiteral("orders")).eq(QStringLiteral("id"), orderId).single());
        return !stringValue(stored.value(QStringLiteral("payment_method"))).isEmpty();
    }));
    EXPECT_EQ(stringValue(stored.value(QStringLiteral("payment_method"))), QStringLiteral("Half UPI and Half Cash"));
    EXPECT_DOUBLE_EQ(doubleValue(stored.value(QStringLiteral("payment_upi_amount"))), 100.0);
    EXPECT_DOUBLE_EQ(doubleValue(stored.value(QStringLiteral("payment_cash_amount"))), 150.0);
    EXPECT_TRUE(waitUntil([&] { return labelTexts(tab->detailView()).contains(QStringLiteral("UPI: INR 100.00")); }))
        << labelTexts(tab->detailView()).join(QStringLiteral(" | ")).toStdString();
}

// A UPI part that is no amount from 0 to the bill keeps the dialog open with
// a message naming it; nothing is stored until it is mended.
TEST_F(OrdersTabDialogsTest, TheSplitPaymentRefusesAUpiAmountThatDoesNotRead)
{
    QString orderId;
    QPointer<QDialog> dialog = openSplitPayment(&orderId);
    ASSERT_TRUE(dialog);
    // The upper limit in the message is the bill itself, formatted with the same helper as other
    // amounts.
    const QString refused = QStringLiteral("Enter a valid UPI amount, from 0 to ") + formatCurrency(250) + QLatin1Char('.');
    // Each text fails differently: no number, below 0, above the bill of 250, too large for a
    // double, a value that compares false with both limits, and a number with words in front.
    for (const char* typed : {"abc", "-10", "300", "1e999", "nan", "Rs. 100"}) {
        SCOPED_TRACE(typed);
        // A refused amount leaves the dialog open, so there is no closing to wait for. The flag
        // tells that the queued typing has run, and the message is read only after that.
        bool pressed = false;
        fromInsideTheLoop([dialog, typed, &pressed] {
            auto* field = dialog->findChild<QLineEdit*>();
            field->selectAll();
            QTest::keyClick(field, Qt::Key_Backspace);
            QTest::keyClicks(field, QLatin1String(typed));
            QTest::mouseClick(buttonWithText(dialog, QStringLiteral("Save")), Qt::LeftButton);
            pressed = true;
        });
        ASSERT_TRUE(waitUntil([&] { return pressed; }));
        processEvents();
        ASSERT_TRUE(dialog && dialog->isVisible());
        auto* message = dialog->findChild<QLabel*>(QStringLiteral("upi-amount-error"));
        ASSERT_NE(message, nullptr);
        EXPECT_TRUE(message->isVisible());
        EXPECT_EQ(message->text(), refused);
        // The refused text stays in the field as typed, ready to be corrected.
        EXPECT_EQ(dialog->findChild<QLineEdit*>()->text(), QLatin1String(typed));
        EXPECT_TRUE(stringValue(await(service(QStringLiteral("orders")).eq(QStringLiteral("id"), orderId).single())
                                    .value(QStringLiteral("payment_method")))
                        .isEmpty());
    }
    // The whole bill is still an allowed UPI part. Typing 250 and pressing Return closes the
    // matter in the same dialog, with 250 - 250 = 0 left for cash.
    fromInsideTheLoop([dialog] {
        auto* field = dialog->findChild<QLineEdit*>();
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("250"));
        QTest::keyClick(field, Qt::Key_Return);
    });
    Row stored;
    EXPECT_TRUE(waitUntil([&] {
        stored = await(service(QStringLiteral("orders")).eq(QStringLiteral("id"), orderId).single());
        return !stringValue(stored.value(QStringLiteral("payment_method"))).isEmpty();
    }));
    EXPECT_DOUBLE_EQ(doubleValue(stored.value(QStringLiteral("payment_upi_amount"))), 250.0);
    EXPECT_DOUBLE_EQ(doubleValue(stored.value(QStringLiteral("payment_cash_amount"))), 0.0);
}

} // namespace
} // namespace kobu::test
