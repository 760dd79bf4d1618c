/*
 * Runs an embedded store through its client calls and checks that an item's stock is explained by
 * its movement rows, and that those rows carry costs worked out by the store rather than sent by
 * the client. A test creates items, writes entries or calls procedures as the acting member, then
 * reads the item and its ledger back through the service query. Two invariants recur: the sum of
 * signed changes equals the current quantity, and a refused write leaves the stock as it was. Many
 * steps build on the stock and average cost left by the step before, so their order within a test
 * matters.
 */
#include "tests/support/backend_fixture.h"
#include "tests/support/test_support.h"

#include <cmath>

namespace kobu::test {
namespace {

// An entry written to an item, and the costs the store should keep for it.
struct CostedEntry {
    // Shown by SCOPED_TRACE when a row of the table fails.
    const char* name;
    QString item;
    Row entry;
    // A null value means that the stored column must be null too, which is different from a cost
    // of 0.
    QVariant unitCost, totalCost;
};

// Holds one restaurant with an admin and a cook, and short forms for writing and reading stock.
// Writes go through backend() as whoever actAs() named last, while reads go through service(), so
// a test can switch members without changing how it looks at the result.
class StockLedgerTest : public BackendFixture {
public:
    // The base set-up has to run first, because the restaurant and members are created through the
    // fixture. Tests start as the admin; one that switches to the cook has to switch back before
    // it does admin work again.
    void SetUp() override
    {
        BackendFixture::SetUp();
        restaurant = createRestaurant();
        admin = createMember(restaurant, QStringLiteral("admin"));
        cook = createMember(restaurant, QStringLiteral("cook"));
        actAs(admin);
    }

    // Inserts an item as the acting member and returns the stored row. The merge lets a key in
    // extra replace the default, so {"name", "Oil"} gives an item called Oil that is still weighed
    // in kg. No quantity or cost is set by default, which means no stock and no known cost. A
    // refused insert throws BackendError.
    Row createItem(const Row& extra)
    {
        Row row{{"restaurant_id", restaurant}, {"name", "Rice"}, {"category", "dry_ration"}, {"unit_type", "weight"},
                {"base_unit", "kg"}, {"notes", "Opening count"}};
        row.insert(extra);
        return await(backend().from(QStringLiteral("inventory_items")).insert(row)).value(0);
    }
    // Writes one movement as the acting member and returns the row the store answers with,
    // including the quantities it worked out. The caller has to name the item, the type and the
    // quantity; source and reason have defaults that the movement may replace.
    Row enter(const Row& movement)
    {
        Row row{{"restaurant_id", restaurant}, {"source_type", "manual"}, {"reason", "note"}};
        row.insert(movement);
        return await(backend().from(QStringLiteral("inventory_movements")).insert(row)).value(0);
    }
    // Turns a refusal into its message so that tests can compare the exact wording. The marker for
    // an accepted entry makes an unexpected success fail the comparison with a readable text. Only
    // BackendError is caught; another exception still ends the test.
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
    // The query names no sort order, and tests that use an index or last() count on rows coming
    // back in the order they were written.
    Rows ledger(const QString& id)
    {
        return await(service(QStringLiteral("inventory_movements")).eq(QStringLiteral("inventory_item_id"), id).execute());
    }
    // What the ledger says the stock is: the sum of its signed changes.
    double ledgerSum(const QString& id)
    {
        double sum = 0;
        // Each row adds its own step, so a gap between one row's new quantity and the next row's
        // previous one shows up as a difference from the item. For 0 to 10, 10 to 10.5 and 10.5 to
        // 0 the sum is 10 + 0.5 - 10.5 = 0.
        for (const Row& row : ledger(id))
            sum += row.value("new_quantity").toDouble() - row.value("previous_quantity").toDouble();
        return sum;
    }
    // The costs an entry was stored with, read back; none where none is expected.
    void expectCosts(const QVariant& id, const QVariant& unitCost, const QVariant& totalCost)
    {
        // Read again from the table instead of taken from the insert's answer, so the check covers
        // what was kept.
        const Row stored = await(service(QStringLiteral("inventory_movements")).eq(QStringLiteral("id"), id).single());
        for (const auto& [column, expected] : {std::pair {"unit_cost", unitCost}, std::pair {"total_cost", totalCost}}) {
            if (expected.isNull())
                EXPECT_TRUE(stored.value(column).isNull()) << column << " " << stored.value(column).toString().toStdString();
            else
                EXPECT_NEAR(stored.value(column).toDouble(), expected.toDouble(), 1e-12) << column;
        }
    }
    QVariant call(const QString& name, const QVariantMap& params) { return await(backend().rpc(name, params)); }
    // The call is handed over without await(), since refusalText() takes the pending call and
    // gives back the text that tests compare.
    QString refusalOfCall(const QString& name, const QVariantMap& params) { return refusalText(backend().rpc(name, params)); }
    // A full set of arguments for bringing a deleted item back, with only the item and its new
    // quantity left open. The name is "rice" in lower case where createItem() writes "Rice", so a
    // test can see that the new details replace the old ones. Costs are null unless the caller
    // adds them.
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

// The item's opening quantity is written to the ledger as a step from 0, valued at quantity times
// average cost: 10 x 25 = 250. The item's notes become the reason of that entry.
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

    // 500 g is added to an item kept in kg, so the stock goes from 10 to 10.5. Both the returned
    // movement and the item itself have to show the converted amount.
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
    // This also covers the refused litre entry: had it moved stock on one side only, the two
    // numbers would differ.
    EXPECT_DOUBLE_EQ(ledgerSum(id), item(id).value("current_quantity").toDouble());

    // Without stock in hand there is nothing to explain.
    EXPECT_TRUE(ledger(createItem({{"name", "Oil"}}).value("id").toString()).isEmpty());
}

// Changing the quantity or the deleted flag through a plain update is refused; stock has to move
// through ledger entries, and deletion goes through its own procedure. Other fields stay editable.
TEST_F(StockLedgerTest, StockIsNeverWrittenOutrightByAClient)
{
    const QString id = createItem({{"current_quantity", 4.0}}).value("id").toString();
    // Kept as the bare filter on one item; each attempt below adds its update to a copy, so the
    // attempts stay independent of one another.
    const Query row = backend().from(QStringLiteral("inventory_items")).eq(QStringLiteral("id"), id);
    EXPECT_THROW(await(Query(row).update({{"current_quantity", 40.0}})), BackendError);
    EXPECT_THROW(await(Query(row).update({{"is_deleted", true}})), BackendError);
    // The edit form's row sends the flags as they are; that is no change.
    const Rows edited = await(Query(row).update({{"name", "Basmati"}, {"is_active", true}, {"is_deleted", false}}));
    ASSERT_EQ(edited.size(), 1);
    EXPECT_EQ(item(id).value("name"), QStringLiteral("Basmati"));
    // Still the opening 4, so neither the refused write of 40 nor the accepted rename touched the
    // stock.
    EXPECT_DOUBLE_EQ(item(id).value("current_quantity").toDouble(), 4.0);
    // An opening quantity below 0 is refused when the item is created, before there is any ledger
    // to correct.
    EXPECT_THROW(createItem({{"name", "Salt"}, {"current_quantity", -1.0}}), BackendError);
}

// Follows one purchase of 10 kg on top of 5 kg through the rules for corrections: they need a
// target, a real difference and a permitted member, and they can be made once. Refused attempts do
// not use up the purchase's single correction, which is why the valid one in the middle still
// succeeds.
TEST_F(StockLedgerTest, CorrectionsNameTheirEntryAndTakeItOnce)
{
    const QString id = createItem({{"current_quantity", 5.0}}).value("id").toString();
    const Row purchase = enter({{"inventory_item_id", id}, {"movement_type", "purchase"}, {"entered_quantity", 10.0}, {"entered_unit", "kg"}});
    // The sign lives only in quantity_delta_base; the entered and absolute quantities carry the
    // size. The target is a QVariant so that a null one can be passed to stand for a correction
    // that names no entry.
    const auto correction = [&](const QVariant& target, double delta) {
        return Row{{"inventory_item_id", id}, {"movement_type", "correction"}, {"entered_quantity", std::abs(delta)},
                   {"entered_unit", "kg"}, {"base_quantity_abs", std::abs(delta)}, {"base_unit", "kg"}, {"quantity_delta_base", delta},
                   {"corrects_movement_id", target}, {"metadata", QVariantMap{{"correction_mode", "corrected_quantity"}}}};
    };
    EXPECT_EQ(refusalOfEntry(correction(QVariant(), -2.0)), QStringLiteral("A correction must name the entry it corrects."));
    // 0.0001 kg is a tenth of a gram and counts as no difference, although the ledger keeps six
    // decimals. A correction of 0.01 kg is accepted in a later test.
    EXPECT_EQ(refusalOfEntry(correction(purchase.value("id"), 0.0001)), QStringLiteral("No correction is needed for that quantity."));
    actAs(cook);
    // Only the refusal itself matters here, so the wording is left open. The same correction is
    // accepted once the admin sends it, which shows that the member made the difference.
    EXPECT_NE(refusalOfEntry(correction(purchase.value("id"), -2.0)), QStringLiteral("<accepted>"));
    actAs(admin);
    // 5 + 10 = 15 before the correction and 15 - 2 = 13 after it. The change is made to the
    // current stock as a new row, and the purchase is linked by its id.
    const Row fixed = enter(correction(purchase.value("id"), -2.0));
    EXPECT_DOUBLE_EQ(fixed.value("previous_quantity").toDouble(), 15.0);
    EXPECT_DOUBLE_EQ(fixed.value("new_quantity").toDouble(), 13.0);
    EXPECT_EQ(fixed.value("corrects_movement_id"), purchase.value("id"));
    EXPECT_EQ(refusalOfEntry(correction(purchase.value("id"), -1.0)), QStringLiteral("That entry was already corrected."));
    // A correction cannot itself be corrected, so chains of corrections do not arise.
    EXPECT_EQ(refusalOfEntry(correction(fixed.value("id"), 2.0)), QStringLiteral("That entry cannot be corrected."));
    // Another item's entry is not this item's to correct.
    const QString oil = createItem({{"name", "Oil"}, {"base_unit", "l"}, {"unit_type", "volume"}, {"current_quantity", 3.0}}).value("id").toString();
    // An ordinary reduction that could be corrected under its own item, so the refusal below comes
    // from the item not matching.
    const Row oilUse = enter({{"inventory_item_id", oil}, {"movement_type", "reduce"}, {"entered_quantity", 1.0}, {"entered_unit", "l"}});
    EXPECT_EQ(refusalOfEntry(correction(oilUse.value("id"), 1.0)), QStringLiteral("That entry cannot be corrected."));
    // 13 in both places shows that none of the refused corrections left a trace in the stock or in
    // the ledger.
    EXPECT_DOUBLE_EQ(item(id).value("current_quantity").toDouble(), 13.0);
    EXPECT_DOUBLE_EQ(ledgerSum(id), 13.0);
}

// Entries that take stock out are valued although the client sends no cost. The average cost is
// used first, then the last purchase cost, and with neither the costs stay null instead of
// becoming 0.
TEST_F(StockLedgerTest, HandMadeReductionsCarryTheItemsCost)
{
    // The two costs differ on purpose: 40 in the results can only come from the average, 50 would
    // come from the last purchase.
    const QString costed = createItem({{"current_quantity", 10.0}, {"average_unit_cost", 40.0}, {"last_purchase_unit_cost", 50.0}})
                               .value("id")
                               .toString();
    const QString lastOnly = createItem({{"name", "Dal"}, {"current_quantity", 5.0}, {"last_purchase_unit_cost", 30.0}}).value("id").toString();
    const QString uncosted = createItem({{"name", "Salt"}, {"current_quantity", 5.0}}).value("id").toString();
    // The cases for one item run in order on the same stock. The costed item goes from 10 to 9.5
    // after 500 g and to 9.2 after 0.3 kg, so the count of 8.2 takes out 1 kg and costs 40. The
    // next count of 9.0 adds 0.8 kg and carries no cost. Moving or removing a case changes the
    // expected cost of the counts after it.
    const CostedEntry cases[] = {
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
        expectCosts(enter(entry).value("id"), c.unitCost, c.totalCost);
    }
}

// A correction is priced by the store as the entry it corrects, whatever
// the client sends (here 9999 a unit and 99,990 in all), and takes back no
// more than its entry moved, as the correction dialog's quantity of 0 or
// more allows. Its cost is the part of the entry's value it takes out or
// adds, to the paisa.
TEST_F(StockLedgerTest, CorrectionsArePricedAsTheirEntryAndTakeBackNoMoreThanItMoved)
{
    // Every case gets an item of its own, so these cases do not depend on their order.
    const struct {
        const char* name;
        Row item;
        Row entry;
        // In the base unit, kg. A negative value takes stock out, which undoes a purchase or
        // enlarges a reduction; a positive one puts stock in, which gives back wastage or enlarges
        // a purchase.
        double delta;
        // Null where the correction is accepted. The limit is what the entry moved, not what is in
        // stock: with 5 kg in hand and 10 kg bought, taking back 10.5 kg is refused although 15 kg
        // are there. A count is limited by its result instead, so 2 - 2.5 is refused for falling
        // below 0.
        const char* refusal;
        // The cost covers no more than the entry's own movement. A count from 15 to 10 at 80 took
        // out 5 kg; corrected by +10 to 20 it gives back those 5 kg, 400, and the other 5 kg found
        // carry no cost. A purchase of 1.234567 kg taken back as 1.2346 kg is over by 0.000033 kg,
        // which passes as rounding and returns the whole 100.
        QVariant unitCost, totalCost;
    } cases[] = {
        {"a third of a purchase taken back", {}, {{"movement_type", "purchase"}, {"entered_quantity", 3.0}, {"total_cost", 100.0}}, -1, nullptr,
         100.0 / 3, 33.33},
        {"a purchase reversed in full takes its whole price", {},
         {{"movement_type", "purchase"}, {"entered_quantity", 25.0}, {"total_cost", 1387.5}}, -25, nullptr, 55.5, 1387.5},
        {"a purchase corrected upward adds at its price", {},
         {{"movement_type", "purchase"}, {"entered_quantity", 10.0}, {"total_cost", 555.0}}, 2, nullptr, 55.5, 111.0},
        // 1.25 kg at 204.70 was 255.875 -> 255.88; 0.75 kg of it stands: 153.53.
        {"wastage taken back in part", {{"current_quantity", 3.0}, {"average_unit_cost", 204.7}},
         {{"movement_type", "wastage"}, {"entered_quantity", 1.25}}, 0.5, nullptr, 204.7, 102.35},
        {"a count that moved nothing, lowered by 10 g, at the item's cost", {{"current_quantity", 5.0}, {"average_unit_cost", 40.0}},
         {{"movement_type", "adjustment"}, {"entered_quantity", 5.0}, {"adjustment_target_quantity", 5.0}}, -0.01, nullptr, 40.0, 0.4},
        {"a reduction corrected to more", {{"current_quantity", 10.0}, {"average_unit_cost", 80.0}},
         {{"movement_type", "reduce"}, {"entered_quantity", 3.0}}, -2, nullptr, 80.0, 160.0},
        {"a count corrected above the stock before it takes back all it took", {{"current_quantity", 15.0}, {"average_unit_cost", 80.0}},
         {{"movement_type", "adjustment"}, {"entered_quantity", 10.0}, {"adjustment_target_quantity", 10.0}}, 10, nullptr, 80.0, 400.0},
        {"a purchase taken back to the dialog's four decimals", {{"current_quantity", 5.0}},
         {{"movement_type", "purchase"}, {"entered_quantity", 1234.567}, {"entered_unit", "g"}, {"total_cost", 100.0}}, -1.2346, nullptr,
         100.0 / 1.234567, 100.0},
        {"more than a wastage of 2 g took out", {{"current_quantity", 1.0}, {"average_unit_cost", 80.0}},
         {{"movement_type", "wastage"}, {"entered_quantity", 2.0}, {"entered_unit", "g"}}, 0.05,
         "A correction cannot take back more than its entry moved.", {}, {}},
        {"more than a purchase brought", {{"current_quantity", 5.0}}, {{"movement_type", "purchase"}, {"entered_quantity", 10.0}}, -10.5,
         "A correction cannot take back more than its entry moved.", {}, {}},
        {"a count corrected below 0", {{"current_quantity", 5.0}},
         {{"movement_type", "adjustment"}, {"entered_quantity", 2.0}, {"adjustment_target_quantity", 2.0}}, -2.5,
         "A count cannot be corrected below 0.", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Row itemRow = c.item;
        // The first 40 characters still differ from case to case, so each item has its own name
        // within the restaurant.
        itemRow.insert("name", QString::fromLatin1(c.name).left(40));
        const QString id = createItem(itemRow).value("id").toString();
        Row entry = c.entry;
        entry.insert("inventory_item_id", id);
        // Cases entered in grams name their unit; the others are meant in the base unit.
        if (!entry.contains("entered_unit"))
            entry.insert("entered_unit", "kg");
        const Row entered = enter(entry);
        // Read after the entry and before the correction, so it already includes what the entry
        // moved.
        const double before = item(id).value("current_quantity").toDouble();
        // Everything but the delta and the target is deliberately false: 777 g matches no case,
        // and neither do the costs. If the store kept one of these values, the checks on the
        // stored row would show it.
        const Row correction{{"inventory_item_id", id}, {"movement_type", "correction"}, {"entered_quantity", 777.0}, {"entered_unit", "g"},
                             {"base_quantity_abs", 777.0}, {"quantity_delta_base", c.delta}, {"unit_cost", 9999.0}, {"total_cost", 99990.0},
                             {"corrects_movement_id", entered.value("id")}};
        if (c.refusal) {
            EXPECT_EQ(refusalOfEntry(correction), QLatin1String(c.refusal));
            // A refusal has to leave the stock exactly where the entry put it.
            EXPECT_DOUBLE_EQ(item(id).value("current_quantity").toDouble(), before);
            continue;
        }
        const QVariant fixed = enter(correction).value("id");
        expectCosts(fixed, c.unitCost, c.totalCost);
        const Row reread = await(service(QStringLiteral("inventory_movements")).eq(QStringLiteral("id"), fixed).single());
        // The delta is kept as sent, even where the cost was limited to the entry's own movement:
        // -1.2346 stays -1.2346 for a purchase of 1.234567 kg.
        EXPECT_EQ(reread.value("quantity_delta_base").toDouble(), c.delta);
        // The false 777 g is replaced by the size of the delta, and the unit becomes the base unit
        // to match.
        EXPECT_EQ(reread.value("entered_quantity").toDouble(), std::abs(c.delta));
        EXPECT_EQ(reread.value("base_quantity_abs").toDouble(), std::abs(c.delta));
        EXPECT_EQ(reread.value("entered_unit"), QStringLiteral("kg"));
        // The full delta reaches the stock, also for a count: 15 counted to 10 and corrected by
        // +10 ends at 20.
        EXPECT_NEAR(item(id).value("current_quantity").toDouble(), before + c.delta, 1e-9);
    }
}

// Every cost the store works out is kept to the paisa, half away from zero
// on the amount as written (12.345 -> 12.35), on every path that writes the
// ledger: an entry, a count, an ingredient's deletion and reconnection, and
// the recipe deductions of a completed order. A client's costs and moved
// quantities are never kept.
TEST_F(StockLedgerTest, EveryCostTheStoreComputesIsKeptToThePaisa)
{
    // Created without stock, so it has no opening entry and the purchase below becomes the first
    // row of its ledger.
    const QString third = createItem({{"name", "Ghee"}}).value("id").toString();
    // The total of 100 for 3 kg is what sets the cost, 33.333... a kilogram. The unit cost and
    // moved quantities sent along contradict it and must be dropped.
    enter({{"inventory_item_id", third}, {"movement_type", "purchase"}, {"entered_quantity", 3.0}, {"entered_unit", "kg"},
           {"total_cost", 100.0}, {"unit_cost", 9999.0}, {"quantity_delta_base", 1000.0}, {"base_quantity_abs", 1000.0}});
    const QString rice = createItem({{"current_quantity", 10.0}, {"average_unit_cost", 55.5}}).value("id").toString();
    const QString paneer = createItem({{"name", "Paneer"}, {"current_quantity", 4.0}, {"average_unit_cost", 120.0}}).value("id").toString();
    // 0.5 x 24.69 = 12.345 lies exactly halfway between two paise as written, which makes it a
    // test of the rounding when the item is deleted and brought back.
    const QString saffron = createItem({{"name", "Saffron"}, {"current_quantity", 0.5}, {"average_unit_cost", 24.69}}).value("id").toString();
    // These cases share items and run in order. Paneer goes from 4 to 3.69, so 0.31 kg at 120
    // costs 37.20, and the next count raises it to 9 without a cost. Ghee added without a purchase
    // is valued at its average: 0.5 x 33.333... = 16.67. A purchase without a total keeps both
    // costs null, even with a unit cost sent.
    const CostedEntry cases[] = {
        {"a third of 100 a kilogram, reduced", third, {{"movement_type", "reduce"}, {"entered_quantity", 1.0}, {"total_cost", 99990.0}},
         100.0 / 3, 33.33},
        {"1.25 kg of rice at 55.50 wasted: 69.375", rice, {{"movement_type", "wastage"}, {"entered_quantity", 1.25}, {"unit_cost", 9999.0}},
         55.5, 69.38},
        {"a count taking 0.31 kg of paneer at 120: 37.199999999999996", paneer,
         {{"movement_type", "adjustment"}, {"entered_quantity", 3.69}, {"adjustment_target_quantity", 3.69}}, 120.0, 37.2},
        {"a count above the stock costs nothing whatever is sent", paneer,
         {{"movement_type", "adjustment"}, {"entered_quantity", 9.0}, {"adjustment_target_quantity", 9.0}, {"unit_cost", 9999.0},
          {"total_cost", 99990.0}},
         {}, {}},
        {"stock added without a purchase, at the item's cost", third,
         {{"movement_type", "add"}, {"entered_quantity", 0.5}, {"unit_cost", 9999.0}, {"total_cost", 99990.0}}, 100.0 / 3, 16.67},
        {"a purchase's price without a total", rice, {{"movement_type", "purchase"}, {"entered_quantity", 1.0}, {"unit_cost", 9999.0}}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Row entry = c.entry;
        entry.insert("inventory_item_id", c.item);
        if (!entry.contains("entered_unit"))
            entry.insert("entered_unit", "kg");
        const QVariant id = enter(entry).value("id");
        expectCosts(id, c.unitCost, c.totalCost);
        const Row stored = await(service(QStringLiteral("inventory_movements")).eq(QStringLiteral("id"), id).single());
        // The real movement, taken from the row's own before and after quantities. The stored
        // delta must agree with it in sign and size, which ties the three columns together.
        const double moved = stored.value("new_quantity").toDouble() - stored.value("previous_quantity").toDouble();
        EXPECT_NEAR(stored.value("quantity_delta_base").toDouble(), moved, 1e-9);
        EXPECT_NEAR(stored.value("base_quantity_abs").toDouble(), std::abs(moved), 1e-9);
    }
    // 3 kg as entered, not the 1000 sent as the moved quantity.
    EXPECT_EQ(ledger(third).value(0).value("quantity_delta_base").toDouble(), 3.0);

    // The recipes of a completed order: 0.31 kg of paneer at 120, 125 g of
    // rice at 55.50 for each of two plates (13.875).
    const QString dish = seedOne(QStringLiteral("menu_items"), {{"restaurant_id", restaurant}, {"name", "Biryani"}, {"base_price", 269.5}})
                             .value("id")
                             .toString();
    // Amounts are given per plate in grams, although both items are kept in kg; 155 g for two
    // plates is the 0.31 kg expected below.
    call(QStringLiteral("kobu_replace_menu_inventory_recipes"),
         {{"p_restaurant_id", restaurant}, {"p_menu_item_id", dish}, {"p_menu_variant_id", QVariant()},
          {"p_recipes", QVariantList {QVariantMap {{"inventory_item_id", paneer}, {"quantity", 155.0}, {"unit", "g"}},
                                      QVariantMap {{"inventory_item_id", rice}, {"quantity", 125.0}, {"unit", "g"}}}}});
    // The order starts out not completed, because the deduction is set off by the update that
    // completes it. Its line has to be in place by then, or there would be no dish to look up
    // recipes for.
    const QString order = seedOne(QStringLiteral("orders"), {{"restaurant_id", restaurant}, {"order_type", "dine_in"}, {"status", "ready"}})
                              .value("id")
                              .toString();
    seedOne(QStringLiteral("order_items"), {{"restaurant_id", restaurant}, {"order_id", order}, {"menu_item_id", dish},
                                             {"item_name", "Biryani"}, {"quantity", 2}, {"unit_price", 269.5}});
    await(service(QStringLiteral("orders")).eq(QStringLiteral("id"), order).update({{"status", "served"}, {"order_completed", true}}));
    // Deductions carry the id of their order, which separates them from the hand-made entries for
    // the same items.
    const Rows deducted = await(service(QStringLiteral("inventory_movements")).eq(QStringLiteral("order_id"), order).execute());
    ASSERT_EQ(deducted.size(), 2);
    // The rows follow the order in which the recipes were given: paneer first, then rice.
    EXPECT_EQ(deducted[0].value("total_cost").toDouble(), 37.2);
    // 0.25 kg x 55.50 = 13.875 is rounded up to 13.88. It also shows that the purchase entered
    // without a total left the average cost of rice at 55.50.
    EXPECT_EQ(deducted[1].value("total_cost").toDouble(), 13.88);

    // Deleting an ingredient writes its 0.5 kg at 24.69 off (12.345), and
    // bringing it back with 0.5 kg at that cost opens it at the same.
    call(QStringLiteral("kobu_delete_inventory_item"), {{"p_inventory_item_id", saffron}, {"p_reason", "Too dear"}});
    EXPECT_EQ(ledger(saffron).last().value("total_cost").toDouble(), 12.35);
    QVariantMap back = reconnectParams(saffron, 0.5);
    back.insert("p_name", "Saffron");
    back.insert("p_average_unit_cost", 24.69);
    // Its GST rate is checked as the item form's is.
    QVariantMap beyond = back;
    // The refused call must leave the item deleted, because the valid reconnection right after it
    // works on the same item.
    beyond.insert("p_gst_percent", 250.0);
    EXPECT_EQ(refusalOfCall(QStringLiteral("kobu_reconnect_deleted_inventory_item"), beyond), QStringLiteral("A GST rate lies between 0 and 100 %."));
    call(QStringLiteral("kobu_reconnect_deleted_inventory_item"), back);
    EXPECT_EQ(ledger(saffron).last().value("movement_type"), QStringLiteral("opening"));
    EXPECT_EQ(ledger(saffron).last().value("total_cost").toDouble(), 12.35);
}

// The average cost is the value in hand divided by the quantity, so taking a purchase back has to
// remove that purchase's own price and not the current average. The last purchase cost follows the
// latest purchase that has not been reversed in full.
TEST_F(StockLedgerTest, AReversedPurchaseTakesItsPriceOutOfTheCosts)
{
    // Starts without stock or costs, so that the purchases below are the only source of value.
    const QString id = createItem({}).value("id").toString();
    const auto buy = [&](double quantity, double total) {
        return enter({{"inventory_item_id", id}, {"movement_type", "purchase"}, {"entered_quantity", quantity}, {"entered_unit", "kg"},
                      {"total_cost", total}});
    };
    // Sends no costs: the price is to be found through the entry that the correction names. A
    // refusal would throw out of enter() and fail the test.
    const auto correct = [&](const Row& entry, double delta) {
        enter({{"inventory_item_id", id}, {"movement_type", "correction"}, {"entered_quantity", std::abs(delta)}, {"entered_unit", "kg"},
               {"base_quantity_abs", std::abs(delta)}, {"base_unit", "kg"}, {"quantity_delta_base", delta},
               {"corrects_movement_id", entry.value("id")}});
    };
    // The worth of the stock in hand. Comparing this product shows value that was lost or invented
    // even when quantity and average look plausible on their own.
    const auto value = [&] { return item(id).value("current_quantity").toDouble() * item(id).value("average_unit_cost").toDouble(); };

    const Row first = buy(20, 4400);
    const Row second = buy(2, 720);
    // 4400 + 720 = 5120 for 22 kg. The average is then 232.7272..., a repeating fraction, hence
    // the wider tolerance on the product.
    EXPECT_NEAR(value(), 5120, 1e-6);
    correct(second, -2);
    EXPECT_NEAR(item(id).value("current_quantity").toDouble(), 20, 1e-9);
    // 5120 - 720 = 4400 over 20 kg gives 220 again. Taking the 2 kg out at the average of 232.73
    // would have left 232.73.
    EXPECT_NEAR(item(id).value("average_unit_cost").toDouble(), 220, 1e-9);
    EXPECT_NEAR(value(), 4400, 1e-6);
    // The reversed purchase was the latest: the one before it sets the price again.
    EXPECT_NEAR(item(id).value("last_purchase_unit_cost").toDouble(), 220, 1e-9);

    // A purchase corrected to a smaller quantity still happened at its price.
    const Row third = buy(10, 3000);
    correct(third, -2);
    EXPECT_NEAR(item(id).value("current_quantity").toDouble(), 28, 1e-9);
    // 2 of the 10 kg leave at their price of 300, so 4400 + 3000 - 600 = 6800 remains for 28 kg.
    EXPECT_NEAR(value(), 4400 + 8 * 300, 1e-6);
    EXPECT_NEAR(item(id).value("last_purchase_unit_cost").toDouble(), 300, 1e-9);

    // Reversing an older purchase leaves the latest price alone.
    correct(first, -20);
    EXPECT_NEAR(item(id).value("current_quantity").toDouble(), 8, 1e-9);
    // 6800 - 4400 = 2400 over the remaining 8 kg is 300, the price of the one purchase still
    // standing.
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
    // A third has no end in decimals, so the count is cut to 0.333333. Movement and item must hold
    // the same rounded number, or the ledger would no longer add up to the stock.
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
    // Has no stock and therefore no opening entry, which lets its ledger stay empty through the
    // deletion.
    const QString empty = createItem({{"name", "Saffron"}, {"current_quantity", 0.0}}).value("id").toString();
    const QString dish = seedOne(QStringLiteral("menu_items"), {{"restaurant_id", restaurant}, {"name", "Rice bowl"}, {"base_price", 80.0}})
                             .value("id")
                             .toString();
    // Ties the item to a dish so that the effect of the deletion on recipes can be seen.
    seedOne(QStringLiteral("menu_inventory_recipes"),
            {{"restaurant_id", restaurant}, {"menu_item_id", dish}, {"inventory_item_id", id}, {"quantity", 0.2}, {"unit", "kg"}});

    actAs(cook);
    // A reason is given, so the refusal is about the role. It must also change nothing, since the
    // admin deletes the same item next.
    EXPECT_EQ(refusalOfCall(QStringLiteral("kobu_delete_inventory_item"), {{"p_inventory_item_id", id}, {"p_reason", "x"}}),
              QStringLiteral("Only Admin and Manager can manage inventory items."));
    actAs(admin);
    call(QStringLiteral("kobu_delete_inventory_item"), {{"p_inventory_item_id", id}, {"p_reason", "Supplier stopped"}});
    Row deleted = item(id);
    EXPECT_TRUE(deleted.value("is_deleted").toBool());
    EXPECT_FALSE(deleted.value("is_active").toBool());
    EXPECT_EQ(deleted.value("notes"), QStringLiteral("Supplier stopped"));
    // The recipe is switched off rather than removed. The query needs no filter because this test
    // has just one recipe.
    EXPECT_FALSE(await(service(QStringLiteral("menu_inventory_recipes")).single()).value("is_active").toBool());
    const Rows written = ledger(id);
    // The opening step from 0 to 5 is still there, followed by the count that takes the 5 kg out.
    ASSERT_EQ(written.size(), 2);
    const Row count = written[1];
    EXPECT_EQ(count.value("movement_type"), QStringLiteral("adjustment"));
    EXPECT_EQ(count.value("source_type"), QStringLiteral("manual"));
    EXPECT_DOUBLE_EQ(count.value("previous_quantity").toDouble(), 5.0);
    EXPECT_DOUBLE_EQ(count.value("new_quantity").toDouble(), 0.0);
    EXPECT_DOUBLE_EQ(count.value("unit_cost").toDouble(), 620.0);
    // 5 x 620 = 3100, priced at the average cost like a count made by hand.
    EXPECT_DOUBLE_EQ(count.value("total_cost").toDouble(), 3100.0);
    // The reason combines the item's name at that time with the text given, so the entry still
    // makes sense after the item comes back under another name.
    EXPECT_EQ(count.value("reason"), QStringLiteral("Deleted ingredient Rice. Reason: Supplier stopped"));
    EXPECT_DOUBLE_EQ(deleted.value("current_quantity").toDouble(), 0.0);
    EXPECT_DOUBLE_EQ(ledgerSum(id), 0.0);
    // Nothing to count for an item without stock.
    call(QStringLiteral("kobu_delete_inventory_item"), {{"p_inventory_item_id", empty}, {"p_reason", "Too dear"}});
    EXPECT_TRUE(ledger(empty).isEmpty());
    // No reason is sent, yet the answer is about the item's state: being deleted already is
    // reported ahead of the missing reason.
    EXPECT_EQ(refusalOfCall(QStringLiteral("kobu_delete_inventory_item"), {{"p_inventory_item_id", id}}),
              QStringLiteral("This ingredient was already deleted."));

    call(QStringLiteral("kobu_reconnect_deleted_inventory_item"), reconnectParams(id, 8.0));
    const Row back = item(id);
    EXPECT_FALSE(back.value("is_deleted").toBool());
    EXPECT_TRUE(back.value("is_active").toBool());
    // The name sent with the reconnection replaces the old "Rice"; the id, and with it the
    // history, stays the same.
    EXPECT_EQ(back.value("name"), QStringLiteral("rice"));
    EXPECT_EQ(back.value("hsn_code"), QStringLiteral("1006"));
    EXPECT_DOUBLE_EQ(back.value("gst_percent").toDouble(), 12.0);
    EXPECT_DOUBLE_EQ(back.value("current_quantity").toDouble(), 8.0);
    const Rows history = ledger(id);
    // Earlier rows are kept and one opening entry is added. With steps of +5, -5 and +8 the ledger
    // sums to 8, which works only because the deletion brought the stock down to 0.
    ASSERT_EQ(history.size(), 3);
    EXPECT_EQ(history[2].value("movement_type"), QStringLiteral("opening"));
    EXPECT_DOUBLE_EQ(history[2].value("previous_quantity").toDouble(), 0.0);
    EXPECT_DOUBLE_EQ(ledgerSum(id), 8.0);
    // Repeating the call is refused, so the opening entry cannot be written twice.
    EXPECT_EQ(refusalOfCall(QStringLiteral("kobu_reconnect_deleted_inventory_item"), reconnectParams(id, 1.0)),
              QStringLiteral("This ingredient is not deleted."));

    // Another restaurant's admin finds nothing there.
    const QString other = createRestaurant(QStringLiteral("Other"));
    actAs(createMember(other, QStringLiteral("admin")));
    // The item does exist, in the first restaurant, but the answer is the same as for an unknown
    // id and gives nothing away about it.
    EXPECT_EQ(refusalOfCall(QStringLiteral("kobu_delete_inventory_item"), {{"p_inventory_item_id", id}}), QStringLiteral("Stock item not found."));
}

// Mixes hand-made entries, order deductions, a correction and counts on two items with different
// units, then checks the ledger against the stock once at the end.
TEST_F(StockLedgerTest, ADayOfEntriesAndCompletedOrdersLeavesStockEqualToItsLedger)
{
    const QString rice = createItem({{"current_quantity", 10.0}}).value("id").toString();
    const QString oil = createItem({{"name", "Oil"}, {"base_unit", "l"}, {"unit_type", "volume"}, {"current_quantity", 5.0}}).value("id").toString();
    const QString dish = seedOne(QStringLiteral("menu_items"), {{"restaurant_id", restaurant}, {"name", "Fried rice"}, {"base_price", 120.0}})
                             .value("id")
                             .toString();
    // Recipe amounts are in g and ml while the items are kept in kg and l, so the deductions have
    // to be converted as well.
    seed(QStringLiteral("menu_inventory_recipes"),
         {{{"restaurant_id", restaurant}, {"menu_item_id", dish}, {"inventory_item_id", rice}, {"quantity", 150.0}, {"unit", "g"}},
          {{"restaurant_id", restaurant}, {"menu_item_id", dish}, {"inventory_item_id", oil}, {"quantity", 20.0}, {"unit", "ml"}}});
    const Row bought = enter({{"inventory_item_id", rice}, {"movement_type", "purchase"}, {"entered_quantity", 500.0}, {"entered_unit", "g"},
                              {"total_cost", 40.0}});
    enter({{"inventory_item_id", oil}, {"movement_type", "wastage"}, {"entered_quantity", 250.0}, {"entered_unit", "ml"}});
    // The orders have 1, 2 and 3 plates, 6 in all, which take 6 x 150 g = 0.9 kg of rice and 6 x
    // 20 ml = 0.12 l of oil.
    for (int i = 0; i < 3; ++i) {
        const QString order = seedOne(QStringLiteral("orders"), {{"restaurant_id", restaurant}, {"order_type", "dine_in"}, {"status", "ready"}})
                                  .value("id")
                                  .toString();
        seedOne(QStringLiteral("order_items"), {{"restaurant_id", restaurant}, {"order_id", order}, {"menu_item_id", dish},
                                                 {"item_name", "Fried rice"}, {"quantity", i + 1}, {"unit_price", 120.0}});
        await(service(QStringLiteral("orders")).eq(QStringLiteral("id"), order).update({{"status", "served"}, {"order_completed", true}}));
    }
    // Has to come before the switch to the cook, who may not correct entries. Rice then stands at
    // 10 + 0.5 - 0.9 - 0.3 = 9.3.
    enter({{"inventory_item_id", rice}, {"movement_type", "correction"}, {"entered_quantity", 0.3}, {"entered_unit", "kg"},
           {"quantity_delta_base", -0.3}, {"base_quantity_abs", 0.3}, {"base_unit", "kg"}, {"corrects_movement_id", bought.value("id")}});
    actAs(cook);
    // A cook may count and reduce stock. The count takes rice from 9.3 to 8.5.
    enter({{"inventory_item_id", rice}, {"movement_type", "adjustment"}, {"entered_quantity", 8.5}, {"entered_unit", "kg"},
           {"adjustment_target_quantity", 8.5}});
    enter({{"inventory_item_id", oil}, {"movement_type", "reduce"}, {"entered_quantity", 0.1}, {"entered_unit", "l"}});

    EXPECT_NEAR(item(rice).value("current_quantity").toDouble(), 8.5, 1e-9);
    EXPECT_NEAR(item(oil).value("current_quantity").toDouble(), 5.0 - 0.25 - 0.12 - 0.1, 1e-9);
    // For rice this is the stronger check: the count fixes the stock at 8.5 whatever happened
    // before it, but the ledger sum comes out at 8.5 only if the earlier steps join up without a
    // gap.
    for (const QString& id : {rice, oil})
        EXPECT_NEAR(ledgerSum(id), item(id).value("current_quantity").toDouble(), 1e-9);
}

} // namespace
} // namespace kobu::test
