/*
 * Checks three procedures that staff call on the embedded store: reporting low stock, turning off
 * a device's push token and resetting a member's password. Each test sets up people and rows,
 * switches the caller with actAs(), makes the call and then reads tables through the service query
 * to see what changed. The password tests run tables of caller, target and expected status, and go
 * on to check the effects: audit rows, a sign-in with the new password, and password hashes that
 * change only when a reset succeeds.
 */
#include "backend/embedded/store.h"
#include "tests/support/backend_fixture.h"
#include "tests/support/test_support.h"

#include <QJsonDocument>

namespace kobu::test {
namespace {

// Gives the tests a restaurant, its admin and an item whose stock of 2 kg is already below its low
// level of 5 kg.
class StockReportAndResetTest : public BackendFixture {
public:
    // No caller is chosen here, so each test has to use actAs() before a call that depends on who
    // makes it.
    void SetUp() override
    {
        BackendFixture::SetUp();
        restaurant = createRestaurant();
        admin = createMember(restaurant, QStringLiteral("admin"));
        rice = seedOne(QStringLiteral("inventory_items"), {{"restaurant_id", restaurant}, {"name", "Rice"}, {"base_unit", "kg"},
                                                           {"unit_type", "weight"}, {"current_quantity", 2.0}, {"low_stock_quantity", 5.0}})
                   .value("id")
                   .toString();
    }
    // Reports the rice as the current caller. A refusal comes out as BackendError, so a plain call
    // also asserts that the report was accepted.
    void report(const QString& note = QStringLiteral("Nearly out"))
    {
        await(backend().rpc(QStringLiteral("kobu_report_inventory_low_stock"), {{"p_inventory_item_id", rice}, {"p_note", note}}));
    }
    Rows reports()
    {
        return await(service(QStringLiteral("inventory_movements")).eq(QStringLiteral("movement_type"), QStringLiteral("low_stock_report")).execute());
    }
    // Gives one status for both outcomes, the response's own or the one carried by FunctionError,
    // so a table can list 200 beside 403. The password is written only when a response comes back;
    // after a refusal the caller's string keeps its earlier value.
    int resetStatus(const QString& role, const QString& email, QString* password = nullptr)
    {
        try {
            const FunctionResponse response = await(backend().functions(QStringLiteral("reset-restaurant-user-password"),
                                                                        {{"restaurant_id", restaurant}, {"role", role}, {"email", email}}));
            if (password)
                *password = response.body.toMap().value("temporary_password").toString();
            return response.status;
        } catch (const FunctionError& error) {
            return error.status();
        }
    }

    QString restaurant;
    QString admin;
    QString rice;
};

// A second report while one is open is accepted without an error but adds no row, and the first
// note is kept.
TEST_F(StockReportAndResetTest, LowStockReportRaisesOneOpenAlertAtATime)
{
    actAs(createMember(restaurant, QStringLiteral("waiter")));
    report();
    report(QStringLiteral("Still low"));
    Rows rows = reports();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.at(0).value("reason"), QStringLiteral("Nearly out"));
    // Name and unit are copied into the report, which keeps it readable by itself.
    EXPECT_EQ(rows.at(0).value("inventory_item_name_snapshot"), QStringLiteral("Rice"));
    EXPECT_EQ(rows.at(0).value("inventory_item_unit_snapshot"), QStringLiteral("kg"));
    // A report moves no stock, so the quantity it records is the 2 kg in hand.
    EXPECT_DOUBLE_EQ(rows.at(0).value("new_quantity").toDouble(), 2.0);

    // Stock bought after the report closes it; the next report is recorded.
    actAs(admin);
    // 1 kg brings the stock to 3, still under the low level of 5. It is the purchase that closes
    // the report, not reaching the level.
    await(backend().from(QStringLiteral("inventory_movements"))
              .insert(Row{{"restaurant_id", restaurant}, {"inventory_item_id", rice}, {"movement_type", "purchase"},
                          {"entered_quantity", 1.0}, {"entered_unit", "kg"}, {"reason", "Bought"}}));
    report(QStringLiteral("Low again"));
    EXPECT_EQ(reports().size(), 2);

    // Being an admin elsewhere gives no right to report this item.
    actAs(createMember(createRestaurant(QStringLiteral("Elsewhere")), QStringLiteral("admin")));
    EXPECT_THROW(report(), BackendError);
    actAs(admin);
    // A note of spaces counts as empty and is refused, even from the restaurant's own admin.
    EXPECT_THROW(report(QStringLiteral("  ")), BackendError);
}

TEST_F(StockReportAndResetTest, PushTokenIsTurnedOffOnlyForItsOwnUser)
{
    const QString waiter = createMember(restaurant, QStringLiteral("waiter"));
    // Both people are registered with the same token, as on a shared device, so matching on the
    // token alone would switch off the admin's row too.
    seed(QStringLiteral("restaurant_push_tokens"), {{{"restaurant_id", restaurant}, {"user_id", waiter}, {"fcm_token", "device-1"}},
                                                    {{"restaurant_id", restaurant}, {"user_id", admin}, {"fcm_token", "device-1"}}});
    actAs(waiter);
    await(backend().rpc(QStringLiteral("kobu_deactivate_restaurant_push_token"), {{"p_restaurant_id", restaurant}, {"p_fcm_token", "device-1"}}));
    const Rows tokens = await(service(QStringLiteral("restaurant_push_tokens")).select(QStringLiteral("user_id, is_active")).execute());
    ASSERT_EQ(tokens.size(), 2);
    // The first row is the waiter's and the second the admin's, in the order they were seeded.
    EXPECT_FALSE(tokens.at(0).value("is_active").toBool());
    EXPECT_TRUE(tokens.at(1).value("is_active").toBool());
    // Leaving the token out is an error, not a request to turn off all of the caller's tokens.
    EXPECT_THROW(await(backend().rpc(QStringLiteral("kobu_deactivate_restaurant_push_token"), {{"p_restaurant_id", restaurant}})), BackendError);
}

TEST_F(StockReportAndResetTest, PasswordResetFollowsTheRoleRules)
{
    const QString cookEmail = QStringLiteral("cook@example.test");
    addMember(restaurant, createUser(cookEmail), QStringLiteral("cook"));
    const QString manager = createMember(restaurant, QStringLiteral("manager"));
    const QString otherAdmin = createMember(restaurant, QStringLiteral("admin"));
    const QString platform = createUser(QStringLiteral("ops@example.test"));
    addPlatformAdmin(platform);
    // An invitation: a member row with an email but no user behind it. There is no password to
    // reset yet, which the table expects as 409.
    seed(QStringLiteral("restaurant_members"), {{{"restaurant_id", restaurant}, {"email", "invited@example.test"}, {"role", "waiter"}}});
    // createMember() returns only the user's id, so the email is looked up from the membership.
    const QString adminEmail = await(service(QStringLiteral("restaurant_members")).select(QStringLiteral("email")).eq(QStringLiteral("user_id"), otherAdmin).single())
                                   .value("email")
                                   .toString();
    // The role is the one the caller states for the target, and it has to match the membership:
    // the cook's email sent with "waiter" gives 404. A manager may not reset a cook and an admin
    // may not reset another admin, but a platform admin may.
    struct Case {
        QString caller;
        QString role;
        QString email;
        int status;
    } cases[] = {
        {manager, QStringLiteral("cook"), cookEmail, 403},
        {admin, QStringLiteral("admin"), adminEmail, 403},
        {admin, QStringLiteral("waiter"), cookEmail, 404},
        {admin, QStringLiteral("waiter"), QStringLiteral("invited@example.test"), 409},
        {createMember(createRestaurant(QStringLiteral("Elsewhere")), QStringLiteral("admin")), QStringLiteral("cook"), cookEmail, 403},
        {platform, QStringLiteral("admin"), adminEmail, 200},
        {admin, QStringLiteral("cook"), cookEmail, 200},
    };
    // Shared by all the cases and overwritten by each reset that succeeds. The cook's reset has to
    // stay last, because the sign-in at the end uses this password with the cook's email.
    QString password;
    for (const Case& c : cases) {
        actAs(c.caller);
        EXPECT_EQ(resetStatus(c.role, c.email, &password), c.status) << c.role.toStdString() << " " << c.email.toStdString();
    }
    EXPECT_EQ(password.size(), 12);
    // Each reset that went through is audited, without the password.
    const Rows entries = await(service(QStringLiteral("audit_logs"))
                                   .eq(QStringLiteral("action"), QStringLiteral("users.password.reset"))
                                   .execute());
    // Two cases expect 200, and the five refusals leave no entry under this action.
    ASSERT_EQ(entries.size(), 2);
    QStringList labels;
    for (const Row& entry : entries) {
        labels << entry.value("entity_label").toString();
        EXPECT_EQ(entry.value("restaurant_id"), restaurant);
    }
    EXPECT_TRUE(labels.contains(cookEmail));
    for (const Row& entry : entries)
        EXPECT_FALSE(QJsonDocument::fromVariant(entry).toJson().contains(password.toUtf8()));
    // Drops the acting user first, so the sign-in rests on the email and the new password alone.
    actAs({});
    const Session session = await(backend().auth().signInWithPassword(cookEmail, password));
    EXPECT_EQ(session.user.email, cookEmail);
}

// The password is the person's, not the restaurant's: an admin may reset
// it only when they could reset every membership the person holds.
TEST_F(StockReportAndResetTest, PasswordResetRefusesPeopleWhoHoldMoreElsewhere)
{
    const QString other = createRestaurant(QStringLiteral("Other"));
    const QString shared = createRestaurant(QStringLiteral("Shared"));
    // Makes the admin an admin of the shared restaurant too, which is what allows resets for its
    // waiter and manager.
    addMember(shared, admin, QStringLiteral("admin"));
    const QString platform = createUser(QStringLiteral("ops@example.test"));
    addPlatformAdmin(platform);
    // Creates someone who is a cook here, which by itself would let the admin reset the password.
    // The optional second membership is then what decides the outcome.
    const auto person = [&](const QString& email, const QString& elsewhere, const QString& role, bool active = true) {
        const QString id = createUser(email);
        addMember(restaurant, id, QStringLiteral("cook"));
        if (!elsewhere.isEmpty())
            addMember(elsewhere, id, role, active);
        return id;
    };
    person(QStringLiteral("owner-elsewhere@example.test"), other, QStringLiteral("admin"));
    // The membership is inactive but still counts, so the reset is refused.
    person(QStringLiteral("locked-admin@example.test"), other, QStringLiteral("owner"), false);
    person(QStringLiteral("manager-elsewhere@example.test"), other, QStringLiteral("manager"));
    person(QStringLiteral("waiter-shared@example.test"), shared, QStringLiteral("waiter"));
    person(QStringLiteral("manager-shared@example.test"), shared, QStringLiteral("manager"));
    person(QStringLiteral("admin-shared@example.test"), shared, QStringLiteral("admin"));
    // Has no other membership; the platform role added next is enough to put this person out of
    // the admin's reach.
    const QString console = person(QStringLiteral("console@example.test"), {}, {});
    addPlatformAdmin(console, QStringLiteral("admin"));
    person(QStringLiteral("invited-admin@example.test"), {}, {});
    // This membership names no user and spells the email with capitals. It must still be tied to
    // the person, so emails are compared without regard to case.
    seed(QStringLiteral("restaurant_members"), {{{"restaurant_id", other}, {"email", "Invited-Admin@example.test"}, {"role", "admin"}}});

    struct Case {
        QString caller;
        QString email;
        // In the shared restaurant a waiter and a manager give 200, but a fellow admin gives 403,
        // as in a single restaurant. The platform admin succeeds with the same person the
        // restaurant admin was refused.
        int status;
    } cases[] = {
        {admin, QStringLiteral("owner-elsewhere@example.test"), 403},
        {admin, QStringLiteral("locked-admin@example.test"), 403},
        {admin, QStringLiteral("manager-elsewhere@example.test"), 403},
        {admin, QStringLiteral("admin-shared@example.test"), 403},
        {admin, QStringLiteral("console@example.test"), 403},
        {admin, QStringLiteral("invited-admin@example.test"), 403},
        {admin, QStringLiteral("waiter-shared@example.test"), 200},
        {admin, QStringLiteral("manager-shared@example.test"), 200},
        {platform, QStringLiteral("owner-elsewhere@example.test"), 200},
    };
    // The hash is never returned through queries; read it as the store does.
    store().registerProcedure(QStringLiteral("test_password_hash"), [](StoreTransaction& transaction, const QVariantMap& params) {
        StoreStatement query = transaction.sql(QStringLiteral("SELECT password_hash FROM auth_users WHERE email = ?"), {params.value("email")});
        return query.next() ? query.value(0) : QVariant();
    });
    const auto hashOf = [&](const QString& email) {
        return await(store().service().rpc(QStringLiteral("test_password_hash"), {{"email", email}})).toString();
    };
    for (const Case& c : cases) {
        // Taken anew for each case, since one person appears twice and the hash may have changed
        // in between.
        const QString before = hashOf(c.email);
        actAs(c.caller);
        EXPECT_EQ(resetStatus(QStringLiteral("cook"), c.email), c.status) << c.email.toStdString();
        // Checks both directions at once: the hash stays the same after a refusal and differs
        // after a status of 200. A refusal that had already changed the password would fail here.
        EXPECT_EQ(hashOf(c.email) == before, c.status != 200) << c.email.toStdString();
    }
}

} // namespace
} // namespace kobu::test
