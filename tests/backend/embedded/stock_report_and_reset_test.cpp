#include "tests/support/backend_fixture.h"
#include "tests/support/test_support.h"

namespace kobu::test {
namespace {

class StockReportAndResetTest : public BackendFixture {
public:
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
    void report(const QString& note = QStringLiteral("Nearly out"))
    {
        await(backend().rpc(QStringLiteral("kobu_report_inventory_low_stock"), {{"p_inventory_item_id", rice}, {"p_note", note}}));
    }
    Rows reports()
    {
        return await(service(QStringLiteral("inventory_movements")).eq(QStringLiteral("movement_type"), QStringLiteral("low_stock_report")).execute());
    }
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

TEST_F(StockReportAndResetTest, LowStockReportRaisesOneOpenAlertAtATime)
{
    actAs(createMember(restaurant, QStringLiteral("waiter")));
    report();
    report(QStringLiteral("Still low"));
    Rows rows = reports();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.at(0).value("reason"), QStringLiteral("Nearly out"));
    EXPECT_EQ(rows.at(0).value("inventory_item_name_snapshot"), QStringLiteral("Rice"));
    EXPECT_EQ(rows.at(0).value("inventory_item_unit_snapshot"), QStringLiteral("kg"));
    EXPECT_DOUBLE_EQ(rows.at(0).value("new_quantity").toDouble(), 2.0);

    // Stock bought after the report closes it; the next report is recorded.
    actAs(admin);
    await(backend().from(QStringLiteral("inventory_movements"))
              .insert(Row{{"restaurant_id", restaurant}, {"inventory_item_id", rice}, {"movement_type", "purchase"},
                          {"entered_quantity", 1.0}, {"entered_unit", "kg"}, {"reason", "Bought"}}));
    report(QStringLiteral("Low again"));
    EXPECT_EQ(reports().size(), 2);

    actAs(createMember(createRestaurant(QStringLiteral("Elsewhere")), QStringLiteral("admin")));
    EXPECT_THROW(report(), BackendError);
    actAs(admin);
    EXPECT_THROW(report(QStringLiteral("  ")), BackendError);
}

TEST_F(StockReportAndResetTest, PushTokenIsTurnedOffOnlyForItsOwnUser)
{
    const QString waiter = createMember(restaurant, QStringLiteral("waiter"));
    seed(QStringLiteral("restaurant_push_tokens"), {{{"restaurant_id", restaurant}, {"user_id", waiter}, {"fcm_token", "device-1"}},
                                                    {{"restaurant_id", restaurant}, {"user_id", admin}, {"fcm_token", "device-1"}}});
    actAs(waiter);
    await(backend().rpc(QStringLiteral("kobu_deactivate_restaurant_push_token"), {{"p_restaurant_id", restaurant}, {"p_fcm_token", "device-1"}}));
    const Rows tokens = await(service(QStringLiteral("restaurant_push_tokens")).select(QStringLiteral("user_id, is_active")).execute());
    ASSERT_EQ(tokens.size(), 2);
    EXPECT_FALSE(tokens.at(0).value("is_active").toBool());
    EXPECT_TRUE(tokens.at(1).value("is_active").toBool());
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
    seed(QStringLiteral("restaurant_members"), {{{"restaurant_id", restaurant}, {"email", "invited@example.test"}, {"role", "waiter"}}});
    const QString adminEmail = await(service(QStringLiteral("restaurant_members")).select(QStringLiteral("email")).eq(QStringLiteral("user_id"), otherAdmin).single())
                                   .value("email")
                                   .toString();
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
    QString password;
    for (const Case& c : cases) {
        actAs(c.caller);
        EXPECT_EQ(resetStatus(c.role, c.email, &password), c.status) << c.role.toStdString() << " " << c.email.toStdString();
    }
    EXPECT_EQ(password.size(), 12);
    actAs({});
    const Session session = await(backend().auth().signInWithPassword(cookEmail, password));
    EXPECT_EQ(session.user.email, cookEmail);
}

} // namespace
} // namespace kobu::test
