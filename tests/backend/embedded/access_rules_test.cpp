/*
 * Checks which rows a signed-in user may read and write, using two restaurants with one order
 * each. A test creates a user, switches to it with actAs(), and then sends ordinary queries
 * through backend(), which apply the rules. Seeding and service() go around those rules, to
 * prepare rows and to see what is really stored. A refusal takes one of two forms, an empty result
 * or a BackendError, and the tests pin down which one belongs to which case.
 */
#include "backend/embedded/passcode_hash.h"
#include "backend/embedded/store.h"
#include "tests/support/backend_fixture.h"
#include "tests/support/test_support.h"

namespace kobu::test {
namespace {

// Members are public because the lambdas in WhoSeesWhat reach them through an AccessRulesTest
// reference, which protected access from a derived test class would not allow.
class AccessRulesTest : public BackendFixture {
public:
    void SetUp() override
    {
        BackendFixture::SetUp();
        restaurantA = createRestaurant(QStringLiteral("A"));
        restaurantB = createRestaurant(QStringLiteral("B"));
        // Each note names its restaurant, so a list of notes shows at once whose rows came
        // through. No status is given, which leaves the column to its default.
        seed(QStringLiteral("orders"), {{{"restaurant_id", restaurantA}, {"customer_note", "a1"}},
                                        {{"restaurant_id", restaurantB}, {"customer_note", "b1"}}});
    }

    // Without a filter the query names no restaurant, so the result is exactly what the rules let
    // through. With one it asks for that restaurant's rows outright, which may throw.
    QStringList notes(const QString& restaurantFilter = {})
    {
        Query query = backend().from(QStringLiteral("orders")).select(QStringLiteral("customer_note"));
        if (!restaurantFilter.isEmpty())
            query.eq(QStringLiteral("restaurant_id"), restaurantFilter);
        QStringList list;
        for (const Row& row : await(query.execute()))
            list.append(row.value(QStringLiteral("customer_note")).toString());
        return list;
    }

    QString restaurantA;
    QString restaurantB;
};

TEST_F(AccessRulesTest, MemberSeesOnlyTheirRestaurantsRows)
{
    actAs(createMember(restaurantA, QStringLiteral("waiter")));
    EXPECT_EQ(notes(), QStringList{"a1"});
    // Another restaurant's rows asked for by name are refused, never read
    // as an empty restaurant.
    try {
        notes(restaurantB);
        // Records the failure without leaving the test, so the check on the restaurants table
        // still runs.
        ADD_FAILURE() << "another restaurant's orders were read";
    } catch (const BackendError& error) {
        EXPECT_EQ(error.code(), QLatin1String(errorcode::notMember));
        EXPECT_EQ(error.message(), QStringLiteral("This restaurant is not among your restaurants."));
    }
    // The restaurants table is narrowed in the same way, by the row's own id.
    const Rows restaurants = await(backend().from(QStringLiteral("restaurants")).select(QStringLiteral("id")).execute());
    ASSERT_EQ(restaurants.size(), 1);
    EXPECT_EQ(restaurants.at(0).value("id"), restaurantA);
}

TEST_F(AccessRulesTest, OtherRestaurantsRowsCannotBeWritten)
{
    actAs(createMember(restaurantA, QStringLiteral("manager")));
    // Unlike a read that names a foreign restaurant, an update or removal aimed at its rows does
    // not throw: it matches nothing and returns no rows.
    const Rows changed = await(backend().from(QStringLiteral("orders")).eq(QStringLiteral("restaurant_id"), restaurantB)
                                   .update({{"status", "cancelled"}}));
    EXPECT_TRUE(changed.isEmpty());
    EXPECT_TRUE(await(backend().from(QStringLiteral("orders")).eq(QStringLiteral("customer_note"), QStringLiteral("b1")).remove()).isEmpty());
    try {
        // An insert has no existing row to filter out, so it has to fail with an error.
        await(backend().from(QStringLiteral("orders")).insert(Row{{"restaurant_id", restaurantB}}));
        FAIL() << "inserted into another restaurant";
    } catch (const BackendError& error) {
        EXPECT_EQ(error.code(), QStringLiteral("42501"));
    }
    // Moving an own row into another restaurant is refused too.
    EXPECT_THROW(await(backend().from(QStringLiteral("orders")).eq(QStringLiteral("restaurant_id"), restaurantA)
                           .update({{"restaurant_id", restaurantB}})),
                 BackendError);
    // Empty results alone could also mean that rows were changed and then hidden from the manager.
    // Reading through service() shows the order still there, with its default status and its old
    // restaurant.
    const Row untouched = await(service(QStringLiteral("orders")).eq(QStringLiteral("customer_note"), QStringLiteral("b1")).single());
    EXPECT_EQ(untouched.value("status"), "pending");
    EXPECT_EQ(untouched.value("restaurant_id"), restaurantB);
}

TEST_F(AccessRulesTest, WhoSeesWhat)
{
    struct Case {
        const char* who;
        // Run inside the loop, one user at a time. The fixture is passed in because the lambdas
        // capture nothing.
        std::function<QString(AccessRulesTest&)> makeUser;
        QStringList expected;
    };
    // A membership or platform role counts only while it is active: the locked admin sees nothing
    // despite the role. A platform admin needs no membership and sees both restaurants, and the
    // old role name owner still opens its own restaurant.
    const Case cases[] = {
        {"inactive member", [](AccessRulesTest& t) {
             const QString user = t.createUser(QStringLiteral("locked@example.test"));
             t.addMember(t.restaurantA, user, QStringLiteral("admin"), false);
             return user;
         }, {}},
        {"legacy owner", [](AccessRulesTest& t) { return t.createMember(t.restaurantA, QStringLiteral("owner")); }, {"a1"}},
        {"platform admin", [](AccessRulesTest& t) {
             const QString user = t.createUser(QStringLiteral("pa@example.test"));
             t.addPlatformAdmin(user);
             return user;
         }, {"a1", "b1"}},
        {"inactive platform admin", [](AccessRulesTest& t) {
             const QString user = t.createUser(QStringLiteral("old-pa@example.test"));
             // Seeded by hand because the row has to be inactive from the start.
             t.seedOne(QStringLiteral("platform_admins"), {{"user_id", user}, {"role", "admin"}, {"is_active", false}});
             return user;
         }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.who);
        actAs(c.makeUser(*this));
        EXPECT_EQ(notes(), c.expected);
    }
    // A role outside the vocabulary is never stored, so it grants nothing.
    EXPECT_THROW(createMember(restaurantA, QStringLiteral("guest")), BackendError);
}

TEST_F(AccessRulesTest, RoleLimitsReadsOfOwnerTools)
{
    seedOne(QStringLiteral("kobu_workforce_staff"), {{"restaurant_id", restaurantA}, {"name", "Asha"}});
    actAs(createMember(restaurantA, QStringLiteral("waiter")));
    // The waiter belongs to the restaurant but lacks the role, and gets an empty list, not an
    // error. The manager's count of 1 below proves that the row was there.
    EXPECT_TRUE(await(backend().from(QStringLiteral("kobu_workforce_staff")).execute()).isEmpty());
    actAs(createMember(restaurantA, QStringLiteral("manager")));
    EXPECT_EQ(await(backend().from(QStringLiteral("kobu_workforce_staff")).execute()).size(), 1);
    // Even a manager, who may read the staff list, cannot write an audit entry directly.
    EXPECT_THROW(await(backend().from(QStringLiteral("audit_logs")).insert(Row{{"restaurant_id", restaurantA}, {"action", "x"}})),
                 BackendError);
}

TEST_F(AccessRulesTest, MembershipRowsShowOwnRowsAndManagersSeeTheTeam)
{
    const QString waiter = createMember(restaurantA, QStringLiteral("waiter"));
    const QString admin = createMember(restaurantA, QStringLiteral("admin"));
    // A third membership, in the other restaurant, which neither user may see: the waiter gets 1
    // row, the admin 2 of the 3.
    createMember(restaurantB, QStringLiteral("cook"));
    actAs(waiter);
    EXPECT_EQ(await(backend().from(QStringLiteral("restaurant_members")).execute()).size(), 1);
    actAs(admin);
    EXPECT_EQ(await(backend().from(QStringLiteral("restaurant_members")).execute()).size(), 2);
    // Seeing the team does not include changing it through the table: the update has no filter,
    // yet even the admin's own row stays out of its reach.
    EXPECT_TRUE(await(backend().from(QStringLiteral("restaurant_members")).update({{"role", "admin"}})).isEmpty());
}

TEST_F(AccessRulesTest, WithoutASessionNothingIsServed)
{
    // Acting as nobody: there is no session, and the query must fail with a clear message instead
    // of returning an empty list.
    actAs({});
    try {
        await(backend().from(QStringLiteral("orders")).execute());
        FAIL();
    } catch (const BackendError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Not signed in."));
    }
}

TEST_F(AccessRulesTest, StoreOwnTablesAreUnknownToUsers)
{
    actAs(createMember(restaurantA, QStringLiteral("admin")));
    EXPECT_THROW(await(backend().from(QStringLiteral("auth_users")).execute()), BackendError);
    // Naming the table inside another table's select must be refused as well, or the join would be
    // a way around the first check.
    EXPECT_THROW(await(backend().from(QStringLiteral("orders")).select(QStringLiteral("id, auth_users(email)")).execute()),
                 BackendError);
}

TEST_F(AccessRulesTest, AdminPasscodeIsStoredHashedAndNeverReturned)
{
    // Ordinary queries never hand out the passcode column, so a procedure that runs inside the
    // store reads it for the checks at the end. A missing row gives a null value.
    store().registerProcedure(QStringLiteral("test_stored_passcode"), [](StoreTransaction& transaction, const QVariantMap& params) {
        StoreStatement query = transaction.sql(QStringLiteral("SELECT cancel_override_passcode FROM restaurant_branding WHERE restaurant_id = ?"),
                                          {params.value("restaurant_id")});
        return query.next() ? query.value(0) : QVariant();
    });
    actAs(createMember(restaurantA, QStringLiteral("admin")));
    RealtimeChannel* channel = backend().channel(QStringLiteral("branding"));
    // Subscribed before the two writes below, so that each is reported: one event for the
    // procedure's change, one for the upsert.
    QList<ChangeEvent> events;
    channel->onChange(QStringLiteral("*"), QStringLiteral("restaurant_branding"), {}, [&](const ChangeEvent& e) { events.append(e); })
        .subscribe();
    await(backend().rpc(QStringLiteral("kobu_change_admin_passcode"),
                        {{"p_restaurant_id", restaurantA}, {"p_current_passcode", "7316"}, {"p_new_passcode", "4321"}}));
    const Rows saved = await(backend().from(QStringLiteral("restaurant_branding"))
                                 .upsert({{{"restaurant_id", restaurantA}, {"restaurant_name", "A"}}}, QStringLiteral("restaurant_id")));
    // Change events arrive through the event loop; the count below holds only once they have been
    // delivered.
    drainEvents();
    ASSERT_EQ(saved.size(), 1);
    EXPECT_FALSE(saved.at(0).contains("cancel_override_passcode"));
    const Row named = await(backend().from(QStringLiteral("restaurant_branding")).select(QStringLiteral("restaurant_name, cancel_override_passcode")).single());
    // Asking for the column by name is not an error. It is left out of the row, and the other
    // column still comes back.
    EXPECT_EQ(named.keys(), QStringList{"restaurant_name"});
    ASSERT_EQ(events.size(), 2);
    for (const ChangeEvent& event : events)
        EXPECT_FALSE(event.newRow.contains("cancel_override_passcode"));
    // Filtering by the column is refused outright, because a row coming back would reveal that the
    // value matched.
    EXPECT_THROW(await(backend().from(QStringLiteral("restaurant_branding")).eq(QStringLiteral("cancel_override_passcode"), QStringLiteral("4321")).execute()),
                 BackendError);

    const QString stored = await(store().service().rpc(QStringLiteral("test_stored_passcode"), {{"restaurant_id", restaurantA}})).toString();
    // The stored text must differ from the passcode, yet verify against the new one and no longer
    // against the old one.
    EXPECT_NE(stored, QStringLiteral("4321"));
    EXPECT_TRUE(passcodeMatches(stored, QStringLiteral("4321")));
    EXPECT_FALSE(passcodeMatches(stored, QStringLiteral("7316")));
}

} // namespace
} // namespace kobu::test
