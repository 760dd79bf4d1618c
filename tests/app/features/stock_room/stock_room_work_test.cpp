#include "app/features/stock_room/stock_room_work.h"
#include "tests/support/settings_test_support.h"
#include "tests/support/test_support.h"

#include <QSet>

namespace kobu::test {
namespace {

// Counts the reads per table, passing every call to the store.
class CountingBackend : public ForwardingBackend {
public:
    using ForwardingBackend::ForwardingBackend;
    // The table name is noted before the request is moved on, since the request may be empty
    // afterwards. Writes pass through uncounted. The inner task is returned as it is, so this
    // function is not a coroutine itself.
    QCoro::Task<Rows> runQuery(QueryRequest request) override
    {
        if (request.kind == QueryRequest::Kind::Select)
            reads << request.table;
        return m_inner.runQuery(std::move(request));
    }
    // Holds one entry per read, repeats included, in the order the reads were asked for.
    QStringList reads;
};

class StockRoomWorkTest : public SettingsFixture {
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        // Later tests count on these figures: 5 kg in stock, an average cost of 1234.56 that an
        // edit must not disturb, and a code that only some roles may change. The member keeps the
        // new row's id, not its name.
        rice = seedOne(QStringLiteral("inventory_items"), {{"restaurant_id", restaurantId}, {"name", "Rice"}, {"category", "dry_ration"},
                                                           {"unit_type", "weight"}, {"base_unit", "kg"}, {"current_quantity", 5.0},
                                                           {"hsn_code", "1006"}, {"gst_percent", 5.0}, {"average_unit_cost", 1234.56},
                                                           {"low_stock_quantity", 2.0}, {"supplier_name", "Anand Traders"}})
                   .value("id")
                   .toString();
        dish = seedOne(QStringLiteral("menu_items"), {{"restaurant_id", restaurantId}, {"name", "Fried rice"}, {"base_price", 120.0}})
                   .value("id")
                   .toString();
        // The recipe is in grams while the item is kept in kg, so one serving stands for 0.15 kg.
        // It is the only recipe, hence the mapped count of 1 in the role test.
        seedOne(QStringLiteral("menu_inventory_recipes"),
                {{"restaurant_id", restaurantId}, {"menu_item_id", dish}, {"inventory_item_id", rice}, {"quantity", 150.0}, {"unit", "g"}});
    }
    // Looked up on each call and not kept, because a test may replace the state, and the tool with
    // it.
    SettingsStockRoomWork& work() { return *state->tool<SettingsStockRoomWork>(); }
    void load() { EXPECT_TRUE(await(work().loadStockRoomData())); }
    // Searches the list the work object has loaded, not the store, so it needs a load first. It
    // returns a copy that outlives a reload. A missing name fails the test and gives an empty
    // item, so the caller still runs on.
    InventoryItemSummary item(const QString& name)
    {
        for (const InventoryItemSummary& candidate : work().items()) {
            if (candidate.name == name)
                return candidate;
        }
        ADD_FAILURE() << "no item " << name.toStdString();
        return {};
    }
    Row stored(const QString& table, const QString& id)
    {
        return await(service(table).eq(QStringLiteral("id"), id).single());
    }
    // Callers pick rows by position and expect the oldest entry first.
    Rows ledger(const QString& itemId)
    {
        return await(service(QStringLiteral("inventory_movements")).eq(QStringLiteral("inventory_item_id"), itemId).execute());
    }
    Rows audits(const QString& action)
    {
        return await(service(QStringLiteral("audit_logs")).eq(QStringLiteral("action"), action).execute());
    }
    // Records a movement of Rice the way the screen would, with the quantity as typed text. The
    // default code equals the seeded one, so a call that leaves it out does not change the item. A
    // refusal returns false and leaves its message in errors.
    bool record(const QString& type, const QString& quantity, const QString& unit = {}, double cost = 0, const QString& hsn = QStringLiteral("1006"))
    {
        StockMovementEntry entry;
        entry.movementType = type;
        entry.unit = unit.isEmpty() ? QStringLiteral("kg") : unit;
        entry.totalCost = cost;
        entry.reason = QStringLiteral("Counted");
        entry.hsnCode = hsn;
        return await(work().recordMovement(item(QStringLiteral("Rice")), entry, quantity));
    }
    // The order is seeded as ready and given its line before it is marked served. The update is
    // what triggers the stock deduction, and by then the line has to exist.
    void completeOrder(int servings)
    {
        const QString order = seedOne(QStringLiteral("orders"), {{"restaurant_id", restaurantId}, {"order_type", "dine_in"}, {"status", "ready"}})
                                  .value("id")
                                  .toString();
        seedOne(QStringLiteral("order_items"), {{"restaurant_id", restaurantId}, {"order_id", order}, {"menu_item_id", dish},
                                                 {"item_name", "Fried rice"}, {"quantity", servings}, {"unit_price", 120.0}});
        await(service(QStringLiteral("orders")).eq(QStringLiteral("id"), order).update({{"status", "served"}, {"order_completed", true}}));
    }

    QString rice;
    QString dish;
};

TEST_F(StockRoomWorkTest, EachRoleLoadsWhatItMaySee)
{
    // Leaves one deduction in the ledger, so an empty movement list below means the role was not
    // shown it and not that there was none.
    completeOrder(1);
    struct Case {
        const char* role;
        bool movements;
        bool orderLookups;
        bool recipes;
    };
    const Case cases[] = {{"waiter", false, false, false}, {"cook", true, true, false}, {"manager", true, true, true}};
    for (const Case& c : cases) {
        // Drops the previous role's state, so nothing it loaded can carry over into this case.
        state.reset();
        openState(QLatin1String(c.role));
        Backend& original = backend();
        CountingBackend counting(original);
        // Installed only after the state is open, so reads made while opening it are not counted.
        // The original goes back straight after the load, because counting lives only until the
        // end of this pass.
        setBackend(&counting);
        load();
        setBackend(&original);
        // A set, because a table may be read more than once and only the fact that it was read
        // matters.
        const QSet<QString> read(counting.reads.begin(), counting.reads.end());
        EXPECT_TRUE(read.contains(QStringLiteral("inventory_items"))) << c.role;
        EXPECT_EQ(read.contains(QStringLiteral("inventory_movements")), c.movements) << c.role;
        EXPECT_EQ(read.contains(QStringLiteral("orders")), c.orderLookups) << c.role;
        EXPECT_EQ(read.contains(QStringLiteral("order_items")), c.orderLookups) << c.role;
        EXPECT_EQ(read.contains(QStringLiteral("menu_inventory_recipes")), c.recipes) << c.role;
        EXPECT_EQ(read.contains(QStringLiteral("menu_items")), c.recipes) << c.role;
        EXPECT_EQ(work().items().size(), 1);
        EXPECT_EQ(work().movements().isEmpty(), !c.movements) << c.role;
        EXPECT_EQ(work().velorMappedCount(), c.recipes ? 1 : 0) << c.role;
        if (!c.movements)
            EXPECT_EQ(work().lastUpdateText(), QStringLiteral("No logs"));
    }
    // The manager's state from the last pass is still open here. The size is asserted first
    // because the next line dereferences begin().
    ASSERT_EQ(work().velorOrderItemsById().size(), 1);
    EXPECT_EQ(work().velorOrderItemsById().begin()->displayName(), QStringLiteral("Fried rice"));
}

TEST_F(StockRoomWorkTest, MovementsWriteTheirRowsAndMoveStockInTheItemsUnit)
{
    openState(QStringLiteral("cook"));
    load();
    // 500 g taken from 5 kg leaves 4.5. The code 9999 is passed on purpose, to show that a cook's
    // entry cannot change it.
    EXPECT_TRUE(record(QStringLiteral("reduce"), QStringLiteral("500"), QStringLiteral("g"), 0, QStringLiteral("9999")));
    EXPECT_EQ(snacks.last(), QStringLiteral("Reduce Stock saved."));
    Rows rows = ledger(rice);
    ASSERT_EQ(rows.size(), 1);
    // A cook's entry carries no tax codes of its own and leaves the item's code alone.
    EXPECT_EQ(rows[0].value("hsn_code_snapshot"), QStringLiteral("1006"));
    EXPECT_EQ(stored(QStringLiteral("inventory_items"), rice).value("hsn_code"), QStringLiteral("1006"));
    EXPECT_DOUBLE_EQ(stored(QStringLiteral("inventory_items"), rice).value("current_quantity").toDouble(), 4.5);
    ASSERT_EQ(audits(QStringLiteral("stock.movement.reduce")).size(), 1);
    EXPECT_EQ(audits(QStringLiteral("stock.movement.reduce"))[0].value("summary"), QStringLiteral("Reduce Stock for Rice. Reason: Counted"));

    // A count of 0 says the stock ran out; other movements need more than 0.
    EXPECT_TRUE(waitUntil([&] { return item(QStringLiteral("Rice")).current_quantity == 4.5; }));
    EXPECT_TRUE(record(QStringLiteral("adjustment"), QStringLiteral("0")));
    EXPECT_DOUBLE_EQ(stored(QStringLiteral("inventory_items"), rice).value("current_quantity").toDouble(), 0.0);
    // Refused before anything is written, which the ledger count at the end confirms: two entries,
    // for the reduction and the count of 0.
    EXPECT_FALSE(record(QStringLiteral("wastage"), QStringLiteral("0")));
    EXPECT_EQ(errors.last(), QStringLiteral("Enter a quantity above 0."));
    // A cook may not buy.
    EXPECT_FALSE(work().mayRecordMovement(QStringLiteral("purchase")));
    EXPECT_EQ(errors.last(), QStringLiteral("Your role cannot perform this Stock Ledger action."));
    EXPECT_EQ(ledger(rice).size(), 2);
}

TEST_F(StockRoomWorkTest, PurchasesCarryCostsAndCodesAndAUnitOfAnotherKindIsRefused)
{
    openState(QStringLiteral("admin"));
    load();
    // 500 g adds 0.5 kg to the 5 in stock. The 40 is the cost of the whole purchase, so it is
    // stored unscaled. An admin's code reaches both the entry and the item, unlike a cook's.
    EXPECT_TRUE(record(QStringLiteral("purchase"), QStringLiteral("500"), QStringLiteral("g"), 40, QStringLiteral("10063")));
    const Row bought = ledger(rice).value(0);
    EXPECT_DOUBLE_EQ(bought.value("new_quantity").toDouble(), 5.5);
    EXPECT_DOUBLE_EQ(bought.value("total_cost").toDouble(), 40);
    EXPECT_EQ(bought.value("hsn_code_snapshot"), QStringLiteral("10063"));
    // The entry named no supplier, and the item's own supplier is not filled in for it.
    EXPECT_EQ(bought.value("supplier_name"), QVariant());
    EXPECT_EQ(stored(QStringLiteral("inventory_items"), rice).value("hsn_code"), QStringLiteral("10063"));

    // Litres measure volume and the item is kept by weight, so no factor joins them. The failed
    // save must leave no row behind, so the ledger still holds one.
    EXPECT_FALSE(record(QStringLiteral("purchase"), QStringLiteral("1"), QStringLiteral("litre"), 0, QStringLiteral("10063")));
    EXPECT_EQ(errors.last(), QStringLiteral("Could not save stock movement: Unit litre cannot be converted to kg."));
    EXPECT_EQ(ledger(rice).size(), 1);
}

TEST_F(StockRoomWorkTest, ACorrectionTakesItsEntryOnce)
{
    openState(QStringLiteral("manager"));
    load();
    ASSERT_TRUE(record(QStringLiteral("purchase"), QStringLiteral("10")));
    // Loaded again so that the new purchase is among the movements from which the candidates are
    // chosen.
    load();
    const InventoryItemSummary current = item(QStringLiteral("Rice"));
    ASSERT_TRUE(work().mayCorrect(current));
    const InventoryMovementSummary purchase = stockCorrectionCandidates(work().movements(), rice).value(0);
    // Correcting 10 to 10 gives a change of 0, which is refused and not saved as an empty entry.
    EXPECT_FALSE(await(work().saveCorrection(current, purchase, false, QStringLiteral("10"), QStringLiteral("1006"), QStringLiteral("typo"))));
    EXPECT_EQ(errors.last(), QStringLiteral("No correction is needed for that quantity."));
    // 8 in place of 10 is a change of -2, so stock goes from 15 to 13. The purchase stays as
    // written and a second row points back to it.
    EXPECT_TRUE(await(work().saveCorrection(current, purchase, false, QStringLiteral("8"), QStringLiteral("1006"), QStringLiteral("typo"))));
    const Rows rows = ledger(rice);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_DOUBLE_EQ(rows[1].value("quantity_delta_base").toDouble(), -2);
    EXPECT_EQ(rows[1].value("corrects_movement_id"), purchase.id);
    EXPECT_EQ(rows[1].value("metadata").toMap().value("correction_mode"), QStringLiteral("corrected_quantity"));
    EXPECT_DOUBLE_EQ(stored(QStringLiteral("inventory_items"), rice).value("current_quantity").toDouble(), 13);
    const Rows entries = audits(QStringLiteral("stock.movement.corrected"));
    ASSERT_EQ(entries.size(), 1);

    // Not offered again, and refused by the store if sent anyway.
    load();
    EXPECT_FALSE(work().mayCorrect(item(QStringLiteral("Rice"))));
    EXPECT_EQ(errors.last(), QStringLiteral("No correctable manual entries found for Rice."));
    // Passes the copy of the purchase kept from before, which gets round the candidate list and
    // puts the question to the store. Undoing the full 10 as well would have left 3, so the 13
    // below shows nothing was applied.
    EXPECT_FALSE(await(work().saveCorrection(item(QStringLiteral("Rice")), purchase, true, {}, QStringLiteral("1006"), QStringLiteral("again"))));
    EXPECT_EQ(errors.last(), QStringLiteral("Could not save correction: That entry was already corrected."));
    EXPECT_DOUBLE_EQ(stored(QStringLiteral("inventory_items"), rice).value("current_quantity").toDouble(), 13);
}

TEST_F(StockRoomWorkTest, ItemsAreCreatedEditedDeletedAndReconnectedWithTheirHistory)
{
    openState(QStringLiteral("admin"));
    load();
    // Editing the name keeps every stored figure.
    StockItemForm edit = stockItemFormFor(&work().items()[0]);
    edit.name = QStringLiteral("Basmati");
    EXPECT_TRUE(await(work().updateItem(work().items()[0], edit)));
    Row row = stored(QStringLiteral("inventory_items"), rice);
    EXPECT_EQ(row.value("name"), QStringLiteral("Basmati"));
    EXPECT_DOUBLE_EQ(row.value("average_unit_cost").toDouble(), 1234.56);
    EXPECT_DOUBLE_EQ(row.value("low_stock_quantity").toDouble(), 2.0);
    EXPECT_DOUBLE_EQ(row.value("current_quantity").toDouble(), 5.0);
    // The edit left the code alone, so no change of code may be logged.
    EXPECT_TRUE(audits(QStringLiteral("stock.item.hsn_changed")).isEmpty());

    // The name contains "_" and "%", which SQL LIKE treats as wildcards, to show that the search
    // for a namesake takes them literally.
    StockItemForm fresh = stockItemFormFor(nullptr);
    fresh.name = QStringLiteral("Oil_%");
    fresh.unitType = QStringLiteral("volume");
    fresh.baseUnit = QStringLiteral("l");
    fresh.quantity = QStringLiteral("10");
    fresh.openingValue = QStringLiteral("250");
    fresh.reason = QStringLiteral("Opening");
    // Nothing of this name has been deleted yet, so there is nothing to reconnect and a new item
    // is right.
    EXPECT_FALSE(await(work().deletedNamesake(fresh)).has_value());
    EXPECT_TRUE(await(work().createItem(fresh)));
    // The list is refreshed after the save returns, so the test waits for the second item before
    // looking it up.
    EXPECT_TRUE(waitUntil([&] { return work().items().size() == 2; }));
    // This copy keeps the id, which is needed once the item has left the active list. Its average
    // is 250 / 10 = 25.
    const InventoryItemSummary oil = item(QStringLiteral("Oil_%"));
    EXPECT_DOUBLE_EQ(oil.average_unit_cost, 25);
    EXPECT_EQ(ledger(oil.id).value(0).value("movement_type"), QStringLiteral("opening"));

    EXPECT_TRUE(await(work().deleteItem(oil, QStringLiteral("Supplier stopped"))));
    EXPECT_EQ(snacks.last(), QStringLiteral("Oil_% deleted from active ingredients. History stays available for reports."));
    EXPECT_EQ(stored(QStringLiteral("inventory_items"), oil.id).value("notes"), QStringLiteral("Supplier stopped"));
    EXPECT_TRUE(waitUntil([&] { return work().items().size() == 1; }));

    // The name matches whatever its case; "%" and "_" are letters here.
    StockItemForm again = fresh;
    again.name = QStringLiteral("OIL_%");
    again.quantity = QStringLiteral("4");
    // value_or() turns a missing result into a failed comparison instead of a read from an empty
    // optional.
    EXPECT_EQ(await(work().deletedNamesake(again)).value_or(Row()).value("id"), oil.id);
    StockItemForm wildcard = again;
    // "Oil" is only the beginning of the deleted item's name, which is not enough for a match.
    wildcard.name = QStringLiteral("Oil");
    EXPECT_FALSE(await(work().deletedNamesake(wildcard)).has_value());
    // Reconnecting takes the deleted row and keeps its id, so the old entries and the new opening
    // share one ledger.
    EXPECT_TRUE(await(work().reconnectItem(*await(work().deletedNamesake(again)), again)));
    row = stored(QStringLiteral("inventory_items"), oil.id);
    EXPECT_FALSE(row.value("is_deleted").toBool());
    EXPECT_DOUBLE_EQ(row.value("current_quantity").toDouble(), 4.0);
    // The 10 l the deleted item held left the books through a count of 0,
    // so the reconnection's opening entry starts from 0.
    const Rows history = ledger(oil.id);
    ASSERT_EQ(history.size(), 3);
    EXPECT_EQ(history[1].value("movement_type"), QStringLiteral("adjustment"));
    EXPECT_DOUBLE_EQ(history[1].value("previous_quantity").toDouble(), 10.0);
    EXPECT_DOUBLE_EQ(history[1].value("new_quantity").toDouble(), 0.0);
    // The 10 l leaving the books are valued at the average cost of 25, which gives back the
    // opening value of 250.
    EXPECT_DOUBLE_EQ(history[1].value("total_cost").toDouble(), 250.0);
    EXPECT_EQ(history[1].value("reason"), QStringLiteral("Deleted ingredient Oil_%. Reason: Supplier stopped"));
    EXPECT_EQ(history[2].value("movement_type"), QStringLiteral("opening"));
    EXPECT_DOUBLE_EQ(history[2].value("previous_quantity").toDouble(), 0.0);
    EXPECT_DOUBLE_EQ(history[2].value("new_quantity").toDouble(), 4.0);
    EXPECT_EQ(audits(QStringLiteral("stock.item.reconnected")).size(), 1);
}

TEST_F(StockRoomWorkTest, TheRangeIsAnnouncedOnlyAfterItsDataLoaded)
{
    openState(QStringLiteral("admin"));
    EXPECT_EQ(work().selectedDays(), 30);
    EXPECT_EQ(work().reportEnd(), work().today());
    const QDate end = work().today();
    // A start 120 days back is too far from today, so the end moves too: -120 + 89 = -31, a range
    // of 90 days.
    await(work().pickReportDate(true, end.addDays(-120)));
    EXPECT_EQ(work().reportStart(), end.addDays(-120));
    EXPECT_EQ(work().reportEnd(), end.addDays(-31));
    EXPECT_EQ(snacks.last(), QStringLiteral("Report dates updated to ") + work().rangeLabel() + QLatin1Char('.'));

    // A failed load says why and announces nothing.
    class FailingReads : public ForwardingBackend {
    public:
        using ForwardingBackend::ForwardingBackend;
        QCoro::Task<Rows> runQuery(QueryRequest) override
        {
            throw BackendError(QStringLiteral("offline"));
            // Never reached, but it makes the function a coroutine. The exception is then held by
            // the task and raised where it is awaited, as with a real failed query, and not at the
            // call itself.
            co_return Rows();
        }
    };
    Backend& original = backend();
    FailingReads failing(original);
    // Taken before the failing pick, so that any announcement made during it would show as a
    // larger count.
    const qsizetype announced = snacks.size();
    setBackend(&failing);
    await(work().pickReportDate(false, end));
    // Put back before the checks, because failing is a local and must not stay installed once the
    // test ends.
    setBackend(&original);
    EXPECT_EQ(snacks.size(), announced);
    EXPECT_EQ(errors.last(), QStringLiteral("Could not load Stock Room: offline"));
    // The reloading flag has to be cleared on failure too, or the report would look busy for good.
    EXPECT_FALSE(work().isReportReloading());
}

} // namespace
} // namespace kobu::test
