#include "backend/embedded/store.h"
#include "tests/support/backend_fixture.h"
#include "tests/support/test_support.h"

namespace kobu::test {
namespace {

// The words the client reads as "Wrong Passcode".
bool readsAsPasscodeFailure(const QString& message)
{
    const QString text = message.toLower();
    for (const char* word : {"passcode", "wrong", "incorrect", "invalid", "unauthorized", "not authorized", "permission denied"}) {
        if (text.contains(QLatin1String(word)))
            return true;
    }
    return false;
}

QString refusalOf(QCoro::Task<QVariant> task)
{
    try {
        await(std::move(task));
    } catch (const BackendError& error) {
        EXPECT_EQ(error.code(), QStringLiteral("P0001")) << error.message().toStdString();
        return error.message();
    }
    ADD_FAILURE() << "the call was not refused";
    return {};
}

class PasscodeProceduresTest : public BackendFixture {
public:
    void SetUp() override
    {
        BackendFixture::SetUp();
        useManualClock();
        restaurant = createRestaurant();
        admin = createMember(restaurant, QStringLiteral("admin"));
    }

    QString newOrder(bool paid = false)
    {
        return seedOne(QStringLiteral("orders"), {{"restaurant_id", restaurant}, {"payment_completed", paid}}).value("id").toString();
    }
    QCoro::Task<QVariant> cancel(const QString& orderId, const QString& passcode)
    {
        return backend().rpc(QStringLiteral("cancel_order_with_admin_passcode"), {{"p_order_id", orderId}, {"p_admin_passcode", passcode}});
    }
    QVariant verify(const QString& passcode, const QString& name = QStringLiteral("verify_branding_admin_passcode"))
    {
        return await(backend().rpc(name, {{"p_restaurant_id", restaurant}, {"p_passcode", passcode}}));
    }
    QString status(const QString& orderId)
    {
        return await(service(QStringLiteral("orders")).select(QStringLiteral("status")).eq(QStringLiteral("id"), orderId).single())
            .value("status")
            .toString();
    }

    QString restaurant;
    QString admin;
};

TEST_F(PasscodeProceduresTest, DefaultPasscodeCancelsAndWrongOneIsRecognisedByTheClient)
{
    actAs(admin);
    const QString order = newOrder();
    const QString message = refusalOf(cancel(order, QStringLiteral("0000")));
    EXPECT_TRUE(readsAsPasscodeFailure(message)) << message.toStdString();
    EXPECT_EQ(status(order), QStringLiteral("pending"));
    await(cancel(order, QStringLiteral("7316")));
    EXPECT_EQ(status(order), QStringLiteral("cancelled"));
}

TEST_F(PasscodeProceduresTest, StoredPasscodeReplacesTheDefault)
{
    actAs(admin);
    await(backend().from(QStringLiteral("restaurant_branding"))
              .upsert({{{"restaurant_id", restaurant}, {"cancel_override_passcode", "4321"}}}, QStringLiteral("restaurant_id")));
    EXPECT_EQ(verify(QStringLiteral("4321")), QVariant(true));
    EXPECT_EQ(verify(QStringLiteral("7316")), QVariant(false));
    EXPECT_EQ(verify(QStringLiteral("4321"), QStringLiteral("verify_restaurant_admin_passcode")), QVariant(true));
}

TEST_F(PasscodeProceduresTest, FiveWrongTriesLockTheRestaurantForFifteenMinutes)
{
    actAs(admin);
    const QString order = newOrder();
    for (int attempt = 0; attempt < 3; ++attempt)
        refusalOf(cancel(order, QStringLiteral("1111")));
    EXPECT_EQ(verify(QStringLiteral("2222")), QVariant(false));
    EXPECT_EQ(verify(QStringLiteral("3333")), QVariant(false));

    // The sixth try is locked even with the right passcode, for every check of the restaurant.
    const QString locked = refusalOf(cancel(order, QStringLiteral("7316")));
    EXPECT_TRUE(readsAsPasscodeFailure(locked)) << locked.toStdString();
    EXPECT_TRUE(locked.contains(QStringLiteral("Too many"))) << locked.toStdString();
    EXPECT_THROW(verify(QStringLiteral("7316")), BackendError);
    EXPECT_EQ(status(order), QStringLiteral("pending"));

    // Another restaurant is not locked.
    const QString other = createRestaurant(QStringLiteral("Other"));
    actAs(createMember(other, QStringLiteral("manager")));
    EXPECT_EQ(await(backend().rpc(QStringLiteral("verify_branding_admin_passcode"), {{"p_restaurant_id", other}, {"p_passcode", "7316"}})),
              QVariant(true));

    actAs(admin);
    useManualClock().advance(14 * 60 * 1000);
    EXPECT_THROW(verify(QStringLiteral("7316")), BackendError);
    useManualClock().advance(61 * 1000);
    await(cancel(order, QStringLiteral("7316")));
    EXPECT_EQ(status(order), QStringLiteral("cancelled"));
}

TEST_F(PasscodeProceduresTest, OtherRefusalsAvoidThePasscodeWords)
{
    const QString order = newOrder();
    const QString paid = newOrder(true);
    const QString stranger = createMember(createRestaurant(QStringLiteral("Elsewhere")), QStringLiteral("admin"));
    struct Case {
        QString user;
        QString orderId;
        QString expected;
    } cases[] = {
        {createMember(restaurant, QStringLiteral("waiter")), order, QStringLiteral("Only Owner/Admin or Manager can cancel orders.")},
        {createMember(restaurant, QStringLiteral("cook")), order, QStringLiteral("Only Owner/Admin or Manager can cancel orders.")},
        {stranger, order, QStringLiteral("Order not found.")},
        {admin, paid, QStringLiteral("Payment completed orders cannot be cancelled.")},
        {admin, QStringLiteral("no-such-order"), QStringLiteral("Order not found.")},
    };
    for (const Case& c : cases) {
        actAs(c.user);
        const QString message = refusalOf(cancel(c.orderId, QStringLiteral("7316")));
        EXPECT_EQ(message, c.expected);
        EXPECT_FALSE(readsAsPasscodeFailure(message)) << message.toStdString();
    }
    EXPECT_EQ(status(order), QStringLiteral("pending"));

    actAs(stranger);
    const QString verifyRefusal = refusalOf(backend().rpc(QStringLiteral("verify_branding_admin_passcode"),
                                                          {{"p_restaurant_id", restaurant}, {"p_passcode", "7316"}}));
    EXPECT_FALSE(readsAsPasscodeFailure(verifyRefusal)) << verifyRefusal.toStdString();
}

TEST_F(PasscodeProceduresTest, AuditEntryCarriesTheStoresActorColumns)
{
    const QString owner = createMember(restaurant, QStringLiteral("owner"));
    const QString cook = createMember(restaurant, QStringLiteral("cook"));
    const QString platformAdmin = createUser(QStringLiteral("ops@example.test"));
    addPlatformAdmin(platformAdmin);
    struct Case {
        QString user;
        QString role;
    } cases[] = {{owner, QStringLiteral("admin")}, {cook, QStringLiteral("cook")}, {platformAdmin, QStringLiteral("super_admin")}};
    const QVariantMap metadata{{"source", "user_action"}, {"client_actor_role", "admin"}, {"client_actor_email", "forged@example.test"}};
    for (const Case& c : cases) {
        actAs(c.user);
        await(backend().rpc(QStringLiteral("kobu_write_audit_log"),
                            {{"p_restaurant_id", restaurant}, {"p_action", "order.cancelled"}, {"p_entity_type", ""},
                             {"p_entity_id", ""}, {"p_entity_label", "ORD-1"}, {"p_summary", "Cancelled"},
                             {"p_old_data", QVariant()}, {"p_new_data", QVariantMap{{"status", "cancelled"}}}, {"p_metadata", metadata}}));
        const Row entry = await(service(QStringLiteral("audit_logs")).select().eq(QStringLiteral("user_id"), c.user).single());
        EXPECT_EQ(entry.value("actor_role"), c.role);
        const QString email = await(service(QStringLiteral("auth_users")).select(QStringLiteral("email")).eq(QStringLiteral("id"), c.user).single())
                                  .value("email")
                                  .toString();
        EXPECT_EQ(entry.value("actor_email"), email);
        EXPECT_EQ(entry.value("entity_type"), QStringLiteral("general"));
        EXPECT_TRUE(entry.value("entity_id").isNull());
        EXPECT_EQ(entry.value("metadata"), metadata);
        EXPECT_EQ(entry.value("new_data"), QVariantMap({{"status", "cancelled"}}));
        EXPECT_FALSE(entry.value("created_at").toString().isEmpty());
    }
}

TEST_F(PasscodeProceduresTest, AuditLogRefusesStrangersAndUnknownParameters)
{
    actAs(createMember(createRestaurant(QStringLiteral("Elsewhere")), QStringLiteral("admin")));
    refusalOf(backend().rpc(QStringLiteral("kobu_write_audit_log"), {{"p_restaurant_id", restaurant}, {"p_action", "x"}}));
    actAs(admin);
    const QString message = refusalOf(backend().rpc(QStringLiteral("kobu_write_audit_log"),
                                                    {{"p_restaurant_id", restaurant}, {"p_action", "x"}, {"p_user_id", "someone"}}));
    EXPECT_TRUE(message.contains(QStringLiteral("p_user_id"))) << message.toStdString();
    EXPECT_TRUE(await(service(QStringLiteral("audit_logs")).select().execute()).isEmpty());
}

} // namespace
} // namespace kobu::test
