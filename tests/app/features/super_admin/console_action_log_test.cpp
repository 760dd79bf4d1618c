/*
 * Checks what logSuperAdminAction stores in platform_audit_logs and that a write the store refuses
 * does not reach the caller as a failure. Both tests sign in first, await the call, and then read
 * the whole table back through the service.
 */
#include "app/features/super_admin/super_admin_action_log.h"
#include "tests/app/features/super_admin/console_fixture.h"
#include "tests/support/test_support.h"

namespace kobu::test {
namespace {

using ConsoleActionLogTest = ConsoleFixture;

TEST_F(ConsoleActionLogTest, EntriesAreTrimmedDefaultedAndCarryOnlyTheConsolesMetadata)
{
    const QString restaurant = createRestaurant(QStringLiteral("Spice Garden"), QStringLiteral("spice-garden"));
    actAs(adminId);
    struct Case {
        QString restaurantId;
        SuperAdminAction entry;
        bool written;
    };
    // Only the first case has both a restaurant and an action left after trimming. The second has
    // a blank restaurant and the third a blank action, so three calls must leave one row.
    const Case cases[] = {
        {QStringLiteral("  ") + restaurant + QStringLiteral(" "),
         {QStringLiteral(" super_admin.user.assigned "), {{"email", "cook@spice.test"}, {"source", "form"}}, QStringLiteral(" cook@spice.test "),
          QStringLiteral("  "), QStringLiteral(" "), QStringLiteral(" ")},
         true},
        {QStringLiteral(" "), {QStringLiteral("super_admin.user.removed"), {}, {}, QStringLiteral("Nobody."), {}, {}}, false},
        {restaurant, {QStringLiteral("  "), {}, {}, QStringLiteral("No action."), {}, {}}, false},
    };
    for (const Case& c : cases)
        await(logSuperAdminAction(c.restaurantId, c.entry));

    const Rows rows = await(service(QStringLiteral("platform_audit_logs")).execute());
    ASSERT_EQ(rows.size(), 1);
    const Row& entry = rows.at(0);
    EXPECT_EQ(entry.value("restaurant_id"), restaurant);
    EXPECT_EQ(entry.value("action"), QStringLiteral("super_admin.user.assigned"));
    // The blank entity type falls back to "restaurant", while the blank entity id becomes null.
    EXPECT_EQ(entry.value("entity_type"), QStringLiteral("restaurant"));
    EXPECT_TRUE(entry.value("entity_id").isNull());
    EXPECT_EQ(entry.value("entity_label"), QStringLiteral("cook@spice.test"));
    EXPECT_EQ(entry.value("summary"), QString());
    EXPECT_EQ(entry.value("details"), QVariant(QVariantMap{{"email", "cook@spice.test"}, {"source", "form"}}));
    // The source key given by the caller stays in details; metadata holds nothing but the
    // client_source that the log adds.
    EXPECT_EQ(entry.value("metadata"), QVariant(QVariantMap{{"client_source", "super_admin_app"}}));
    // The entry names no actor, so the address has to come from the signed-in account.
    EXPECT_EQ(entry.value("actor_email"), QStringLiteral("root@kobu.test"));
}

TEST_F(ConsoleActionLogTest, AFailedEntryIsDroppedWithoutFailingTheChange)
{
    // A stranger may not write console entries; the call still completes.
    actAs(createUser(QStringLiteral("stranger@kobu.test")));
    const QString restaurant = createRestaurant();
    // Restaurant and action are both filled in, so the empty table cannot be due to the blank
    // checks of the test above.
    await(logSuperAdminAction(restaurant, {QStringLiteral("super_admin.user.assigned"), {}, {}, QStringLiteral("x"), {}, {}}));
    EXPECT_TRUE(await(service(QStringLiteral("platform_audit_logs")).execute()).isEmpty());
}

} // namespace
} // namespace kobu::test
