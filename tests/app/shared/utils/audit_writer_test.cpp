/*
 * Checks the audit trail helpers: writing an entry to the store, turning action names and roles
 * into labels, and telling passcode refusals from other errors. The writer tests run on a backend
 * fixture with one restaurant and one cook, write through kobuWriteAuditLog and read the table
 * back to see what was stored. The label and passcode tests are plain calls with no backend.
 */
#include "app/shared/utils/audit_writer.h"
#include "tests/support/backend_fixture.h"
#include "tests/support/test_support.h"

namespace kobu {
namespace {

class AuditWriterTest : public test::BackendFixture {
protected:
    // The order matters: the base fixture comes first, the member needs the restaurant's id, and
    // actAs comes last so that the tests start out acting as the cook.
    void SetUp() override
    {
        BackendFixture::SetUp();
        restaurant.id = createRestaurant(QStringLiteral("Cafe"), QStringLiteral("cafe"));
        restaurant.slug = QStringLiteral("cafe");
        cookId = createMember(restaurant.id, QStringLiteral("cook"));
        access.restaurants = {restaurant};
        access.rolesByRestaurantId.insert(restaurant.id, QStringLiteral("cook"));
        actAs(cookId);
    }

    // Reads without a filter, so a test can also show that nothing was written.
    Rows entries()
    {
        return test::await(service(QStringLiteral("audit_logs")).select(QStringLiteral("*")).execute());
    }

    RestaurantSummary restaurant;
    UserAccess access;
    QString cookId;
};

TEST_F(AuditWriterTest, SendsTheEntryWithDefaultsAndActorMetadata)
{
    AuditLogDetails details;
    details.entityId = QStringLiteral("o-1");
    details.newData = QVariantMap{{QStringLiteral("status"), QStringLiteral("completed")}};
    // The source given here is replaced by user_action, while screen is kept: the writer's own
    // keys win over the caller's.
    details.metadata = QVariantMap{{QStringLiteral("source"), QStringLiteral("pos")}, {QStringLiteral("screen"), QStringLiteral("orders")}};
    // Blank arguments count as missing. The type falls back to general, the label to null, and the
    // summary to words made from the action: order.completed becomes Order Completed. The action
    // itself is trimmed.
    test::await(kobuWriteAuditLog(access, QStringLiteral("  order.completed "), QStringLiteral("  "), QStringLiteral(" "),
                                  restaurant, QStringLiteral("  "), details));
    const Rows rows = entries();
    ASSERT_EQ(rows.size(), 1);
    const Row& entry = rows[0];
    EXPECT_EQ(entry.value(QStringLiteral("action")).toString(), QStringLiteral("order.completed"));
    EXPECT_EQ(entry.value(QStringLiteral("entity_type")).toString(), QStringLiteral("general"));
    EXPECT_EQ(entry.value(QStringLiteral("entity_id")).toString(), QStringLiteral("o-1"));
    EXPECT_TRUE(entry.value(QStringLiteral("entity_label")).isNull());
    EXPECT_EQ(entry.value(QStringLiteral("summary")).toString(), QStringLiteral("Order Completed"));
    EXPECT_TRUE(entry.value(QStringLiteral("old_data")).isNull());
    EXPECT_EQ(entry.value(QStringLiteral("new_data")).toMap().value(QStringLiteral("status")).toString(), QStringLiteral("completed"));

    const QVariantMap metadata = entry.value(QStringLiteral("metadata")).toMap();
    EXPECT_EQ(metadata.value(QStringLiteral("source")).toString(), QStringLiteral("user_action"));
    EXPECT_EQ(metadata.value(QStringLiteral("screen")).toString(), QStringLiteral("orders"));
    EXPECT_EQ(metadata.value(QStringLiteral("client_actor_role")).toString(), QStringLiteral("cook"));
    EXPECT_FALSE(metadata.value(QStringLiteral("client_actor_email")).toString().isEmpty());
    // Who acted is the store's to say, not the caller's.
    EXPECT_EQ(entry.value(QStringLiteral("user_id")).toString(), cookId);
    EXPECT_EQ(entry.value(QStringLiteral("actor_role")).toString(), QStringLiteral("cook"));
}

TEST_F(AuditWriterTest, NothingIsSentWithoutARestaurantOrAnAction)
{
    test::await(kobuWriteAuditLog(access, QStringLiteral("   "), {}, {}, restaurant, {}));
    RestaurantSummary blank = restaurant;
    // An id of spaces counts as no restaurant; a good action does not make up for it.
    blank.id = QStringLiteral("  ");
    test::await(kobuWriteAuditLog(access, QStringLiteral("order.completed"), {}, {}, blank, {}));
    EXPECT_TRUE(entries().isEmpty());
}

TEST_F(AuditWriterTest, AFailedCallIsSwallowed)
{
    actAs(QString());
    // The error has to end inside the task, so that awaiting the log does not throw into the
    // action being logged.
    EXPECT_NO_THROW(test::await(kobuWriteAuditLog(access, QStringLiteral("order.completed"), {}, {}, restaurant, {})));
    EXPECT_TRUE(entries().isEmpty());
}

TEST(AuditLabelTest, ActionLabels)
{
    // Case and outer spaces do not matter. Some actions have a fixed label, as with
    // settings.printer.updated; others are split at dots, underscores and dashes and capitalised,
    // so MENU__ITEM-x gives Menu Item X. With no words left the label is Audit Action. A leading
    // separator leaves a space, as in .order.
    const struct {
        const char* action;
        const char* label;
    } cases[] = {
        {" Order.Status.Accepted ", "Order Accepted"},
        {"settings.printer.updated", "Printer Changed"},
        {"velor.deduction.created", "Velor Deducted Stock"},
        {"velor.order.completed", "Velor After Order Complete"},
        {"stock.movement.wastage", "Recorded Wastage"},
        {"menu.item.archived", "Menu Item Archived"},
        {"MENU__ITEM-x", "Menu Item X"},
        {"...", "Audit Action"},
        {".order", " Order"},
        {"", "Audit Action"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(auditHumanActionLabel(QString::fromUtf8(c.action)), QString::fromUtf8(c.label)) << c.action;
}

TEST(AuditLabelTest, ActorRoleValue)
{
    RestaurantSummary restaurant{QStringLiteral("r1"), QStringLiteral("R"), QStringLiteral("r"), true, QStringLiteral("system")};
    UserAccess member;
    member.rolesByRestaurantId.insert(QStringLiteral("r1"), QStringLiteral(" Owner "));
    EXPECT_EQ(kobuAuditActorRoleValue(member, restaurant), QStringLiteral("admin"));
    // Replaces the entry for r1: owner, padded and capitalised, counted as admin, while chef is
    // folded into staff.
    member.rolesByRestaurantId.insert(QStringLiteral("r1"), QStringLiteral("chef"));
    EXPECT_EQ(kobuAuditActorRoleValue(member, restaurant), QStringLiteral("staff"));
    UserAccess platform;
    // No role entry for the restaurant: the platform flag is enough by itself.
    platform.isPlatformAdmin = true;
    EXPECT_EQ(kobuAuditActorRoleValue(platform, restaurant), QStringLiteral("admin"));
}

TEST(PasscodeFailureTest, RecognisesRefusalWords)
{
    EXPECT_TRUE(isAdminPasscodeFailure(BackendError(QStringLiteral("The admin passcode is invalid"), QStringLiteral("P0001"))));
    // The passcode is not named here; the refusal wording is enough.
    EXPECT_TRUE(isAdminPasscodeFailure(BackendError(QStringLiteral("Permission denied for table orders"))));
    EXPECT_FALSE(isAdminPasscodeFailure(BackendError(QStringLiteral("Network unreachable"))));
    EXPECT_EQ(adminPasscodeFailureMessage(BackendError(QStringLiteral("Incorrect code")), QStringLiteral("Could not cancel")),
              QStringLiteral("Wrong Passcode"));
    EXPECT_EQ(adminPasscodeFailureMessage(BackendError(QStringLiteral("timeout")), QStringLiteral("Could not cancel")),
              QStringLiteral("Could not cancel"));
    // Fields are joined and lower-cased, and trimmed at the two ends; spaces inside are left,
    // hence the gap of three.
    EXPECT_EQ(resultPasscodeMessage({{QStringLiteral("message"), QStringLiteral(" Wrong ")}, {QStringLiteral("status"), QStringLiteral("DENIED")}}),
              QStringLiteral("wrong   denied"));
    // A locked check names the passcode too, but is told as the store says it.
    const QString locked = QStringLiteral("Too many wrong passcode attempts. Try again in 3 minutes.");
    EXPECT_EQ(adminPasscodeFailureMessage(BackendError(locked, QLatin1String(errorcode::passcodeLocked)), QStringLiteral("Could not cancel")),
              locked);
    // Same text, other code: the error code, not the wording, decides whether the store's message
    // is shown.
    EXPECT_EQ(adminPasscodeFailureMessage(BackendError(locked, QLatin1String(errorcode::refused)), QStringLiteral("Could not cancel")),
              QStringLiteral("Wrong Passcode"));
}

} // namespace
} // namespace kobu
