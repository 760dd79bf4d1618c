/*
 * Builds the order detail view over a seeded order and checks which buttons, tool tips, pills and
 * payment widgets it shows, then drives completion and payment through the tab state and reads the
 * results back from the store. The view tests need a fixed order of calls: open the tab for a
 * role, seed and reload an order, open it as the detail, then rebuild the view. The settlement
 * tests use no widgets. They pass the tab's copy of an order to the state, so an outdated copy can
 * be handed over on purpose.
 */
#include "app/features/orders/ui/order_detail_view.h"
#include "app/shared/bill/orders_day.h"
#include "app/features/orders/orders_tab_state.h"
#include "app/shared/utils/row_values.h"
#include "app/shared/widgets/pills.h"
#include "tests/app/features/orders/orders_test_support.h"
#include "tests/support/test_support.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace kobu::test {
namespace {

// The view is built on a raw pointer to the state, so it has to be destroyed first, both between
// the cases of a loop and at the end of a test.
class OrderDetailFixture : public OrdersFixture {
protected:
    // The tab must be open before the order is reloaded, because the reload goes through its
    // state. The explicit rebuild means the widgets can be searched as soon as this returns. The
    // returned order is a snapshot and does not follow later writes.
    OrderSummary openWithOrder(const QString& role, const QString& status, const Row& extra = {})
    {
        openTab(role);
        const Row row = seedOrder(++number, status, manualClock->nowUtc(), extra);
        const OrderSummary order = reloadedOrder(*state, row.value(QStringLiteral("id")).toString());
        state->openDetail(order);
        view = std::make_unique<OrderDetailView>(state.get());
        view->rebuild();
        return order;
    }
    // Label -> enabled, for the view's push buttons.
    QMap<QString, bool> buttons() const
    {
        // Keyed by caption, so comparisons do not depend on the layout, and two buttons with the
        // same caption would count as one entry.
        QMap<QString, bool> found;
        for (QPushButton* button : view->findChildren<QPushButton*>())
            found.insert(button->text(), button->isEnabled());
        return found;
    }
    // Tool buttons without a tool tip are skipped, so an unlabelled one does not show up in the
    // comparison.
    QStringList toolTips() const
    {
        QStringList found;
        for (QToolButton* button : view->findChildren<QToolButton*>()) {
            if (!button->toolTip().isEmpty())
                found << button->toolTip();
        }
        return found;
    }
    // A missing label and an empty one both compare equal to QString(), so an expectation of no
    // reason accepts either.
    QString blockReason() const
    {
        auto* label = view->findChild<QLabel*>(QStringLiteral("orderPaymentBlockReason"));
        return label ? label->text() : QString();
    }
    void TearDown() override
    {
        // The base teardown comes second, since the view still points at the state until this
        // line.
        view.reset();
        OrdersFixture::TearDown();
    }

    // Incremented before use, so the first order is number 1 and the cases of a loop do not share
    // an order number.
    qint64 number = 0;
    std::unique_ptr<OrderDetailView> view;
};

TEST_F(OrderDetailFixture, ControlsPerRoleAndOrderState)
{
    struct Case {
        const char* role;
        const char* status;
        Row extra;
        QMap<QString, bool> expected; // every push button shown, with its enabled flag
        QStringList tools;
    };
    const Row phone{{QStringLiteral("customer_phone"), QStringLiteral("98765 43210")}};
    const Row completed{{QStringLiteral("order_completed"), true}, {QStringLiteral("customer_phone"), QStringLiteral("98765 43210")}};
    const Row cancelled{{QStringLiteral("customer_phone"), QStringLiteral("98765 43210")}};
    // While the order is not completed, the payment buttons are shown but disabled. Of the status
    // buttons, Ready and Served stay enabled for a served order.
    const QMap<QString, bool> adminServedOpen{{"Edit Order", true},    {"Pending", false},        {"Accepted", false},
                                              {"Preparing", false},    {"Ready", true},           {"Served", true},
                                              {"Cancel", true},        {"Order Complete", true},  {"UPI", false},
                                              {"Cash", false},         {"Half UPI + Cash", false}, {"Payment Complete", false}};
    // Completion turns the previous map around: the status buttons are disabled and the three
    // payment methods enabled. Payment Complete stays disabled because no method is chosen yet,
    // and the completion button changes its caption to "Order Completed".
    QMap<QString, bool> adminCompleted{{"Edit Order", false},      {"Pending", false},      {"Accepted", false},
                                       {"Preparing", false},       {"Ready", false},        {"Served", false},
                                       {"Cancel", true},           {"Order Completed", false}, {"UPI", true},
                                       {"Cash", true},             {"Half UPI + Cash", true}, {"Payment Complete", false}};
    // A cancelled order keeps its buttons visible with none enabled. The manager's set also holds
    // "Owner Tab", which the admin maps do not have.
    QMap<QString, bool> managerCancelled{{"Edit Order", false}, {"Pending", false}, {"Accepted", false}, {"Preparing", false},
                                         {"Ready", false},      {"Served", false},  {"Owner Tab", false}, {"Cancel", false},
                                         {"Order Complete", false}, {"UPI", false}, {"Cash", false},
                                         {"Half UPI + Cash", false}, {"Payment Complete", false}};
    const QStringList adminTools{QStringLiteral("Call customer"), QStringLiteral("WhatsApp customer"), QStringLiteral("Print"),
                                 QStringLiteral("Share")};
    // The two waiter rows differ only in status: Served is enabled from ready but not from
    // preparing. Whole maps are compared, so an unexpected extra button fails a case just as a
    // missing one does.
    const Case cases[] = {
        {"waiter", "ready", phone, {{"Accepted", false}, {"Served", true}}, {}},
        {"waiter", "preparing", phone, {{"Accepted", false}, {"Served", false}}, {}},
        {"cook", "accepted", phone, {{"Preparing", true}, {"Ready", true}}, {QStringLiteral("Print")}},
        {"admin", "served", phone, adminServedOpen, adminTools},
        {"admin", "served", completed, adminCompleted, adminTools},
        {"manager", "cancelled", cancelled, managerCancelled, adminTools},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.role) + " " + c.status);
        openWithOrder(QLatin1String(c.role), QLatin1String(c.status), c.extra);
        EXPECT_EQ(buttons(), c.expected);
        // Both lists are sorted because the search returns tool buttons in widget order, which
        // this test does not check.
        QStringList tools = toolTips();
        std::sort(tools.begin(), tools.end());
        QStringList expectedTools = c.tools;
        std::sort(expectedTools.begin(), expectedTools.end());
        EXPECT_EQ(tools, expectedTools);
        // View first, then state. The next case opens the tab again under another role.
        view.reset();
        state.reset();
    }
}

// The header's pills say what the order is: a cancelled one owes nothing
// and waits for nothing, so it shows neither "Unpaid" nor "Open".
TEST_F(OrderDetailFixture, TheHeaderPillsSayWhatTheOrderIs)
{
    struct Case {
        const char* status;
        Row extra;
        QStringList pills;
    };
    // Completion and payment are separate facts: the second case swaps "Open" for "Order Complete"
    // and keeps "Unpaid". The lists are compared in order, so the sequence of the pills counts
    // too.
    const Case cases[] = {
        {"served", {}, {"Served", "Dine In", "Unpaid", "Open"}},
        {"served", {{QStringLiteral("order_completed"), true}}, {"Served", "Dine In", "Unpaid", "Order Complete"}},
        {"cancelled", {}, {"Cancelled", "Dine In"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        openWithOrder(QStringLiteral("manager"), QLatin1String(c.status), c.extra);
        QStringList pills;
        // The search starts at the header, so status pills elsewhere in the view do not count.
        for (StatusPill* pill : view->findChild<QWidget*>(QStringLiteral("orderDetailHeader"))->findChildren<StatusPill*>())
            pills << pill->label();
        EXPECT_EQ(pills, c.pills);
        view.reset();
        state.reset();
    }
}

// Follows one completed order through three choices: no method, a split payment and cash. The
// reason text, the Payment Complete button and the QR panel have to change with them.
TEST_F(OrderDetailFixture, PaymentReasonAndQrFollowTheChosenMethod)
{
    // Stored before the tab opens, so the payment address is there when the view is first built.
    seedOne(QStringLiteral("restaurant_branding"),
            {{QStringLiteral("restaurant_id"), restaurantId}, {QStringLiteral("upi_id"), QStringLiteral("lotus@upi")}});
    const OrderSummary order =
        openWithOrder(QStringLiteral("admin"), QStringLiteral("served"),
                      {{QStringLiteral("order_completed"), true}, {QStringLiteral("grand_total"), 500.0}});
    EXPECT_EQ(blockReason(), QStringLiteral("Select a payment method first."));
    auto* amount = view->findChild<QLabel*>(QStringLiteral("orderUpiQrAmount"));
    // The QR label may appear some time after the rebuild, so the condition looks it up again on
    // each poll and leaves the pointer in amount for the checks below.
    EXPECT_TRUE(waitUntil([&] { return (amount = view->findChild<QLabel*>(QStringLiteral("orderUpiQrAmount"))) != nullptr; }));
    EXPECT_EQ(amount->text(), formatCurrency(500));
    auto* image = view->findChild<QLabel*>(QStringLiteral("orderUpiQrImage"));
    ASSERT_NE(image, nullptr);
    EXPECT_FALSE(image->pixmap().isNull());

    // Takes the place of the amount dialog. Half of 500 is offered as "250", without decimals. The
    // answer is 300 rather than the offer, so the check on the QR amount below can tell the
    // entered sum from the default half.
    state->setAmountPrompt([](QString initial, double) -> QCoro::Task<std::optional<double>> {
        EXPECT_EQ(initial, QStringLiteral("250"));
        co_return 300.0;
    });
    await(state->setPaymentMethod(order, QStringLiteral("Half UPI and Half Cash")));
    view->rebuild();
    EXPECT_EQ(blockReason(), QString());
    // value() gives false for a caption that is not there, so this asserts both that the button
    // exists and that it is enabled.
    EXPECT_TRUE(buttons().value(QStringLiteral("Payment Complete")));
    // The label is looked up again after the rebuild instead of reusing the earlier pointer, which
    // may belong to a replaced widget.
    EXPECT_TRUE(waitUntil([&] {
        amount = view->findChild<QLabel*>(QStringLiteral("orderUpiQrAmount"));
        return amount && amount->text() == formatCurrency(300);
    }));

    // Passes the state's current detail order, not the first snapshot: the split payment has
    // changed the stored row, and a write based on an outdated copy is refused.
    await(state->setPaymentMethod(*state->detailOrder(), QStringLiteral("Cash")));
    view->rebuild();
    // With cash the whole panel has to be gone, not just its code.
    EXPECT_EQ(view->findChild<QWidget*>(QStringLiteral("orderInlineUpiQrPanel")), nullptr);
}

TEST_F(OrderDetailFixture, AnOrderThatLeftTheDayShowsNotFound)
{
    const OrderSummary order = openWithOrder(QStringLiteral("admin"), QStringLiteral("pending"));
    // Deletes the row directly in the store, behind the tab's back. The state learns of it through
    // the reload on the next line.
    await(service(QStringLiteral("orders")).eq(QStringLiteral("id"), order.id).remove());
    await(state->loadOrders());
    view->rebuild();
    QStringList texts;
    for (QLabel* label : view->findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Order not found")));
    // With no push button left, there is nothing to press for an order that no longer exists.
    EXPECT_TRUE(buttons().isEmpty());
}

// ---- completion and payment against the store ----

class OrderSettlementTest : public OrdersFixture {
protected:
    // Signs in as admin and returns the tab's own copy of the order. Tests that need a stale order
    // simply keep using this copy after the store has changed.
    OrderSummary openWithOrder(const QString& status, const Row& extra = {})
    {
        openTab(QStringLiteral("admin"));
        const Row row = seedOrder(21, status, manualClock->nowUtc(), extra);
        return reloadedOrder(*state, row.value(QStringLiteral("id")).toString());
    }
    // Reads the store itself, so the checks see what was written and not what the state remembers.
    Row storedOrder(const QString& id)
    {
        return await(service(QStringLiteral("orders")).eq(QStringLiteral("id"), id).single());
    }
    Rows audits(const QString& action)
    {
        return await(service(QStringLiteral("audit_logs")).eq(QStringLiteral("action"), action).execute());
    }
};

// Walks one order from ready through completion and a split payment to paid. Each step is given
// the copy the previous one left in the tab.
TEST_F(OrderSettlementTest, CompletionThenSplitPaymentWrittenWithTheirColumns)
{
    // An odd total makes the half a fraction: 501 / 2 is offered as "250.50", while a total of 500
    // is offered as "250".
    const OrderSummary order = openWithOrder(QStringLiteral("ready"), {{QStringLiteral("grand_total"), 501.0}});
    await(state->completeOrder(order));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QStringLiteral("; ")).toStdString();
    EXPECT_EQ(snacks.last(), QStringLiteral("Order completed. Velor will deduct mapped stock if recipes are configured."));
    Row stored = storedOrder(order.id);
    EXPECT_EQ(stringValue(stored.value(QStringLiteral("status"))), QStringLiteral("served"));
    EXPECT_TRUE(stored.value(QStringLiteral("order_completed")).toBool());
    // The clock is set by the test, so the completion time can be compared exactly.
    EXPECT_EQ(stringValue(stored.value(QStringLiteral("completed_at"))), isoUtc(manualClock->nowUtc()));
    // Polled, so the audit entry need not be there at the moment completeOrder returns.
    EXPECT_TRUE(waitUntil([&] { return audits(QStringLiteral("order.completed")).size() == 1; }));
    // Copied by value, because the writes that follow can change the loaded list. The loaded
    // status reads "Served" where the stored column holds "served".
    const OrderSummary completed = *findLoaded(order.id);
    EXPECT_TRUE(completed.order_completed);
    EXPECT_EQ(completed.status, QStringLiteral("Served"));

    QString offered;
    // The prompt takes its text by value, so the coroutine owns it. offered is captured by
    // reference and must stay in scope for as long as the prompt can run.
    state->setAmountPrompt([&offered](QString initial, double) -> QCoro::Task<std::optional<double>> {
        offered = initial;
        co_return std::optional<double>(250.5);
    });
    await(state->setPaymentMethod(completed, QStringLiteral("Half UPI and Half Cash")));
    EXPECT_EQ(offered, QStringLiteral("250.50"));
    stored = storedOrder(order.id);
    EXPECT_EQ(stringValue(stored.value(QStringLiteral("payment_method"))), QStringLiteral("Half UPI and Half Cash"));
    EXPECT_DOUBLE_EQ(doubleValue(stored.value(QStringLiteral("payment_upi_amount"))), 250.5);
    // The cash part is what remains of the total: 501 - 250.5 = 250.5.
    EXPECT_DOUBLE_EQ(doubleValue(stored.value(QStringLiteral("payment_cash_amount"))), 250.5);
    // Choosing a method records how the bill is split. Payment is completed by a separate call.
    EXPECT_FALSE(stored.value(QStringLiteral("payment_completed")).toBool());

    // Looks the order up again, since completed was copied before the payment method was written.
    await(state->markPaymentComplete(*findLoaded(order.id)));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QStringLiteral("; ")).toStdString();
    EXPECT_EQ(snacks.last(), QStringLiteral("Payment completed."));
    stored = storedOrder(order.id);
    EXPECT_TRUE(stored.value(QStringLiteral("payment_completed")).toBool());
    EXPECT_EQ(stringValue(stored.value(QStringLiteral("payment_status"))), QStringLiteral("paid"));
    EXPECT_TRUE(findLoaded(order.id)->payment_completed);
    EXPECT_TRUE(waitUntil([&] {
        return audits(QStringLiteral("order.payment_method_set")).size() == 1
            && audits(QStringLiteral("order.payment_completed")).size() == 1;
    }));
}

TEST_F(OrderSettlementTest, CancellingTheAmountDialogWritesNothing)
{
    // Starts with a stored method, so a write after the cancelled dialog would show as a change
    // from "UPI".
    const OrderSummary order = openWithOrder(QStringLiteral("served"), {{QStringLiteral("order_completed"), true},
                                                                        {QStringLiteral("payment_method"), QStringLiteral("UPI")},
                                                                        {QStringLiteral("payment_upi_amount"), 250.0}});
    // An empty optional is how the prompt reports that the dialog was cancelled.
    state->setAmountPrompt([](QString, double) -> QCoro::Task<std::optional<double>> { co_return std::nullopt; });
    await(state->setPaymentMethod(order, QStringLiteral("Half UPI and Half Cash")));
    EXPECT_EQ(stringValue(storedOrder(order.id).value(QStringLiteral("payment_method"))), QStringLiteral("UPI"));
    // Giving up in the dialog must also end the saving state.
    EXPECT_FALSE(state->isSaving());
}

TEST_F(OrderSettlementTest, WritesDecidedOnAStaleScreenChangeNothing)
{
    const OrderSummary order = openWithOrder(QStringLiteral("served"), {{QStringLiteral("order_completed"), true},
                                                                        {QStringLiteral("payment_method"), QStringLiteral("UPI")},
                                                                        {QStringLiteral("payment_upi_amount"), 250.0}});
    // Another device switched the bill to cash after this screen loaded.
    await(service(QStringLiteral("orders"))
              .eq(QStringLiteral("id"), order.id)
              .update({{QStringLiteral("payment_method"), QStringLiteral("Cash")},
                       {QStringLiteral("payment_upi_amount"), 0.0},
                       {QStringLiteral("payment_cash_amount"), 100.0}}));
    // order still says UPI while the store says cash, so the state has to notice the difference
    // and refuse.
    await(state->markPaymentComplete(order));
    // value(0) gives an empty string when there is no error, so a missing message fails the
    // comparison instead of reading past the list.
    EXPECT_EQ(errors.value(0), QStringLiteral("This order was changed on another device. Reloaded."));
    EXPECT_FALSE(storedOrder(order.id).value(QStringLiteral("payment_completed")).toBool());
    // The tab's own copy now shows the other device's choice, which bears out the "Reloaded" in
    // the message.
    EXPECT_EQ(findLoaded(order.id)->payment_method, QStringLiteral("Cash"));
    EXPECT_FALSE(state->isSaving());
}

TEST_F(OrderSettlementTest, CancelledOrdersAreNeitherCompletedNorPaid)
{
    const OrderSummary order = openWithOrder(QStringLiteral("cancelled"));
    await(state->completeOrder(order));
    EXPECT_EQ(errors.value(0), QStringLiteral("Cancelled orders cannot be completed."));
    await(state->setPaymentMethod(order, QStringLiteral("UPI")));
    // The payment method is refused without a message of its own: the count stays at the one error
    // from completeOrder.
    EXPECT_EQ(errors.size(), 1);
    const Row stored = storedOrder(order.id);
    EXPECT_FALSE(stored.value(QStringLiteral("order_completed")).toBool());
    EXPECT_TRUE(stringValue(stored.value(QStringLiteral("payment_method"))).isEmpty());
}

TEST_F(OrderSettlementTest, ASecondCompletionDeductsNothingMore)
{
    const QString menuItem = seedOne(QStringLiteral("menu_items"), {{QStringLiteral("restaurant_id"), restaurantId},
                                                                    {QStringLiteral("name"), QStringLiteral("Masala Dosa")}})
                                 .value(QStringLiteral("id"))
                                 .toString();
    // Stock and recipe both count in pcs, so the recipe quantity comes straight off the 10 in
    // stock.
    const QString batter = seedOne(QStringLiteral("inventory_items"), {{QStringLiteral("restaurant_id"), restaurantId},
                                                                       {QStringLiteral("name"), QStringLiteral("Batter")},
                                                                       {QStringLiteral("base_unit"), QStringLiteral("pcs")},
                                                                       {QStringLiteral("current_quantity"), 10.0}})
                               .value(QStringLiteral("id"))
                               .toString();
    seedOne(QStringLiteral("menu_inventory_recipes"), {{QStringLiteral("restaurant_id"), restaurantId},
                                                        {QStringLiteral("menu_item_id"), menuItem},
                                                        {QStringLiteral("inventory_item_id"), batter},
                                                        {QStringLiteral("quantity"), 1.5},
                                                        {QStringLiteral("unit"), QStringLiteral("pcs")}});
    openTab(QStringLiteral("admin"));
    const Row row = seedOrder(31, QStringLiteral("ready"), manualClock->nowUtc());
    const QString orderId = row.value(QStringLiteral("id")).toString();
    // Ties the seeded order's lines to the menu item, which is what leads to the recipe. The tab
    // is reloaded afterwards so that its copy carries the link.
    await(service(QStringLiteral("order_items")).eq(QStringLiteral("order_id"), orderId).update({{QStringLiteral("menu_item_id"), menuItem}}));
    await(state->resetOrdersToToday());
    const OrderSummary order = *findLoaded(orderId);
    // Queries the store on each call, so the same expression serves before and after the second
    // press.
    const auto batterLeft = [&] {
        return doubleValue(await(service(QStringLiteral("inventory_items")).eq(QStringLiteral("id"), batter).single())
                               .value(QStringLiteral("current_quantity")));
    };

    await(state->completeOrder(order));
    EXPECT_DOUBLE_EQ(batterLeft(), 7.0); // two dosas at 1.5 each
    // A second press from a screen that still shows the order open.
    manualClock->advance(3000);
    // order is still the snapshot taken before completion. A second deduction would leave 10 - 3 -
    // 3 = 4.
    await(state->completeOrder(order));
    EXPECT_EQ(errors.value(0), QStringLiteral("This order was changed on another device. Reloaded."));
    EXPECT_DOUBLE_EQ(batterLeft(), 7.0);
    const Rows movements =
        await(service(QStringLiteral("inventory_movements")).eq(QStringLiteral("order_id"), orderId).execute());
    // The single movement row shows that the second press recorded no further deduction either.
    EXPECT_EQ(movements.size(), 1);
}

} // namespace
} // namespace kobu::test
