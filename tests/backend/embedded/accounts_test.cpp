/*
 * Checks accounts from sign-up to expiry: the workspace a new owner gets, refused and locked
 * sign-ins, sessions kept across restarts, and password changes. AccountsTest keeps one database
 * file in a temporary folder, and open() builds a fresh backend over it, so calling it again acts
 * as a restart. Tests must call open() before they use backend(). Saved sessions live in the
 * preferences, not in the database file, and the fixture's clock moves lockouts and expiry along
 * without waiting. StoreAccountsTest repeats the lockout on the shared backend fixture.
 */
#include "backend/embedded/embedded_backend.h"
#include "tests/support/backend_fixture.h"
#include "tests/support/served_backend.h"
#include "tests/support/test_support.h"

#include <QTemporaryDir>

#include <memory>

namespace kobu::test {
namespace {

class AccountsTest : public ClockFixture {
public:
    void SetUp() override
    {
        ClockFixture::SetUp();
        // A fatal failure here makes GoogleTest skip the test body, so no test runs without a
        // folder for its database.
        ASSERT_TRUE(folder.isValid());
    }
    // Taken down from the outside in: first the global pointer, so nothing reaches a dying
    // backend, then pending events, then the server, which refers to the backend, and then the
    // backend itself.
    void TearDown() override
    {
        setBackend(nullptr);
        processEvents();
        served.reset();
        backendInUse.reset();
        ClockFixture::TearDown();
    }

    // A backend over the same database file each time, like a restarted
    // program; in a remote run, a new server and client over it.
    EmbeddedBackend& open()
    {
        setBackend(nullptr);
        served.reset();
        // Reset before the new one is built. A plain assignment would construct the new backend
        // first, and two would have the same file open for a moment.
        backendInUse.reset();
        backendInUse = std::make_unique<EmbeddedBackend>(folder.filePath(QStringLiteral("kobu.sqlite3")));
        if (remoteBackendWanted()) {
            RemoteOptions options = quickRemoteOptions();
            // Without this the remote client would not keep its session over a restart, which the
            // tests of restored sessions rely on.
            options.persistSession = true;
            served = std::make_unique<ServedBackend>(*backendInUse, options);
            setBackend(&served->client());
        } else {
            setBackend(backendInUse.get());
        }
        // The embedded store is returned even in a remote run, so a test can prepare and inspect
        // rows directly while backend() goes through the server.
        return *backendInUse;
    }
    // When no session comes back the failure is recorded and an empty session returned, so the
    // test goes on without reading an empty optional.
    Session signUp(const QString& email, const QString& password, const QVariantMap& metadata = {})
    {
        const std::optional<Session> session = await(backend().auth().signUp(email, password, metadata));
        EXPECT_TRUE(session.has_value());
        return session.value_or(Session{});
    }
    // Returns the message of the refusal. A sign-in that succeeds is recorded as a failure and
    // gives an empty string; errors other than BackendError pass through to the test.
    QString signInRefusal(const QString& email, const QString& password)
    {
        try {
            await(backend().auth().signInWithPassword(email, password));
        } catch (const BackendError& error) {
            return error.message();
        }
        ADD_FAILURE() << "signed in";
        return {};
    }

    // Declared first and so destroyed last: the folder is removed only after the backend has let
    // go of the file in it.
    QTemporaryDir folder;
    std::unique_ptr<EmbeddedBackend> backendInUse;
    std::unique_ptr<ServedBackend> served;
};

TEST_F(AccountsTest, SignUpCreatesTheOwnersWorkspaceAndSignInWorksAfterwards)
{
    open();
    QStringList events;
    // Connected after open(), because each open() puts another backend, with another Auth object,
    // in place.
    QObject::connect(&backend().auth(), &Auth::sessionChanged, [&](const QString& event) { events.append(event); });
    // The spaces and capitals are deliberate: the address must be stored trimmed and in lower
    // case, as the next check shows.
    const Session created = signUp(QStringLiteral(" Owner@Example.test "), QStringLiteral("secret1"),
                                   {{"restaurant_name", "Spice Route"}, {"restaurant_slug", "spice-route"}});
    EXPECT_EQ(created.user.email, QStringLiteral("owner@example.test"));
    EXPECT_EQ(created.user.userMetadata.value("restaurant_name"), QStringLiteral("Spice Route"));
    EXPECT_FALSE(created.accessToken.isEmpty());

    // The new owner sees the restaurant and their admin membership through the rules.
    const Rows restaurants = await(backend().from(QStringLiteral("restaurants")).select(QStringLiteral("id, name, slug")).execute());
    ASSERT_EQ(restaurants.size(), 1);
    EXPECT_EQ(restaurants.at(0).value("slug"), QStringLiteral("spice-route"));
    // No filter is needed: the rules leave the owner one membership, and single() relies on that.
    const Row member = await(backend().from(QStringLiteral("restaurant_members")).select(QStringLiteral("role, user_id, is_active")).single());
    EXPECT_EQ(member.value("role"), QStringLiteral("admin"));
    EXPECT_EQ(member.value("user_id"), created.user.id);
    const Row branding = await(backend().from(QStringLiteral("restaurant_branding")).select(QStringLiteral("restaurant_name")).single());
    EXPECT_EQ(branding.value("restaurant_name"), QStringLiteral("Spice Route"));

    await(backend().auth().signOut());
    EXPECT_FALSE(backend().auth().currentSession().has_value());
    const Session session = await(backend().auth().signInWithPassword(QStringLiteral("owner@example.test"), QStringLiteral("secret1")));
    EXPECT_EQ(session.user.id, created.user.id);
    // The account is the same, but each sign-in gets a token of its own.
    EXPECT_NE(session.accessToken, created.accessToken);
    EXPECT_EQ(backend().auth().currentSession()->user.id, created.user.id);
    // Lets signals that are still queued arrive before the list is compared.
    processEvents();
    EXPECT_EQ(events, (QStringList{"signedIn", "signedOut", "signedIn"}));

    // A second owner with the same slug gets a free one.
    await(backend().auth().signOut());
    signUp(QStringLiteral("second@example.test"), QStringLiteral("secret2"), {{"restaurant_name", "Spice Route"}, {"restaurant_slug", "spice-route"}});
    const Row second = await(backend().from(QStringLiteral("restaurants")).select(QStringLiteral("slug")).single());
    // The name may repeat but the slug may not, so the second restaurant gets a number at the end.
    // The query sees one row because the first owner's restaurant is hidden from this user.
    EXPECT_EQ(second.value("slug"), QStringLiteral("spice-route-2"));
}

// Rows that wait for an address (an older database's, made before codes)
// are taken by no sign-up: an address proves nothing, and the person it
// waits for needs a code made for it.
TEST_F(AccountsTest, AnAddressRowsWaitForIsNotSignedUpWithoutACode)
{
    EmbeddedBackend& store = open();
    // Rows are written through service(), since there is no user yet. The two that follow carry an
    // address but no user_id, which is what makes them wait for someone.
    const QString restaurant = await(store.service().from(QStringLiteral("restaurants")).insert(Row{{"name", "Kitchen"}, {"slug", "kitchen"}}))
                                   .value(0)
                                   .value("id")
                                   .toString();
    await(store.service().from(QStringLiteral("restaurant_members")).insert(Row{{"restaurant_id", restaurant}, {"email", "cook@example.test"}, {"role", "cook"}}));
    await(store.service().from(QStringLiteral("platform_admins")).insert(Row{{"email", "ops@example.test"}, {"role", "super_admin"}}));
    // One address waits in a membership, the other among the platform admins. Different capitals
    // and a trailing space show that the address is normalised before it is looked up.
    for (const QString& email : {QStringLiteral("Cook@example.test"), QStringLiteral("OPS@example.test ")}) {
        SCOPED_TRACE(email.toStdString());
        clock.advance(60 * 1000);
        try {
            await(backend().auth().signUp(email, QStringLiteral("secret1"), {{"restaurant_name", "Ignored"}, {"restaurant_slug", "ignored"}}));
            ADD_FAILURE() << "signed up";
        } catch (const BackendError& error) {
            EXPECT_EQ(error.message(), QStringLiteral("An invitation waits for this email address. Enter the invitation code you were "
                                                      "given to sign up with it."));
        }
        EXPECT_FALSE(backend().auth().currentSession().has_value());
    }
    // The refusal must leave nothing half done: no account, no second restaurant from the
    // metadata, and both waiting rows still without a user.
    EXPECT_TRUE(await(store.service().from(QStringLiteral("auth_users")).select(QStringLiteral("id")).execute()).isEmpty());
    EXPECT_EQ(await(store.service().from(QStringLiteral("restaurants")).select(QStringLiteral("id")).execute()).size(), 1);
    EXPECT_TRUE(await(store.service().from(QStringLiteral("restaurant_members")).select(QStringLiteral("user_id")).single()).value("user_id").isNull());
    EXPECT_TRUE(await(store.service().from(QStringLiteral("platform_admins")).select(QStringLiteral("user_id")).single()).value("user_id").isNull());
}

// The same on the store of every kind (SQLite, PostgreSQL, behind a server):
// wrong passwords are counted, and the fifth locks the address.
class StoreAccountsTest : public BackendFixture {
};

TEST_F(StoreAccountsTest, WrongPasswordsLockTheAddress)
{
    useManualClock();
    await(backend().auth().signUp(QStringLiteral("owner@example.test"), QStringLiteral("secret1"), {}));
    await(backend().auth().signOut());
    // Returns a marker instead of throwing when the sign-in works, so that refusals and the final
    // success can be compared in the same way. The address is spelled with a capital to show that
    // the count does not depend on case.
    const auto refusal = [](const QString& password) -> std::string {
        try {
            await(backend().auth().signInWithPassword(QStringLiteral("Owner@example.test"), password));
        } catch (const BackendError& error) {
            return error.message().toStdString();
        }
        return "<signed in>";
    };
    // All five wrong guesses get the ordinary answer, the fifth included. The lock shows on the
    // sixth attempt, which is refused although its password is right.
    for (int attempt = 0; attempt < 5; ++attempt)
        EXPECT_EQ(refusal(QStringLiteral("guess")), "Invalid login credentials") << attempt;
    EXPECT_EQ(refusal(QStringLiteral("secret1")), "Too many sign-in attempts. Try again in 30 seconds.");
    // Exactly the 30 seconds named in the message, so the address must open again at that moment
    // and not one step later.
    useManualClock().advance(30 * 1000);
    EXPECT_EQ(refusal(QStringLiteral("secret1")), "<signed in>");
}

TEST_F(AccountsTest, RefusalsDoNotTellWhichPartWasWrong)
{
    open();
    signUp(QStringLiteral("owner@example.test"), QStringLiteral("secret1"));
    await(backend().auth().signOut());
    const QString wrongPassword = signInRefusal(QStringLiteral("owner@example.test"), QStringLiteral("secret2"));
    const QString unknownEmail = signInRefusal(QStringLiteral("nobody@example.test"), QStringLiteral("secret1"));
    EXPECT_EQ(wrongPassword, QStringLiteral("Invalid login credentials"));
    // The two answers must be identical, or the message would tell whether an address has an
    // account.
    EXPECT_EQ(unknownEmail, wrongPassword);
    EXPECT_FALSE(backend().auth().currentSession().has_value());

    // Three reasons to refuse a sign-up: an address already taken, though written in capitals, a
    // password of five characters, and text that is not an address.
    EXPECT_THROW(await(backend().auth().signUp(QStringLiteral("OWNER@example.test"), QStringLiteral("another1"), {})), BackendError);
    EXPECT_THROW(await(backend().auth().signUp(QStringLiteral("new@example.test"), QStringLiteral("12345"), {})), BackendError);
    EXPECT_THROW(await(backend().auth().signUp(QStringLiteral("not-an-address"), QStringLiteral("secret1"), {})), BackendError);
}

TEST_F(AccountsTest, RepeatedFailuresForOneAddressAreSlowedDownEvenAcrossARestart)
{
    open();
    signUp(QStringLiteral("owner@example.test"), QStringLiteral("secret1"));
    await(backend().auth().signOut());
    for (int attempt = 0; attempt < 5; ++attempt)
        signInRefusal(QStringLiteral("owner@example.test"), QStringLiteral("guess"));
    // A new backend over the same file: the failures can still count only because they are stored
    // in the database, not held in memory.
    open();
    // The right password is used here, so the refusal can come only from the lock.
    const QString locked = signInRefusal(QStringLiteral("Owner@example.test"), QStringLiteral("secret1"));
    EXPECT_TRUE(locked.startsWith(QStringLiteral("Too many sign-in attempts"))) << locked.toStdString();
    // Other addresses are not held up.
    EXPECT_EQ(signInRefusal(QStringLiteral("other@example.test"), QStringLiteral("guess")), QStringLiteral("Invalid login credentials"));

    clock.advance(31 * 1000);
    await(backend().auth().signInWithPassword(QStringLiteral("owner@example.test"), QStringLiteral("secret1")));
    EXPECT_TRUE(backend().auth().currentSession().has_value());
    // A success forgets the failures.
    await(backend().auth().signOut());
    // One new failure followed by a success: if the earlier five still counted, this one would
    // lock the address again.
    signInRefusal(QStringLiteral("owner@example.test"), QStringLiteral("guess"));
    await(backend().auth().signInWithPassword(QStringLiteral("owner@example.test"), QStringLiteral("secret1")));
}

TEST_F(AccountsTest, SessionIsRestoredByANewBackendAndRefusedAfterSignOut)
{
    // Preferences in a real file, set before the backend is opened, so that the session saved by
    // one backend can be found by the next.
    FilePreferences file(folder.filePath(QStringLiteral("kobu.ini")));
    setPreferences(&file);
    open();
    const Session created = signUp(QStringLiteral("owner@example.test"), QStringLiteral("secret1"));

    open();
    ASSERT_TRUE(backend().auth().currentSession().has_value());
    EXPECT_EQ(backend().auth().currentSession()->user.id, created.user.id);
    EXPECT_EQ(backend().auth().currentSession()->user.email, QStringLiteral("owner@example.test"));
    EXPECT_EQ(await(backend().from(QStringLiteral("restaurants")).select(QStringLiteral("id")).execute()).size(), 1);

    // Copied while still signed in, because signing out clears the saved session; the copy is what
    // gets put back below.
    const QStringList keys = file.keys();
    QVariantMap saved;
    for (const QString& key : keys)
        saved.insert(key, file.value(key));
    await(backend().auth().signOut());
    open();
    EXPECT_FALSE(backend().auth().currentSession().has_value());

    // The old token put back by hand is refused and dropped.
    for (auto it = saved.constBegin(); it != saved.constEnd(); ++it)
        file.setValue(it.key(), it.value());
    open();
    // Restoring the entries is not enough: the sign-out also ended the session in the store, so
    // the token no longer counts, and its leftovers are removed from the file.
    EXPECT_FALSE(backend().auth().currentSession().has_value());
    EXPECT_TRUE(file.keys().isEmpty());
    // The global must not keep pointing at file, which is destroyed when this test returns.
    setPreferences(&prefs);
}

TEST_F(AccountsTest, ExpiredSessionIsDroppedQuietly)
{
    open();
    signUp(QStringLiteral("owner@example.test"), QStringLiteral("secret1"));
    // The cast comes first because the product, 2,678,400,000, does not fit in a 32-bit int.
    clock.advance(qint64(31) * 24 * 3600 * 1000);
    open();
    EXPECT_FALSE(backend().auth().currentSession().has_value());
    // Opening drops the saved token as well, so the next start does not try it again.
    EXPECT_FALSE(prefs.contains(QStringLiteral("auth/access_token")));
}

TEST_F(AccountsTest, PasswordUpdateReplacesTheOldPassword)
{
    open();
    signUp(QStringLiteral("owner@example.test"), QStringLiteral("secret1"));
    // A refused new password leaves the session and the old password as they were, so the next
    // call can still succeed.
    EXPECT_THROW(await(backend().auth().updatePassword(QStringLiteral("short"))), BackendError);
    await(backend().auth().updatePassword(QStringLiteral("better-secret")));
    // Changing the password does not sign the user out; the sign-out that follows is there to try
    // both passwords afresh.
    EXPECT_TRUE(backend().auth().currentSession().has_value());
    await(backend().auth().signOut());
    EXPECT_EQ(signInRefusal(QStringLiteral("owner@example.test"), QStringLiteral("secret1")), QStringLiteral("Invalid login credentials"));
    await(backend().auth().signInWithPassword(QStringLiteral("owner@example.test"), QStringLiteral("better-secret")));
    await(backend().auth().signOut());
    // The new password is long enough, so what is refused here is the call without a session.
    EXPECT_THROW(await(backend().auth().updatePassword(QStringLiteral("whatever1"))), BackendError);
}

} // namespace
} // namespace kobu::test
