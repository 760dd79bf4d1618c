// Creating a menu item with its variants and recipe lines in one step, and
// replacing one recipe target, through the client interface.
#include "backend/client/backend.h"
#include "tests/support/backend_fixture.h"
#include "tests/support/test_support.h"

namespace kobu::test {
namespace {

// Starts each test with a restaurant, one category and two stock items, and with the admin signed
// in. Paneer is kept in kg, so g converts while ml and pcs do not; the box is counted in pcs.
class MenuItemProceduresTest : public BackendFixture {
public:
    void SetUp() override
    {
        BackendFixture::SetUp();
        restaurant = createRestaurant();
        admin = createMember(restaurant, QStringLiteral("admin"));
        mains = seedOne(QStringLiteral("menu_categories"), {{"restaurant_id", restaurant}, {"name", "Mains"}, {"sort_order", 1}})
                    .value("id")
                    .toString();
        paneer = stock("Paneer", "kg");
        box = stock("Takeaway box", "pcs");
        // Comes last, so a test acts as the admin until it switches to someone else.
        actAs(admin);
    }

    // An empty owner means the fixture's restaurant. Passing another one makes a stock item that
    // this restaurant's recipes must not use.
    QString stock(const QString& name, const QString& unit, const QString& owner = {})
    {
        return seedOne(QStringLiteral("inventory_items"),
                       {{"restaurant_id", owner.isEmpty() ? restaurant : owner}, {"name", name}, {"base_unit", unit}})
            .value("id")
            .toString();
    }
    // Usage is empty unless given, and applies_to is always sent empty. The first test checks that
    // they are stored as "ingredient" and "all".
    static QVariantMap line(const QString& stockId, double quantity, const QString& unit, const QString& usage = {})
    {
        return {{"inventory_item_id", stockId}, {"quantity", quantity}, {"unit", unit}, {"usage_type", usage},
                {"applies_to", ""}, {"notes", "recipe"}};
    }
    // The recipes given here are the item's own lines. Lines for a variant travel inside that
    // variant's map.
    QVariantMap itemParams(const QVariantList& variants, const QVariantList& recipes = {})
    {
        return {{"p_restaurant_id", restaurant},
                {"p_item", QVariantMap{{"category_id", mains}, {"name", "Paneer Tikka"}, {"base_price", 150.0},
                                       {"stock_enabled", true}, {"stock_count", 4}, {"is_available", true},
                                       {"is_active", true}, {"sort_order", 1}}},
                {"p_variants", variants},
                {"p_recipes", recipes}};
    }
    // The price follows from the sort order, so variants differ in it: sort order 1 costs 101.0
    // and sort order 3 costs 103.0.
    static QVariantMap variant(const QString& name, int sortOrder, const QVariantList& recipes = {})
    {
        return {{"name", name}, {"price", 100.0 + sortOrder}, {"is_available", true}, {"vavu_type", "veg"},
                {"sort_order", sortOrder}, {"recipes", recipes}};
    }
    QVariant call(const QString& name, const QVariantMap& params) { return await(backend().rpc(name, params)); }
    // An empty text means the call was accepted. A BackendError is the only exception turned into
    // text.
    QString refusalOf(const QString& name, const QVariantMap& params)
    {
        try {
            call(name, params);
        } catch (const BackendError& error) {
            return error.message();
        }
        return {};
    }
    Rows rows(const QString& table, const QString& column, const QVariant& value)
    {
        return await(service(table).eq(column, value).order(QStringLiteral("created_at"), true).execute());
    }
    // Leaves out lines that are switched off, so the counts hold whether a replaced line is
    // deleted or kept as inactive.
    Rows activeLines(const QString& itemId)
    {
        Rows active;
        for (const Row& row : rows(QStringLiteral("menu_inventory_recipes"), QStringLiteral("menu_item_id"), itemId)) {
            if (row.value("is_active").toBool())
                active.append(row);
        }
        return active;
    }

    QString restaurant;
    QString admin;
    QString mains;
    QString paneer;
    QString box;
};

TEST_F(MenuItemProceduresTest, CreatesItemVariantsAndTheirLinesAndAnswersIdsInSortOrder)
{
    // Half has one line, Full none and Family two. The 9 kg line belongs to the item itself and
    // must not be stored beside variants.
    const QVariantMap answer = call(QStringLiteral("kobu_create_menu_item"),
                                    itemParams({variant("Half", 1, {line(paneer, 150, "g")}), variant("Full", 2),
                                                variant("Family", 3, {line(paneer, 0.5, "kg"), line(box, 1, "pcs", "packaging")})},
                                               {line(paneer, 9, "kg")}))
                                   .toMap();
    const QString itemId = answer.value("item_id").toString();
    const QVariantList ids = answer.value("variant_ids").toList();
    ASSERT_FALSE(itemId.isEmpty());
    // Stops the test before the ids are read by position below.
    ASSERT_EQ(ids.size(), 3);
    const Rows variants = rows(QStringLiteral("menu_variants"), QStringLiteral("menu_item_id"), itemId);
    ASSERT_EQ(variants.size(), 3);
    for (const Row& row : variants) {
        // The position in the answer must be the sort order less one, so Family with sort order 3
        // sits at position 2. An id missing from the answer gives -1 and an expected sort order of
        // 0, which no variant has.
        const int at = int(ids.indexOf(row.value("id")));
        EXPECT_EQ(row.value("sort_order").toLongLong(), at + 1) << row.value("name").toString().toStdString();
        EXPECT_EQ(row.value("restaurant_id").toString(), restaurant);
    }

    const Rows lines = activeLines(itemId);
    ASSERT_EQ(lines.size(), 3); // the parent's line is not stored once variants exist
    // Groups the lines by variant id. A line of the item itself would fall under the empty key.
    QMap<QString, QList<Row>> byVariant;
    for (const Row& row : lines)
        byVariant[row.value("menu_variant_id").toString()].append(row);
    ASSERT_EQ(byVariant.value(ids.at(0).toString()).size(), 1);
    // A variant without lines must have no group at all, so it did not inherit the item's 9 kg
    // line.
    EXPECT_FALSE(byVariant.contains(ids.at(1).toString()));
    ASSERT_EQ(byVariant.value(ids.at(2).toString()).size(), 2);
    const Row half = byVariant.value(ids.at(0).toString()).first();
    // The line keeps the amount and unit as entered, and beside them the amount in the stock
    // item's unit: 150 g is 0.15 kg.
    EXPECT_DOUBLE_EQ(half.value("quantity").toDouble(), 150);
    EXPECT_EQ(half.value("unit").toString(), "g");
    EXPECT_DOUBLE_EQ(half.value("base_quantity").toDouble(), 0.15);
    EXPECT_EQ(half.value("base_unit").toString(), "kg");
    EXPECT_EQ(half.value("usage_type").toString(), "ingredient");
    EXPECT_EQ(half.value("applies_to").toString(), "all");
}

TEST_F(MenuItemProceduresTest, ItemWithoutVariantsStoresItsOwnLines)
{
    const QString itemId = call(QStringLiteral("kobu_create_menu_item"), itemParams({}, {line(paneer, 0.125, "kg")}))
                               .toMap()
                               .value("item_id")
                               .toString();
    const Rows lines = activeLines(itemId);
    ASSERT_EQ(lines.size(), 1);
    // Without variants the line hangs on the item alone, so its variant id is null.
    EXPECT_TRUE(lines.first().value("menu_variant_id").isNull());
    EXPECT_DOUBLE_EQ(lines.first().value("quantity").toDouble(), 0.125);
}

TEST_F(MenuItemProceduresTest, AFailureHalfWayLeavesNoItemVariantOrLine)
{
    const QString other = createRestaurant(QStringLiteral("Other"));
    const QString foreign = stock("Foreign rice", "kg", other);
    // In each case the first variant is valid and the second is not. The failure therefore comes
    // when the item, Half and its line may already have been written, which is what the rollback
    // has to undo.
    const struct {
        const char* name;
        QVariantList variants;
    } cases[] = {
        {"stock item of another restaurant", {variant("Half", 1, {line(paneer, 1, "kg")}), variant("Full", 2, {line(foreign, 1, "kg")})}},
        {"unit that cannot convert", {variant("Half", 1, {line(paneer, 1, "kg")}), variant("Full", 2, {line(paneer, 1, "ml")})}},
        {"unnamed variant", {variant("Half", 1, {line(paneer, 1, "kg")}), variant(" ", 2)}},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        // Only the fact of a refusal is checked here. The cases can share one store because a
        // refused call leaves nothing for the next one to trip over.
        EXPECT_FALSE(refusalOf(QStringLiteral("kobu_create_menu_item"), itemParams(entry.variants)).isEmpty());
        EXPECT_TRUE(rows(QStringLiteral("menu_items"), QStringLiteral("restaurant_id"), restaurant).isEmpty());
        EXPECT_TRUE(rows(QStringLiteral("menu_variants"), QStringLiteral("restaurant_id"), restaurant).isEmpty());
        EXPECT_TRUE(rows(QStringLiteral("menu_inventory_recipes"), QStringLiteral("restaurant_id"), restaurant).isEmpty());
    }
}

TEST_F(MenuItemProceduresTest, CreateIsForAdminsAndManagersAndSetsOnlyItemColumns)
{
    // A caller must not choose the restaurant through the item's columns. The admin is allowed to
    // create items, so the extra restaurant_id is what gets this call refused.
    QVariantMap withId = itemParams({});
    QVariantMap item = withId.value("p_item").toMap();
    item.insert("restaurant_id", createRestaurant(QStringLiteral("Elsewhere")));
    // toMap() gave a copy, so the changed item has to be put back into the parameters.
    withId.insert("p_item", item);
    EXPECT_FALSE(refusalOf(QStringLiteral("kobu_create_menu_item"), withId).isEmpty());
    actAs(createMember(restaurant, QStringLiteral("manager")));
    EXPECT_TRUE(refusalOf(QStringLiteral("kobu_create_menu_item"), itemParams({})).isEmpty());
    for (const char* role : {"cook", "waiter"}) {
        actAs(createMember(restaurant, QString::fromLatin1(role)));
        EXPECT_EQ(refusalOf(QStringLiteral("kobu_create_menu_item"), itemParams({})),
                  "Only Owner/Admin or Manager can add menu items.")
            << role;
    }
    // Of the four calls only the manager's may have stored an item.
    EXPECT_EQ(rows(QStringLiteral("menu_items"), QStringLiteral("restaurant_id"), restaurant).size(), 1);
}

TEST_F(MenuItemProceduresTest, ReplaceSwapsExactlyOneTargetsLines)
{
    const QVariantMap answer = call(QStringLiteral("kobu_create_menu_item"),
                                    itemParams({variant("Half", 1, {line(paneer, 1, "kg")}), variant("Full", 2, {line(paneer, 2, "kg")})}))
                                   .toMap();
    const QString itemId = answer.value("item_id").toString();
    const QString half = answer.value("variant_ids").toList().at(0).toString();
    const QString full = answer.value("variant_ids").toList().at(1).toString();
    // The variant id is a QVariant so that a null one can be passed, which addresses the lines of
    // the item itself.
    const auto replace = [&](const QVariant& variantId, const QVariantList& lines) {
        call(QStringLiteral("kobu_replace_menu_inventory_recipes"),
             {{"p_restaurant_id", restaurant}, {"p_menu_item_id", itemId}, {"p_menu_variant_id", variantId}, {"p_recipes", lines}});
    };
    // Half goes from one line to two, the item itself from none to one, and Full keeps its single
    // line of 2 kg.
    replace(half, {line(paneer, 250, "g"), line(box, 1, "pcs", "packaging")});
    replace(QVariant(), {line(box, 2, "pcs")});
    // The item's own lines have a null variant id, which reads as an empty string. That is why
    // they are looked up under QString().
    QMap<QString, int> counts;
    for (const Row& row : activeLines(itemId))
        counts[row.value("menu_variant_id").toString()]++;
    EXPECT_EQ(counts.value(half), 2);
    EXPECT_EQ(counts.value(full), 1); // untouched
    EXPECT_EQ(counts.value(QString()), 1);

    // An empty list is a valid replacement and removes the target's lines without putting anything
    // in their place.
    replace(half, {});
    // Without this the two lines counted earlier for Half would still be in the map.
    counts.clear();
    for (const Row& row : activeLines(itemId))
        counts[row.value("menu_variant_id").toString()]++;
    EXPECT_EQ(counts.value(half), 0);
    EXPECT_EQ(counts.value(full), 1);
}

TEST_F(MenuItemProceduresTest, ReplaceRefusesWrongTargetsAndCallersAndChangesNothing)
{
    const QVariantMap answer = call(QStringLiteral("kobu_create_menu_item"),
                                    itemParams({variant("Half", 1, {line(paneer, 1, "kg")})}))
                                   .toMap();
    const QString itemId = answer.value("item_id").toString();
    const QString half = answer.value("variant_ids").toList().at(0).toString();
    // A second item whose variant has no lines. Half is not one of its variants, which the first
    // case relies on.
    const QString otherItem =
        call(QStringLiteral("kobu_create_menu_item"), itemParams({variant("Solo", 1)})).toMap().value("item_id").toString();
    const QString foreign = stock("Foreign rice", "kg", createRestaurant(QStringLiteral("Other")));
    const auto params = [&](const QString& item, const QVariant& variantId, const QVariantList& lines) {
        return QVariantMap{{"p_restaurant_id", restaurant}, {"p_menu_item_id", item}, {"p_menu_variant_id", variantId}, {"p_recipes", lines}};
    };
    // Four of the cases name Half, a real variant, and each breaks one thing: its item, the stock
    // item's restaurant, the unit or the quantity. The last names an item that does not exist. The
    // exact message shows that the intended check refused the call.
    const struct {
        const char* name;
        QVariantMap params;
        QString message;
    } cases[] = {
        {"variant of another item", params(otherItem, half, {}), "Menu variant not found."},
        {"stock of another restaurant", params(itemId, half, {line(foreign, 1, "kg")}), "Stock item not found."},
        {"incompatible unit", params(itemId, half, {line(paneer, 1, "pcs")}), "Unit pcs cannot be converted to kg for Paneer."},
        {"zero quantity", params(itemId, half, {line(paneer, 0, "kg")}),
         "Each recipe line needs a stock item, a quantity above 0 and a unit."},
        {"unknown item", params(QStringLiteral("nope"), QVariant(), {}), "Menu item not found."},
    };
    for (const auto& entry : cases)
        EXPECT_EQ(refusalOf(QStringLiteral("kobu_replace_menu_inventory_recipes"), entry.params), entry.message) << entry.name;
    actAs(createMember(restaurant, QStringLiteral("cook")));
    // The list is empty, so if the cook were let through the line would vanish and the count below
    // would show it.
    EXPECT_EQ(refusalOf(QStringLiteral("kobu_replace_menu_inventory_recipes"), params(itemId, half, {})),
              "Only Admin and Manager can configure Velor recipes.");
    actAs(admin);
    ASSERT_EQ(activeLines(itemId).size(), 1);
    // Half still has its first line of 1 kg, so none of the refused calls removed the old line
    // before failing.
    EXPECT_DOUBLE_EQ(activeLines(itemId).first().value("quantity").toDouble(), 1);
}

} // namespace
} // namespace kobu::test
