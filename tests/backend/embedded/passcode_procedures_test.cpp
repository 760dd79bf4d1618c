/*
 * Calls the passcode and audit procedures of the store by name, as different users, and checks
 * both the answer and what was stored. A refused call arrives as a BackendError, which refusalOf
 * and lockOf turn into its message, while a wrong passcode given to a verify procedure is a plain
 * false. The acting user is state of the fixture: actAs holds for the calls that follow it until
 * the next actAs. Wrong tries add up inside one test, per user and per restaurant, so the number
 * and order of calls matter as much as their arguments.
 */
#include "backend/embedded/store.h"
#include "tests/support/backend_fixture.h"
#include "tests/support/member_access.h"
#include "tests/support/test_support.h"

#include <QJsonDocument>

namespace kobu::test {
namespace {

// The words the client reads as "Wrong Passcode".
bool readsAsPasscodeFailure(const QString& message)
{
    // The search is for parts of the text in lower case, so "Current passcode is incorrect."
    // matches, while "Order not found." matches none of the words. A new refusal text that happens
    // to hold one of them would count as a passcode failure.
    const QString text = message.toLower();
    for (const char* word : {"passcode", "wrong", "incorrect", "invalid", "unauthorized", "not authorized", "permission denied"}) {
        if (text.contains(QLatin1String(word)))
            return true;
    }
    return false;
}

// Awaits a call that must be refused and hands back the refusal's text for the caller to compare.
// Both expectations are non-fatal: another error code is recorded as a failure and its text still
// returned, and a call that succeeds is recorded and gives an empty string. Callers that ignore
// the result still check that the call was refused with P0001, the code PostgreSQL gives to a
// raised exception.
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

// The refusal of a locked check: its own code, and a text saying how long.
QString lockOf(QCoro::Task<QVariant> task)
{
    try {
        await(std::move(task));
    } catch (const BackendError& error) {
        // A lock differs from a wrong passcode by this code, so a call answered with the ordinary
        // P0001 refusal fails here even if its text looks right.
        EXPECT_EQ(error.code(), QLatin1String(errorcode::passcodeLocked)) << error.message().toStdString();
        return error.message();
    }
    ADD_FAILURE() << "the check was not locked";
    return {};
}

// One restaurant and its admin, with short wrappers around the procedures under test. The wrappers
// act as whoever the last actAs named, so a test chooses the user first and calls second.
class PasscodeProceduresTest : public BackendFixture {
public:
    void SetUp() override
    {
        BackendFixture::SetUp();
        // Locks are told in minutes left, so time must move only when a test advances it. On a
        // running clock the expected texts would depend on how fast the test runs.
        useManualClock();
        restaurant = createRestaurant();
        admin = createMember(restaurant, QStringLiteral("admin"));
    }

    QString newOrder(bool paid = false)
    {
        // Seeded directly instead of being placed by the acting user, so it works whoever is
        // acting. No status is given, and the tests rely on such an order being "pending".
        return seedOne(QStringLiteral("orders"), {{"restaurant_id", restaurant}, {"payment_completed", paid}}).value("id").toString();
    }
    QCoro::Task<QVariant> cancel(const QString& orderId, const QString& passcode)
    {
        return backend().rpc(QStringLiteral("cancel_order_with_admin_passcode"), {{"p_order_id", orderId}, {"p_admin_passcode", passcode}});
    }
    // Returns the task without awaiting it, so that refusalOf can take it when a refusal is
    // expected. Where success is expected, change() awaits it and a refusal escapes as an
    // exception that fails the test.
    QCoro::Task<QVariant> changeCall(const QString& current, const QString& next)
    {
        return backend().rpc(QStringLiteral("kobu_change_admin_passcode"),
                             {{"p_restaurant_id", restaurant}, {"p_current_passcode", current}, {"p_new_passcode", next}});
    }
    QVariant change(const QString& current, const QString& next) { return await(changeCall(current, next)); }
    // Gives true or false for a checked passcode, and throws when the check is locked or the user
    // may not try. The name picks which of the two verify procedures is called, since both take
    // the same parameters.
    QVariant verify(const QString& passcode, const QString& name = QStringLiteral("verify_branding_admin_passcode"))
    {
        return await(backend().rpc(name, {{"p_restaurant_id", restaurant}, {"p_passcode", passcode}}));
    }
    QString status(const QString& orderId)
    {
        // Read through service() and not as the acting user, so the check of the stored status
        // does not depend on what that user may see.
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
    // The refused call must leave the order as it was. The same order is then cancelled with the
    // default passcode, which shows that the passcode alone made the difference.
    EXPECT_EQ(status(order), QStringLiteral("pending"));
    await(cancel(order, QStringLiteral("7316")));
    EXPECT_EQ(status(order), QStringLiteral("cancelled"));
}

TEST_F(PasscodeProceduresTest, StoredPasscodeReplacesTheDefault)
{
    actAs(admin);
    EXPECT_EQ(change(QStringLiteral("7316"), QStringLiteral("4321")), QVariant(true));
    EXPECT_EQ(verify(QStringLiteral("4321")), QVariant(true));
    // Once a passcode is stored the default stops working, so the two are never valid side by
    // side. The last check asks the other procedure, which must answer from the same stored
    // passcode.
    EXPECT_EQ(verify(QStringLiteral("7316")), QVariant(false));
    EXPECT_EQ(verify(QStringLiteral("4321"), QStringLiteral("verify_restaurant_admin_passcode")), QVariant(true));
}

TEST_F(PasscodeProceduresTest, PasscodeChangesOnlyWithTheCurrentOneAndFourDigits)
{
    const QString manager = createMember(restaurant, QStringLiteral("manager"));
    actAs(manager);
    // The new passcode is well formed here, so only the wrong current one can be the reason for
    // the refusal. It costs the manager one wrong try.
    EXPECT_EQ(refusalOf(changeCall(QStringLiteral("1111"), QStringLiteral("4321"))), QStringLiteral("Current passcode is incorrect."));
    // The current passcode is right in all six calls, so only the new one is at fault. It must be
    // exactly four ASCII digits: a leading space is not trimmed, and the digits of another script
    // are refused too, which is why the text goes through fromUtf8. If these counted as wrong
    // tries, the manager would be locked after the fourth (1 + 4 = 5) and the verify below would
    // throw.
    for (const char* wrong : {"12a4", "123", "12345", "", " 1234", "١٢٣٤"})
        EXPECT_EQ(refusalOf(changeCall(QStringLiteral("7316"), QString::fromUtf8(wrong))),
                  QStringLiteral("Enter a new 4-digit numeric passcode."))
            << wrong;
    EXPECT_EQ(verify(QStringLiteral("7316")), QVariant(true));
    // A passcode is text and not a number: "0042" must keep its leading zeros and still be four
    // digits long.
    EXPECT_EQ(change(QStringLiteral("7316"), QStringLiteral("0042")), QVariant(true));
    EXPECT_EQ(verify(QStringLiteral("0042")), QVariant(true));

    // Only the roles that reach the branding page change it.
    for (const QString& role : {QStringLiteral("cook"), QStringLiteral("waiter")}) {
        // These users send the right current passcode and a valid new one, so their role is the
        // only ground left for the refusal.
        actAs(createMember(restaurant, role));
        const QString message = refusalOf(changeCall(QStringLiteral("0042"), QStringLiteral("9999")));
        EXPECT_EQ(message, QStringLiteral("Only an admin or manager can change the admin passcode.")) << role.toStdString();
    }
    actAs(createMember(createRestaurant(QStringLiteral("Elsewhere")), QStringLiteral("admin")));
    // An admin, but of another restaurant. Only the refusal is checked here, not its wording; the
    // verify below shows that 0042 still holds after all the refused changes.
    refusalOf(changeCall(QStringLiteral("0042"), QStringLiteral("9999")));
    actAs(admin);
    EXPECT_EQ(verify(QStringLiteral("0042")), QVariant(true));
}

TEST_F(PasscodeProceduresTest, BrandingWritesNeverSetOrClearThePasscode)
{
    const QString manager = createMember(restaurant, QStringLiteral("manager"));
    actAs(manager);
    // Upserts on restaurant_id, so the same call inserts the branding row when there is none and
    // updates it otherwise. Both cases are needed below.
    const auto branding = [&](const Row& row) {
        return backend().from(QStringLiteral("restaurant_branding")).upsert({row}, QStringLiteral("restaurant_id"));
    };
    // A new passcode without the old one, or a blank one, is refused with the whole write.
    EXPECT_THROW(await(branding({{"restaurant_id", restaurant}, {"restaurant_name", "A"}, {"cancel_override_passcode", "1234"}})),
                 BackendError);
    // The name "A" was sent in the same row as the passcode. No row at all may be left, or a
    // refused write would have been saved in part.
    EXPECT_TRUE(await(service(QStringLiteral("restaurant_branding")).select().execute()).isEmpty());
    EXPECT_EQ(change(QStringLiteral("7316"), QStringLiteral("4321")), QVariant(true));
    // Even the right one: a write that compared would let anyone guess it, unthrottled.
    for (const char* sent : {"", "7316", "1234", "4321"}) {
        // The four values are a blank, the default, a wrong passcode and the one now in force. All
        // must fail alike, since a difference between them would tell the sender which one is
        // right.
        EXPECT_THROW(await(branding({{"restaurant_id", restaurant}, {"restaurant_name", "B"}, {"cancel_override_passcode", sent}})),
                     BackendError)
            << sent;
        // The same column sent by a plain update, which is another way into the table and must
        // refuse it as the upsert does.
        EXPECT_THROW(await(backend().from(QStringLiteral("restaurant_branding"))
                               .eq(QStringLiteral("restaurant_id"), restaurant)
                               .update({{"cancel_override_passcode", sent}})),
                     BackendError)
            << sent;
    }
    // Without the passcode column the write goes through and must leave the passcode alone. Had it
    // been cleared, the default 7316 would work again, which the last check rules out.
    await(branding({{"restaurant_id", restaurant}, {"restaurant_name", "D"}}));
    EXPECT_EQ(await(service(QStringLiteral("restaurant_branding")).select(QStringLiteral("restaurant_name")).single()).value("restaurant_name"),
              QStringLiteral("D"));
    EXPECT_EQ(verify(QStringLiteral("4321")), QVariant(true));
    EXPECT_EQ(verify(QStringLiteral("7316")), QVariant(false));
}

TEST_F(PasscodeProceduresTest, WrongTriesLockOnlyThatUserInThatRestaurantForFifteenMinutes)
{
    const QString manager = createMember(restaurant, QStringLiteral("manager"));
    actAs(manager);
    // Five wrong tries are still answered with false; the lock shows from the next call on.
    for (int attempt = 0; attempt < 5; ++attempt)
        EXPECT_EQ(verify(QStringLiteral("2222")), QVariant(false));
    // The sixth try is locked even with the right passcode.
    const QString locked = lockOf(backend().rpc(QStringLiteral("verify_branding_admin_passcode"),
                                                {{"p_restaurant_id", restaurant}, {"p_passcode", "7316"}}));
    EXPECT_EQ(locked, QStringLiteral("Too many wrong passcode attempts. Try again in 15 minutes."));

    // The admin of the same restaurant is not locked out by the manager.
    actAs(admin);
    const QString order = newOrder();
    // Four wrong tries, one short of the limit of five, so the right passcode still works on the
    // fifth call. The tries go through the cancel procedure, which refuses a wrong passcode
    // instead of answering false.
    for (int attempt = 0; attempt < 4; ++attempt)
        refusalOf(cancel(order, QStringLiteral("1111")));
    await(cancel(order, QStringLiteral("7316")));
    EXPECT_EQ(status(order), QStringLiteral("cancelled"));

    // The manager's own tries elsewhere are not locked either.
    const QString other = createRestaurant(QStringLiteral("Other"));
    // The same user in a second restaurant: the lock belongs to the pair of user and restaurant,
    // not to the user alone.
    addMember(other, manager, QStringLiteral("manager"));
    actAs(manager);
    EXPECT_EQ(await(backend().rpc(QStringLiteral("verify_branding_admin_passcode"), {{"p_restaurant_id", other}, {"p_passcode", "7316"}})),
              QVariant(true));

    // Advances add up: after 14 of the 15 minutes one is left, and the text uses the singular for
    // it.
    useManualClock().advance(14 * 60 * 1000);
    EXPECT_EQ(lockOf(backend().rpc(QStringLiteral("verify_branding_admin_passcode"), {{"p_restaurant_id", restaurant}, {"p_passcode", "7316"}})),
              QStringLiteral("Too many wrong passcode attempts. Try again in 1 minute."));
    // Now 14 minutes and 61 seconds have passed, one second beyond the fifteen minutes, and the
    // right passcode is accepted again.
    useManualClock().advance(61 * 1000);
    EXPECT_EQ(verify(QStringLiteral("7316")), QVariant(true));
}

TEST_F(PasscodeProceduresTest, EveryFailedPasscodeCheckIsAudited)
{
    const QString manager = createMember(restaurant, QStringLiteral("manager"));
    actAs(manager);
    for (int attempt = 0; attempt < 6; ++attempt) {
        // The first five calls answer false and the sixth throws because the check is locked. The
        // error is swallowed so that the loop runs on: the locked try must be logged as well.
        try {
            verify(QStringLiteral("5555"));
        } catch (const BackendError&) {
        }
    }
    // The manager is locked by now, so the other two procedures are tried as the admin. This also
    // gives the log two different actors to tell apart.
    actAs(admin);
    refusalOf(changeCall(QStringLiteral("8888"), QStringLiteral("1234")));
    refusalOf(cancel(newOrder(), QStringLiteral("9999")));
    // A successful check leaves no entry, so the log holds 6 tries of the manager, 1 failed change
    // and 1 failed cancel: 8 in all.
    await(cancel(newOrder(), QStringLiteral("7316")));

    const Rows entries = await(service(QStringLiteral("audit_logs")).select().eq(QStringLiteral("restaurant_id"), restaurant).execute());
    // Fatal on purpose, because the code below reads entries 5 and 6 by index. The indexes also
    // count on the rows coming back in the order of the calls.
    ASSERT_EQ(entries.size(), 8);
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const Row& entry = entries.at(i);
        EXPECT_EQ(entry.value("action"), QStringLiteral("security.admin_passcode.failed"));
        EXPECT_EQ(entry.value("user_id"), i < 6 ? manager : admin);
        EXPECT_EQ(entry.value("actor_role"), i < 6 ? QStringLiteral("manager") : QStringLiteral("admin"));
        // The columns that can hold free text or nested data are written out as one JSON text, so
        // a typed passcode is found however deep it sits. The list includes 1234, the new passcode
        // of the refused change, which must not be logged either.
        const QByteArray written = QJsonDocument::fromVariant(QVariantList{entry.value("summary"), entry.value("old_data"),
                                                                           entry.value("new_data"), entry.value("metadata"),
                                                                           entry.value("details")})
                                       .toJson();
        for (const char* typed : {"5555", "8888", "9999", "1234"})
            EXPECT_FALSE(written.contains(typed)) << written.toStdString();
    }
    // Entry 5 is the sixth try of the manager. Its reason tells a locked try from one that was
    // compared and found wrong.
    EXPECT_EQ(entries.at(5).value("metadata").toMap().value("reason"), QStringLiteral("locked"));
    EXPECT_EQ(entries.at(6).value("metadata").toMap().value("procedure"), QStringLiteral("kobu_change_admin_passcode"));
}

// The client decides from the text alone whether to report a wrong passcode. A refusal for role,
// payment or a missing order must therefore not contain those words, or the user would be told to
// retype a passcode that was right.
TEST_F(PasscodeProceduresTest, OtherRefusalsAvoidThePasscodeWords)
{
    const QString order = newOrder();
    const QString paid = newOrder(true);
    const QString stranger = createMember(createRestaurant(QStringLiteral("Elsewhere")), QStringLiteral("admin"));
    // All cases send the right passcode, so the refusal comes from the user or the order. A
    // stranger gets the same text for an existing order as the admin gets for an unknown id, so
    // the answer does not reveal that the order exists.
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

// Only the screens of admins and managers ask for the passcode, so only
// they may try one: a cook or waiter account is no extra guesser.
TEST_F(PasscodeProceduresTest, OnlyTheRolesWhoseScreensAskMayTryThePasscode)
{
    // Has no membership in the restaurant; being a platform admin is the only thing that lets this
    // user try.
    const QString platformAdmin = createUser(QStringLiteral("ops@example.test"));
    addPlatformAdmin(platformAdmin);
    struct Case {
        QString user;
        const char* outcome;
    } cases[] = {
        {admin, "<accepted>"},
        {createMember(restaurant, QStringLiteral("manager")), "<accepted>"},
        {createMember(restaurant, QStringLiteral("owner")), "<accepted>"},
        {platformAdmin, "<accepted>"},
        {createMember(restaurant, QStringLiteral("cook")), "Only Owner/Admin or Manager can unlock branding."},
        {createMember(restaurant, QStringLiteral("waiter")), "Only Owner/Admin or Manager can unlock branding."},
    };
    for (const Case& c : cases) {
        actAs(c.user);
        for (const char* name : {"verify_branding_admin_passcode", "verify_restaurant_admin_passcode"}) {
            // The passcode 1111 is wrong, but a verify procedure answers that with false and no
            // error. The outcome "<accepted>" therefore means that the user was allowed to try,
            // not that the passcode was right. Two tries per user also stay below the five that
            // would lock.
            const QString outcome = refusalText(backend().rpc(QLatin1String(name), {{"p_restaurant_id", restaurant}, {"p_passcode", "1111"}}));
            EXPECT_EQ(outcome, QLatin1String(c.outcome)) << name;
            EXPECT_FALSE(readsAsPasscodeFailure(outcome)) << outcome.toStdString();
        }
    }
    // The refused calls tried nothing: four callers, two wrong tries each.
    EXPECT_EQ(await(service(QStringLiteral("audit_logs")).eq(QStringLiteral("action"), QStringLiteral("security.admin_passcode.failed")).execute())
                  .size(),
              8);
}

// Many members guessing together lock the check for the whole restaurant,
// whoever asks next and with the right passcode too, until the lock ends or
// a platform administrator resets the passcode.
TEST_F(PasscodeProceduresTest, WrongTriesOfAllMembersTogetherLockTheRestaurant)
{
    const QString platformAdmin = createUser(QStringLiteral("ops@example.test"));
    addPlatformAdmin(platformAdmin);
    const QString otherRestaurant = createRestaurant(QStringLiteral("Elsewhere"));
    const QString otherAdmin = createMember(otherRestaurant, QStringLiteral("admin"));
    const QString restaurantText = QStringLiteral("Too many wrong passcode attempts at this restaurant. Try again in %1 minutes.");
    // New managers are made for every round, because one member alone is locked after five wrong
    // tries and could not reach the restaurant's limit.
    const auto guessTogether = [&](int managers) { guessPasscodeAsNewManagers(*this, restaurant, managers); };
    struct Case {
        const char* lifted;
        // The step that must end the lock. The two rows share the rest of the loop, so both ways
        // must leave the restaurant in the same usable state.
        std::function<void()> lift;
    } cases[] = {
        {"by fifteen minutes", [&] { useManualClock().advance(15 * 60 * 1000); }},
        {"by a platform administrator's reset", [&] {
             actAs(platformAdmin);
             await(backend().rpc(QStringLiteral("kobu_super_admin_reset_admin_passcode"), {{"p_restaurant_id", restaurant}}));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lifted);
        guessTogether(4);
        actAs(admin);
        const QString order = newOrder();
        // The admin has made no wrong try, so this lock can only come from the others' tries. Its
        // text names the restaurant, unlike the lock of a single user.
        EXPECT_EQ(lockOf(cancel(order, QStringLiteral("7316"))), restaurantText.arg(15));
        useManualClock().advance(60 * 1000);
        EXPECT_EQ(lockOf(backend().rpc(QStringLiteral("verify_restaurant_admin_passcode"), {{"p_restaurant_id", restaurant}, {"p_passcode", "7316"}})),
                  restaurantText.arg(14));
        // Clearing order data asks for the passcode too, so it must meet the same lock. One minute
        // has passed since the lock began, hence 14 minutes left.
        EXPECT_EQ(lockOf(backend().rpc(QStringLiteral("clear_restaurant_order_data"),
                                       {{"p_restaurant_id", restaurant}, {"p_start_date", "2020-01-01T00:00:00.000Z"},
                                        {"p_end_date", "2020-01-02T00:00:00.000Z"}, {"p_admin_passcode", "7316"}})),
                  restaurantText.arg(14));
        EXPECT_EQ(status(order), QStringLiteral("pending"));
        // Another restaurant's check is its own.
        actAs(otherAdmin);
        EXPECT_EQ(await(backend().rpc(QStringLiteral("verify_branding_admin_passcode"), {{"p_restaurant_id", otherRestaurant}, {"p_passcode", "7316"}})),
                  QVariant(true));
        // In the first case 1 + 15 = 16 minutes have passed by now. In the second only one has, so
        // the reset alone must have lifted the lock.
        c.lift();
        actAs(admin);
        EXPECT_EQ(verify(QStringLiteral("7316")), QVariant(true));
        await(cancel(order, QStringLiteral("7316")));
        EXPECT_EQ(status(order), QStringLiteral("cancelled"));
    }

    // A new passcode starts the count again: 19 wrong tries, a change, and
    // the next wrong ones are counted afresh.
    guessTogether(3);
    // Three managers made 15 wrong tries, and a fourth adds 4, one short of the five that would
    // lock this user: 19 for the restaurant.
    actAs(createMember(restaurant, QStringLiteral("manager")));
    for (int attempt = 0; attempt < 4; ++attempt)
        EXPECT_EQ(verify(QStringLiteral("0000")), QVariant(false));
    actAs(admin);
    EXPECT_EQ(change(QStringLiteral("7316"), QStringLiteral("2580")), QVariant(true));
    // Five more wrong tries. Had the 19 been kept, the count would pass the 20 tries of four
    // managers and the check below would be locked; counted afresh it stands at 5.
    guessTogether(1);
    actAs(admin);
    EXPECT_EQ(verify(QStringLiteral("2580")), QVariant(true));
}

TEST_F(PasscodeProceduresTest, AuditEntryCarriesTheStoresActorColumns)
{
    const QString owner = createMember(restaurant, QStringLiteral("owner"));
    const QString cook = createMember(restaurant, QStringLiteral("cook"));
    const QString platformAdmin = createUser(QStringLiteral("ops@example.test"));
    addPlatformAdmin(platformAdmin);
    // The role expected in the log is not in every case the one of the membership: an owner is
    // logged as "admin", and a platform admin, who has no membership here, as "super_admin".
    struct Case {
        QString user;
        QString role;
        bool platformAdmin;
    } cases[] = {{owner, QStringLiteral("admin"), false}, {cook, QStringLiteral("cook"), false}, {platformAdmin, QStringLiteral("super_admin"), true}};
    // The role and address sent by the client claim another actor. They are kept as metadata only,
    // while the actor columns must come from the store's own record of the signed-in user.
    const QVariantMap metadata{{"source", "user_action"}, {"client_actor_role", "admin"}, {"client_actor_email", "forged@example.test"}};
    for (const Case& c : cases) {
        actAs(c.user);
        await(backend().rpc(QStringLiteral("kobu_write_audit_log"),
                            {{"p_restaurant_id", restaurant}, {"p_action", "order.cancelled"}, {"p_entity_type", ""},
                             {"p_entity_id", ""}, {"p_entity_label", "ORD-1"}, {"p_summary", "Cancelled"},
                             {"p_old_data", QVariant()}, {"p_new_data", QVariantMap{{"status", "cancelled"}}}, {"p_metadata", metadata}}));
        // Each user writes one entry in this test, so the user's id is enough to find it.
        const Row entry = await(service(QStringLiteral("audit_logs")).select().eq(QStringLiteral("user_id"), c.user).single());
        EXPECT_EQ(entry.value("actor_role"), c.role);
        const QString email = await(service(QStringLiteral("auth_users")).select(QStringLiteral("email")).eq(QStringLiteral("id"), c.user).single())
                                  .value("email")
                                  .toString();
        EXPECT_EQ(entry.value("actor_email"), email);
        // The call sent empty strings for both entity fields: an empty type is stored as "general"
        // and an empty id as null.
        EXPECT_EQ(entry.value("entity_type"), QStringLiteral("general"));
        EXPECT_TRUE(entry.value("entity_id").isNull());
        // A platform administrator's entry says so beside what the client sent.
        QVariantMap expectedMetadata = metadata;
        if (c.platformAdmin)
            expectedMetadata.insert(QStringLiteral("actor_platform_admin"), true);
        EXPECT_EQ(entry.value("metadata"), expectedMetadata);
        EXPECT_EQ(entry.value("new_data"), QVariantMap({{"status", "cancelled"}}));
        EXPECT_FALSE(entry.value("created_at").toString().isEmpty());
    }
}

TEST_F(PasscodeProceduresTest, AuditLogRefusesStrangersAndUnknownParameters)
{
    actAs(createMember(createRestaurant(QStringLiteral("Elsewhere")), QStringLiteral("admin")));
    // Only the fact of the refusal matters here. The count at the end shows that it was not
    // written either.
    refusalOf(backend().rpc(QStringLiteral("kobu_write_audit_log"), {{"p_restaurant_id", restaurant}, {"p_action", "x"}}));
    actAs(admin);
    // A parameter the procedure does not know is refused by name instead of being dropped. The
    // caller thus learns that it cannot name the user an entry is logged for.
    const QString message = refusalOf(backend().rpc(QStringLiteral("kobu_write_audit_log"),
                                                    {{"p_restaurant_id", restaurant}, {"p_action", "x"}, {"p_user_id", "someone"}}));
    EXPECT_TRUE(message.contains(QStringLiteral("p_user_id"))) << message.toStdString();
    EXPECT_TRUE(await(service(QStringLiteral("audit_logs")).select().execute()).isEmpty());
}

} // namespace
} // namespace kobu::test
