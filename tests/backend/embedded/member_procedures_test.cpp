/*
 * Calls the procedures that assign and remove restaurant members as users of different standing,
 * then checks the answer, the membership rows and the audit log. SetUp makes one restaurant and
 * one platform administrator, and each test adds the members it needs and picks the caller with
 * actAs before calling. The helpers return tasks, which a test either awaits for the answer or
 * hands to refusalText, which gives the refusal's message or "<accepted>". Rows are read through
 * service(), so what is checked does not depend on who is acting.
 */
#include "backend/embedded/store.h"
#include "tests/support/backend_fixture.h"
#include "tests/support/test_support.h"

namespace kobu::test {
namespace {

// Assigning and removing members, as the console and the users' settings
// page call it.
class MemberProceduresTest : public BackendFixture {
public:
    void SetUp() override
    {
        BackendFixture::SetUp();
        restaurant = createRestaurant(QStringLiteral("Spice Garden"));
        // This user gets no row in restaurant_members. The removal test counts on that when it
        // picks members by position and when it expects the table to end up empty.
        platformAdmin = createUser(QStringLiteral("root@kobu.test"));
        addPlatformAdmin(platformAdmin);
    }
    QCoro::Task<QVariant> assign(const QString& email, const QString& role)
    {
        return backend().rpc(QStringLiteral("kobu_assign_restaurant_member"),
                             {{"p_restaurant_id", restaurant}, {"p_email", email}, {"p_role", role}});
    }
    QCoro::Task<QVariant> removeById(const QString& memberId)
    {
        return backend().rpc(QStringLiteral("kobu_remove_restaurant_member"), {{"p_restaurant_id", restaurant}, {"p_member_id", memberId}});
    }
    // Ignores case, so a row stored with the wrong capitals is still found and the caller's own
    // comparison can show it. Gives an empty Row when nobody has the address.
    Row memberByEmail(const QString& email)
    {
        return await(service(QStringLiteral("restaurant_members")).eqIgnoreCase(QStringLiteral("email"), email).maybeSingle()).value_or(Row());
    }

    QString restaurant;
    QString platformAdmin;
};

TEST_F(MemberProceduresTest, WhoMayAssignWhichRole)
{
    const QString admin = createMember(restaurant, QStringLiteral("admin"));
    const QString manager = createMember(restaurant, QStringLiteral("manager"));
    const QString cook = createMember(restaurant, QStringLiteral("cook"));
    const QString stranger = createUser(QStringLiteral("stranger@kobu.test"));
    const char* denied = "This role cannot be assigned from this login.";
    struct Case {
        QString who;
        const char* role;
        const char* outcome;
    };
    // Platform administrators and admins may hand out the admin role, a manager only cook and
    // waiter, a cook none. An unknown role is refused even for a platform administrator. The order
    // matters: the fifth case makes person5 an admin, and the check after the loop uses that row.
    const Case cases[] = {
        {platformAdmin, "admin", "<accepted>"},  {platformAdmin, "manager", "<accepted>"}, {platformAdmin, "cook", "<accepted>"},
        {platformAdmin, "waiter", "<accepted>"}, {admin, "admin", "<accepted>"},           {admin, "waiter", "<accepted>"},
        {manager, "cook", "<accepted>"},         {manager, "waiter", "<accepted>"},        {manager, "manager", denied},
        {manager, "admin", denied},      {cook, "waiter", denied},
        {stranger, "waiter", "This restaurant is not among your restaurants."},
        {platformAdmin, "chef", "Choose a role: Owner/Admin, Manager, Cook or Waiter."},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString email = QStringLiteral("Person%1@Spice.test ").arg(++n);
        actAs(c.who);
        EXPECT_EQ(refusalText(assign(email, QLatin1String(c.role))), QLatin1String(c.outcome)) << n;
        const Row row = memberByEmail(email.trimmed());
        if (QLatin1String(c.outcome) == QLatin1String("<accepted>")) {
            EXPECT_EQ(row.value("email"), email.trimmed().toLower());
            EXPECT_EQ(row.value("role"), QLatin1String(c.role));
            EXPECT_EQ(row.value("is_active"), true);
        } else {
            // A refused assignment must not leave a row behind.
            EXPECT_TRUE(row.isEmpty()) << n;
        }
    }
    // A manager cannot turn an existing admin into a waiter.
    actAs(manager);
    // Waiter is a role this manager may give to a new address, so the refusal must come from the
    // role the row already has.
    const QString adminEmail = memberByEmail(QStringLiteral("person5@spice.test")).value("email").toString();
    EXPECT_EQ(refusalText(assign(adminEmail, QStringLiteral("waiter"))), QLatin1String(denied));
}

// The account that holds an address is bound only by the code the
// assignment makes, never by the address.
TEST_F(MemberProceduresTest, AssigningReactivatesALockedRowButNeverBindsAnAccountByItsAddress)
{
    const QString cook = createUser(QStringLiteral("cook@spice.test"));
    const QString memberId = addMember(restaurant, cook, QStringLiteral("cook"), false);
    // Writes null over the link to the account. What is left is an inactive row without an
    // account, while an account with the same address still exists.
    await(service(QStringLiteral("restaurant_members")).eq("id", memberId).update({{"user_id", QVariant()}}));
    actAs(platformAdmin);
    const QVariantMap answer = await(assign(QStringLiteral("COOK@spice.test"), QStringLiteral("waiter"))).toMap();
    const Row row = memberByEmail(QStringLiteral("cook@spice.test"));
    // The same id shows that the existing row was found despite the capitals and changed in place,
    // not joined by a second one.
    EXPECT_EQ(row.value("id"), memberId);
    EXPECT_EQ(row.value("role"), QStringLiteral("waiter"));
    EXPECT_EQ(row.value("is_active"), true);
    EXPECT_TRUE(row.value("user_id").isNull());
    EXPECT_EQ(answer.value("email"), QStringLiteral("cook@spice.test"));
    // Only the length of the code is checked, as its content differs from run to run.
    EXPECT_EQ(answer.value("invitation_code").toString().size(), 14);
    // A bound member gets no code.
    const QString waiter = createMember(restaurant, QStringLiteral("waiter"));
    const QString waiterEmail = await(service(QStringLiteral("restaurant_members")).eq("user_id", waiter).single()).value("email").toString();
    // The role may still change from waiter to cook, but the answer is null because the row
    // already has its account.
    EXPECT_TRUE(await(assign(waiterEmail, QStringLiteral("cook"))).isNull());
}

TEST_F(MemberProceduresTest, RemovalIsByRowAndRemovingNothingFails)
{
    const QString owner = createMember(restaurant, QStringLiteral("admin"));
    const QString cook = createMember(restaurant, QStringLiteral("cook"));
    // The rows are told apart by position, so the owner must be created before the cook and nobody
    // else before this read.
    const Rows members = await(service(QStringLiteral("restaurant_members")).execute());
    const QString ownerRow = members.at(0).value("id").toString();
    const QString cookRow = members.at(1).value("id").toString();
    const QString cookEmail = members.at(1).value("email").toString();

    // The settings page removes by e-mail and role: a role that does not
    // match the row removes nothing, and says so.
    actAs(owner);
    // The row's role is cook, so asking for waiter matches nothing even though the address is
    // right.
    EXPECT_EQ(refusalText(backend().rpc(QStringLiteral("kobu_remove_restaurant_member"),
                                    {{"p_restaurant_id", restaurant}, {"p_email", cookEmail}, {"p_role", "waiter"}})),
              QStringLiteral("Member not found."));
    // The last active admin stays for the restaurant's own users.
    EXPECT_EQ(refusalText(removeById(ownerRow)),
              QStringLiteral("At least 1 Owner/Admin must remain active. Contact Kobu support to change the primary admin."));
    EXPECT_EQ(refusalText(removeById(cookRow)), QStringLiteral("<accepted>"));
    // The row went in the call before, so a repeat is refused instead of passing as a success that
    // did nothing.
    EXPECT_EQ(refusalText(removeById(cookRow)), QStringLiteral("Member not found."));

    // A platform administrator may remove the last admin, by row id only
    // within the restaurant named.
    actAs(platformAdmin);
    const QString elsewhere = createRestaurant(QStringLiteral("Elsewhere"));
    // The row id is real but belongs to the other restaurant. Even a platform administrator gets
    // the same answer as for an unknown id.
    EXPECT_EQ(refusalText(backend().rpc(QStringLiteral("kobu_remove_restaurant_member"),
                                    {{"p_restaurant_id", elsewhere}, {"p_member_id", ownerRow}})),
              QStringLiteral("Member not found."));
    // The audit data names an action and an entity type but no entity id. The log entry read below
    // must still carry the id of the removed row, so the procedure supplies it.
    EXPECT_EQ(refusalText(backend().rpc(QStringLiteral("kobu_remove_restaurant_member"),
                                    {{"p_restaurant_id", restaurant}, {"p_member_id", ownerRow},
                                     {"p_audit", QVariantMap{{"action", "super_admin.user.removed"}, {"entity_type", "restaurant_member"}}}})),
              QStringLiteral("<accepted>"));
    // Both rows are really gone, not merely switched off, since this read has no filter.
    EXPECT_TRUE(await(service(QStringLiteral("restaurant_members")).execute()).isEmpty());
    const Row entry = await(service(QStringLiteral("platform_audit_logs")).single());
    EXPECT_EQ(entry.value("entity_id"), ownerRow);
    EXPECT_EQ(entry.value("entity_type"), QStringLiteral("restaurant_member"));
    Q_UNUSED(cook);
}

} // namespace
} // namespace kobu::test
