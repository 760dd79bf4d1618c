/*
 * Places orders through the store's procedure and checks what it writes: prices and totals, stock,
 * order numbers, change events and refusals. A shared set-up gives one restaurant a small menu;
 * the tests send a cart as some member and read the stored rows back. A second group builds on
 * that set-up with inventory and recipes, and follows an order on to its completion, which is when
 * ingredients are deducted. The tests lean on exact seeded quantities, so a change to the set-up
 * shifts the expected figures in both groups.
 */
#include "backend/embedded/store.h"
#include "tests/support/backend_fixture.h"
#include "tests/support/test_support.h"

namespace kobu::test {
namespace {

class OrderProceduresTest : public BackendFixture {
public:
    void SetUp() override
    {
        BackendFixture::SetUp();
        restaurant = createRestaurant();
        manager = createMember(restaurant, QStringLiteral("manager"));
        // Tea is the dish with tracked stock: its five units are what the refusals and the stock
        // checks below count on. Nothing here sets a GST rate or a settings row, so a test about
        // GST adds the settings itself.
        tea = seedOne(QStringLiteral("menu_items"), {{"restaurant_id", restaurant}, {"name", "Tea"}, {"base_price", 20.0}, {"stock_count", 5}})
                  .value("id")
                  .toString();
        // Dosa is not tracked, so it can be ordered in any quantity while its stock count stays at
        // 0.
        dosa = seedOne(QStringLiteral("menu_items"), {{"restaurant_id", restaurant}, {"name", "Dosa"}, {"base_price", 90.0}, {"stock_enabled", false}})
                   .value("id")
                   .toString();
        large = seedOne(QStringLiteral("menu_variants"), {{"restaurant_id", restaurant}, {"menu_item_id", dosa}, {"name", "Large"}, {"price", 120.0}})
                    .value("id")
                    .toString();
    }

    static QVariantMap line(const QString& itemId, int quantity, const QString& variantId = {})
    {
        return {{"menu_item_id", itemId}, {"variant_id", variantId.isEmpty() ? QVariant() : QVariant(variantId)}, {"quantity", quantity}};
    }
    QVariantMap orderParams(const QVariantList& items, const QString& restaurantId = {})
    {
        // An empty restaurant id stands for the set-up's own restaurant. The names have to be
        // those the procedure knows, since it refuses a parameter it does not have.
        return {{"p_restaurant_id", restaurantId.isEmpty() ? restaurant : restaurantId},
                {"p_order_type", "dine_in"},
                {"p_customer_note", "Table 4"},
                {"p_customer_name", QVariant()},
                {"p_customer_phone", QVariant()},
                {"p_delivery_address", QVariant()},
                {"p_items", items},
                {"p_charges", QVariantList{}},
                {"p_discount_percent", 0},
                {"p_discount_percent_label", "Discount"},
                {"p_flat_discount", 0},
                {"p_flat_discount_label", "Discount"}};
    }
    // Returns the task without waiting for it, so that a test can have two orders under way at
    // once. placed() is the form that waits and takes the first row of the answer.
    QCoro::Task<QVariant> place(const QVariantMap& params) { return backend().rpc(QStringLiteral("create_pos_order_with_stock"), params); }
    QVariantMap placed(const QVariantMap& params) { return await(place(params)).toList().value(0).toMap(); }
    qint64 stockOf(const QString& itemId)
    {
        return await(service(QStringLiteral("menu_items")).select(QStringLiteral("stock_count")).eq(QStringLiteral("id"), itemId).single())
            .value("stock_count")
            .toLongLong();
    }
    QString refusalOf(const QVariantMap& params)
    {
        // Besides returning the text, this checks that each refusal carries P0001, PostgreSQL's
        // code for an exception raised in a procedure, and that the message names neither a
        // function nor the procedure. An order that goes through fails the test here and returns
        // an empty text.
        try {
            await(place(params));
        } catch (const BackendError& error) {
            EXPECT_EQ(error.code(), QStringLiteral("P0001"));
            EXPECT_FALSE(error.message().contains(QStringLiteral("function"), Qt::CaseInsensitive)) << error.message().toStdString();
            EXPECT_FALSE(error.message().contains(QStringLiteral("create_pos_order_with_stock"))) << error.message().toStdString();
            return error.message();
        }
        ADD_FAILURE() << "the order was placed";
        return {};
    }

    QString restaurant;
    QString manager;
    QString tea;
    QString dosa;
    QString large;
};

TEST_F(OrderProceduresTest, PricesNamesAndTotalsComeFromTheMenu)
{
    seedOne(QStringLiteral("restaurant_order_settings"), {{"restaurant_id", restaurant}, {"gst_enabled", true}});
    actAs(manager);
    QVariantMap params = orderParams({line(tea, 2), line(dosa, 1, large)});
    // Prices sent by a client are not part of the request at all; tax
    // values and the GST line sent are not taken: the menu's rate (5 %) is.
    QVariantMap taxed = line(tea, 1);
    taxed.insert({{"sac_code", "12"}, {"gst_percent", 18.0}, {"cgst_percent", 9.0}, {"sgst_percent", 9.0}});
    // Replaces the cart of two lines given above. Tea now stands on two lines, 2 and 1, which is
    // how the test sees that stock falls by their sum: 5 - 3 = 2.
    params.insert("p_items", QVariantList{line(tea, 2), line(dosa, 1, large), taxed});
    params.insert("p_charges", QVariantList{QVariantMap{{"id", "pack"}, {"label", "Packing"}, {"amount", 10.0}},
                                            QVariantMap{{"id", "kobu-auto-gst"}, {"label", "GST Amount"}, {"amount", 90.0}}});
    params.insert("p_discount_percent", 10);
    // The flat discount goes in as text while the percentage is a number; the total below shows
    // that both are read as amounts.
    params.insert("p_flat_discount", "5");
    const QVariantMap answer = placed(params);
    EXPECT_EQ(answer.value("order_number").typeId(), QMetaType::LongLong);
    EXPECT_EQ(answer.value("order_number").toLongLong(), 1);

    const Row order = await(backend().from(QStringLiteral("orders")).eq(QStringLiteral("id"), answer.value("id")).single());
    // 2 x 20 for the tea, 120 for the large dosa and 20 for the third line make 180.
    EXPECT_DOUBLE_EQ(order.value("subtotal").toDouble(), 180.0);
    // Packing is 10 and GST is 5 % of 180, which is 9. The 90 that the client sent as GST does not
    // count.
    EXPECT_DOUBLE_EQ(order.value("charges_total").toDouble(), 19.0);
    // The percentage is taken of the subtotal alone: 10 % of 180. With the charges included it
    // would be 19.90.
    EXPECT_DOUBLE_EQ(order.value("discount_percent_amount").toDouble(), 18.0);
    EXPECT_DOUBLE_EQ(order.value("grand_total").toDouble(), 180.0 + 19.0 - 18.0 - 5.0);
    EXPECT_EQ(order.value("status"), QStringLiteral("pending"));
    EXPECT_EQ(order.value("customer_note"), QStringLiteral("Table 4"));
    // The GST line sent is replaced by the store's own and not joined by it, so there are still
    // two charges.
    EXPECT_EQ(order.value("charges").toList().size(), 2);

    const Rows items = await(backend().from(QStringLiteral("order_items")).eq(QStringLiteral("order_id"), answer.value("id")).execute());
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items.at(0).value("item_name"), QStringLiteral("Tea"));
    EXPECT_DOUBLE_EQ(items.at(0).value("line_total").toDouble(), 40.0);
    EXPECT_EQ(items.at(1).value("item_name"), QStringLiteral("Dosa - Large"));
    EXPECT_EQ(items.at(1).value("variant_name"), QStringLiteral("Large"));
    EXPECT_DOUBLE_EQ(items.at(1).value("unit_price").toDouble(), 120.0);
    EXPECT_DOUBLE_EQ(items.at(0).value("gst_percent_snapshot").toDouble(), 5.0);
    EXPECT_DOUBLE_EQ(items.at(2).value("gst_percent_snapshot").toDouble(), 5.0);
    EXPECT_DOUBLE_EQ(items.at(2).value("cgst_percent_snapshot").toDouble(), 2.5);
    EXPECT_EQ(items.at(2).value("sac_code_snapshot"), QStringLiteral("996331"));
    // Tracked stock falls by every line of the item; untracked items keep theirs.
    EXPECT_EQ(stockOf(tea), 2);
    EXPECT_EQ(stockOf(dosa), 0);
}

// Listeners get every row the order wrote, in the order written, each as a
// read of it after the commit gives it (defaults, JSON and kinds included).
TEST_F(OrderProceduresTest, EventsCarryTheRowsAsStored)
{
    // With two units left, the order for two teas below takes the last of them, so the update
    // heard must also show the dish turning unavailable.
    await(service(QStringLiteral("menu_items")).eq(QStringLiteral("id"), tea).update({{"stock_count", 2}}));
    // Read after the stock was set and before the order is placed: this is the old row that the
    // one update event has to carry.
    const Row teaBefore = await(service(QStringLiteral("menu_items")).eq(QStringLiteral("id"), tea).single());
    actAs(manager);
    QList<ChangeEvent> heard;
    RealtimeChannel* channel = backend().channel(QStringLiteral("test-placing"));
    for (const char* table : {"orders", "order_items", "menu_items", "audit_logs"}) {
        // The callback keeps a reference to the list, so the channel has to be removed before the
        // list goes out of scope. That is the last step of the test.
        channel->onChange(QStringLiteral("*"), QLatin1String(table), QStringLiteral("restaurant_id=eq.") + restaurant,
                          [&heard](const ChangeEvent& change) { heard.append(change); });
    }
    channel->subscribe();
    // Lets anything still pending from the set-up arrive before the order is placed. The settings
    // seeded next are in none of the four tables listened to and add no event.
    drainEvents();

    seedOne(QStringLiteral("restaurant_order_settings"), {{"restaurant_id", restaurant}, {"gst_enabled", true}});
    QVariantMap params = orderParams({line(tea, 2), line(dosa, 1, large), line(dosa, 3)});
    params.insert("p_order_type", "takeaway");
    params.insert("p_customer_name", " Asha ");
    params.insert("p_customer_phone", "");
    // The values are awkward on purpose: a number as a charge's id, whole numbers as amounts and a
    // negative GST line. The event has to carry them in the form a later read gives, not the form
    // they were sent in.
    params.insert("p_charges", QVariantList{QVariantMap{{"id", 7}, {"label", "Packing"}, {"amount", 10}},
                                            QVariantMap{{"id", "kobu-auto-gst"}, {"label", "GST Amount"}, {"amount", -3.5}}});
    params.insert("p_discount_percent", "12.5");
    const QVariantMap answer = placed(params);
    drainEvents();

    QStringList kinds;
    for (const ChangeEvent& change : std::as_const(heard))
        kinds.append(change.event + QLatin1Char(' ') + change.table);
    // The stock update comes first and the order's row before its lines. Only tea is tracked, so
    // the two dosa lines cause no update of the menu.
    EXPECT_EQ(kinds, QStringList({"UPDATE menu_items", "INSERT audit_logs", "INSERT orders", "INSERT order_items",
                                  "INSERT order_items", "INSERT order_items"}));
    for (const ChangeEvent& change : std::as_const(heard)) {
        SCOPED_TRACE(change.table.toStdString());
        const Row stored = await(service(change.table).eq(QStringLiteral("id"), change.newRow.value("id")).single());
        EXPECT_EQ(change.newRow, stored);
        EXPECT_EQ(change.oldRow, change.event == QLatin1String("UPDATE") ? teaBefore : Row());
        // Comparing the rows is not enough, as QVariant finds a whole number equal to a decimal of
        // the same value. The types are compared one by one so that a listener gets the same kinds
        // as a reader.
        for (auto value = stored.cbegin(); value != stored.cend(); ++value)
            EXPECT_EQ(change.newRow.value(value.key()).typeId(), value.value().typeId()) << value.key().toStdString();
    }
    // The checks below pick events by position, so the count has to be right before any is taken.
    // Positions 3 to 5 are the order's lines as they stood in the cart.
    ASSERT_EQ(heard.size(), 6);
    EXPECT_EQ(heard.at(2).newRow.value("id"), answer.value("id"));
    EXPECT_EQ(heard.at(0).newRow.value("stock_count"), 0);
    EXPECT_EQ(heard.at(0).newRow.value("is_available"), false);
    EXPECT_EQ(heard.at(2).newRow.value("customer_name"), "Asha");
    EXPECT_EQ(heard.at(2).newRow.value("payment_upi_amount").typeId(), QMetaType::Double);
    EXPECT_EQ(heard.at(4).newRow.value("sac_code_snapshot"), "996331");
    EXPECT_EQ(heard.at(4).newRow.value("gst_percent_snapshot").typeId(), QMetaType::Double);
    EXPECT_EQ(heard.at(2).newRow.value("charges").toList().size(), 2);
    EXPECT_EQ(heard.at(3).newRow.value("quantity"), 2);
    backend().removeChannel(channel);
}

TEST_F(OrderProceduresTest, AFlatDiscountAboveTheBillIsStoredAsWhatItTookOff)
{
    actAs(manager);
    // Tea at 20 carries 1.00 of GST at 5 %, which no discount takes off.
    seedOne(QStringLiteral("restaurant_order_settings"), {{"restaurant_id", restaurant}, {"gst_enabled", true}});
    // In both cases 10 % takes 2 off the tea's 20, which leaves 18. A flat 15 fits: 3 remain, and
    // 1 of GST makes 4. A flat 1000 is cut to 18, stored as 18, and only the GST of 1 is left to
    // pay.
    const struct {
        const char* name;
        QVariant flat;
        double storedFlat;
        double total;
    } cases[] = {{"below the bill", 15, 15, 20 - 2 - 15 + 1}, {"above the bill", 1000, 18, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QVariantMap params = orderParams({line(tea, 1)});
        params.insert("p_discount_percent", 10);
        params.insert("p_flat_discount", c.flat);
        const QVariantMap answer = placed(params);
        const Row order = await(backend().from(QStringLiteral("orders")).eq(QStringLiteral("id"), answer.value("id")).single());
        EXPECT_DOUBLE_EQ(order.value("flat_discount").toDouble(), c.storedFlat);
        EXPECT_DOUBLE_EQ(order.value("grand_total").toDouble(), c.total);
    }
}

TEST_F(OrderProceduresTest, TwoOrdersForTheLastUnitOneSucceeds)
{
    await(service(QStringLiteral("menu_items")).eq(QStringLiteral("id"), tea).update({{"stock_count", 1}}));
    actAs(manager);
    // Both orders are under way before either is awaited. Awaiting the first before making the
    // second would test two orders in a row instead.
    QCoro::Task<QVariant> first = place(orderParams({line(tea, 1)}));
    QCoro::Task<QVariant> second = place(orderParams({line(tea, 1)}));
    int placedCount = 0;
    QStringList refusals;
    for (QCoro::Task<QVariant>* task : {&first, &second}) {
        try {
            await(std::move(*task));
            ++placedCount;
        } catch (const BackendError& error) {
            refusals.append(error.message());
        }
    }
    EXPECT_EQ(placedCount, 1);
    // The refusal speaks of 0 units and not of 1, so the losing order was checked against the
    // stock that the winning one had left.
    EXPECT_EQ(refusals, QStringList{"Only 0 stock available for Tea."});
    EXPECT_EQ(stockOf(tea), 0);
    EXPECT_FALSE(await(service(QStringLiteral("menu_items")).select(QStringLiteral("is_available")).eq(QStringLiteral("id"), tea).single())
                     .value("is_available")
                     .toBool());
    // The loser leaves no row behind: its refusal undoes the whole order and not only the stock.
    EXPECT_EQ(await(service(QStringLiteral("orders")).select(QStringLiteral("id")).execute()).size(), 1);
}

TEST_F(OrderProceduresTest, OrderNumbersIncreasePerRestaurant)
{
    const QString other = createRestaurant(QStringLiteral("Other"));
    const QString otherItem = seedOne(QStringLiteral("menu_items"), {{"restaurant_id", other}, {"name", "Coffee"}, {"stock_enabled", false}})
                                  .value("id")
                                  .toString();
    const QString owner = createMember(other, QStringLiteral("admin"));
    // The same person is admin of one restaurant and waiter in the other, so one acting member can
    // place orders in both and the numbers differ by restaurant alone.
    addMember(restaurant, owner, QStringLiteral("waiter"));
    actAs(owner);
    QList<qint64> numbers;
    for (int i = 0; i < 3; ++i)
        numbers.append(placed(orderParams({line(dosa, 1)})).value("order_number").toLongLong());
    numbers.append(placed(orderParams({line(otherItem, 1)}, other)).value("order_number").toLongLong());
    numbers.append(placed(orderParams({line(dosa, 1)})).value("order_number").toLongLong());
    // The other restaurant's first order is 1 although three came before it elsewhere, and the
    // next order here goes on with 4 as if that one had not happened.
    EXPECT_EQ(numbers, (QList<qint64>{1, 2, 3, 1, 4}));
}

TEST_F(OrderProceduresTest, RefusalsAreClearAndChangeNothing)
{
    // Soup has three units in stock but is switched off, so the refusal must come from the switch
    // and not from the count.
    const QString hidden = seedOne(QStringLiteral("menu_items"), {{"restaurant_id", restaurant}, {"name", "Soup"}, {"is_available", false}, {"stock_count", 3}})
                               .value("id")
                               .toString();
    QVariantMap delivery = orderParams({line(dosa, 1)});
    delivery.insert("p_order_type", "delivery");
    // An address of spaces counts as none.
    delivery.insert("p_delivery_address", "  ");
    QVariantMap extra = orderParams({line(dosa, 1)});
    extra.insert("p_grand_total", 1);
    const QString stranger = createMember(createRestaurant(QStringLiteral("Elsewhere")), QStringLiteral("admin"));
    // Most cases change one thing in a good order. The two lines of three teas each fit the stock
    // of five, but together ask for six, so stock has to be checked over the whole cart and not
    // line by line. The stranger is an admin, though of another restaurant, and is refused like
    // the cook.
    struct Case {
        QString user;
        QVariantMap params;
        QString expected;
    } cases[] = {
        {manager, orderParams({line(tea, 6)}), QStringLiteral("Only 5 stock available for Tea.")},
        {manager, orderParams({line(tea, 3), line(tea, 3)}), QStringLiteral("Only 5 stock available for Tea.")},
        {manager, orderParams({}), QStringLiteral("Cart is empty.")},
        {manager, orderParams({line(hidden, 1)}), QStringLiteral("Soup is unavailable.")},
        {manager, orderParams({line(QStringLiteral("gone"), 1)}), QStringLiteral("A cart item no longer exists in the menu.")},
        {manager, orderParams({line(tea, 0)}), QStringLiteral("Each cart line needs a whole quantity of at least 1.")},
        {manager, delivery, QStringLiteral("Enter delivery address.")},
        {manager, extra, QStringLiteral("POS order has no parameter p_grand_total.")},
        {createMember(restaurant, QStringLiteral("cook")), orderParams({line(tea, 1)}), QStringLiteral("Your role cannot place POS orders.")},
        {stranger, orderParams({line(tea, 1)}), QStringLiteral("Your role cannot place POS orders.")},
    };
    for (const Case& c : cases) {
        actAs(c.user);
        EXPECT_EQ(refusalOf(c.params), c.expected);
    }
    // None of the ten refusals may have taken any stock, not even for a cart whose first line
    // would have fitted by itself.
    EXPECT_EQ(stockOf(tea), 5);
    EXPECT_TRUE(await(service(QStringLiteral("orders")).select(QStringLiteral("id")).execute()).isEmpty());
}

// A variant whose row names another restaurant than its item's (only an
// older file could hold one) is refused as the store refuses any line that
// crosses restaurants, after the refusals that come before it.
TEST_F(OrderProceduresTest, AVariantOfAnotherRestaurantIsRefusedAsACrossing)
{
    const QString elsewhere = createRestaurant(QStringLiteral("Elsewhere"));
    const QString crossing = QStringLiteral("crossing-variant");
    // Plain SQL lets the row disagree with itself: it names the other restaurant while its dish,
    // the dosa, belongs to the set-up's one.
    store().runAsStoreNow([&](StoreTransaction& transaction, const QVariantMap&) {
        transaction.sql(QStringLiteral("INSERT INTO menu_variants (id, restaurant_id, menu_item_id, name, price) VALUES (?, ?, ?, 'Half', 50)"),
                        {crossing, elsewhere, dosa});
        return QVariant();
    });
    actAs(manager);
    // Puts the code after the message, since this refusal carries 23503, PostgreSQL's code for a
    // broken foreign key. refusalOf() accepts only P0001 and would fail here.
    const auto failure = [&](const QVariantMap& params) {
        try {
            await(place(params));
        } catch (const BackendError& error) {
            return error.message() + QLatin1Char(' ') + error.code();
        }
        return QStringLiteral("placed");
    };
    EXPECT_EQ(failure(orderParams({line(tea, 1), line(dosa, 1, crossing)})),
              QStringLiteral("order_items.variant_id names a row of another restaurant. 23503"));
    // Nine teas exceed the stock of five, and that refusal is the one given although the crossing
    // variant is in the same cart.
    EXPECT_EQ(failure(orderParams({line(tea, 9), line(dosa, 1, crossing)})), QStringLiteral("Only 5 stock available for Tea. P0001"));
    EXPECT_EQ(stockOf(tea), 5);
    EXPECT_TRUE(await(service(QStringLiteral("orders")).select(QStringLiteral("id")).execute()).isEmpty());
    // The order gets number 1, so the two refused attempts used up no number.
    EXPECT_EQ(placed(orderParams({line(tea, 1), line(dosa, 1, large)})).value("order_number").toLongLong(), 1);
}

// Adds ingredients and recipes to the order set-up. Each tea takes milk whatever the order type,
// and a cup only when it is picked up. The base set-up has to run first, because the rows here
// refer to its restaurant and its tea.
class CompletionDeductionTest : public OrderProceduresTest {
public:
    void SetUp() override
    {
        OrderProceduresTest::SetUp();
        milk = seedOne(QStringLiteral("inventory_items"), {{"restaurant_id", restaurant}, {"name", "Milk"}, {"base_unit", "ml"},
                                                           {"unit_type", "volume"}, {"current_quantity", 1000.0}, {"average_unit_cost", 0.1}})
                   .value("id")
                   .toString();
        cups = seedOne(QStringLiteral("inventory_items"), {{"restaurant_id", restaurant}, {"name", "Cup"}, {"current_quantity", 50.0}})
                   .value("id")
                   .toString();
        // The milk recipe is written in litres while the milk is kept in millilitres, so each
        // deduction has to convert: 0.1 l a tea is 100 ml.
        seed(QStringLiteral("menu_inventory_recipes"),
             {{{"restaurant_id", restaurant}, {"menu_item_id", tea}, {"inventory_item_id", milk}, {"quantity", 0.1}, {"unit", "l"}},
              {{"restaurant_id", restaurant}, {"menu_item_id", tea}, {"inventory_item_id", cups}, {"quantity", 1.0}, {"unit", "pcs"},
               {"applies_to", "pickup"}, {"usage_type", "packaging"}}});
    }
    double quantityOf(const QString& itemId)
    {
        return await(service(QStringLiteral("inventory_items")).select(QStringLiteral("current_quantity")).eq(QStringLiteral("id"), itemId).single())
            .value("current_quantity")
            .toDouble();
    }
    Rows deductions()
    {
        return await(service(QStringLiteral("inventory_movements")).eq(QStringLiteral("movement_type"), QStringLiteral("serve_deduction")).execute());
    }
    QString milk;
    QString cups;
};

TEST_F(CompletionDeductionTest, CompletingAnOrderTwiceDeductsOnce)
{
    actAs(manager);
    const QString orderId = placed(orderParams({line(tea, 2)})).value("id").toString();
    // Placing the order takes tea from the menu's stock but nothing from the inventory. The
    // ingredients go only when the order is completed.
    EXPECT_TRUE(deductions().isEmpty());
    const Query order = backend().from(QStringLiteral("orders")).eq(QStringLiteral("id"), orderId);
    // Each update works on a copy of the filtered query, so the same filter serves twice. The
    // second update repeats the completed state and must not deduct again.
    await(Query(order).update({{"status", "served"}, {"order_completed", true}, {"completed_at", "2026-01-01T10:00:00Z"}}));
    await(Query(order).update({{"status", "served"}, {"order_completed", true}}));
    const QString owner = seedOne(QStringLiteral("kobu_restaurant_owners"), {{"restaurant_id", restaurant}, {"name", "Arun"}, {"share_percent", 100.0}})
                              .value("id")
                              .toString();
    await(backend().rpc(QStringLiteral("kobu_mark_order_owner_tab"),
                        {{"p_order_id", orderId}, {"p_shown_status", "Served"}, {"p_order_completed", true}, {"p_owner_id", owner}}));
    // Makes sure that the owner's tab really changed the status. Otherwise the single deduction
    // below would say nothing about this third step.
    ASSERT_EQ(await(service(QStringLiteral("orders")).eq(QStringLiteral("id"), orderId).single()).value("status"), QStringLiteral("tabbed"));

    const Rows rows = deductions();
    ASSERT_EQ(rows.size(), 1); // the pickup-only cup does not apply to dine in
    const Row& movement = rows.first();
    EXPECT_EQ(movement.value("source_type"), QStringLiteral("velor"));
    EXPECT_EQ(movement.value("inventory_item_id"), milk);
    EXPECT_EQ(movement.value("order_id"), orderId);
    EXPECT_EQ(movement.value("menu_item_id"), tea);
    EXPECT_FALSE(movement.value("order_item_id").toString().isEmpty());
    // Two teas at 0.1 l are 0.2 l, recorded as 200 in the milk's own unit. That brings 1000 down
    // to 800 and costs 200 x 0.1 = 20.
    EXPECT_DOUBLE_EQ(movement.value("entered_quantity").toDouble(), 200.0);
    EXPECT_DOUBLE_EQ(movement.value("previous_quantity").toDouble(), 1000.0);
    EXPECT_DOUBLE_EQ(movement.value("new_quantity").toDouble(), 800.0);
    EXPECT_DOUBLE_EQ(movement.value("total_cost").toDouble(), 20.0);
    EXPECT_EQ(movement.value("inventory_item_name_snapshot"), QStringLiteral("Milk"));
    EXPECT_DOUBLE_EQ(quantityOf(milk), 800.0);
    EXPECT_DOUBLE_EQ(quantityOf(cups), 50.0);
}

TEST_F(CompletionDeductionTest, DeductionStopsAtZeroAndCountsPickupLines)
{
    // Half of what one tea needs: 100 ml are asked of 50, and the quantity ends at 0 instead of
    // -50. The order still completes.
    await(service(QStringLiteral("inventory_items")).eq(QStringLiteral("id"), milk).update({{"current_quantity", 50.0}}));
    actAs(manager);
    QVariantMap params = orderParams({line(tea, 1)});
    params.insert("p_order_type", "takeaway");
    params.insert("p_customer_name", "Asha");
    params.insert("p_customer_phone", "");
    const QString orderId = placed(params).value("id").toString();
    await(backend().from(QStringLiteral("orders")).eq(QStringLiteral("id"), orderId).update({{"status", "served"}, {"order_completed", true}}));
    // Takeaway counts as pickup, so the cup is deducted beside the milk and its count goes from 50
    // to 49.
    EXPECT_EQ(deductions().size(), 2);
    EXPECT_DOUBLE_EQ(quantityOf(milk), 0.0);
    EXPECT_DOUBLE_EQ(quantityOf(cups), 49.0);
}

TEST_F(CompletionDeductionTest, EnteredMovementsMoveTheStockInTheItemsUnit)
{
    // A cook may not place orders, as the refusals above show, but may enter stock movements.
    actAs(createMember(restaurant, QStringLiteral("cook")));
    const Row bought = await(backend().from(QStringLiteral("inventory_movements"))
                                 .insert(Row{{"restaurant_id", restaurant}, {"inventory_item_id", milk}, {"movement_type", "reduce"},
                                             {"entered_quantity", 0.5}, {"entered_unit", "l"}, {"reason", "spilt"}}))
                           .value(0);
    EXPECT_DOUBLE_EQ(bought.value("previous_quantity").toDouble(), 1000.0);
    EXPECT_DOUBLE_EQ(bought.value("new_quantity").toDouble(), 500.0);
    // The member enters a positive 0.5 l; the kind of movement gives the sign and the item gives
    // the unit, so the change is stored as -500 in ml.
    EXPECT_DOUBLE_EQ(bought.value("quantity_delta_base").toDouble(), -500.0);
    EXPECT_EQ(bought.value("inventory_item_unit_snapshot"), QStringLiteral("ml"));
    EXPECT_DOUBLE_EQ(quantityOf(milk), 500.0);

    // The first row asks for 600 of the 500 ml left: a movement entered by hand is refused there,
    // where a completed order would stop at zero. The second gives a weight for an item kept by
    // volume. The other two carry the movement type and the source type found on the store's own
    // deductions.
    const Row refusedCases[] = {
        {{"restaurant_id", restaurant}, {"inventory_item_id", milk}, {"movement_type", "wastage"}, {"entered_quantity", 600.0}, {"entered_unit", "ml"}},
        {{"restaurant_id", restaurant}, {"inventory_item_id", milk}, {"movement_type", "reduce"}, {"entered_quantity", 1.0}, {"entered_unit", "kg"}},
        {{"restaurant_id", restaurant}, {"inventory_item_id", milk}, {"movement_type", "serve_deduction"}, {"entered_quantity", 1.0}},
        {{"restaurant_id", restaurant}, {"inventory_item_id", milk}, {"movement_type", "reduce"}, {"entered_quantity", 1.0}, {"source_type", "velor"}},
    };
    for (const Row& row : refusedCases)
        EXPECT_THROW(await(backend().from(QStringLiteral("inventory_movements")).insert(row)), BackendError);
    // The four refused rows must not have moved the stock, so it still stands where the one
    // accepted movement left it.
    EXPECT_DOUBLE_EQ(quantityOf(milk), 500.0);
}

} // namespace
} // namespace kobu::test
