// The POS tab's state against the real store: the menu load and its live
// refresh, the cart rules, and placing the order.
#include "app/features/orders/orders_tab_state.h"
#include "app/shared/utils/row_values.h"
#include "backend/embedded/embedded_backend.h"
#include "tests/app/features/pos/pos_test_support.h"
#include "tests/support/test_support.h"

namespace kobu::test {
namespace {

// Seeds the menu before any test opens the tab, so the first load already finds it. Thali costs
// 150 with 3 in stock and two variants at 180 and 120; Tea costs 20 with 10 in stock; Room Service
// has stock counting switched off. The expected numbers in the tests below rest on these values.
class PosTabStateTest : public PosFixture {
protected:
    void SetUp() override
    {
        PosFixture::SetUp();
        mains = seedCategory(QStringLiteral("Mains"));
        thali = seedItem(QStringLiteral("Thali"), mains, 150, 3);
        large = seedVariant(thali, QStringLiteral("Large"), 180);
        small = seedVariant(thali, QStringLiteral("Small"), 120);
        tea = seedItem(QStringLiteral("Tea"), mains, 20, 10);
        room = seedItem(QStringLiteral("Room Service"), mains, 50, 0, {{QStringLiteral("stock_enabled"), false}});
    }
    // Fills in the order type and the name but no address, so a Delivery case that needs one has
    // to set it itself.
    void fillCheckout(const QString& type, const QString& name)
    {
        state->setOrderType(type);
        state->setOrderName(name);
    }
    // Reads the count from the store's row, not from the menu the tab shows, so it proves what was
    // written.
    qint64 stockOf(const QString& itemId) { return storedItem(itemId).value(QStringLiteral("stock_count")).toLongLong(); }
    // Puts another body behind the procedure name the tab places orders with. A test can so make
    // the store refuse an order, answer oddly or behave as if it had no such procedure, with the
    // state under test left as it is.
    void replaceProcedure(EmbeddedBackend::Procedure procedure)
    {
        store().registerProcedure(QStringLiteral("create_pos_order_with_stock"), std::move(procedure));
    }

    QString mains;
    QString thali;
    QString large;
    QString small;
    QString tea;
    QString room;
};

TEST_F(PosTabStateTest, LoadShowsTheCounterMenuByTheMenuRules)
{
    // The test expects this category to be taken as the in-house one. Room Service was seeded
    // under Mains, yet the menu must list it here.
    seedCategory(QStringLiteral("Front Desk"), -999999);
    const QString closed = seedCategory(QStringLiteral("Closed"), 2, false);
    seedItem(QStringLiteral("Hidden"), closed);
    seedVariant(tea, QStringLiteral("Masala"), 25, false);
    POSTabState& pos = openTab();
    EXPECT_EQ(pos.statusMessage(), QStringLiteral("POS menu loaded."));
    EXPECT_EQ(pos.inHouseCategoryName(), QStringLiteral("Front Desk"));
    // Thali, Tea and Room Service. Hidden stays out because its category was seeded inactive.
    EXPECT_EQ(pos.menuItems().size(), 3);
    // Tea's one variant is switched off, so Tea counts as an item without variants and keeps its
    // own price of 20.
    EXPECT_EQ(shownItem(tea)->variants.size(), 0);
    EXPECT_DOUBLE_EQ(shownItem(tea)->base_price, 20);
    // An item with variants shows its cheapest one: the lower of 180 and 120, not the item's own
    // 150.
    EXPECT_DOUBLE_EQ(shownItem(thali)->base_price, 120);
    EXPECT_EQ(shownItem(room)->category, QStringLiteral("Front Desk"));
    // Seeded with a stock of 0 but with counting off, so the menu shows 999 in place of the stored
    // count.
    EXPECT_EQ(shownItem(room)->stock_count, 999);
    EXPECT_EQ(pos.categoryNames(), (QStringList{"All", "Front Desk", "Mains"}));
    // No order settings row: GST off, an even split.
    EXPECT_FALSE(pos.gstEnabled());
    EXPECT_DOUBLE_EQ(pos.cgstSplitPercent(), 50);
    EXPECT_DOUBLE_EQ(pos.sgstSplitPercent(), 50);
}

TEST_F(PosTabStateTest, ChargeSettingsAndMenuChangesArriveThroughTheChannelOnlyWhileVisible)
{
    POSTabState& pos = openTab();
    ASSERT_NE(pos.realtimeChannel(), nullptr);
    // Only the store's row is written here; the tab itself is told nothing and has to learn of the
    // change through its channel.
    setGst(true, 60, 40);
    settle();
    EXPECT_TRUE(pos.gstEnabled());
    EXPECT_DOUBLE_EQ(pos.cgstSplitPercent(), 60);
    add(tea);
    ASSERT_EQ(pos.cartItems().size(), 1);
    // The GST of 5 percent is divided by the stored split: 5 * 60 / 100 = 3 for one part and 5 *
    // 40 / 100 = 2 for the other.
    EXPECT_DOUBLE_EQ(pos.cartItems().first().cgstPercent, 3);
    EXPECT_DOUBLE_EQ(pos.cartItems().first().sgstPercent, 2);

    pos.setInputs(restaurantSummary(), pos.access(), false);
    EXPECT_EQ(pos.realtimeChannel(), nullptr);
    // Taken after the tab was hidden, so a load caused by the price change below would show as a
    // higher count.
    const quint64 loads = pos.loadCount();
    updateItem(tea, {{QStringLiteral("base_price"), 30.0}});
    settle();
    EXPECT_EQ(pos.loadCount(), loads);
    EXPECT_DOUBLE_EQ(shownItem(tea)->base_price, 20);
    pos.setInputs(restaurantSummary(), pos.access(), true);
    settle();
    // Becoming visible again brings exactly one load, and that load picks up the price that
    // changed while the tab was hidden.
    EXPECT_EQ(pos.loadCount(), loads + 1);
    EXPECT_DOUBLE_EQ(shownItem(tea)->base_price, 30);
}

TEST_F(PosTabStateTest, VariantsShareTheItemStockAndInHouseItemsHaveNoLimit)
{
    POSTabState& pos = openTab();
    // Runs while the variant sheet is open and tries four units against the shared stock of 3.
    // Large, large and small fit; the second small is refused. That leaves two cart lines with 3
    // units and one error.
    prompts.onSheet = [this](const MenuItemSummary& item) {
        for (const QString& variant : {large, large, small, small})
            add(item.id, variant);
    };
    // No variant is named, so this goes through the item's own add action, which has to ask for
    // the sheet.
    add(thali);
    EXPECT_EQ(prompts.sheets, 1);
    ASSERT_EQ(pos.cartItems().size(), 2);
    EXPECT_EQ(pos.cartQuantityForMenuItem(thali), 3);
    EXPECT_EQ(pos.cartItems().at(0).itemName, QStringLiteral("Thali - Large"));
    EXPECT_EQ(errors, QStringList{"Only 3 stock available for Thali."});
    // Raising a line that is already in the cart must meet the same shared limit as adding a
    // variant does.
    pos.increaseCartItem(posCartKey(thali, small));
    EXPECT_EQ(errors.last(), QStringLiteral("Only 3 stock available for Thali."));

    // The stored stock is 0, so any counting at all would refuse the first of these five.
    for (int i = 0; i < 5; ++i)
        add(room);
    EXPECT_EQ(pos.cartQuantityForMenuItem(room), 5);

    // An item gone from the menu since the cart was filled.
    add(tea);
    // Settling lets the channel's refresh take Tea off the menu while its line stays in the cart.
    // The increase below then meets a line without a shown item.
    updateItem(tea, {{QStringLiteral("is_active"), false}});
    settle();
    ASSERT_EQ(shownItem(tea), nullptr);
    pos.increaseCartItem(posCartKey(tea));
    EXPECT_EQ(errors.last(), QStringLiteral("Tea is no longer available."));

    // Taking the last unit on checkout goes back to the menu.
    pos.goToCheckout();
    EXPECT_EQ(pos.currentView(), QStringLiteral("checkout"));
    // Walks a copy, because each decrease changes the state's own list and removes a line once it
    // reaches zero. The copy also keeps line.quantity at its starting value, so the inner loop
    // runs once for every unit.
    for (const PosCartItem& line : QList<PosCartItem>(pos.cartItems())) {
        for (qint64 i = 0; i < line.quantity; ++i)
            pos.decreaseCartItem(line.key);
    }
    EXPECT_TRUE(pos.cartItems().isEmpty());
    EXPECT_EQ(pos.currentView(), QStringLiteral("menu"));
}

TEST_F(PosTabStateTest, PlacedOrderIsStoredWithItsLinesStockAndAudit)
{
    const struct {
        const char* name;
        bool gst;
    } cases[] = {{"GST on", true}, {"GST off", false}};
    // Both cases write to the same store, so the numbers run on: the first order is 1 and the
    // second is 2.
    qint64 expectedNumber = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setGst(c.gst);
        // The case before sold one Thali. Setting the stock back to 3 lets the check for 2 hold in
        // both cases. Tea is not reset, since its 10 cover two units per case.
        updateItem(thali, {{QStringLiteral("stock_count"), 3}, {QStringLiteral("is_available"), true}});
        POSTabState& pos = openTab();
        prompts.onSheet = [this](const MenuItemSummary& item) { add(item.id, large); };
        add(thali);
        add(tea);
        add(tea);
        pos.addChargeLine();
        pos.updateChargeLine(QStringLiteral("pos-charge-0"), QStringLiteral(" Packaging "), 20.0);
        pos.setDiscountPercentText(QStringLiteral("10"));
        pos.setFlatDiscountText(QStringLiteral("5"));
        pos.goToCheckout();
        fillCheckout(QStringLiteral("Pickup"), QStringLiteral("  Asha "));
        // Taken before placing, because a placed order empties the cart and the inputs the bill is
        // worked out from.
        const PosBill shown = pos.bill();
        place();

        ++expectedNumber;
        const QString number = QString::number(expectedNumber);
        EXPECT_EQ(snacks.last(), QStringLiteral("ORD-") + number + QStringLiteral(" placed successfully for Asha."));
        EXPECT_EQ(pos.statusMessage(), snacks.last());
        EXPECT_TRUE(pos.cartItems().isEmpty());
        EXPECT_EQ(pos.currentView(), QStringLiteral("menu"));
        EXPECT_EQ(pos.orderType(), QStringLiteral("Dine In"));
        EXPECT_TRUE(pos.orderName().isEmpty());
        // One line was added above, yet after placing the form is back to a single one.
        EXPECT_EQ(pos.chargeLines().size(), 1);

        // storedOrders sorts by order number, so the last row is the order just placed.
        const Row order = storedOrders().last();
        EXPECT_EQ(order.value("order_number").toLongLong(), expectedNumber);
        EXPECT_EQ(order.value("status"), QStringLiteral("pending"));
        // The store has its own word for the type: Pickup is written as takeaway, while the audit
        // entry further down keeps Pickup.
        EXPECT_EQ(order.value("order_type"), QStringLiteral("takeaway"));
        EXPECT_EQ(order.value("customer_name"), QStringLiteral("Asha"));
        EXPECT_EQ(order.value("customer_note"), QStringLiteral("Asha"));
        EXPECT_EQ(order.value("customer_phone"), QString());
        EXPECT_DOUBLE_EQ(order.value("grand_total").toDouble(), shown.grandTotal);
        const QVariantList charges = order.value("charges").toList();
        // Just the filled-in Packaging charge is stored, without the line left blank. With GST on,
        // the tax follows as a charge of its own.
        ASSERT_EQ(charges.size(), c.gst ? 2 : 1);
        EXPECT_EQ(charges.first().toMap().value("label"), QStringLiteral("Packaging"));
        if (c.gst) {
            EXPECT_EQ(charges.last().toMap().value("label"), QStringLiteral("GST Amount"));
            // GST is taken on the items alone: 180 for one large Thali plus 40 for two teas gives
            // 220, and 5 percent of that is 11. The discounts and the packaging charge do not
            // change it.
            EXPECT_DOUBLE_EQ(charges.last().toMap().value("amount").toDouble(), (180 + 40) * 0.05);
        }
        const Rows lines = storedLines(order.value("id").toString());
        ASSERT_EQ(lines.size(), 2);
        EXPECT_EQ(lines.at(0).value("item_name"), QStringLiteral("Thali - Large"));
        EXPECT_EQ(lines.at(1).value("quantity").toLongLong(), 2);
        // With GST off the line stores null, not zero, so an order without GST can be told from
        // one taxed at 0 percent.
        EXPECT_EQ(lines.at(1).value("gst_percent_snapshot").isNull(), !c.gst);
        EXPECT_EQ(stockOf(thali), 2);

        const Rows audit = audits(QStringLiteral("pos.order.created"));
        ASSERT_EQ(audit.size(), expectedNumber);
        EXPECT_EQ(audit.last().value("entity_label"), QStringLiteral("Order #") + number);
        EXPECT_EQ(audit.last().value("entity_id"), order.value("id"));
        EXPECT_EQ(mapValue(audit.last().value("new_data")).value("order_type"), QStringLiteral("Pickup"));
        // Counts lines, not units: one Thali and two teas are 3 units but 2 lines.
        EXPECT_EQ(mapValue(audit.last().value("new_data")).value("item_count").toLongLong(), 2);
        closeTab();
        snacks.clear();
    }
}

TEST_F(PosTabStateTest, RefusedOrdersWriteNothing)
{
    const struct {
        const char* name;
        // Brings the freshly opened tab into the state that must be refused. It runs after
        // openTab, so it may use the state.
        std::function<void()> prepare;
        QString message;
    } cases[] = {
        {"empty cart", [] {}, "Cart is empty."},
        {"dine in without a table", [this] { add(tea); fillCheckout("Dine In", "  "); }, "Enter a table name."},
        {"pickup without a name", [this] { add(tea); fillCheckout("Pickup", ""); }, "Enter an order/customer name."},
        {"delivery without an address",
         [this] {
             add(tea);
             fillCheckout("Delivery", "Ravi");
             state->setAddress("   ");
         },
         "Enter delivery address."},
        {"a variant switched off meanwhile",
         [this] {
             add(thali);
             fillCheckout("Dine In", "T2");
             // The cart is filled before the variant is switched off, so the refusal has to come
             // when the order is placed and not when the item is added.
             await(service("menu_variants").eq("id", small).update({{"is_available", false}}));
         },
         "Small is unavailable."},
        {"variants 2 + 2 over a stock of 3",
         [this] {
             add(thali);
             fillCheckout("Dine In", "T3");
             // The cart holds 2 large and 2 small, added under a stock of 5. Neither line alone is
             // over 3, but together they are 4, so the check has to add up the variants of one
             // item.
             updateItem(thali, {{"stock_count", 3}});
         },
         "Only 3 stock available for Thali."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes what the case before changed. With 5 in stock and Small available, the script's
        // four units all fit into the cart.
        updateItem(thali, {{QStringLiteral("stock_count"), 5}});
        await(service(QStringLiteral("menu_variants")).eq(QStringLiteral("id"), small).update({{QStringLiteral("is_available"), true}}));
        openTab();
        prompts.onSheet = [this](const MenuItemSummary& item) {
            for (const QString& variant : {large, large, small, small})
                add(item.id, variant);
        };
        c.prepare();
        // From here on the cart has to stay as it is, so a sheet opened later must not run the
        // script again.
        prompts.onSheet = nullptr;
        const QList<PosCartItem> cart = state->cartItems();
        place();
        EXPECT_EQ(errors.last(), c.message);
        EXPECT_TRUE(storedOrders().isEmpty());
        // The refused cart is kept line for line, so the user can correct it and try again.
        EXPECT_EQ(state->cartItems(), cart);
        EXPECT_FALSE(state->isPlacingOrder());
        closeTab();
        errors.clear();
    }
    EXPECT_EQ(stockOf(tea), 10);
}

TEST_F(PosTabStateTest, APlacementReadsOnlyItsItemsAndAChangeMeanwhileBringsOneReloadAfter)
{
    POSTabState& pos = openTab();
    add(tea);
    add(tea);
    fillCheckout(QStringLiteral("Dine In"), QStringLiteral("T5"));
    // Taken before the order starts, so every load from here on is counted, those caused by the
    // order itself included.
    const quint64 loads = pos.loadCount();
    // A QCoro task starts running when it is called, so the order is under way here without being
    // awaited. The task is kept and awaited below, after the other change has been written.
    auto placing = pos.submitOrder();
    ASSERT_TRUE(pos.isPlacingOrder());
    // Another terminal changes a price while the order is placed.
    updateItem(room, {{QStringLiteral("base_price"), 60.0}});
    await(std::move(placing));
    settle();
    EXPECT_EQ(snacks.last(), QStringLiteral("ORD-1 placed successfully for T5."));
    // 10 less the two teas of this order. The shown menu has caught up and not just the store.
    EXPECT_EQ(shownItem(tea)->stock_count, 8);
    EXPECT_DOUBLE_EQ(shownItem(room)->base_price, 60);
    // The changes during the placement (its own stock included) bring one
    // quiet reload after it, not one per change.
    EXPECT_EQ(pos.loadCount(), loads + 1);
    // With no order running, a change brings its own reload again, so the channel still works
    // after the wait.
    updateItem(room, {{QStringLiteral("base_price"), 70.0}});
    settle();
    EXPECT_EQ(pos.loadCount(), loads + 2);
    EXPECT_DOUBLE_EQ(shownItem(room)->base_price, 70);
}

TEST_F(PosTabStateTest, ThePlacedOrderReachesTheOrdersTabThroughItsChannel)
{
    POSTabState& pos = openTab();
    // Started before the order exists and found empty, so the order can reach this tab only by way
    // of its own refresh.
    OrdersTabState orders(restaurantSummary(), pos.access());
    orders.start();
    ASSERT_TRUE(waitUntil([&] { return !orders.isLoading(); }));
    EXPECT_TRUE(orders.orders().isEmpty());
    add(tea);
    fillCheckout(QStringLiteral("Dine In"), QStringLiteral("Table 4"));
    place();
    drainEvents();
    // The refresh waits for a delay on the test's clock, which does not move by itself. Events are
    // drained first so that the change has arrived and the delay is running when the clock is
    // moved.
    manualClock->advance(OrdersTabState::kRefreshDelayMs);
    ASSERT_TRUE(waitUntil([&] { return !orders.orders().isEmpty(); }));
    EXPECT_EQ(orders.orders().first().order_number, QStringLiteral("ORD-1"));
}

TEST_F(PosTabStateTest, DirectWritesOnlyWhenTheStoreHasNoProcedure)
{
    // A refusal that happens to say "function" is a refusal.
    replaceProcedure([](StoreTransaction&, const QVariantMap&) -> QVariant {
        throw BackendError(QStringLiteral("permission denied for function"), QStringLiteral("P0001"));
    });
    // A manager, because the second half writes the stock directly, which a waiter's role may not
    // do, as the next test shows.
    POSTabState& pos = openTab(QStringLiteral("manager"));
    add(tea);
    add(tea);
    fillCheckout(QStringLiteral("Dine In"), QStringLiteral("T1"));
    place();
    EXPECT_EQ(errors.last(), QStringLiteral("Could not place POS order: permission denied for function"));
    EXPECT_TRUE(storedOrders().isEmpty());
    // One line with two teas, kept after the refusal; the second half places this same cart.
    EXPECT_EQ(pos.cartItems().size(), 1);

    // The code PGRST202 stands for a missing function, unlike P0001 above. This answer lets the
    // tab write the order itself.
    replaceProcedure([](StoreTransaction&, const QVariantMap&) -> QVariant {
        throw BackendError(QStringLiteral("Could not find the function public.create_pos_order_with_stock in the schema cache"),
                           QStringLiteral("PGRST202"));
    });
    // Leaves exactly the two units in the cart, so the order takes the last of the stock. The
    // direct writes must then bring the count to 0 and also mark the item unavailable.
    updateItem(tea, {{QStringLiteral("stock_count"), 2}});
    settle();
    place();
    EXPECT_EQ(snacks.last(), QStringLiteral("ORD-1 placed successfully for T1."));
    const Rows stored = storedOrders();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.first().value("status"), QStringLiteral("pending"));
    EXPECT_FALSE(stored.first().value("payment_completed").toBool());
    EXPECT_EQ(storedLines(stored.first().value("id").toString()).size(), 1);
    EXPECT_EQ(stockOf(tea), 0);
    EXPECT_FALSE(storedItem(tea).value("is_available").toBool());
}

// A waiter's till writing the order itself stores it, then may not move the
// menu's stock: the order stands and is said to be stored, never failed (a
// second order would double it).
TEST_F(PosTabStateTest, AStoredOrderIsNeverReportedAsFailed)
{
    replaceProcedure([](StoreTransaction&, const QVariantMap&) -> QVariant {
        throw BackendError(QStringLiteral("Could not find the function public.create_pos_order_with_stock in the schema cache"),
                           QStringLiteral("PGRST202"));
    });
    POSTabState& pos = openTab(QStringLiteral("waiter"));
    add(tea);
    // Room Service has no stock to lower, so the message below names just Tea, although the order
    // has two lines.
    add(room);
    fillCheckout(QStringLiteral("Dine In"), QStringLiteral("T1"));
    pos.goToCheckout();
    place();
    const Rows stored = storedOrders();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(storedLines(stored.first().value("id").toString()).size(), 2);
    ASSERT_FALSE(errors.isEmpty());
    EXPECT_EQ(errors.last(), QStringLiteral("ORD-1 was stored for T1. Stock was not lowered for Tea (this role cannot change stock counts)."));
    // Looks through every message shown, not just the last, since an earlier one claiming a
    // failure would mislead as well.
    for (const QString& said : errors + snacks)
        EXPECT_FALSE(said.startsWith(QStringLiteral("Could not"))) << said.toStdString();
    // Placed: the cart is empty, so nothing invites placing it again.
    EXPECT_TRUE(pos.cartItems().isEmpty());
    EXPECT_EQ(audits(QStringLiteral("pos.order.created")).size(), 1);
    EXPECT_EQ(stockOf(tea), 10);
}

TEST_F(PosTabStateTest, AnAnswerWithoutAnOrderIdKeepsTheCart)
{
    // The call succeeds but brings no order id, so the tab cannot tell whether an order exists. It
    // must claim neither success nor failure, must keep the cart and the checkout, and must write
    // no audit entry.
    replaceProcedure([](StoreTransaction&, const QVariantMap&) -> QVariant { return QVariantList{}; });
    POSTabState& pos = openTab();
    add(tea);
    fillCheckout(QStringLiteral("Dine In"), QStringLiteral("T1"));
    pos.goToCheckout();
    place();
    EXPECT_EQ(errors.last(), QStringLiteral("Could not confirm the POS order. Check the Orders tab before placing it again."));
    EXPECT_EQ(pos.cartItems().size(), 1);
    EXPECT_EQ(pos.currentView(), QStringLiteral("checkout"));
    EXPECT_TRUE(audits(QStringLiteral("pos.order.created")).isEmpty());
}

TEST_F(PosTabStateTest, MessagesReplaceEachOtherAndLastThreeSeconds)
{
    POSTabState& pos = openTab();
    pos.showSnack(QStringLiteral("first"));
    manualClock->advance(2000);
    pos.showSnack(QStringLiteral("second"), true);
    // The clock stands at 4999 ms, well past the end of the first message's 3000. The second is
    // still shown because its own three seconds started at 2000 and end with the next millisecond.
    manualClock->advance(2999);
    EXPECT_EQ(pos.snackMessage(), QStringLiteral("second"));
    EXPECT_TRUE(pos.snackIsError());
    manualClock->advance(1);
    EXPECT_TRUE(pos.snackMessage().isEmpty());
}

TEST_F(PosTabStateTest, SwitchingRestaurantEmptiesTheCounter)
{
    const QString other = createRestaurant(QStringLiteral("Harbour"));
    POSTabState& pos = openTab(QStringLiteral("admin"));
    // Opening the tab signs the user in, so the membership of the second restaurant is added
    // afterwards, for that user.
    addMember(other, userId, QStringLiteral("admin"));
    add(tea);
    pos.addChargeLine();
    pos.setDiscountPercentText(QStringLiteral("5"));
    pos.goToCheckout();
    fillCheckout(QStringLiteral("Delivery"), QStringLiteral("Ravi"));
    pos.setInputs(restaurantSummary(other), pos.access(), true);
    settle();
    EXPECT_TRUE(pos.cartItems().isEmpty());
    // Back to the single blank line a fresh form has, not an empty list.
    EXPECT_EQ(pos.chargeLines(), (QList<OrderChargeLine>{{"pos-charge-0", "", 0}}));
    EXPECT_TRUE(pos.discountPercentText().isEmpty());
    EXPECT_TRUE(pos.orderName().isEmpty());
    EXPECT_EQ(pos.orderType(), QStringLiteral("Dine In"));
    EXPECT_EQ(pos.currentView(), QStringLiteral("menu"));
    // Nothing was seeded for the second restaurant, so any item left here would come from the
    // first one.
    EXPECT_TRUE(pos.menuItems().isEmpty());
}

} // namespace
} // namespace kobu::test
