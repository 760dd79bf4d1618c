#include "backend/embedded/invitations.h"
#include "backend/embedded/store.h"
#include "backend/embedded/values.h"
#include "tests/support/backend_fixture.h"
#include "tests/support/test_support.h"

#include <QRegularExpression>

namespace kobu::test {
namespace {

const QString refusedCode =
    QStringLiteral("This invitation code is not valid for this email address, or it has expired or been used.");
const QString invitationNeeded =
    QStringLiteral("An invitation waits for this email address. Enter the invitation code you were given to sign up with it.");

// Invitations as a network's strangers and invited people meet them: an
// address proves nothing, the code made when the row was added does.
class InvitationsTest : public BackendFixture {
public:
    void SetUp() override
    {
        BackendFixture::SetUp();
        useManualClock();
        restaurant = createRestaurant(QStringLiteral("Spice Garden"), QStringLiteral("spice-garden"));
        platformAdmin = createUser(QStringLiteral("root@kobu.test"));
        addPlatformAdmin(platformAdmin);
    }

    // The code the assignment showed to whoever added the address.
    QString invite(const QString& email, const QString& role, const QString& as = {})
    {
        actAs(as.isEmpty() ? platformAdmin : as);
        const QVariantMap answer = await(backend().rpc(QStringLiteral("kobu_assign_restaurant_member"),
                                                       {{"p_restaurant_id", restaurant}, {"p_email", email}, {"p_role", role}}))
                                       .toMap();
        actAs({});
        return answer.value("invitation_code").toString();
    }
    // The tool's line with the code of a platform administrator's row.
    QString invitePlatformAdmin(const QString& email, QString* said = nullptr)
    {
        const QString text = await(store().runAsStore([](StoreTransaction& transaction, const QVariantMap& args) -> QVariant {
                                 return invitations::addPlatformAdmin(transaction, args.value("email").toString());
                             },
                                                      {{"email", email}}))
                                 .toString();
        if (said)
            *said = text;
        return QRegularExpression(QStringLiteral("\\b[A-Z2-9]{4}-[A-Z2-9]{4}-[A-Z2-9]{4}\\b")).match(text).captured();
    }
    Session signUp(const QString& email, const QString& code = {})
    {
        QVariantMap metadata{{"restaurant_name", "Own Place"}, {"restaurant_slug", "own-place"}};
        if (!code.isEmpty())
            metadata.insert(QString::fromLatin1(signUpInvitationCodeKey), code);
        return await(backend().auth().signUp(email, QStringLiteral("secret12"), metadata)).value_or(Session{});
    }
    QString signUpRefusal(const QString& email, const QString& code)
    {
        try {
            signUp(email, code);
        } catch (const BackendError& error) {
            return error.message();
        }
        return QStringLiteral("<accepted>");
    }
    QCoro::Task<QVariant> accept(const QString& code)
    {
        return backend().rpc(QStringLiteral("kobu_accept_invitation"), {{"p_code", code}});
    }
    int waiting() { return await(backend().rpc(QStringLiteral("kobu_waiting_invitations"))).toInt(); }
    // What the signed-in user may read of a table, by id.
    QStringList readable(const QString& table)
    {
        QStringList ids;
        for (const Row& row : await(backend().from(table).select(QStringLiteral("id")).execute()))
            ids.append(row.value("id").toString());
        return ids;
    }
    // The invited row (of Spice Garden, for a membership).
    Row stored(const QString& table, const QString& email)
    {
        Query query = service(table).eqIgnoreCase(QStringLiteral("email"), email);
        if (table == QLatin1String("restaurant_members"))
            query.eq(QStringLiteral("restaurant_id"), restaurant);
        return await(query.maybeSingle()).value_or(Row());
    }
    int restaurantCount() { return int(await(service(QStringLiteral("restaurants")).execute()).size()); }

    QString restaurant;
    QString platformAdmin;
};

// Whoever signed up first with an invited address would hold it, and the
// invited person's code would then be spent on nothing. However the address
// is spelt, it is the one invited.
TEST_F(InvitationsTest, AnInvitedAddressIsNotSignedUpWithoutItsCode)
{
    struct Case {
        const char* who;
        QString email;
        QString table;
    };
    const Case cases[] = {
        {"invited cook", QStringLiteral("cook@spice.test"), QStringLiteral("restaurant_members")},
        {"invited owner", QStringLiteral("owner@spice.test"), QStringLiteral("restaurant_members")},
        {"platform administrator", QStringLiteral("ops@kobu.test"), QStringLiteral("platform_admins")},
    };
    // As a stranger might write it: capitals, a Kelvin sign for the k, a
    // no-break or full-width space after it, a zero-width space before it,
    // full-width letters.
    const auto spellings = [](const QString& email) {
        QString kelvin = email;
        kelvin.replace(QLatin1Char('k'), QChar(0x212A));
        QString wide;
        for (const QChar c : email.left(email.indexOf(QLatin1Char('@'))))
            wide.append(QChar(c.unicode() - 0x21 + 0xFF01));
        return QStringList{email.toUpper(), kelvin, email + QChar(0x00A0), email + QChar(0x3000), QChar(0x200B) + email,
                           wide + email.mid(email.indexOf(QLatin1Char('@'))), email};
    };
    QHash<QString, QString> codes;
    codes.insert(cases[0].email, invite(cases[0].email, QStringLiteral("cook")));
    codes.insert(cases[1].email, invite(cases[1].email, QStringLiteral("admin")));
    codes.insert(cases[2].email, invitePlatformAdmin(cases[2].email));
    const int restaurantsBefore = restaurantCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.who);
        for (const QString& spelling : spellings(c.email)) {
            SCOPED_TRACE(spelling.toStdString());
            // Behind a server, sign-ups from one address are paced.
            useManualClock().advance(60 * 1000);
            EXPECT_EQ(signUpRefusal(spelling, {}), invitationNeeded);
        }
        // No account was made, so the invited person's code still works.
        EXPECT_TRUE(await(service(QStringLiteral("auth_users")).select(QStringLiteral("id")).eq(QStringLiteral("email"), c.email).execute()).isEmpty());
        EXPECT_TRUE(stored(c.table, c.email).value("user_id").isNull());
        useManualClock().advance(60 * 1000);
        const Session invited = signUp(spellings(c.email).value(1), codes.value(c.email));
        EXPECT_EQ(invited.user.email, c.email);
        EXPECT_EQ(stored(c.table, c.email).value("user_id"), invited.user.id);
        EXPECT_EQ(waiting(), 0);
        await(backend().auth().signOut());
    }
    EXPECT_EQ(restaurantCount(), restaurantsBefore);
}

// However an address is typed, it is kept and met in one form.
TEST_F(InvitationsTest, AddressesAreKeptInOneNormalForm)
{
    struct Case {
        QString typed;
        QString kept; // empty: refused as no address
    };
    const Case cases[] = {
        {QStringLiteral(" Asha@Spice.Test "), QStringLiteral("asha@spice.test")},
        {QChar(0x212A) + QStringLiteral("umar@spice.test"), QStringLiteral("kumar@spice.test")},
        {QStringLiteral("ravi@spice.test") + QChar(0x00A0) + QChar(0xFEFF), QStringLiteral("ravi@spice.test")},
        {QString(QChar(0xFF4D)) + QStringLiteral("eena@spice.test"), QStringLiteral("meena@spice.test")},
        {QStringLiteral("two words@spice.test"), {}},
        {QStringLiteral("no") + QChar(0x200B) + QStringLiteral("space@spice.test"), {}},
        {QStringLiteral("@spice.test"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        useManualClock().advance(60 * 1000);
        if (c.kept.isEmpty()) {
            EXPECT_EQ(signUpRefusal(c.typed, {}), QStringLiteral("Unable to validate email address: invalid format"));
            continue;
        }
        EXPECT_EQ(signUp(c.typed).user.email, c.kept);
        await(backend().auth().signOut());
        // Signed in with the address as typed, or as kept.
        for (const QString& typed : {c.typed, c.kept}) {
            EXPECT_EQ(await(backend().auth().signInWithPassword(typed, QStringLiteral("secret12"))).user.email, c.kept);
            await(backend().auth().signOut());
        }
    }
    // An invitation made for a spelling of an address waits for its form.
    const QString code = invite(QStringLiteral("COOK@SPICE.TEST") + QChar(0x00A0), QStringLiteral("cook"));
    EXPECT_FALSE(stored(QStringLiteral("restaurant_members"), QStringLiteral("cook@spice.test")).isEmpty());
    useManualClock().advance(60 * 1000);
    EXPECT_EQ(signUpRefusal(QStringLiteral("cook@spice.test"), {}), invitationNeeded);
    useManualClock().advance(60 * 1000);
    EXPECT_EQ(signUp(QStringLiteral("cook@spice.test"), code).user.email, QStringLiteral("cook@spice.test"));
}

TEST_F(InvitationsTest, TheInvitedPersonWithTheCodeGetsTheRoleAndNoRestaurantOfTheirOwn)
{
    const QString cookCode = invite(QStringLiteral("cook@spice.test"), QStringLiteral("cook"));
    const QString opsCode = invitePlatformAdmin(QStringLiteral("ops@kobu.test"));
    const QString other = createRestaurant(QStringLiteral("Elsewhere"));

    // Typed in lower case with spaces: the same code.
    const Session cook = signUp(QStringLiteral("cook@spice.test"), QStringLiteral(" ") + cookCode.toLower().replace('-', ' '));
    EXPECT_EQ(readable(QStringLiteral("restaurants")), QStringList{restaurant});
    EXPECT_EQ(stored(QStringLiteral("restaurant_members"), QStringLiteral("cook@spice.test")).value("user_id"), cook.user.id);
    EXPECT_EQ(waiting(), 0);
    EXPECT_EQ(restaurantCount(), 2);
    await(backend().auth().signOut());

    const Session ops = signUp(QStringLiteral("ops@kobu.test"), opsCode);
    EXPECT_EQ(readable(QStringLiteral("restaurants")).size(), 2);
    EXPECT_TRUE(readable(QStringLiteral("restaurants")).contains(other));
    EXPECT_EQ(stored(QStringLiteral("platform_admins"), QStringLiteral("ops@kobu.test")).value("user_id"), ops.user.id);

    // Neither the account nor the store keeps a code anyone could read back.
    for (const Row& user : await(service(QStringLiteral("auth_users")).select(QStringLiteral("user_metadata")).execute()))
        EXPECT_FALSE(user.value("user_metadata").toMap().contains(QString::fromLatin1(signUpInvitationCodeKey)));
    const QString left = invite(QStringLiteral("waiter@spice.test"), QStringLiteral("waiter"));
    const QString symbols = QString(left).remove(QLatin1Char('-'));
    const Rows codes = await(service(QStringLiteral("invitation_codes")).execute());
    ASSERT_EQ(codes.size(), 1);
    for (const QVariant& value : codes.at(0)) {
        EXPECT_FALSE(value.toString().contains(left, Qt::CaseInsensitive)) << value.toString().toStdString();
        EXPECT_FALSE(value.toString().contains(symbols, Qt::CaseInsensitive)) << value.toString().toStdString();
    }
}

TEST_F(InvitationsTest, ASignedInPersonEntersTheWaitingCode)
{
    // An owner with a restaurant of their own, later invited elsewhere.
    const Session owner = signUp(QStringLiteral("asha@spice.test"));
    const QString own = readable(QStringLiteral("restaurants")).value(0);
    ASSERT_FALSE(own.isEmpty());
    await(backend().auth().signOut());
    const QString code = invite(QStringLiteral("asha@spice.test"), QStringLiteral("manager"));
    // The account that holds the address is not bound by it.
    EXPECT_TRUE(stored(QStringLiteral("restaurant_members"), QStringLiteral("asha@spice.test")).value("user_id").isNull());

    await(backend().auth().signInWithPassword(QStringLiteral("asha@spice.test"), QStringLiteral("secret12")));
    EXPECT_EQ(readable(QStringLiteral("restaurants")), QStringList{own});
    EXPECT_EQ(waiting(), 1);
    const QVariantMap answer = await(accept(code)).toMap();
    EXPECT_EQ(answer.value("restaurant_id"), restaurant);
    EXPECT_EQ(answer.value("role"), QStringLiteral("manager"));
    EXPECT_EQ(waiting(), 0);
    QStringList both{own, restaurant};
    both.sort();
    QStringList read = readable(QStringLiteral("restaurants"));
    read.sort();
    EXPECT_EQ(read, both);
    EXPECT_EQ(stored(QStringLiteral("restaurant_members"), QStringLiteral("asha@spice.test")).value("user_id"), owner.user.id);
}

TEST_F(InvitationsTest, ExpiredReusedReplacedAndForeignCodesFail)
{
    struct Case {
        const char* what;
        std::function<QString(InvitationsTest&, const QString&)> spoil; // gives the code then typed for the address
    };
    const Case cases[] = {
        {"replaced by a new one", [](InvitationsTest& t, const QString& email) {
             const QString code = t.invite(email, QStringLiteral("cook"));
             t.actAs(t.platformAdmin);
             await(backend().rpc(QStringLiteral("kobu_renew_invitation_code"), {{"p_restaurant_id", t.restaurant}, {"p_email", email}}));
             t.actAs({});
             return code;
         }},
        {"made for another address", [](InvitationsTest& t, const QString& email) {
             t.invite(email, QStringLiteral("cook"));
             return t.invite(QStringLiteral("other-") + email, QStringLiteral("admin"));
         }},
        {"not a code", [](InvitationsTest& t, const QString& email) {
             t.invite(email, QStringLiteral("cook"));
             return QStringLiteral("ABCD-EFGH");
         }},
        // Last: the clock moves on for good.
        {"expired", [](InvitationsTest& t, const QString& email) {
             const QString code = t.invite(email, QStringLiteral("cook"));
             t.useManualClock().advance(invitations::validDays * 24 * 3600 * 1000 + 1000);
             return code;
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Behind a server, sign-ups from one address are paced: a minute each.
        useManualClock().advance(60 * 1000);
        const QString email = QStringLiteral("late%1@spice.test").arg(++n);
        const QString code = c.spoil(*this, email);
        // A sign-up with a refused code makes no account at all.
        EXPECT_EQ(signUpRefusal(email, code), refusedCode);
        EXPECT_TRUE(await(service(QStringLiteral("auth_users")).eqIgnoreCase(QStringLiteral("email"), email).execute()).isEmpty());
        // An account that had the address before is refused the code too.
        actAs(createUser(email));
        EXPECT_EQ(refusalText(accept(code)), refusedCode);
        EXPECT_TRUE(readable(QStringLiteral("restaurants")).isEmpty());
        EXPECT_TRUE(stored(QStringLiteral("restaurant_members"), email).value("user_id").isNull());
        actAs({});
    }

    // A code binds once.
    useManualClock().advance(60 * 1000);
    const QString code = invite(QStringLiteral("cook@spice.test"), QStringLiteral("cook"));
    signUp(QStringLiteral("cook@spice.test"), code);
    EXPECT_EQ(refusalText(accept(code)), refusedCode);
}

TEST_F(InvitationsTest, WhoMayMakeANewCodeAndWhenAddingMakesOne)
{
    const QString manager = createMember(restaurant, QStringLiteral("manager"));
    const QString first = invite(QStringLiteral("cook@spice.test"), QStringLiteral("cook"), manager);
    ASSERT_FALSE(first.isEmpty());
    invite(QStringLiteral("boss@spice.test"), QStringLiteral("admin"));
    // Adding a waiting address again keeps its live code.
    EXPECT_TRUE(invite(QStringLiteral("cook@spice.test"), QStringLiteral("waiter"), manager).isEmpty());

    const auto renew = [this](const QString& email) {
        return backend().rpc(QStringLiteral("kobu_renew_invitation_code"), {{"p_restaurant_id", restaurant}, {"p_email", email}});
    };
    actAs(manager);
    const QVariantMap renewed = await(renew(QStringLiteral("COOK@spice.test"))).toMap();
    EXPECT_EQ(renewed.value("email"), QStringLiteral("cook@spice.test"));
    EXPECT_NE(renewed.value("invitation_code").toString(), first);
    EXPECT_EQ(renewed.value("invitation_expires_at").toString(),
              canonicalTimestamp(clock().nowUtc().addDays(invitations::validDays)));
    EXPECT_EQ(refusalText(renew(QStringLiteral("boss@spice.test"))), QStringLiteral("This role cannot be assigned from this login."));
    EXPECT_EQ(refusalText(renew(QStringLiteral("nobody@spice.test"))), QStringLiteral("Member not found."));
    actAs(createMember(restaurant, QStringLiteral("cook")));
    EXPECT_EQ(refusalText(renew(QStringLiteral("cook@spice.test"))), QStringLiteral("This role cannot be assigned from this login."));

    // Once signed up, there is nothing to renew; an expired code is renewed
    // by adding the address again.
    actAs({});
    signUp(QStringLiteral("cook@spice.test"), renewed.value("invitation_code").toString());
    actAs(manager);
    EXPECT_EQ(refusalText(renew(QStringLiteral("cook@spice.test"))), QStringLiteral("cook@spice.test has already signed up."));
    useManualClock().advance(invitations::validDays * 24 * 3600 * 1000 + 1000);
    EXPECT_FALSE(invite(QStringLiteral("boss@spice.test"), QStringLiteral("admin")).isEmpty());
}

TEST_F(InvitationsTest, TheOperatorToolShowsEachPlatformAdministratorsCodeOnce)
{
    QString said;
    const QString first = invitePlatformAdmin(QStringLiteral(" Ops@Kobu.test "), &said);
    ASSERT_FALSE(first.isEmpty()) << said.toStdString();
    EXPECT_TRUE(said.startsWith(QStringLiteral("ops@kobu.test becomes a platform administrator"))) << said.toStdString();
    // Running it again is the way to a new code; the old one stops working.
    const QString second = invitePlatformAdmin(QStringLiteral("ops@kobu.test"));
    ASSERT_FALSE(second.isEmpty());
    EXPECT_NE(second, first);
    EXPECT_EQ(signUpRefusal(QStringLiteral("ops@kobu.test"), first), refusedCode);
    signUp(QStringLiteral("ops@kobu.test"), second);
    EXPECT_EQ(readable(QStringLiteral("restaurants")), QStringList{restaurant});
    EXPECT_TRUE(invitePlatformAdmin(QStringLiteral("ops@kobu.test"), &said).isEmpty());
    EXPECT_EQ(said, QStringLiteral("ops@kobu.test is an active platform administrator."));
}

} // namespace
} // namespace kobu::test
