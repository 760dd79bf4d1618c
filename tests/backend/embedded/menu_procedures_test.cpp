// The menu procedures through the client interface: who may call them, what
// they write in one transaction, and the menu channel's events.
#include "backend/client/backend.h"
#include "tests/support/backend_fixture.h"
#include "tests/support/forwarding_backend.h"
#include "tests/support/test_support.h"

namespace kobu::test {
namespace {

// Gives each test a restaurant, its admin and the category Mains. SetUp does not call actAs, so
// each test picks its caller before the first procedure call.
class MenuProceduresTest : public BackendFixture {
public:
    void SetUp() override
    {
        BackendFixture::SetUp();
        restaurant = createRestaurant();
        admin = createMember(restaurant, QStringLiteral("admin"));
        mains = category("Mains", 1);
    }

    // The tests pass -999999 as the sort order of the in-house category; regular categories get
    // small positive numbers.
    QString category(const QString& name, qint64 sortOrder, const QString& owner = {})
    {
        return seedOne(QStringLiteral("menu_categories"), {{"restaurant_id", owner.isEmpty() ? restaurant : owner}, {"name", name},
                                                           {"sort_order", sortOrder}})
            .value("id")
            .toString();
    }
    // Values in extra replace the defaults or add columns, so a test names only what matters to
    // it. For another restaurant's item, pass both that restaurant and one of its categories.
    QString item(const QString& name, const QString& categoryId, const Row& extra = {}, const QString& owner = {})
    {
        Row row{{"restaurant_id", owner.isEmpty() ? restaurant : owner}, {"category_id", categoryId}, {"name", name},
                {"base_price", 100.0}, {"stock_count", 5}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            row.insert(it.key(), it.value());
        return seedOne(QStringLiteral("menu_items"), row).value("id").toString();
    }
    // Seeds a new stock item on every call and then the line that uses it, so one call inserts
    // into two tables. The line belongs to the item and names no variant.
    QString recipe(const QString& itemId)
    {
        const QString rice = seedOne(QStringLiteral("inventory_items"), {{"restaurant_id", restaurant}, {"name", "Rice"}}).value("id").toString();
        return seedOne(QStringLiteral("menu_inventory_recipes"),
                       {{"restaurant_id", restaurant}, {"menu_item_id", itemId}, {"inventory_item_id", rice}, {"quantity", 1.0}})
            .value("id")
            .toString();
    }
    QVariant call(const QString& name, const QVariantMap& params) { return await(backend().rpc(name, params)); }
    // get_menu_items_safe's list of rows, laid out as a table.
    RowTable listedItems(const QVariantMap& params)
    {
        Rows listed;
        for (const QVariant& row : call(QStringLiteral("get_menu_items_safe"), params).toList())
            listed.append(row.toMap());
        return RowTable::fromRows(listed);
    }
    // Gives an empty text when the call went through, so a test can check both outcomes from one
    // value.
    QString refusalOf(const QString& name, const QVariantMap& params)
    {
        try {
            call(name, params);
        } catch (const BackendError& error) {
            return error.message();
        }
        return {};
    }
    // An empty Row means that no row has this id. The tests use that to tell a deleted row from
    // one that is only switched off.
    Row stored(const QString& table, const QString& id)
    {
        return await(service(table).eq(QStringLiteral("id"), id).maybeSingle()).value_or(Row());
    }
    QVariantMap availability(const QString& itemId, bool next)
    {
        return {{"target_item_id", itemId}, {"target_restaurant_id", restaurant}, {"next_available", next}};
    }

    QString restaurant;
    QString admin;
    QString mains;
};

TEST_F(MenuProceduresTest, MenuItemsSafeListsTheRestaurantsLiveItemsTypedAndInOrder)
{
    // Created in the reverse of their sort order, so a list in order of creation would fail.
    const QString later = item("Later", mains, {{"sort_order", 2}});
    const QString first = item("First", mains, {{"sort_order", 1}, {"stock_enabled", false}});
    // Its sort order of 0 would put it first if inactive items were not left out.
    item("Gone", mains, {{"sort_order", 0}, {"is_active", false}});
    const QString other = createRestaurant(QStringLiteral("Other"));
    item("Elsewhere", category("Other", 1, other), {}, other);
    // A waiter is enough to read the list.
    actAs(createMember(restaurant, QStringLiteral("waiter")));
    const QVariantList rows = call(QStringLiteral("get_menu_items_safe"), {{"p_restaurant_id", restaurant}}).toList();
    ASSERT_EQ(rows.size(), 2);
    const Row top = rows.at(0).toMap();
    EXPECT_EQ(top.value("id").toString(), first);
    EXPECT_EQ(rows.at(1).toMap().value("id").toString(), later);
    // Asks only whether the key is there, so a column without a value must still appear in the
    // row.
    for (const char* column : {"id", "category_id", "name", "description", "base_price", "is_available", "stock_enabled",
                               "stock_count", "image_url", "vavu_type", "sac_code", "gst_percent"})
        EXPECT_TRUE(top.contains(QLatin1String(column))) << column;
    // The types are checked as well as the values: a flag must arrive as a bool, a count as a
    // 64-bit integer and a price as a double, not as text or a plain number.
    EXPECT_EQ(top.value("stock_enabled").typeId(), QMetaType::Bool);
    EXPECT_EQ(top.value("stock_count").typeId(), QMetaType::LongLong);
    EXPECT_EQ(top.value("base_price").typeId(), QMetaType::Double);

    // Being an admin somewhere else gives no right to this restaurant's list.
    actAs(createMember(createRestaurant(QStringLiteral("Next Door")), QStringLiteral("admin")));
    EXPECT_FALSE(refusalOf(QStringLiteral("get_menu_items_safe"), {{"p_restaurant_id", restaurant}}).isEmpty());
}

TEST_F(MenuProceduresTest, MenuItemsSafeAsATableHoldsTheRowsOfItsList)
{
    item("Later", mains, {{"sort_order", 2}, {"description", "Slow cooked"}, {"gst_percent", 12.0}});
    // The two rows fill different columns, so the table has to keep gaps in the right cells. The
    // null category replaces the one passed as an argument.
    item("First", mains, {{"sort_order", 1}, {"stock_enabled", false}, {"category_id", QVariant::fromValue(nullptr)}});
    actAs(createMember(restaurant, QStringLiteral("waiter")));
    const QVariantMap params{{"p_restaurant_id", restaurant}};
    // The list is fetched by the same user with the same parameters and serves as the yardstick
    // for the table.
    const RowTable expected = listedItems(params);
    const RowTable table = await(backend().rpcTable(QStringLiteral("get_menu_items_safe"), params));
    EXPECT_EQ(table.columns, expected.columns);
    EXPECT_EQ(table.rowCount, 2);
    // The loop below indexes both lists with one counter, so their lengths must match first.
    ASSERT_EQ(table.values.size(), expected.values.size());
    for (qsizetype i = 0; i < table.values.size(); ++i) {
        // QVariant compares numbers of different types by value, so 5 as an integer equals 5.0.
        // The types therefore need a check of their own.
        EXPECT_EQ(table.values.at(i).typeId(), expected.values.at(i).typeId()) << i;
        EXPECT_EQ(table.values.at(i), expected.values.at(i)) << i;
    }

    actAs(createMember(createRestaurant(QStringLiteral("Next Door")), QStringLiteral("admin")));
    EXPECT_THROW(await(backend().rpcTable(QStringLiteral("get_menu_items_safe"), params)), BackendError);
}

TEST_F(MenuProceduresTest, MenuItemsSafeByColumnHoldsTheRowsOfItsList)
{
    item("Later", mains, {{"sort_order", 2}, {"description", "Slow cooked"}, {"gst_percent", 12.0}});
    item("First", mains, {{"sort_order", 1}, {"stock_enabled", false}, {"category_id", QVariant::fromValue(nullptr)}});
    // Repeats the description of another row and has a stock of 0, so a repeated text and a zero
    // must each come back from the columns as such.
    item("Again", mains, {{"sort_order", 3}, {"description", "Slow cooked"}, {"vavu_type", "veg"}, {"stock_count", 0}});
    actAs(createMember(restaurant, QStringLiteral("waiter")));
    const QVariantMap params{{"p_restaurant_id", restaurant}};
    const RowTable expected = listedItems(params);
    // The store's own columns, and those any other backend gives from the rows.
    ForwardingBackend forwarded(backend());
    // The same checks run against the store and against a backend wrapped around it. The cast
    // gives both pointers one type, which a braced list in a loop needs.
    for (Backend* through : {&backend(), static_cast<Backend*>(&forwarded)}) {
        const ColumnTable table = await(through->rpcColumns(QStringLiteral("get_menu_items_safe"), params));
        // Together with the next check this keeps the cell lookups below within range.
        ASSERT_EQ(table.rowCount, 3);
        ASSERT_EQ(table.columns.size(), expected.columns.size());
        for (qsizetype column = 0; column < table.columns.size(); ++column) {
            EXPECT_EQ(table.columns.at(column).name(), expected.columns.at(column));
            for (qsizetype row = 0; row < table.rowCount; ++row) {
                // Each cell is rebuilt from its column and compared with the same cell of the row
                // form, first by type and then by value.
                const QVariant value = table.columns.at(column).value(row);
                EXPECT_EQ(value.typeId(), expected.at(row, column).typeId()) << column << " " << row;
                EXPECT_EQ(value, expected.at(row, column)) << column << " " << row;
            }
        }
    }

    actAs(createMember(createRestaurant(QStringLiteral("Next Door")), QStringLiteral("admin")));
    EXPECT_THROW(await(backend().rpcColumns(QStringLiteral("get_menu_items_safe"), params)), BackendError);
}

TEST_F(MenuProceduresTest, AvailabilityFollowsRoleAndStock)
{
    // All four items start out unavailable, so a successful switch to available shows in the
    // stored row.
    const QString dosa = item("Dosa", mains, {{"stock_count", 0}, {"is_available", false}});
    const QString idli = item("Idli", mains, {{"stock_count", 4}, {"is_available", false}});
    const QString house = category("In house facilities", -999999);
    const QString wifi = item("Wifi", house, {{"stock_count", 0}, {"is_available", false}});
    const QString untracked = item("Water", mains, {{"stock_count", 0}, {"is_available", false}, {"stock_enabled", false}});

    // The cases run in order on the same rows. Idli is switched on by the cook, off again by the
    // manager, and must stay off when the waiter is refused.
    const struct {
        const char* role;
        QString itemId;
        bool next;
        bool refused;
    } cases[] = {
        {"cook", idli, true, false},
        {"manager", idli, false, false},
        {"waiter", idli, true, true},
        {"admin", dosa, true, true}, // tracked without stock
        {"admin", dosa, false, false}, // switching off is never refused
        {"cook", wifi, true, false}, // in-house ignores stock
        {"manager", untracked, true, false},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(std::string(entry.role) + " " + entry.itemId.toStdString());
        actAs(createMember(restaurant, QLatin1String(entry.role)));
        // Read right before the call, since earlier cases may have changed the item. A refusal
        // must leave exactly this value.
        const bool before = stored("menu_items", entry.itemId).value("is_available").toBool();
        const QString refusal = refusalOf(QStringLiteral("set_menu_item_availability"), availability(entry.itemId, entry.next));
        EXPECT_EQ(!refusal.isEmpty(), entry.refused) << refusal.toStdString();
        EXPECT_EQ(stored("menu_items", entry.itemId).value("is_available").toBool(), entry.refused ? before : entry.next);
    }
    actAs(admin);
    EXPECT_EQ(refusalOf(QStringLiteral("set_menu_item_availability"), availability(dosa, true)),
              QStringLiteral("This item has zero stock. Restock before making it available."));
    EXPECT_EQ(refusalOf(QStringLiteral("set_menu_item_availability"), availability(QStringLiteral("nope"), true)),
              QStringLiteral("Menu item not found."));
    // The text "yes" is not taken for true; the parameter has to be a real bool.
    EXPECT_FALSE(refusalOf(QStringLiteral("set_menu_item_availability"),
                           {{"target_item_id", idli}, {"target_restaurant_id", restaurant}, {"next_available", "yes"}})
                     .isEmpty());
}

TEST_F(MenuProceduresTest, SoftDeleteHidesTheItemKeepsItsRowAndStopsItsRecipes)
{
    const QString dosa = item("Dosa", mains);
    const QString line = recipe(dosa);
    actAs(createMember(restaurant, QStringLiteral("cook")));
    // The cook is refused first, while the item is still live, so the check after it shows that a
    // refusal deletes nothing.
    EXPECT_EQ(refusalOf(QStringLiteral("soft_delete_menu_item"), {{"target_item_id", dosa}, {"target_restaurant_id", restaurant}}),
              QStringLiteral("Only Owner/Admin or Manager can delete menu items."));
    EXPECT_TRUE(stored("menu_items", dosa).value("is_active").toBool());

    actAs(createMember(restaurant, QStringLiteral("manager")));
    call(QStringLiteral("soft_delete_menu_item"), {{"target_item_id", dosa}, {"target_restaurant_id", restaurant}});
    const Row row = stored("menu_items", dosa);
    // The row must still be there. An empty Row would also read as inactive and unavailable, and
    // the checks below would pass for the wrong reason.
    ASSERT_FALSE(row.isEmpty());
    EXPECT_FALSE(row.value("is_active").toBool());
    EXPECT_FALSE(row.value("is_available").toBool());
    EXPECT_FALSE(row.value("deleted_at").toString().isEmpty());
    EXPECT_FALSE(stored("menu_inventory_recipes", line).value("is_active").toBool());
    EXPECT_TRUE(call(QStringLiteral("get_menu_items_safe"), {{"p_restaurant_id", restaurant}}).toList().isEmpty());
    // Deleted once is not found again.
    EXPECT_EQ(refusalOf(QStringLiteral("soft_delete_menu_item"), {{"target_item_id", dosa}, {"target_restaurant_id", restaurant}}),
              QStringLiteral("Menu item not found."));
}

TEST_F(MenuProceduresTest, RemovingAVariantTakesItsRecipeLinesAndLeavesTheOthers)
{
    const QString dosa = item("Dosa", mains);
    const QString plain = seedOne(QStringLiteral("menu_variants"), {{"restaurant_id", restaurant}, {"menu_item_id", dosa}, {"name", "Plain"}, {"price", 80.0}})
                              .value("id")
                              .toString();
    const QString masala = seedOne(QStringLiteral("menu_variants"), {{"restaurant_id", restaurant}, {"menu_item_id", dosa}, {"name", "Masala"}, {"price", 95.0}})
                               .value("id")
                               .toString();
    const QString rice = seedOne(QStringLiteral("inventory_items"), {{"restaurant_id", restaurant}, {"name", "Rice"}}).value("id").toString();
    // The recipe() helper names no variant, so these lines are seeded by hand. Both use the same
    // stock item and differ only in their variant.
    const auto line = [&](const QString& variant) {
        return seedOne(QStringLiteral("menu_inventory_recipes"), {{"restaurant_id", restaurant}, {"menu_item_id", dosa}, {"menu_variant_id", variant},
                                                                  {"inventory_item_id", rice}, {"quantity", 1.0}})
            .value("id")
            .toString();
    };
    const QString plainLine = line(plain);
    const QString masalaLine = line(masala);

    actAs(admin);
    // A plain delete on the table by the admin, not a procedure call. The recipe line has to go
    // along with the variant even so.
    await(backend().from(QStringLiteral("menu_variants")).eq(QStringLiteral("id"), plain).remove());
    // No active line is left pointing at a variant that is gone.
    EXPECT_TRUE(stored("menu_inventory_recipes", plainLine).isEmpty());
    // The line of the other variant shares the item and the stock, so removing by either of those
    // would have taken it too.
    EXPECT_TRUE(stored("menu_inventory_recipes", masalaLine).value("is_active").toBool());
}

TEST_F(MenuProceduresTest, CategoryDeleteRefilesUntrackedKeepsOrderedItemsAndRemovesTheRestAtOnce)
{
    // The items cover the different outcomes. Sold Dosa has an order and is kept as deleted,
    // Unsold Idli has none and is removed, Water is untracked and moves to the in-house category,
    // and Soup lies in another category and stays.
    const QString house = category("In house facilities", -999999);
    const QString sold = item("Sold Dosa", mains);
    // Already inactive, yet it still points at the category, so the deletion has to deal with it
    // as well.
    const QString unsold = item("Unsold Idli", mains, {{"is_active", false}});
    const QString water = item("Water", mains, {{"stock_enabled", false}});
    const QString other = item("Soup", category("Soups", 2));
    seedOne(QStringLiteral("menu_variants"), {{"restaurant_id", restaurant}, {"menu_item_id", unsold}, {"name", "Half"}, {"price", 50.0}});
    const QString soldLine = recipe(sold);
    const QString unsoldLine = recipe(unsold);
    const Row order = seedOne(QStringLiteral("orders"), {{"restaurant_id", restaurant}, {"order_number", 1}, {"order_type", "dine_in"}});
    // This order line is the one thing that sets Sold Dosa apart from Unsold Idli: its row must
    // outlive the category.
    const QString line = seedOne(QStringLiteral("order_items"), {{"restaurant_id", restaurant}, {"order_id", order.value("id")},
                                                                 {"menu_item_id", sold}, {"item_name", "Sold Dosa"},
                                                                 {"unit_price", 100.0}, {"quantity", 1}})
                             .value("id")
                             .toString();

    actAs(createMember(restaurant, QStringLiteral("cook")));
    EXPECT_EQ(refusalOf(QStringLiteral("kobu_delete_menu_category"), {{"p_restaurant_id", restaurant}, {"p_category_id", mains}}),
              QStringLiteral("Only Owner/Admin or Manager can delete categories."));
    actAs(admin);
    // Even an admin cannot delete the in-house category. Both refusals come before the real
    // deletion, so Mains is still complete when that runs.
    EXPECT_EQ(refusalOf(QStringLiteral("kobu_delete_menu_category"), {{"p_restaurant_id", restaurant}, {"p_category_id", house}}),
              QStringLiteral("The fixed category cannot be deleted."));

    const QVariantMap answer =
        call(QStringLiteral("kobu_delete_menu_category"), {{"p_restaurant_id", restaurant}, {"p_category_id", mains}}).toMap();
    // The kept item is part of the two removed ones and is not counted on top: Sold Dosa and
    // Unsold Idli make 2, of which 1 was kept. Water is counted apart.
    EXPECT_EQ(answer.value("removed_items").toLongLong(), 2);
    EXPECT_EQ(answer.value("kept_as_deleted").toLongLong(), 1);
    EXPECT_EQ(answer.value("moved_to_in_house").toLongLong(), 1);
    EXPECT_TRUE(stored("menu_categories", mains).isEmpty());
    EXPECT_EQ(stored("menu_items", water).value("category_id").toString(), house);
    EXPECT_TRUE(stored("menu_items", unsold).isEmpty());
    EXPECT_TRUE(stored("menu_inventory_recipes", unsoldLine).isEmpty());
    // The removed item's variant goes with it, just as its recipe line does.
    EXPECT_TRUE(await(service(QStringLiteral("menu_variants")).eq(QStringLiteral("menu_item_id"), unsold).execute()).isEmpty());
    const Row kept = stored("menu_items", sold);
    ASSERT_FALSE(kept.isEmpty());
    EXPECT_FALSE(kept.value("is_active").toBool());
    // The category row no longer exists, so the kept item must not go on pointing at it.
    EXPECT_TRUE(kept.value("category_id").isNull());
    EXPECT_FALSE(stored("menu_inventory_recipes", soldLine).value("is_active").toBool());
    // The order's history still shows the name it was sold under.
    EXPECT_EQ(stored("order_items", line).value("item_name").toString(), QStringLiteral("Sold Dosa"));
    EXPECT_FALSE(stored("menu_items", other).isEmpty());
}

TEST_F(MenuProceduresTest, CategoryDeleteMakesAnInHouseCategoryWhenThereIsNone)
{
    // An untracked item needs an in-house category to move to, and SetUp made only Mains.
    const QString water = item("Water", mains, {{"stock_enabled", false}});
    actAs(admin);
    call(QStringLiteral("kobu_delete_menu_category"), {{"p_restaurant_id", restaurant}, {"p_category_id", mains}});
    // Finds the new category through the item that was moved, which also proves that the item
    // points at a row that exists.
    const Row house = stored("menu_categories", stored("menu_items", water).value("category_id").toString());
    EXPECT_EQ(house.value("name").toString(), QStringLiteral("In house facilities"));
    EXPECT_EQ(house.value("sort_order").toLongLong(), -999999);
}

TEST_F(MenuProceduresTest, InHouseSaveNamesTheTargetRefilesAndRetiresInOneStep)
{
    // Two categories count as in-house before the save: this one by its sort order and the next
    // one by its name. Both have to be retired in favour of Lounge.
    const QString current = category("Facilities", -999999);
    const QString legacy = category("In house facilities", 4);
    const QString lounge = category("Lounge", 5);
    const QString wifi = item("Wifi", current, {{"stock_enabled", false}});
    // Tracked, yet it must move too, because the whole category it lies in is retired. From Mains
    // only the untracked Water moves, while Dal stays.
    const QString towel = item("Towel", legacy, {{"stock_enabled", true}});
    const QString water = item("Water", mains, {{"stock_enabled", false}});
    const QString dal = item("Dal", mains);
    actAs(createMember(restaurant, QStringLiteral("manager")));

    // The name of an empty regular category: that category becomes the in-house one.
    const QVariantMap answer = call(QStringLiteral("kobu_save_in_house_category"),
                                    {{"p_restaurant_id", restaurant}, {"p_name", "  Lounge "}, {"p_previous_name", "Facilities"}})
                                   .toMap();
    // The name was sent with spaces around it, so it must be trimmed before it can match the
    // existing category. Its id shows that no new category was made.
    EXPECT_EQ(answer.value("category_id").toString(), lounge);
    // The order is part of the check: the category with the in-house sort order comes first, then
    // the one with the old name.
    EXPECT_EQ(answer.value("retired_category_ids").toList(), (QVariantList{current, legacy}));
    const Row target = stored("menu_categories", lounge);
    EXPECT_EQ(target.value("sort_order").toLongLong(), -999999);
    for (const QString& id : {wifi, towel, water})
        EXPECT_EQ(stored("menu_items", id).value("category_id").toString(), lounge) << id.toStdString();
    EXPECT_EQ(stored("menu_items", dal).value("category_id").toString(), mains);
    // The retired categories are switched off while their items now point at Lounge.
    EXPECT_FALSE(stored("menu_categories", current).value("is_active").toBool());
    EXPECT_FALSE(stored("menu_categories", legacy).value("is_active").toBool());

    // Unlike Lounge before the save, Mains still holds the tracked item Dal, so it cannot be taken
    // over.
    EXPECT_EQ(refusalOf(QStringLiteral("kobu_save_in_house_category"),
                        {{"p_restaurant_id", restaurant}, {"p_name", "Mains"}, {"p_previous_name", "Lounge"}}),
              QStringLiteral("That name is already used by a regular menu category."));
    actAs(createMember(restaurant, QStringLiteral("cook")));
    EXPECT_FALSE(refusalOf(QStringLiteral("kobu_save_in_house_category"),
                           {{"p_restaurant_id", restaurant}, {"p_name", "Guest Care"}, {"p_previous_name", "Lounge"}})
                     .isEmpty());
    // Neither refused call may have renamed the category.
    EXPECT_EQ(stored("menu_categories", lounge).value("name").toString(), QStringLiteral("Lounge"));
}

TEST_F(MenuProceduresTest, MenuChannelHearsEveryKindOnItsSixTablesForItsRestaurantOnly)
{
    actAs(admin);
    QStringList heard;
    RealtimeChannel* channel = backend().channel(QStringLiteral("kobu-menu-realtime-") + restaurant);
    const QString filter = QStringLiteral("restaurant_id=eq.") + restaurant;
    // One handler for each table, all with the same restaurant filter and for every kind of event.
    // They write into one list, as "menu_items INSERT" for example.
    for (const char* table : {"menu_categories", "menu_items", "menu_variants", "menu_inventory_recipes", "inventory_items",
                              "restaurant_branding"})
        channel->onChange(QStringLiteral("*"), QLatin1String(table), filter,
                          [&heard](const ChangeEvent& change) { heard << change.table + QLatin1Char(' ') + change.event; });
    // Comes after the handlers are set and before the first write. Rows seeded earlier, such as
    // Mains, are therefore not heard.
    channel->subscribe();

    category("Drinks", 3);
    const QString soup = item("Soup", mains);
    const QString variant = seedOne(QStringLiteral("menu_variants"), {{"restaurant_id", restaurant}, {"menu_item_id", soup}, {"name", "Cup"}})
                                .value("id")
                                .toString();
    // Also brings the event for inventory_items, because the helper seeds a stock item before the
    // line.
    const QString line = recipe(soup);
    seedOne(QStringLiteral("restaurant_branding"), {{"restaurant_id", restaurant}, {"restaurant_name", "Lotus"}});
    const QString elsewhere = createRestaurant(QStringLiteral("Elsewhere"));
    // A category and an item of another restaurant. The counts at the end would be 2 if the filter
    // let them through.
    item("Foreign", category("Foreign", 1, elsewhere), {}, elsewhere);
    await(service(QStringLiteral("menu_items")).eq(QStringLiteral("id"), soup).update({{"base_price", 120.0}}));
    await(service(QStringLiteral("menu_inventory_recipes")).eq(QStringLiteral("id"), line).remove());
    await(service(QStringLiteral("menu_variants")).eq(QStringLiteral("id"), variant).remove());
    // Soup was never ordered, so it is really deleted along with the category. This one call
    // brings the last two DELETE events in the list.
    call(QStringLiteral("kobu_delete_menu_category"), {{"p_restaurant_id", restaurant}, {"p_category_id", mains}});
    // The events have to be delivered before the list is read; otherwise it could still be
    // incomplete.
    drainEvents();
    // Each of these must have been heard at least once. Neither the order nor further events
    // matter here.
    for (const char* expected : {"menu_categories INSERT", "menu_items INSERT", "menu_variants INSERT", "inventory_items INSERT",
                                 "menu_inventory_recipes INSERT", "restaurant_branding INSERT", "menu_items UPDATE",
                                 "menu_inventory_recipes DELETE", "menu_variants DELETE", "menu_items DELETE",
                                 "menu_categories DELETE"})
        EXPECT_TRUE(heard.contains(QLatin1String(expected))) << expected << " not in " << heard.join(", ").toStdString();
    // The other restaurant's rows stay with it.
    EXPECT_EQ(heard.count(QStringLiteral("menu_items INSERT")), 1);
    // Only Drinks is counted, since Mains was there before the channel was subscribed.
    EXPECT_EQ(heard.count(QStringLiteral("menu_categories INSERT")), 1);
}

// One entry of kobu_import_menu_csv's p_items.
QVariantMap importEntry(const QString& categoryName, const QString& name, const QVariantList& variants = {},
                        const QVariantMap& extra = {})
{
    // A complete and valid item, so a test that spoils one value knows what the refusal is about.
    QVariantMap row{{"name", name}, {"base_price", 90.0}, {"stock_enabled", true}, {"stock_count", 4},
                    {"is_available", true}, {"vavu_type", "veg"}, {"sac_code", "996331"}, {"gst_percent", 5.0},
                    {"is_active", true}, {"sort_order", 1}};
    // Replaces defaults or adds columns, including ones that the import must turn down, such as
    // restaurant_id.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        row.insert(it.key(), it.value());
    return {{"category", categoryName}, {"item", row}, {"variants", variants}};
}

TEST_F(MenuProceduresTest, CsvImportKeepingAddsItemsAndCategoriesBesideTheMenu)
{
    const QString dosa = item("Dosa", mains);
    // The entries cover a category that exists, a new one, and one that differs from the new one
    // only in its first letter.
    const QVariantMap params{{"p_restaurant_id", restaurant},
                             {"p_replace", false},
                             {"p_items", QVariantList{importEntry("Mains", "Idli"),
                                                      importEntry("Drinks", "Lassi",
                                                                  {QVariantMap{{"name", "Small"}, {"price", 40.0}, {"sort_order", 1}},
                                                                   QVariantMap{{"name", "Large"}, {"price", 60.0}, {"sort_order", 2}}}),
                                                      importEntry("drinks", "Chai")}}};
    // The cook and the waiter send the very parameters that the manager succeeds with below, so
    // only the role can be the reason for the refusal.
    for (const char* role : {"cook", "waiter"}) {
        actAs(createMember(restaurant, QLatin1String(role)));
        EXPECT_EQ(refusalOf(QStringLiteral("kobu_import_menu_csv"), params), QStringLiteral("Only Owner/Admin or Manager can import the menu."));
    }
    actAs(createMember(restaurant, QStringLiteral("manager")));
    const QVariantMap answer = call(QStringLiteral("kobu_import_menu_csv"), params).toMap();
    // The ids come in the order of the entries. The checks below rely on this: position 0 is Idli
    // and position 1 is Lassi.
    EXPECT_EQ(answer.value("item_ids").toList().size(), 3);
    EXPECT_EQ(answer.value("variant_count").toLongLong(), 2);
    // Category names count case, as the tab's lookup does.
    QStringList created;
    for (const QVariant& entry : answer.value("created_categories").toList())
        created << entry.toMap().value("name").toString();
    EXPECT_EQ(created, (QStringList{"Drinks", "drinks"}));
    // Without p_replace the existing item stays live.
    EXPECT_TRUE(stored("menu_items", dosa).value("is_active").toBool());
    const Row idli = stored("menu_items", answer.value("item_ids").toList().at(0).toString());
    // The entry names its category by text only, and the import must find the existing Mains
    // instead of making another.
    EXPECT_EQ(idli.value("category_id").toString(), mains);
    EXPECT_EQ(idli.value("restaurant_id").toString(), restaurant);
    // Sorted by sort_order, so Large is at position 1.
    const Rows variants = await(service(QStringLiteral("menu_variants"))
                                    .eq(QStringLiteral("menu_item_id"), answer.value("item_ids").toList().at(1).toString())
                                    .order(QStringLiteral("sort_order"))
                                    .execute());
    ASSERT_EQ(variants.size(), 2);
    EXPECT_EQ(variants.at(1).value("name").toString(), QStringLiteral("Large"));
    // The entry sends no restaurant for its variants; the import fills it in.
    EXPECT_EQ(variants.at(1).value("restaurant_id").toString(), restaurant);
}

TEST_F(MenuProceduresTest, CsvReplaceRetiresTheRegularMenuAndKeepsTheInHouseOne)
{
    const QString house = category("In house facilities", -999999);
    const QString wifi = item("Wifi", house, {{"stock_enabled", false}, {"stock_count", 999}});
    // Untracked but filed under Mains, so it must move to the in-house category and stay live
    // instead of being retired.
    const QString parking = item("Parking", mains, {{"stock_enabled", false}});
    const QString sold = item("Sold Dosa", mains);
    const QString unsold = item("Unsold Idli", mains);
    // Inactive before the import. It must keep its row and its category and is not counted among
    // the removed items.
    const QString retired = item("Old Soup", mains, {{"is_active", false}});
    const QString empty = category("Empty", 3);
    seedOne(QStringLiteral("menu_variants"), {{"restaurant_id", restaurant}, {"menu_item_id", unsold}, {"name", "Half"}, {"price", 50.0}});
    const QString soldLine = recipe(sold);
    const QString unsoldLine = recipe(unsold);
    const Row order = seedOne(QStringLiteral("orders"), {{"restaurant_id", restaurant}, {"order_number", 1}, {"order_type", "dine_in"}});
    // The order line is what forces Sold Dosa to be kept as deleted, while Unsold Idli can go
    // entirely.
    seedOne(QStringLiteral("order_items"), {{"restaurant_id", restaurant}, {"order_id", order.value("id")}, {"menu_item_id", sold},
                                            {"item_name", "Sold Dosa"}, {"unit_price", 100.0}, {"quantity", 1}});
    const QString elsewhere = createRestaurant(QStringLiteral("Elsewhere"));
    const QString foreign = item("Foreign", category("Foreign", 1, elsewhere), {}, elsewhere);

    actAs(admin);
    // The new item's category has the same name as the old one. The import must not revive the old
    // row, which is being retired.
    const QVariantMap answer = call(QStringLiteral("kobu_import_menu_csv"),
                                    {{"p_restaurant_id", restaurant}, {"p_replace", true},
                                     {"p_items", QVariantList{importEntry("Mains", "Masala Dosa")}}})
                                   .toMap();
    // Sold Dosa and Unsold Idli make 2, and the kept Sold Dosa is included in that number.
    EXPECT_EQ(answer.value("removed_items").toLongLong(), 2);
    EXPECT_EQ(answer.value("kept_as_deleted").toLongLong(), 1);
    EXPECT_EQ(answer.value("created_categories").toList().size(), 1); // Mains again, new

    // Mains stays, retired, for the items whose history names it; the
    // empty category goes.
    EXPECT_FALSE(stored("menu_categories", mains).isEmpty());
    EXPECT_FALSE(stored("menu_categories", mains).value("is_active").toBool());
    EXPECT_TRUE(stored("menu_categories", empty).isEmpty());
    EXPECT_FALSE(stored("menu_categories", house).isEmpty());
    EXPECT_EQ(stored("menu_items", wifi).value("category_id").toString(), house);
    EXPECT_EQ(stored("menu_items", parking).value("category_id").toString(), house);
    EXPECT_TRUE(stored("menu_items", parking).value("is_active").toBool());
    EXPECT_EQ(stored("menu_items", retired).value("category_id").toString(), mains);
    EXPECT_TRUE(stored("menu_items", unsold).isEmpty());
    EXPECT_TRUE(stored("menu_inventory_recipes", unsoldLine).isEmpty());
    // The variant of the removed item must not stay behind.
    EXPECT_TRUE(await(service(QStringLiteral("menu_variants")).eq(QStringLiteral("menu_item_id"), unsold).execute()).isEmpty());
    const Row kept = stored("menu_items", sold);
    ASSERT_FALSE(kept.isEmpty());
    EXPECT_FALSE(kept.value("is_active").toBool());
    EXPECT_FALSE(kept.value("deleted_at").isNull());
    // Here the kept item goes on naming its old category, whose row is still stored. When a
    // category is deleted, the kept item's category becomes null instead.
    EXPECT_EQ(kept.value("category_id").toString(), mains);
    EXPECT_FALSE(stored("menu_inventory_recipes", soldLine).value("is_active").toBool());
    // Replacing one restaurant's menu does not touch another's items.
    EXPECT_FALSE(stored("menu_items", foreign).isEmpty());

    const QVariantList live = call(QStringLiteral("get_menu_items_safe"), {{"p_restaurant_id", restaurant}}).toList();
    QStringList names;
    for (const QVariant& row : live)
        names << row.toMap().value("name").toString();
    // Only the set of names matters here, so they are sorted before the comparison.
    names.sort();
    EXPECT_EQ(names, (QStringList{"Masala Dosa", "Parking", "Wifi"}));
    // The menu shows the new Mains only.
    QStringList shown;
    // The filter on is_active leaves out the old Mains row, so the name must appear exactly once
    // in the result.
    for (const Row& row : await(service(QStringLiteral("menu_categories"))
                                    .eq(QStringLiteral("restaurant_id"), restaurant)
                                    .eq(QStringLiteral("is_active"), true)
                                    .execute()))
        shown << row.value("name").toString();
    shown.sort();
    EXPECT_EQ(shown, (QStringList{"In house facilities", "Mains"}));
}

TEST_F(MenuProceduresTest, CsvReplaceThatFailsHalfWayLeavesTheOldMenuWhole)
{
    const QString dosa = item("Dosa", mains);
    seedOne(QStringLiteral("menu_variants"), {{"restaurant_id", restaurant}, {"menu_item_id", dosa}, {"name", "Half"}, {"price", 50.0}});
    actAs(admin);
    // Each case spoils one entry: an item name of only a space, an empty variant name, a column
    // that may not be set, or an empty category name.
    const struct {
        QVariantMap broken;
        const char* refusal;
    } cases[] = {
        {importEntry("Mains", " "), "Enter the item name."},
        {importEntry("Mains", "Vada", {QVariantMap{{"name", ""}, {"price", 10.0}}}), "Enter a name for every variant you want to save."},
        {importEntry("Mains", "Vada", {}, {{"restaurant_id", "elsewhere"}}), "The item cannot set restaurant_id."},
        {importEntry("", "Vada"), "Category name is empty."},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.refusal);
        // The broken entry stands between two good ones, and Samosa needs a new category. By the
        // time it is reached, the old menu may already have been retired and Starters created, and
        // all of that has to be undone.
        EXPECT_EQ(refusalOf(QStringLiteral("kobu_import_menu_csv"),
                            {{"p_restaurant_id", restaurant}, {"p_replace", true},
                             {"p_items", QVariantList{importEntry("Starters", "Samosa"), entry.broken, importEntry("Mains", "Uttapam")}}}),
                  QLatin1String(entry.refusal));
        EXPECT_TRUE(stored("menu_items", dosa).value("is_active").toBool());
        EXPECT_FALSE(stored("menu_categories", mains).isEmpty());
        // The old item's variant must survive as well, not just the item.
        EXPECT_EQ(await(service(QStringLiteral("menu_variants")).eq(QStringLiteral("menu_item_id"), dosa).execute()).size(), 1);
        // A count of 1 means that Dosa is still there and neither Samosa nor Uttapam was stored.
        // Likewise the single category below is Mains, so Starters was not left behind. The next
        // case then starts from the same state.
        EXPECT_EQ(await(service(QStringLiteral("menu_items")).eq(QStringLiteral("restaurant_id"), restaurant).execute()).size(), 1);
        EXPECT_EQ(await(service(QStringLiteral("menu_categories")).eq(QStringLiteral("restaurant_id"), restaurant).execute()).size(), 1);
    }
}

} // namespace
} // namespace kobu::test
