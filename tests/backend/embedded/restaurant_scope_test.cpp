/*
 * Checks that the embedded store keeps restaurants apart: a row of one restaurant that names an
 * order, dish, category, staff member or owner of another is refused on insert, on update and
 * through an rpc. The fixture seeds the same parent rows for two restaurants and keeps their ids
 * side by side, so a test can swap one id and leave the rest of a row valid. Writes under test go
 * through backend() as the member last given to actAs, while service() and seed() prepare and read
 * back. The last test plants crossing rows with raw SQL to show that stock deduction filters by
 * restaurant itself.
 */
#include "backend/embedded/store.h"
#include "tests/support/backend_fixture.h"
#include "tests/support/test_support.h"

namespace kobu::test {
namespace {

// Rows of one restaurant never point at rows of another.
class RestaurantScopeTest : public BackendFixture {
public:
    void SetUp() override
    {
        // An overriding SetUp replaces the base one, so the base has to be called by hand, before
        // the first row is created.
        BackendFixture::SetUp();
        a = createRestaurant(QStringLiteral("A"));
        b = createRestaurant(QStringLiteral("B"));
        adminA = createMember(a, QStringLiteral("admin"));
        // Both passes seed the same names and values, so rows of the two restaurants differ only
        // in their ids.
        for (const QString& restaurant : {a, b}) {
            Ids& ids = restaurant == a ? inA : inB;
            ids.order = seedOne(QStringLiteral("orders"), {{"restaurant_id", restaurant}, {"order_number", 1}}).value("id").toString();
            ids.category = seedOne(QStringLiteral("menu_categories"), {{"restaurant_id", restaurant}, {"name", "Mains"}}).value("id").toString();
            // The dish starts without a category; the update test later reads that null back to
            // prove that a refused patch left no trace.
            ids.dish = seedOne(QStringLiteral("menu_items"), {{"restaurant_id", restaurant}, {"name", "Dosa"}, {"stock_enabled", false}})
                           .value("id")
                           .toString();
            ids.stock = seedOne(QStringLiteral("inventory_items"), {{"restaurant_id", restaurant}, {"name", "Rice"}, {"base_unit", "g"},
                                                                   {"current_quantity", 1000.0}})
                            .value("id")
                            .toString();
            ids.staff = seedOne(QStringLiteral("kobu_workforce_staff"), {{"restaurant_id", restaurant}, {"name", "Ravi"}}).value("id").toString();
            ids.owner = seedOne(QStringLiteral("kobu_restaurant_owners"), {{"restaurant_id", restaurant}, {"name", "Meera"}}).value("id").toString();
        }
    }

    // Parent ids of one restaurant, one for each kind of row the tests let a child row point at.
    struct Ids {
        QString order, category, dish, stock, staff, owner;
    };
    // adminA is made a member of a alone; the update test creates its own member who belongs to
    // both.
    QString a, b, adminA;
    Ids inA, inB;
};

TEST_F(RestaurantScopeTest, InsertsNamingAnotherRestaurantsRowsAreRefused)
{
    struct Case {
        QString table;
        Row row;
    };
    // Builds five rows that all claim restaurant a and take one parent id from target. cases(inB)
    // therefore gives rows that cross and cases(inA) the same rows without the crossing. In the
    // order line the dish stays a's own, so the order is the only foreign id.
    const auto cases = [&](const Ids& target) {
        return QList<Case>{
            {QStringLiteral("order_items"),
             {{"restaurant_id", a}, {"order_id", target.order}, {"menu_item_id", inA.dish}, {"item_name", "Dosa"}, {"quantity", 1}}},
            {QStringLiteral("menu_variants"), {{"restaurant_id", a}, {"menu_item_id", target.dish}, {"name", "Large"}}},
            {QStringLiteral("menu_items"), {{"restaurant_id", a}, {"name", "Idli"}, {"category_id", target.category}}},
            {QStringLiteral("kobu_staff_attendance"), {{"restaurant_id", a}, {"staff_id", target.staff}, {"attendance_date", "2026-01-15"}, {"status", "present"}}},
            {QStringLiteral("kobu_staff_salary_payments"), {{"restaurant_id", a}, {"staff_id", target.staff}, {"paid_from", "2026-01-01"}, {"paid_to", "2026-01-31"}}},
        };
    };
    // Counts by restaurant_id a, the id a crossing row would carry, so a row that slipped in would
    // raise the number.
    const auto rowsOfA = [&](const QString& table) {
        return await(service(table).select(QStringLiteral("id")).eq(QStringLiteral("restaurant_id"), a).execute()).size();
    };
    actAs(adminA);
    for (const Case& c : cases(inB)) {
        const qsizetype before = rowsOfA(c.table);
        try {
            await(backend().from(c.table).insert(c.row));
            ADD_FAILURE() << c.table.toStdString() << " took a row of another restaurant";
        } catch (const BackendError& error) {
            // The text is checked too, because a BackendError may also stand for a refusal with
            // another cause.
            EXPECT_TRUE(error.message().contains(QStringLiteral("another restaurant"))) << error.message().toStdString();
        }
        // Not even the store's own writes may make such a row.
        EXPECT_THROW(seed(c.table, {c.row}), BackendError) << c.table.toStdString();
        // A refused write keeps nothing of itself.
        EXPECT_EQ(rowsOfA(c.table), before) << c.table.toStdString();
    }
    // Among rows written together, the one that crosses is found wherever
    // it stands.
    const Row line{{"restaurant_id", a}, {"order_id", inA.order}, {"menu_item_id", inA.dish}, {"item_name", "Dosa"}, {"quantity", 1}};
    // insert replaces the value under an existing key, so crossing differs from line in its order
    // alone.
    Row crossing = line;
    crossing.insert(QStringLiteral("order_id"), inB.order);
    for (const Rows& rows : {Rows{crossing, line, line}, Rows{line, crossing, line}, Rows{line, line, crossing}}) {
        // An unchanged count shows that the two good lines of the batch were dropped along with
        // the bad one.
        const qsizetype before = rowsOfA(QStringLiteral("order_items"));
        EXPECT_THROW(await(backend().from(QStringLiteral("order_items")).insert(rows)), BackendError);
        EXPECT_EQ(rowsOfA(QStringLiteral("order_items")), before);
    }
    // The counterpart: the same rows with a's own ids pass, so the foreign id was what got them
    // refused.
    for (const Case& c : cases(inA))
        EXPECT_NO_THROW(await(backend().from(c.table).insert(c.row))) << c.table.toStdString();

    // An owner tab entry (written only by the owner-tab action) names an
    // order and an owner of its own restaurant.
    const QString manager = createMember(a, QStringLiteral("manager"));
    actAs(manager);
    // Gives the refusal's text, or "<accepted>" when the call goes through. Order and shown status
    // stay the same, so only the owner decides.
    const auto tab = [&](const QString& owner) {
        return refusalText(backend().rpc(QStringLiteral("kobu_mark_order_owner_tab"),
                                         {{"p_order_id", inA.order}, {"p_shown_status", "Pending"}, {"p_order_completed", false},
                                          {"p_owner_id", owner}}));
    };
    EXPECT_EQ(tab(inB.owner), QStringLiteral("Owner not found."));
    EXPECT_EQ(tab(inA.owner), QStringLiteral("<accepted>"));
    // The reverse mix, with a's owner and b's order, written straight to the table.
    EXPECT_THROW(seed(QStringLiteral("kobu_owner_tabs"), {{{"restaurant_id", a}, {"order_id", inB.order}, {"owner_id", inA.owner}}}),
                 BackendError);
}

TEST_F(RestaurantScopeTest, UpdatesCannotPointAcrossOrMoveRows)
{
    // Admin in both restaurants, so a refusal cannot be put down to missing rights in b.
    const QString both = createMember(a, QStringLiteral("admin"));
    addMember(b, both, QStringLiteral("admin"));
    const QString line = seedOne(QStringLiteral("order_items"), {{"restaurant_id", a}, {"order_id", inA.order}, {"item_name", "Dosa"}})
                             .value("id")
                             .toString();
    actAs(both);
    const auto refused = [&](const QString& table, const QString& id, const Row& patch) {
        EXPECT_THROW(await(backend().from(table).eq(QStringLiteral("id"), id).update(patch)), BackendError) << table.toStdString();
    };
    // The first two patches point a row at a parent in b; the other two try to move the row itself
    // by changing its restaurant_id.
    refused(QStringLiteral("menu_items"), inA.dish, {{"category_id", inB.category}});
    refused(QStringLiteral("order_items"), line, {{"order_id", inB.order}});
    refused(QStringLiteral("menu_items"), inA.dish, {{"restaurant_id", b}});
    refused(QStringLiteral("orders"), inA.order, {{"restaurant_id", b}});
    const Row dish = await(service(QStringLiteral("menu_items")).select(QStringLiteral("restaurant_id, category_id")).eq(QStringLiteral("id"), inA.dish).single());
    EXPECT_EQ(dish.value("restaurant_id"), a);
    EXPECT_TRUE(dish.value("category_id").isNull());
    // The same column takes a category of a, so the link itself may change as long as it stays
    // inside the restaurant.
    EXPECT_NO_THROW(await(backend().from(QStringLiteral("menu_items")).eq(QStringLiteral("id"), inA.dish).update({{"category_id", inA.category}})));
}

// Files written before the check may already hold such rows; a completed
// order of B still counts only B's lines, variants and recipes.
TEST_F(RestaurantScopeTest, DeductionsReadOnlyTheOrdersRestaurant)
{
    seed(QStringLiteral("menu_inventory_recipes"),
         {{{"restaurant_id", b}, {"menu_item_id", inB.dish}, {"inventory_item_id", inB.stock}, {"quantity", 10.0}, {"unit", "g"}}});
    seed(QStringLiteral("order_items"), {{{"restaurant_id", b}, {"order_id", inB.order}, {"menu_item_id", inB.dish}, {"item_name", "Dosa"}, {"quantity", 2}}});
    // Raw SQL inside a procedure is needed here because insert and seed both refuse such rows. The
    // planted line claims restaurant a but hangs on b's order and dish, with a quantity of 50.
    store().registerProcedure(QStringLiteral("test_plant_foreign_rows"), [this](StoreTransaction& transaction, const QVariantMap&) {
        transaction.sql(QStringLiteral("INSERT INTO order_items (id, order_id, restaurant_id, menu_item_id, item_name, quantity, created_at) "
                                       "VALUES ('planted-line', ?, ?, ?, 'Dosa', 50, ?)"),
                        {inB.order, a, inB.dish, transaction.now()});
        transaction.sql(QStringLiteral("INSERT INTO menu_variants (id, restaurant_id, menu_item_id, name, created_at) "
                                       "VALUES ('planted-variant', ?, ?, 'Large', ?)"),
                        {a, inB.dish, transaction.now()});
        return QVariant();
    });
    await(store().service().rpc(QStringLiteral("test_plant_foreign_rows")));
    await(service(QStringLiteral("orders")).eq(QStringLiteral("id"), inB.order).update({{"status", "served"}, {"order_completed", true}}));
    const double left = await(service(QStringLiteral("inventory_items")).select(QStringLiteral("current_quantity")).eq(QStringLiteral("id"), inB.stock).single())
                            .value("current_quantity")
                            .toDouble();
    // 1000 g less 2 dishes of 10 g each leaves 980. Had the planted line counted, another 500 g
    // would be gone and 480 left.
    EXPECT_DOUBLE_EQ(left, 980.0);
}

} // namespace
} // namespace kobu::test
