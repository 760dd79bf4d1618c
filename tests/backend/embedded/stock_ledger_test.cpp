#include "tests/support/backend_fixture.h"
#include "tests/support/test_support.h"

#include <cmath>

namespace kobu::test {
namespace {

class StockLedgerTest : public BackendFixture {
public:
    void SetUp() override
    {
        BackendFixture::SetUp();
        restaurant = createRestaurant();
        admin = createMember(restaurant, QStringLiteral("admin"));
        cook = createMember(restaurant, QStringLiteral("cook"));
        actAs(admin);
    }

    Row createItem(const Row& extra)
    {
        Row row{{"restaurant_id", restaurant}, {"name", "Rice"}, {"category", "dry_ration"}, {"unit_type", "weight"},
                {"base_unit", "kg"}, {"notes", "Opening count"}};
        row.insert(extra);
        return await(backend().from(QStringLiteral("inventory_items")).insert(row)).value(0);
    }
    Row enter(const Row& movement)
    {
        Row row{{"restaurant_id", restaurant}, {"source_type", "manual"}, {"reason", "note"}};
        row.insert(movement);
        return await(backend().from(QStringLiteral("inventory_movements")).insert(row)).value(0);
    }
    QString refusalOfEntry(const Row& movement)
    {
        try {
            enter(movement);
        } catch (const BackendError& error) {
            return error.message();
        }
        return QStringLiteral("<accepted>");
    }
    Row item(const QString& id)
    {
        return await(service(QStringLiteral("inventory_items")).eq(QStringLiteral("id"), id).single());
    }
    Rows ledger(const QString& id)
    {
        return await(service(QStringLiteral("inventory_movements")).eq(QStringLiteral("inventory_item_id"), id).execute());
    }
    // What the ledger says the stock is: the sum of its signed changes.
    double ledgerSum(const QString& id)
    {
        double sum = 0;
        for (const Row& row : ledger(id))
            sum += row.value("new_quantity").toDouble() - row.value("previous_quantity").toDouble();
        return sum;
    }
    QVariant call(const QString& name, const QVariantMap& params) { return await(backend().rpc(name, params)); }
    QString refusalOfCall(const QString& name, const QVariantMap& params) { return refusalText(backend().rpc(name, params)); }
    QVariantMap reconnectParams(const QString& id, double quantity)
    {
        return {{"p_inventory_item_id", id}, {"p_name", "rice"}, {"p_category", "dry_ration"}, {"p_unit_type", "weight"},
                {"p_base_unit", "kg"}, {"p_current_quantity", quantity}, {"p_low_stock_quantity", 2.0}, {"p_currency_code", "INR"},
                {"p_last_purchase_unit_cost", QVariant()}, {"p_average_unit_cost", QVariant()}, {"p_supplier_name", QVariant()},
                {"p_notes", "Back on the menu"}, {"p_hsn_code", "1006"}, {"p_gst_percent", 12.0}};
    }

    QString restaurant;
    QString admin;
    QString cook;
};

TEST_F(StockLedgerTest, OpeningStockIsALedgerEntryAndPurchasesConvertToTheBaseUnit)
{
    const Row rice = createItem({{"current_quantity", 10.0}, {"average_unit_cost", 25.0}, {"last_purchase_unit_cost", 25.0}});
    const QString id = rice.value("id").toString();
    const Rows opening = ledger(id);
    ASSERT_EQ(opening.size(), 1);
    EXPECT_EQ(opening[0].value("movement_type"), QStringLiteral("opening"));
    EXPECT_DOUBLE_EQ(opening[0].value("previous_quantity").toDouble(), 0.0);
    EXPECT_DOUBLE_EQ(opening[0].value("new_quantity").toDouble(), 10.0);
    EXPECT_DOUBLE_EQ(opening[0].value("total_cost").toDouble(), 250.0);
    EXPECT_EQ(opening[0].value("reason"), QStringLiteral("Opening count"));

    const Row bought = enter({{"inventory_item_id", id}, {"movement_type", "purchase"}, {"entered_quantity", 500.0}, {"entered_unit", "g"}});
    EXPECT_DOUBLE_EQ(bought.value("new_quantity").toDouble(), 10.5);
    EXPECT_DOUBLE_EQ(item(id).value("current_quantity").toDouble(), 10.5);

    // A unit of another kind is refused with the store's reason, and moves nothing.
    EXPECT_EQ(refusalOfEntry({{"inventory_item_id", id}, {"movement_type", "purchase"}, {"entered_quantity", 1.0}, {"entered_unit", "litre"}}),
              QStringLiteral("Unit litre cannot be converted to kg."));
    // A count of zero says the stock ran out.
    const Row counted = enter({{"inventory_item_id", id}, {"movement_type", "adjustment"}, {"entered_quantity", 0.0}, {"entered_unit", "kg"},
                               {"adjustment_target_quantity", 0.0}});
    EXPECT_DOUBLE_EQ(counted.value("new_quantity").toDouble(), 0.0);
    EXPECT_DOUBLE_EQ(ledgerSum(id), item(id).value("current_quantity").toDouble());

    // Without stock in hand there is nothing to explain.
    EXPECT_TRUE(ledger(createItem({{"name", "Oil"}}).value("id").toString()).isEmpty());
}

TEST_F(StockLedgerTest, StockIsNeverWrittenOutrightByAClient)
{
    const QString id = createItem({{"current_quantity", 4.0}}).value("id").toString();
    const Query row = backend().from(QStringLiteral("inventory_items")).eq(QStringLiteral("id"), id);
    EXPECT_THROW(await(Query(row).update({{"current_quantity", 40.0}})), BackendError);
    EXPECT_THROW(await(Query(row).update({{"is_deleted", true}})), BackendError);
    // The edit form's row sends the flags as they are; that is no change.
    const Rows edited = await(Query(row).update({{"name", "Basmati"}, {"is_active", true}, {"is_deleted", false}}));
    ASSERT_EQ(edited.size(), 1);
    EXPECT_EQ(item(id).value("name"), QStringLiteral("Basmati"));
    EXPECT_DOUBLE_EQ(item(id).value("current_quantity").toDouble(), 4.0);
    EXPECT_THROW(createItem({{"name", "Salt"}, {"current_quantity", -1.0}}), BackendError);
}

TEST_F(StockLedgerTest, CorrectionsNameTheirEntryAndTakeItOnce)
{
    const QString id = createItem({{"current_quantity", 5.0}}).value("id").toString();
    const Row purchase = enter({{"inventory_item_id", id}, {"movement_type", "purchase"}, {"entered_quantity", 10.0}, {"entered_unit", "kg"}});
    const auto correction = [&](const QVariant& target, double delta) {
        return Row{{"inventory_item_id", id}, {"movement_type", "correction"}, {"entered_quantity", std::abs(delta)},
                   {"entered_unit", "kg"}, {"base_quantity_abs", std::abs(delta)}, {"base_unit", "kg"}, {"quantity_delta_base", delta},
                   {"corrects_movement_id", target}, {"metadata", QVariantMap{{"correction_mode", "corrected_quantity"}}}};
    };
    EXPECT_EQ(refusalOfEntry(correction(QVariant(), -2.0)), QStringLiteral("A correction must name the entry it corrects."));
    EXPECT_EQ(refusalOfEntry(correction(purchase.value("id"), 0.0001)), QStringLiteral("No correction is needed for that quantity."));
    actAs(cook);
    EXPECT_NE(refusalOfEntry(correction(purchase.value("id"), -2.0)), QStringLiteral("<accepted>"));
    actAs(admin);
    const Row fixed = enter(correction(purchase.value("id"), -2.0));
    EXPECT_DOUBLE_EQ(fixed.value("previous_quantity").toDouble(), 15.0);
    EXPECT_DOUBLE_EQ(fixed.value("new_quantity").toDouble(), 13.0);
    EXPECT_EQ(fixed.value("corrects_movement_id"), purchase.value("id"));
    EXPECT_EQ(refusalOfEntry(correction(purchase.value("id"), -1.0)), QStringLiteral("That entry was already corrected."));
    EXPECT_EQ(refusalOfEntry(correction(fixed.value("id"), 2.0)), QStringLiteral("That entry cannot be corrected."));
    // Another item's entry is not this item's to correct.
    const QString oil = createItem({{"name", "Oil"}, {"base_unit", "l"}, {"unit_type", "volume"}, {"current_quantity", 3.0}}).value("id").toString();
    const Row oilUse = enter({{"inventory_item_id", oil}, {"movement_type", "reduce"}, {"entered_quantity", 1.0}, {"entered_unit", "l"}});
    EXPECT_EQ(refusalOfEntry(correction(oilUse.value("id"), 1.0)), QStringLiteral("That entry cannot be corrected."));
    EXPECT_DOUBLE_EQ(item(id).value("current_quantity").toDouble(), 13.0);
    EXPECT_DOUBLE_EQ(ledgerSum(id), 13.0);
}

TEST_F(StockLedgerTest, HandMadeReductionsCarryTheItemsCost)
{
    const QString costed = createItem({{"current_quantity", 10.0}, {"average_unit_cost", 40.0}, {"last_purchase_unit_cost", 50.0}})
                               .value("id")
                               .toString();
    const QString lastOnly = createItem({{"name", "Dal"}, {"current_quantity", 5.0}, {"last_purchase_unit_cost", 30.0}}).value("id").toString();
    const QString uncosted = createItem({{"name", "Salt"}, {"current_quantity", 5.0}}).value("id").toString();
    const struct {
        const char* name;
        QString item;
        Row entry;
        QVariant unitCost, totalCost;
    } cases[] = {
        {"a reduction entered in grams is costed per kilogram", costed,
         {{"movement_type", "reduce"}, {"entered_quantity", 500.0}, {"entered_unit", "g"}}, 40.0, 20.0},
        {"wastage", costed, {{"movement_type", "wastage"}, {"entered_quantity", 0.3}, {"entered_unit", "kg"}}, 40.0, 12.0},
        {"a count below the stock", costed,
         {{"movement_type", "adjustment"}, {"entered_quantity", 8.2}, {"entered_unit", "kg"}, {"adjustment_target_quantity", 8.2}}, 40.0, 40.0},
        {"a count above the stock costs nothing", costed,
         {{"movement_type", "adjustment"}, {"entered_quantity", 9.0}, {"entered_unit", "kg"}, {"adjustment_target_quantity", 9.0}}, QVariant(),
         QVariant()},
        {"without an average the last purchase cost", lastOnly,
         {{"movement_type", "wastage"}, {"entered_quantity", 1.0}, {"entered_unit", "kg"}}, 30.0, 30.0},
        {"no cost known", uncosted, {{"movement_type", "reduce"}, {"entered_quantity", 1.0}, {"entered_unit", "kg"}}, QVariant(), QVariant()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Row entry = c.entry;
        entry.insert("inventory_item_id", c.item);
        const Row stored = enter(entry);
        const Row reread = await(service(QStringLiteral("inventory_movements")).eq(QStringLiteral("id"), stored.value("id")).single());
        for (const auto& [column, expected] : {std::pair {"unit_cost", c.unitCost}, std::pair {"total_cost", c.totalCost}}) {
            if (expected.isNull())
                EXPECT_TRUE(reread.value(column).isNull()) << column << " " << reread.value(column).toString().toStdString();
            else
                EXPECT_NEAR(reread.value(column).toDouble(), expected.toDouble(), 1e-9) << column;
        }
    }
}

TEST_F(StockLedgerTest, AReversedPurchaseTakesItsPriceOutOfTheCosts)
{
    const QString id = createItem({}).value("id").toString();
    const auto buy = [&](double quantity, double total) {
        return enter({{"inventory_item_id", id}, {"movement_type", "purchase"}, {"entered_quantity", quantity}, {"entered_unit", "kg"},
                      {"total_cost", total}});
    };
    const auto correct = [&](const Row& entry, double delta) {
        enter({{"inventory_item_id", id}, {"movement_type", "correction"}, {"entered_quantity", std::abs(delta)}, {"entered_unit", "kg"},
               {"base_quantity_abs", std::abs(delta)}, {"base_unit", "kg"}, {"quantity_delta_base", delta},
               {"corrects_movement_id", entry.value("id")}});
    };
    const auto value = [&] { return item(id).value("current_quantity").toDouble() * item(id).value("average_unit_cost").toDouble(); };

    const Row first = buy(20, 4400);
    const Row second = buy(2, 720);
    EXPECT_NEAR(value(), 5120, 1e-6);
    correct(second, -2);
    EXPECT_NEAR(item(id).value("current_quantity").toDouble(), 20, 1e-9);
    EXPECT_NEAR(item(id).value("average_unit_cost").toDouble(), 220, 1e-9);
    EXPECT_NEAR(value(), 4400, 1e-6);
    // The reversed purchase was the latest: the one before it sets the price again.
    EXPECT_NEAR(item(id).value("last_purchase_unit_cost").toDouble(), 220, 1e-9);

    // A purchase corrected to a smaller quantity still happened at its price.
    const Row third = buy(10, 3000);
    correct(third, -2);
    EXPECT_NEAR(item(id).value("current_quantity").toDouble(), 28, 1e-9);
    EXPECT_NEAR(value(), 4400 + 8 * 300, 1e-6);
    EXPECT_NEAR(item(id).value("last_purchase_unit_cost").toDouble(), 300, 1e-9);

    // Reversing an older purchase leaves the latest price alone.
    correct(first, -20);
    EXPECT_NEAR(item(id).value("current_quantity").toDouble(), 8, 1e-9);
    EXPECT_NEAR(item(id).value("average_unit_cost").toDouble(), 300, 1e-9);
    EXPECT_NEAR(item(id).value("last_purchase_unit_cost").toDouble(), 300, 1e-9);
}

TEST_F(StockLedgerTest, QuantitiesAreKeptToSixDecimals)
{
    const QString id = createItem({{"current_quantity", 10.2}}).value("id").toString();
    const Row wasted = enter({{"inventory_item_id", id}, {"movement_type", "wastage"}, {"entered_quantity", 300.0}, {"entered_unit", "g"}});
    const Row reread = await(service(QStringLiteral("inventory_movements")).eq(QStringLiteral("id"), wasted.value("id")).single());
    EXPECT_EQ(reread.value("previous_quantity").toDouble(), 10.2);
    EXPECT_EQ(reread.value("new_quantity").toDouble(), 9.9);
    EXPECT_EQ(reread.value("quantity_delta_base").toDouble(), -0.3);
    EXPECT_EQ(reread.value("base_quantity_abs").toDouble(), 0.3);
    EXPECT_EQ(item(id).value("current_quantity").toDouble(), 9.9);
    const Row counted = enter({{"inventory_item_id", id}, {"movement_type", "adjustment"}, {"entered_quantity", 1.0 / 3},
                               {"entered_unit", "kg"}, {"adjustment_target_quantity", 1.0 / 3}});
    EXPECT_EQ(counted.value("new_quantity").toDouble(), 0.333333);
    EXPECT_EQ(item(id).value("current_quantity").toDouble(), 0.333333);
}

// Deleting an item that still holds stock counts it to 0 first, in the same
// call: its value (5 kg at 620) leaves the books through a ledger entry, and
// a reconnection's opening entry starts from 0.
TEST_F(StockLedgerTest, DeletingKeepsHistoryAndReconnectingExplainsTheNewStock)
{
    const QString id = createItem({{"current_quantity", 5.0}, {"average_unit_cost", 620.0}}).value("id").toString();
    const QString empty = createItem({{"name", "Saffron"}, {"current_quantity", 0.0}}).value("id").toString();
    const QString dish = seedOne(QStringLiteral("menu_items"), {{"restaurant_id", restaurant}, {"name", "Rice bowl"}, {"base_price", 80.0}})
                             .value("id")
                             .toString();
    seedOne(QStringLiteral("menu_inventory_recipes"),
            {{"restaurant_id", restaurant}, {"menu_item_id", dish}, {"inventory_item_id", id}, {"quantity", 0.2}, {"unit", "kg"}});

    actAs(cook);
    EXPECT_EQ(refusalOfCall(QStringLiteral("kobu_delete_inventory_item"), {{"p_inventory_item_id", id}, {"p_reason", "x"}}),
              QStringLiteral("Only Admin and Manager can manage inventory items."));
    actAs(admin);
    call(QStringLiteral("kobu_delete_inventory_item"), {{"p_inventory_item_id", id}, {"p_reason", "Supplier stopped"}});
    Row deleted = item(id);
    EXPECT_TRUE(deleted.value("is_deleted").toBool());
    EXPECT_FALSE(deleted.value("is_active").toBool());
    EXPECT_EQ(deleted.value("notes"), QStringLiteral("Supplier stopped"));
    EXPECT_FALSE(await(service(QStringLiteral("menu_inventory_recipes")).single()).value("is_active").toBool());
    const Rows written = ledger(id);
    ASSERT_EQ(written.size(), 2);
    const Row count = written[1];
    EXPECT_EQ(count.value("movement_type"), QStringLiteral("adjustment"));
    EXPECT_EQ(count.value("source_type"), QStringLiteral("manual"));
    EXPECT_DOUBLE_EQ(count.value("previous_quantity").toDouble(), 5.0);
    EXPECT_DOUBLE_EQ(count.value("new_quantity").toDouble(), 0.0);
    EXPECT_DOUBLE_EQ(count.value("unit_cost").toDouble(), 620.0);
    EXPECT_DOUBLE_EQ(count.value("total_cost").toDouble(), 3100.0);
    EXPECT_EQ(count.value("reason"), QStringLiteral("Deleted ingredient Rice. Reason: Supplier stopped"));
    EXPECT_DOUBLE_EQ(deleted.value("current_quantity").toDouble(), 0.0);
    EXPECT_DOUBLE_EQ(ledgerSum(id), 0.0);
    // Nothing to count for an item without stock.
    call(QStringLiteral("kobu_delete_inventory_item"), {{"p_inventory_item_id", empty}, {"p_reason", "Too dear"}});
    EXPECT_TRUE(ledger(empty).isEmpty());
    EXPECT_EQ(refusalOfCall(QStringLiteral("kobu_delete_inventory_item"), {{"p_inventory_item_id", id}}),
              QStringLiteral("This ingredient was already deleted."));

    call(QStringLiteral("kobu_reconnect_deleted_inventory_item"), reconnectParams(id, 8.0));
    const Row back = item(id);
    EXPECT_FALSE(back.value("is_deleted").toBool());
    EXPECT_TRUE(back.value("is_active").toBool());
    EXPECT_EQ(back.value("name"), QStringLiteral("rice"));
    EXPECT_EQ(back.value("hsn_code"), QStringLiteral("1006"));
    EXPECT_DOUBLE_EQ(back.value("gst_percent").toDouble(), 12.0);
    EXPECT_DOUBLE_EQ(back.value("current_quantity").toDouble(), 8.0);
    const Rows history = ledger(id);
    ASSERT_EQ(history.size(), 3);
    EXPECT_EQ(history[2].value("movement_type"), QStringLiteral("opening"));
    EXPECT_DOUBLE_EQ(history[2].value("previous_quantity").toDouble(), 0.0);
    EXPECT_DOUBLE_EQ(ledgerSum(id), 8.0);
    EXPECT_EQ(refusalOfCall(QStringLiteral("kobu_reconnect_deleted_inventory_item"), reconnectParams(id, 1.0)),
              QStringLiteral("This ingredient is not deleted."));

    // Another restaurant's admin finds nothing there.
    const QString other = createRestaurant(QStringLiteral("Other"));
    actAs(createMember(other, QStringLiteral("admin")));
    EXPECT_EQ(refusalOfCall(QStringLiteral("kobu_delete_inventory_item"), {{"p_inventory_item_id", id}}), QStringLiteral("Stock item not found."));
}

TEST_F(StockLedgerTest, ADayOfEntriesAndCompletedOrdersLeavesStockEqualToItsLedger)
{
    const QString rice = createItem({{"current_quantity", 10.0}}).value("id").toString();
    const QString oil = createItem({{"name", "Oil"}, {"base_unit", "l"}, {"unit_type", "volume"}, {"current_quantity", 5.0}}).value("id").toString();
    const QString dish = seedOne(QStringLiteral("menu_items"), {{"restaurant_id", restaurant}, {"name", "Fried rice"}, {"base_price", 120.0}})
                             .value("id")
                             .toString();
    seed(QStringLiteral("menu_inventory_recipes"),
         {{{"restaurant_id", restaurant}, {"menu_item_id", dish}, {"inventory_item_id", rice}, {"quantity", 150.0}, {"unit", "g"}},
          {{"restaurant_id", restaurant}, {"menu_item_id", dish}, {"inventory_item_id", oil}, {"quantity", 20.0}, {"unit", "ml"}}});
    const Row bought = enter({{"inventory_item_id", rice}, {"movement_type", "purchase"}, {"entered_quantity", 500.0}, {"entered_unit", "g"},
                              {"total_cost", 40.0}});
    enter({{"inventory_item_id", oil}, {"movement_type", "wastage"}, {"entered_quantity", 250.0}, {"entered_unit", "ml"}});
    for (int i = 0; i < 3; ++i) {
        const QString order = seedOne(QStringLiteral("orders"), {{"restaurant_id", restaurant}, {"order_type", "dine_in"}, {"status", "ready"}})
                                  .value("id")
                                  .toString();
        seedOne(QStringLiteral("order_items"), {{"restaurant_id", restaurant}, {"order_id", order}, {"menu_item_id", dish},
                                                 {"item_name", "Fried rice"}, {"quantity", i + 1}, {"unit_price", 120.0}});
        await(service(QStringLiteral("orders")).eq(QStringLiteral("id"), order).update({{"status", "served"}, {"order_completed", true}}));
    }
    enter({{"inventory_item_id", rice}, {"movement_type", "correction"}, {"entered_quantity", 0.3}, {"entered_unit", "kg"},
           {"quantity_delta_base", -0.3}, {"base_quantity_abs", 0.3}, {"base_unit", "kg"}, {"corrects_movement_id", bought.value("id")}});
    actAs(cook);
    enter({{"inventory_item_id", rice}, {"movement_type", "adjustment"}, {"entered_quantity", 8.5}, {"entered_unit", "kg"},
           {"adjustment_target_quantity", 8.5}});
    enter({{"inventory_item_id", oil}, {"movement_type", "reduce"}, {"entered_quantity", 0.1}, {"entered_unit", "l"}});

    EXPECT_NEAR(item(rice).value("current_quantity").toDouble(), 8.5, 1e-9);
    EXPECT_NEAR(item(oil).value("current_quantity").toDouble(), 5.0 - 0.25 - 0.12 - 0.1, 1e-9);
    for (const QString& id : {rice, oil})
        EXPECT_NEAR(ledgerSum(id), item(id).value("current_quantity").toDouble(), 1e-9);
}

} // namespace
} // namespace kobu::test
