/*
 * Checks the reads that find restaurants, roles, platform administrators and branding names for an
 * account. A test first writes its rows through the fixture, then chooses the acting user with
 * actAs, and only then awaits the query. That order matters, because several results depend on who
 * is asking: a restaurant can exist and still be left out. The role check on a single
 * platform-admin row needs no backend and is tested on plain rows.
 */
#include "app/shared/utils/restaurant_queries.h"
#include "tests/support/backend_fixture.h"
#include "tests/support/test_support.h"

namespace kobu {
namespace {

// Gives each test one user to start with. Restaurants and memberships are made by the test itself,
// so a restaurant created without a membership is one that this user does not belong to.
class RestaurantQueriesTest : public test::BackendFixture {
protected:
    void SetUp() override
    {
        // The override replaces the base set-up, so it has to call it, and before createUser uses
        // the fixture. The address is in mixed case so that later tests can look it up in other
        // spellings.
        BackendFixture::SetUp();
        userId = createUser(QStringLiteral("Sam_Lee@Example.com"));
    }

    // A membership row by address; bound to the account when its invitation
    // code was entered.
    void addEmailMembership(const QString& restaurantId, const QString& email, const QString& role, bool active = true,
                            const QString& boundTo = {})
    {
        // An empty boundTo is stored as a null user id, not as an empty string. Such a row names
        // an address but belongs to no user yet, which is the state the role tests expect to be
        // ignored.
        seedOne(QStringLiteral("restaurant_members"), {{QStringLiteral("restaurant_id"), restaurantId},
                                                       {QStringLiteral("email"), email},
                                                       {QStringLiteral("role"), role},
                                                       {QStringLiteral("is_active"), active},
                                                       {QStringLiteral("user_id"), boundTo.isEmpty() ? QVariant() : QVariant(boundTo)}});
    }

    QString userId;
};

TEST_F(RestaurantQueriesTest, SummaryByIdNeedsAnIdAndASlug)
{
    // The user is made a member so that the restaurant is readable; a missing result below then
    // comes from the id or the slug and not from a lack of access.
    const QString id = createRestaurant(QStringLiteral("Cafe One"), QStringLiteral("cafe-1"));
    actAs(userId);
    addMember(id, userId, QStringLiteral("admin"));

    EXPECT_FALSE(test::await(fetchRestaurantSummaryById(QStringLiteral("   "))).has_value());
    // The padded id still finds the row, so the id is trimmed before the lookup, while the blank
    // id above gives no result.
    const auto found = test::await(fetchRestaurantSummaryById(QStringLiteral(" ") + id + QStringLiteral(" ")));
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->name, QStringLiteral("Cafe One"));

    // Only the slug changes between the two reads. Two spaces are used to show that a blank slug
    // counts the same as none, even for an id that was found a moment ago.
    test::await(service(QStringLiteral("restaurants")).eq(QStringLiteral("id"), id).update({{QStringLiteral("slug"), QStringLiteral("  ")}}));
    EXPECT_FALSE(test::await(fetchRestaurantSummaryById(id)).has_value());
}

TEST_F(RestaurantQueriesTest, RestaurantsByIdsKeepTheGivenOrderAndSkipWhatCannotBeRead)
{
    const QString a = createRestaurant(QStringLiteral("A"), QStringLiteral("a"));
    const QString hidden = createRestaurant(QStringLiteral("Hidden"), QStringLiteral("hidden"));
    const QString c = createRestaurant(QStringLiteral("C"), QStringLiteral("c"));
    addMember(a, userId, QStringLiteral("waiter"));
    addMember(c, userId, QStringLiteral("cook"));
    actAs(userId);

    // The ids are given in an order that differs from both creation and name order, so c before a
    // can only come from the argument. The restaurant without a membership and the unknown id drop
    // out without an error, leaving two of four.
    const auto restaurants = test::await(fetchRestaurantsByIds({c, hidden, QStringLiteral("no-such-id"), a}));
    ASSERT_EQ(restaurants.size(), 2);
    EXPECT_EQ(restaurants[0].id, c);
    EXPECT_EQ(restaurants[1].id, a);
    EXPECT_TRUE(test::await(fetchRestaurantsByIds({})).isEmpty());
}

TEST_F(RestaurantQueriesTest, AllRestaurantsNewestFirstAndFailuresReachTheCaller)
{
    // The manual clock has to be in place before the first restaurant is created. Moving it by
    // 60,000 ms between the two gives them distinct creation times, so newest first has a single
    // right answer.
    auto& clock = useManualClock();
    const QString older = createRestaurant(QStringLiteral("Older"), QStringLiteral("older"));
    clock.advance(60'000);
    const QString newer = createRestaurant(QStringLiteral("Newer"), QStringLiteral("newer"));
    // The user is a member of neither restaurant, so seeing both rests on the platform-admin row.
    addPlatformAdmin(userId);
    actAs(userId);

    const auto all = test::await(fetchAllRestaurants());
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0].id, newer);
    EXPECT_EQ(all[1].id, older);

    // With no acting user the call throws instead of returning an empty list, so a caller can tell
    // a failed read from a platform without restaurants.
    actAs(QString());
    EXPECT_THROW(test::await(fetchAllRestaurants()), BackendError);
}

// Rows merge in the order first seen; a row that only names the address
// (waiting for its invitation code) counts for nobody.
TEST_F(RestaurantQueriesTest, RolesMergeInFirstSeenOrderAndOnlyBoundRowsCount)
{
    const QString a = createRestaurant(QStringLiteral("A"), QStringLiteral("a"));
    const QString b = createRestaurant(QStringLiteral("B"), QStringLiteral("b"));
    const QString c = createRestaurant(QStringLiteral("C"), QStringLiteral("c"));
    const QString d = createRestaurant(QStringLiteral("D"), QStringLiteral("d"));
    // The user-id row was made under an older address, so the e-mail row is a second row.
    seedOne(QStringLiteral("restaurant_members"), {{QStringLiteral("restaurant_id"), a},
                                                   {QStringLiteral("user_id"), userId},
                                                   {QStringLiteral("email"), QStringLiteral("old@example.com")},
                                                   {QStringLiteral("role"), QStringLiteral("Owner")}});
    // Restaurant a now has two rows for one user, "Owner" in the first and "manager" here. The
    // merged list must name a once, in its first place, with "manager" as the role.
    addEmailMembership(a, QStringLiteral("sam_lee@example.com"), QStringLiteral("manager"), true, userId);
    // The address is in capitals and the role has a leading space and a capital; the expected list
    // still has "cook", so roles come back trimmed and in lower case.
    addEmailMembership(b, QStringLiteral("SAM_LEE@EXAMPLE.COM"), QStringLiteral(" Cook"), true, userId);
    addEmailMembership(c, QStringLiteral("sam_lee@example.com"), QStringLiteral("Waiter "), true, userId);
    // The store keeps no role outside the vocabulary.
    EXPECT_THROW(addEmailMembership(d, QStringLiteral("sam_lee@example.com"), QStringLiteral("waiter-")), BackendError);
    // Neither a wildcard match, an inactive row nor a row still waiting counts.
    addEmailMembership(d, QStringLiteral("samXlee@example.com"), QStringLiteral("admin"));
    // Restaurants e and f differ from the counted ones in one thing each: the row for e is bound
    // but inactive, the row for f is active but bound to nobody.
    const QString e = createRestaurant(QStringLiteral("E"), QStringLiteral("e"));
    addEmailMembership(e, QStringLiteral("sam_lee@example.com"), QStringLiteral("admin"), false, userId);
    const QString f = createRestaurant(QStringLiteral("F"), QStringLiteral("f"));
    addEmailMembership(f, QStringLiteral("sam_lee@example.com"), QStringLiteral("admin"));
    actAs(userId);

    // The lists are compared as a whole, so the order a, b, c is checked along with the roles, and
    // d, e and f must be absent.
    const RestaurantRoleList roles = test::await(fetchRestaurantRolesForUser(userId, QStringLiteral("sam_lee@example.com")));
    const RestaurantRoleList expected{{a, QStringLiteral("manager")}, {b, QStringLiteral("cook")}, {c, QStringLiteral("waiter")}};
    EXPECT_EQ(roles, expected);

    const QStringList ids = test::await(fetchRestaurantIdsForUser(userId, QStringLiteral("sam_lee@example.com")));
    EXPECT_EQ(ids, (QStringList{a, b, c}));

    // Leaving out the e-mail changes nothing here, because the rows for a, b and c all carry the
    // user id.
    EXPECT_EQ(test::await(fetchRestaurantRolesForUser(userId, QString())), expected);
}

TEST_F(RestaurantQueriesTest, PercentInAnEmailIsLiteral)
{
    // Read as a LIKE pattern, the percent sign would stand for "nna" and match the member's
    // address.
    const QString a = createRestaurant(QStringLiteral("A"), QStringLiteral("a"));
    addEmailMembership(a, QStringLiteral("anna@example.com"), QStringLiteral("admin"));
    const QString other = createUser(QStringLiteral("a%@example.com"));
    actAs(other);
    EXPECT_TRUE(test::await(fetchRestaurantIdsForUser(other, QStringLiteral("a%@example.com"))).isEmpty());
}

// The e-mail read finds only the user's own row: a row that names the
// address but waits for its invitation code makes nobody an administrator.
TEST_F(RestaurantQueriesTest, PlatformAdminRowsAreFoundOnlyOnceBoundToTheUser)
{
    actAs(userId);
    EXPECT_FALSE(test::await(fetchPlatformAdmin(userId, QString())).has_value());

    // The row is seeded without a user id, and its own id is kept so that the same row can be
    // bound further down.
    const QString rowId = seedOne(QStringLiteral("platform_admins"), {{QStringLiteral("email"), QStringLiteral("sam_lee@example.com")},
                                                                      {QStringLiteral("role"), QStringLiteral("Super_Admin")}})
                              .value(QStringLiteral("id"))
                              .toString();
    EXPECT_FALSE(test::await(fetchPlatformAdmin(userId, QStringLiteral("sam_lee@example.com"))).has_value());

    // Binding the user id is the only change between the two identical lookups, so it alone
    // decides whether the row is found.
    test::await(service(QStringLiteral("platform_admins")).eq(QStringLiteral("id"), rowId).update({{QStringLiteral("user_id"), userId}}));
    const auto bound = test::await(fetchPlatformAdmin(userId, QStringLiteral("sam_lee@example.com")));
    ASSERT_TRUE(bound.has_value());
    EXPECT_TRUE(isPlatformAdmin(*bound));
}

TEST(IsPlatformAdminTest, ActiveFlagAndRole)
{
    // Only a real false switches an administrator off: a null, an unset value and even the number
    // 0 count as active. The role is compared trimmed and without regard to case, and "support" is
    // not enough.
    const struct {
        QVariant active;
        QString role;
        bool expected;
    } cases[] = {
        {QVariant::fromValue(nullptr), QStringLiteral("Super_Admin"), true},
        {QVariant(), QStringLiteral("admin"), true},
        {true, QStringLiteral(" ADMIN "), true},
        {false, QStringLiteral("super_admin"), false},
        {true, QStringLiteral("support"), false},
        {QVariant(0), QStringLiteral("admin"), true},
    };
    for (const auto& c : cases) {
        const Row row{{QStringLiteral("is_active"), c.active}, {QStringLiteral("role"), c.role}};
        EXPECT_EQ(isPlatformAdmin(row), c.expected) << c.role.toStdString();
    }
}

TEST_F(RestaurantQueriesTest, BrandingNameFallsBack)
{
    const QString a = createRestaurant(QStringLiteral("A"), QStringLiteral("a"));
    addMember(a, userId, QStringLiteral("admin"));
    actAs(userId);
    // With no branding row and a blank fallback, the fixed word "Restaurant" is the last resort. A
    // blank id, as in the next line, goes to the trimmed fallback.
    EXPECT_EQ(test::await(fetchRestaurantBrandingName(a, QStringLiteral("  "))), QStringLiteral("Restaurant"));
    EXPECT_EQ(test::await(fetchRestaurantBrandingName(QStringLiteral(" "), QStringLiteral(" Cafe "))), QStringLiteral("Cafe"));

    // Once a branding row exists its trimmed name wins over the fallback passed in.
    seedOne(QStringLiteral("restaurant_branding"), {{QStringLiteral("restaurant_id"), a}, {QStringLiteral("restaurant_name"), QStringLiteral(" Blue Door ")}});
    EXPECT_EQ(test::await(fetchRestaurantBrandingName(a, QStringLiteral("Cafe"))), QStringLiteral("Blue Door"));
}

} // namespace
} // namespace kobu
