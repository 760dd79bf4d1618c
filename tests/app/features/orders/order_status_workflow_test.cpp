/*
 * Checks which role may move an order to which stage, and what the tab state does when such a
 * press is made. The rule tests call plain functions. The workflow tests open the tab with one
 * stored order, call updateOrderStatus and compare the shown list, the stored row and the
 * messages. The new stage is shown while the write runs; a failed write takes it back, and a
 * success mutes realtime events for a while. Cancelling goes through a passcode prompt and a
 * backend procedure instead. Timing runs on the manual clock, so tests must advance it themselves.
 */
#include "app/features/orders/order_status.h"
#include "app/features/orders/ui/order_status_pill.h"
#include "app/features/orders/orders_tab_state.h"
#include "app/shared/printer/thermal_printer_settings.h"
#include "app/shared/utils/row_values.h"
#include "backend/client/backend.h"
#include "tests/app/features/orders/orders_test_support.h"
#include "tests/support/test_support.h"

namespace kobu::test {
namespace {

// Spelled as the UI shows them, in the order of the workflow. Cancelled is left out because it is
// not a stage on that line.
const QStringList kTargets{QStringLiteral("Pending"), QStringLiteral("Accepted"), QStringLiteral("Preparing"),
                           QStringLiteral("Ready"), QStringLiteral("Served")};

// Targets a role may press, one letter each: P Pending, A Accepted,
// C Preparing, R Ready, S Served.
QString pressable(const QString& role, const OrderSummary& order)
{
    QString letters;
    // Letters and kTargets are paired by index, so both must keep the same order and length. A
    // target added without a letter would read past the end of this string.
    const QString codes = QStringLiteral("PACRS");
    for (int i = 0; i < kTargets.size(); ++i) {
        if (roleCanPressOrderStatusAction(role, order, kTargets.at(i)))
            letters += codes.at(i);
    }
    return letters;
}

TEST(OrderStatusRules, RoleAndStageDecideWhichButtonsPress)
{
    struct Case {
        const char* status;
        bool completed;
        const char* admin;
        const char* manager;
        const char* waiter;
        const char* cook;
    };
    // A press needs both the role's right and a fitting stage. A waiter holds A and S, yet has
    // nothing to press at Preparing, because Accepted is already passed and Served opens at Ready.
    // The current stage can often be pressed again, and Served may step back to Ready, hence RS
    // for an admin on a served order. Completed, cancelled and unknown orders offer nothing to
    // anyone.
    const Case cases[] = {
        {"Pending", false, "PACRS", "PACRS", "A", "CR"},
        {"Accepted", false, "ACRS", "ACRS", "A", "CR"},
        {"Preparing", false, "CRS", "CRS", "", "CR"},
        {"Ready", false, "RS", "RS", "S", "R"},
        {"Served", false, "RS", "RS", "", "R"},
        {"Tabbed", true, "", "", "", ""},
        {"Cancelled", false, "", "", "", ""},
        {"Ready", true, "", "", "", ""},
        {"Unknown", false, "", "", "", ""},
    };
    for (const Case& c : cases) {
        OrderSummary order;
        order.status = QLatin1String(c.status);
        order.order_completed = c.completed;
        SCOPED_TRACE(std::string(c.status) + (c.completed ? " completed" : ""));
        EXPECT_EQ(pressable(QStringLiteral("admin"), order), QLatin1String(c.admin));
        EXPECT_EQ(pressable(QStringLiteral("manager"), order), QLatin1String(c.manager));
        EXPECT_EQ(pressable(QStringLiteral("waiter"), order), QLatin1String(c.waiter));
        EXPECT_EQ(pressable(QStringLiteral("cook"), order), QLatin1String(c.cook));
        // An unknown role gets no button at any stage.
        EXPECT_EQ(pressable(QStringLiteral("none"), order), QString());
    }
    // This check looks at the role alone, not at the order's stage, and it ignores letter case and
    // outer spaces in the target.
    EXPECT_TRUE(roleCanUseOrderStatusAction(QStringLiteral("waiter"), QStringLiteral(" SERVED ")));
    EXPECT_FALSE(roleCanUseOrderStatusAction(QStringLiteral("cook"), QStringLiteral("Served")));
}

TEST(OrderStatusRules, VocabularyAndMoves)
{
    EXPECT_EQ(uiStatusToDb(QStringLiteral("Tabbed")), QStringLiteral("tabbed"));
    // The lower-case name is not recognised as a UI status here, and what is not recognised is
    // stored as pending.
    EXPECT_EQ(uiStatusToDb(QStringLiteral("accepted")), QStringLiteral("pending"));
    // Cancelled has no place on the line of stages, so callers must expect -1.
    EXPECT_EQ(orderStatusIndex(QStringLiteral("Cancelled")), -1);
    EXPECT_EQ(statusBackground(QStringLiteral("Ready")), QColor(0xD1, 0xFA, 0xE5));
    // An unknown status still gets a colour, so a pill can be drawn for it.
    EXPECT_EQ(statusForeground(QStringLiteral("odd")), QColor(0x55, 0x55, 0x5F));
    // A served order can still be cancelled, but a cancelled one cannot be cancelled again.
    EXPECT_TRUE(canMoveOrderStatus(QStringLiteral("Served"), QStringLiteral("Cancelled")));
    EXPECT_FALSE(canMoveOrderStatus(QStringLiteral("Cancelled"), QStringLiteral("Cancelled")));
    EXPECT_FALSE(canMoveOrderStatus(QStringLiteral("Ready"), QStringLiteral("Accepted")));
    EXPECT_FALSE(canMoveOrderStatus(QStringLiteral("Served"), QStringLiteral("Preparing")));
}

class OrderStatusWorkflowTest : public OrdersFixture {
protected:
    // Opens the tab for the role with one order of today in the list.
    OrderSummary openWithOrder(const QString& role, const QString& stored, const Row& extra = {})
    {
        // The tab opens before the row is seeded, so the list is loaded again to find the order.
        // The result is a copy that keeps the stage it was loaded with, and the test with changes
        // made elsewhere uses it as an outdated view.
        openTab(role);
        const Row row = seedOrder(5, stored, manualClock->nowUtc(), extra);
        return reloadedOrder(*state, row.value(QStringLiteral("id")).toString());
    }
};

TEST_F(OrderStatusWorkflowTest, APressWritesTheStageAndMutesItsOwnEcho)
{
    const OrderSummary order = openWithOrder(QStringLiteral("cook"), QStringLiteral("pending"));
    // Taken after the tab has opened and loaded, so that later loads alone are counted.
    const int loadsBefore = loadsStarted;
    QStringList shownWhileSaving;
    // Notes the stage shown at each change signal during the save. The first entry proves that the
    // list moves to Preparing before the write has finished.
    QObject::connect(state.get(), &OrdersTabState::changed, [this, &shownWhileSaving] {
        if (state->isSaving())
            shownWhileSaving << findLoaded(state->orders().first().id)->status;
    });

    // Read before the press, so the echo is counted even if it arrives before the write returns.
    const int eventsBefore = eventsSeen;
    await(state->updateOrderStatus(order, QStringLiteral("Preparing")));
    EXPECT_EQ(shownWhileSaving.value(0), QStringLiteral("Preparing"));
    EXPECT_EQ(storedStatus(order.id), QStringLiteral("preparing"));
    EXPECT_EQ(state->orders().first().status, QStringLiteral("Preparing"));
    EXPECT_FALSE(state->isSaving());
    EXPECT_TRUE(errors.isEmpty());

    // The echo arrives inside the quiet window and reloads nothing then.
    awaitEvents(eventsBefore + 1);
    EXPECT_FALSE(state->isRefreshPending());
    // The quiet window is 2000 long on the manual clock. At 1999 nothing has loaded; one more step
    // makes a refresh pending, and 850 later it runs, giving exactly one load however the echo was
    // hidden.
    manualClock->advance(1999);
    settle();
    EXPECT_EQ(loadsStarted, loadsBefore);
    // The window ends with one look at what it hid.
    manualClock->advance(1);
    EXPECT_TRUE(state->isRefreshPending());
    manualClock->advance(850);
    settle();
    EXPECT_EQ(loadsStarted, loadsBefore + 1);
    EXPECT_EQ(state->orders().first().status, QStringLiteral("Preparing"));
}

TEST_F(OrderStatusWorkflowTest, ALockedStageIsRefusedWithoutWriting)
{
    const OrderSummary order = openWithOrder(QStringLiteral("waiter"), QStringLiteral("preparing"));
    // A waiter may press Served at Ready but not at Preparing, so the state refuses before
    // anything is written.
    await(state->updateOrderStatus(order, QStringLiteral("Served")));
    EXPECT_EQ(errors, QStringList{QStringLiteral("This status is locked for the current order stage.")});
    EXPECT_EQ(storedStatus(order.id), QStringLiteral("preparing"));
}

TEST_F(OrderStatusWorkflowTest, AFailedWritePutsThePreviousStageBack)
{
    const OrderSummary order = openWithOrder(QStringLiteral("waiter"), QStringLiteral("ready"));
    // Signing out after the order was loaded lets the press pass the role and stage rules and fail
    // at the backend.
    actAs(QString());
    await(state->updateOrderStatus(order, QStringLiteral("Served")));

    EXPECT_EQ(errors, QStringList{QStringLiteral("Could not update order: Not signed in.")});
    EXPECT_EQ(state->orders().first().status, QStringLiteral("Ready"));
    EXPECT_FALSE(state->isSaving());
    // The quiet window must be lifted too. No echo of its own will follow a failed write, and
    // leaving the window open would hide changes made by others.
    EXPECT_EQ(state->ignoreRealtimeUntil(), std::nullopt);
    EXPECT_EQ(storedStatus(order.id), QStringLiteral("ready"));
}

TEST_F(OrderStatusWorkflowTest, APressOnAnOrderChangedElsewhereIsRefusedAndReloaded)
{
    struct Case {
        const char* name;
        Row elsewhere;
        const char* storedAfter;
        const char* shownAfter;
    };
    const Case cases[] = {
        {"cancelled", {{QStringLiteral("status"), QStringLiteral("cancelled")}}, "cancelled", "Cancelled"},
        {"completed", {{QStringLiteral("status"), QStringLiteral("served")}, {QStringLiteral("order_completed"), true}}, "served", "Served"},
        {"moved on", {{QStringLiteral("status"), QStringLiteral("ready")}}, "ready", "Ready"},
    };
    const OrderSummary order = openWithOrder(QStringLiteral("manager"), QStringLiteral("pending"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        errors.clear();
        // Writes the row directly, past the tab state, as another device would.
        await(service(QStringLiteral("orders")).eq(QStringLiteral("id"), order.id).update(c.elsewhere));
        // The screen still shows the order as Pending.
        await(state->updateOrderStatus(order, QStringLiteral("Accepted")));
        EXPECT_EQ(errors, QStringList{QStringLiteral("This order was changed on another device. Reloaded.")});
        EXPECT_EQ(storedStatus(order.id), QLatin1String(c.storedAfter));
        EXPECT_EQ(state->orders().first().status, QLatin1String(c.shownAfter));
        EXPECT_FALSE(state->isSaving());
        // From Pending to Accepted would be a first acceptance, so this shows that a refused press
        // prints no kitchen ticket.
        EXPECT_TRUE(state->printedKots.isEmpty());
        // Puts the row back to the stage held in the shared order copy, so the next case starts
        // from the same point.
        await(service(QStringLiteral("orders"))
                  .eq(QStringLiteral("id"), order.id)
                  .update({{QStringLiteral("status"), QStringLiteral("pending")}, {QStringLiteral("order_completed"), false}}));
    }
}

TEST_F(OrderStatusWorkflowTest, AFirstAcceptanceReadsTheKotSwitch)
{
    struct Case {
        const char* stored;
        bool switchOn;
        int kots;
    };
    // A ticket needs both the switch and a real move to Accepted. Pressing Accepted on an order
    // already accepted prints nothing even with the switch on.
    const Case cases[] = {{"pending", true, 1}, {"pending", false, 0}, {"accepted", true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.stored) + (c.switchOn ? " on" : " off"));
        const OrderSummary order = openWithOrder(QStringLiteral("waiter"), QLatin1String(c.stored));
        // Saved after the tab has opened, so a value read once at opening could be out of date by
        // the time of the press.
        await(saveNexaAutoPrintKotOnAcceptSetting(restaurantId, c.switchOn));
        await(state->updateOrderStatus(order, QStringLiteral("Accepted")));
        EXPECT_EQ(storedStatus(order.id), QStringLiteral("accepted"));
        ASSERT_EQ(state->printedKots.size(), c.kots);
        if (c.kots) {
            // The ticket is made from the order as accepted, not from the pending one that was
            // pressed.
            EXPECT_EQ(state->printedKots.first().status, QStringLiteral("Accepted"));
        }
        EXPECT_TRUE(errors.isEmpty());
        // The tab is closed before its order is deleted. The row must go because the next case
        // seeds an order with the same number.
        state.reset();
        await(service(QStringLiteral("orders")).eq(QStringLiteral("id"), order.id).remove());
    }
}

TEST_F(OrderStatusWorkflowTest, CancellationChecksThePasscodeBeforeCallingTheBackend)
{
    struct Case {
        std::optional<QString> typed;
        const char* error;
    };
    // "12a4" has four characters but not four digits, so it earns the message. Blank text and no
    // answer at all end the cancellation without a word.
    const Case cases[] = {
        {QStringLiteral("12a4"), "Enter the 4-digit admin passcode."},
        {QStringLiteral("   "), ""},
        {std::nullopt, ""},
    };
    const OrderSummary order = openWithOrder(QStringLiteral("admin"), QStringLiteral("accepted"));
    for (const Case& c : cases) {
        errors.clear();
        prompts.passcodes.push_back(c.typed);
        await(state->updateOrderStatus(order, QStringLiteral("Cancelled")));
        // Joining the errors compares the whole list at once: an empty text means that none was
        // reported.
        EXPECT_EQ(errors.join(QString()), QLatin1String(c.error));
        EXPECT_EQ(storedStatus(order.id), QStringLiteral("accepted"));
    }
    // One prompt per case, so an invalid answer does not make the state ask again.
    EXPECT_EQ(prompts.passcodeRequests, 3);
}

TEST_F(OrderStatusWorkflowTest, APaidOrderIsNotCancelledAndNoPasscodeIsAsked)
{
    const OrderSummary order = openWithOrder(QStringLiteral("manager"), QStringLiteral("served"),
                                             {{QStringLiteral("payment_completed"), true}});
    // Calls the cancellation directly. The payment check has to come before the prompt, which the
    // count of 0 requests confirms.
    await(state->cancelOrderWithPasscode(order));
    EXPECT_EQ(errors, QStringList{QStringLiteral("Payment completed orders cannot be cancelled.")});
    EXPECT_EQ(prompts.passcodeRequests, 0);
}

TEST_F(OrderStatusWorkflowTest, CancellationWithTheDefaultPasscode)
{
    const OrderSummary order = openWithOrder(QStringLiteral("manager"), QStringLiteral("preparing"));
    prompts.passcodes.push_back(QStringLiteral("7316"));
    await(state->updateOrderStatus(order, QStringLiteral("Cancelled")));
    EXPECT_FALSE(state->isSaving());

    bool procedureExists = true;
    // Calls the procedure without arguments, just to learn whether it exists. PGRST202 is
    // PostgREST's code for a function it cannot find; any other error means that something was
    // there to answer.
    try {
        await(backend().rpc(QStringLiteral("cancel_order_with_admin_passcode"), {}));
    } catch (const BackendError& error) {
        procedureExists = error.code() != QLatin1String("PGRST202");
    }
    if (!procedureExists) {
        // Until the store offers the procedure the call fails like any refusal.
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors.first().startsWith(QStringLiteral("Cancel failed: "))) << errors.first().toStdString();
        EXPECT_EQ(storedStatus(order.id), QStringLiteral("preparing"));
        return;
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QStringLiteral("; ")).toStdString();
    EXPECT_EQ(snacks.last(), QStringLiteral("Order cancelled."));
    EXPECT_EQ(storedStatus(order.id), QStringLiteral("cancelled"));
    EXPECT_EQ(state->orders().first().status, QStringLiteral("Cancelled"));

    // A cancelled order takes no other stage.
    await(state->updateOrderStatus(state->orders().first(), QStringLiteral("Served")));
    EXPECT_EQ(storedStatus(order.id), QStringLiteral("cancelled"));

    // A wrong passcode on another order.
    const Row other = seedOrder(6, QStringLiteral("pending"), manualClock->nowUtc());
    // The second order was seeded while the tab was open, so it has to be loaded before findLoaded
    // is used. The pointer that gives is dereferenced at once and must not be null.
    await(state->resetOrdersToToday());
    prompts.passcodes.push_back(QStringLiteral("0000"));
    await(state->updateOrderStatus(*findLoaded(other.value(QStringLiteral("id")).toString()), QStringLiteral("Cancelled")));
    EXPECT_EQ(errors.last(), QStringLiteral("Wrong Passcode"));
}

} // namespace
} // namespace kobu::test
