/*
 * Exercises sign-in, sign-up, password change and invitation codes through the widgets or their
 * state object, against the fixture's store. The usual path is to seed accounts and restaurants,
 * choose who is signed in, build an AuthGate, call settle() so that queued store calls and their
 * follow-ups finish, and then check which page the gate holds. Time comes from the fixture's
 * manual clock, so the minimum splash of a restaurant user ends when a test advances it by 3000.
 * After a sign-in or sign-out the page is fetched from the gate again, because it may have been
 * replaced. Some tests skip the gate and work on LoginPage or LoginPageState directly.
 */
#include "app/features/admin_shell/ui/admin_shell.h"
#include "app/features/auth/ui/auth_gate.h"
#include "app/features/auth/ui/invitation_prompt_dialog.h"
#include "app/features/auth/ui/login_page.h"
#include "app/features/auth/login_page_state.h"
#include "app/features/auth/ui/restaurant_access_gate.h"
#include "app/features/auth/ui/splash_screen.h"
#include "app/features/super_admin/ui/super_admin_page.h"
#include "app/shared/theme/theme_mode.h"
#include "tests/app/features/auth/app_fixture.h"
#include "tests/support/served_backend.h"
#include "tests/support/test_support.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QPushButton>
#include <QTest>

namespace kobu::test {
namespace {

class AuthFlowTest : public AppFixture {
protected:
    template <typename T>
    T* accessPage(AuthGate& gate)
    {
        // Pages nest two deep: the gate holds a RestaurantAccessGate, which holds the page wanted
        // here. The result is null both when the gate is elsewhere, such as on the login page, and
        // when the inner page has another type, so one null check covers both.
        auto* access = qobject_cast<RestaurantAccessGate*>(gate.page());
        return access ? qobject_cast<T*>(access->page()) : nullptr;
    }

    // No filter is applied, so a count taken from this includes the rows that the test's own setup
    // made.
    Rows rows(const QString& table) { return await(service(table).execute()); }

    // A failed ASSERT leaves just this helper, not the test that called it, and needs a void
    // return type. The test then runs on with the field unfilled, so look at the first failure in
    // the output.
    static void type(LoginPage* page, const QString& field, const QString& text)
    {
        QLineEdit* edit = page->field(field);
        ASSERT_NE(edit, nullptr) << field.toStdString();
        // Clearing first makes the text replace what an earlier attempt left. Key clicks are used
        // rather than setText() so that the input passes through the same limits and edit signals
        // as a user's typing.
        edit->clear();
        QTest::keyClicks(edit, text);
    }

    static void press(LoginPage* page, const QString& card, const QString& button)
    {
        // The login, sign-up and change-password cards each have a button named "primaryButton",
        // so the button is looked up inside the named card. A search over the whole page could
        // press the one on another card.
        auto* box = page->findChild<QWidget*>(card);
        ASSERT_NE(box, nullptr) << card.toStdString();
        auto* target = box->findChild<QPushButton*>(button);
        ASSERT_NE(target, nullptr) << button.toStdString();
        // click() does nothing on a disabled button, so a form that is still busy would show up
        // later as a missing result, not as a failure here.
        target->click();
    }

    // The sign-up card filled in as a user does, from the login card.
    static void signUpWith(LoginPage* page, const QString& restaurantName, const QString& email, const QString& invitationCode = {})
    {
        // This button on the login card switches to the sign-up card, so the helper has to start
        // from the login card. A test that is already on the sign-up card fills in the fields
        // itself.
        press(page, QStringLiteral("kobu-login-card"), QStringLiteral("secondaryButton"));
        type(page, QStringLiteral("signupRestaurantName"), restaurantName);
        type(page, QStringLiteral("signupEmail"), email);
        type(page, QStringLiteral("signupPassword"), QStringLiteral("secret12"));
        type(page, QStringLiteral("signupConfirmPassword"), QStringLiteral("secret12"));
        // Without a code the field is left untouched, not cleared.
        if (!invitationCode.isEmpty())
            type(page, QStringLiteral("signupInvitationCode"), invitationCode);
        press(page, QStringLiteral("kobu-signup-card"), QStringLiteral("primaryButton"));
    }

    // From a fresh sign-in: the splash holds for the minimum, then the shell.
    AdminShell* shellAfterMinimumSplash(AuthGate& gate)
    {
        // The store calls behind the sign-in must finish first, so that the clock is all that
        // still holds the splash. The caller must not have advanced the clock since that sign-in,
        // or the 2999 step below would overshoot.
        settle();
        if (!accessPage<SplashScreen>(gate))
            return nullptr;
        // The two steps pin the boundary: at 2999 ms the splash must still be there, and at 2999 +
        // 1 = 3000 ms it must give way. A splash that ends too early or too late comes back as
        // null, just like a missing shell.
        clock->advance(2999);
        settle();
        if (!accessPage<SplashScreen>(gate))
            return nullptr;
        clock->advance(1);
        settle();
        return accessPage<AdminShell>(gate);
    }
};

TEST_F(AuthFlowTest, NoSessionShowsTheLoginPageInTheSystemTheme)
{
    // A dark appearance remembered for some address must not be applied while nobody is signed in,
    // so the mode stays at the System value set by the fixture.
    prefs.setValue(QStringLiteral("kobu_appearance_email_someone@example.test"), QStringLiteral("dark"));
    AuthGate gate;
    settle();
    EXPECT_NE(qobject_cast<LoginPage*>(gate.page()), nullptr);
    EXPECT_EQ(koBuThemeModeNotifier().value(), ThemeMode::System);
}

TEST_F(AuthFlowTest, MemberReachesTheShellOnlyAfterTheMinimumSplash)
{
    const QString restaurant = createRestaurant(QStringLiteral("Spice Route"));
    // The session is in place before the gate is built, so this covers a start with somebody
    // already signed in, without going through the login page.
    actAs(createMember(restaurant, QStringLiteral("manager")));
    AuthGate gate;
    settle();
    auto* splash = accessPage<SplashScreen>(gate);
    ASSERT_NE(splash, nullptr);
    EXPECT_EQ(splash->title(), QStringLiteral("Kobu Admin"));
    EXPECT_EQ(splash->message(), QStringLiteral("Opening your restaurant workspace."));

    // The steps of shellAfterMinimumSplash() are written out here so that a failure shows which
    // side of the 3000 ms boundary broke.
    clock->advance(2999);
    settle();
    EXPECT_NE(accessPage<SplashScreen>(gate), nullptr);
    clock->advance(1);
    settle();
    auto* shell = accessPage<AdminShell>(gate);
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(shell->state().selectedRestaurant()->name, QStringLiteral("Spice Route"));
}

TEST_F(AuthFlowTest, SignUpThenSignInReachTheWorkspaceAfterTheMinimumSplash)
{
    AuthGate gate;
    settle();
    auto* login = qobject_cast<LoginPage*>(gate.page());
    ASSERT_NE(login, nullptr);
    // The address is typed in mixed case here and in lower case at the later sign-in, so both
    // spellings have to lead to the same account.
    signUpWith(login, QStringLiteral("Blue Door Cafe"), QStringLiteral("Owner@BlueDoor.test"));

    AdminShell* shell = shellAfterMinimumSplash(gate);
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(shell->state().selectedRestaurant()->name, QStringLiteral("Blue Door Cafe"));
    EXPECT_EQ(shell->state().profileLabel(), QStringLiteral("Owner/Admin Profile"));

    await(shell->state().signOut());
    settle();
    // Signing out puts up a login page again, so the pointer from before the sign-up is not
    // reused.
    login = qobject_cast<LoginPage*>(gate.page());
    ASSERT_NE(login, nullptr);
    type(login, QStringLiteral("email"), QStringLiteral("owner@bluedoor.test"));
    type(login, QStringLiteral("password"), QStringLiteral("secret12"));
    press(login, QStringLiteral("kobu-login-card"), QStringLiteral("primaryButton"));
    // The second sign-in gets a full minimum of its own. The clock already stands 3000 ms on from
    // the first, so a splash timed from the start of the gate would be gone at the first check.
    shell = shellAfterMinimumSplash(gate);
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(shell->state().selectedRestaurant()->name, QStringLiteral("Blue Door Cafe"));
}

TEST_F(AuthFlowTest, RestaurantNameStopsAtEightyCharactersNotUtf16Units)
{
    // Each of these letters is one character but two UTF-16 units.
    const QString letter = QString::fromUcs4(U"\U0001D4DA");
    // The code point lies above U+FFFF and takes a surrogate pair. Eighty of them make 160 UTF-16
    // units, so a plain QLineEdit maximum length of 80, which counts units, would stop at 40
    // letters.
    ASSERT_EQ(letter.size(), 2);
    // Converting to UCS-4 gives one element per code point, which is the count the limit is about.
    const auto characters = [](const QString& text) { return text.toUcs4().size(); };
    AuthGate gate;
    settle();
    auto* login = qobject_cast<LoginPage*>(gate.page());
    ASSERT_NE(login, nullptr);
    press(login, QStringLiteral("kobu-login-card"), QStringLiteral("secondaryButton"));
    QLineEdit* name = login->field(QStringLiteral("signupRestaurantName"));
    ASSERT_NE(name, nullptr);
    name->setFocus();
    // Typed as an input method commits them, one by one, past the limit.
    for (int i = 0; i < 82; ++i) {
        // Each event commits a whole surrogate pair at once. The loop sends 82, two more than fit,
        // so the last two must be refused without cutting a pair in half.
        QInputMethodEvent typed;
        typed.setCommitString(letter);
        QCoreApplication::sendEvent(name, &typed);
    }
    EXPECT_EQ(characters(name->text()), 80);
    EXPECT_EQ(name->text(), letter.repeated(80));
    // A one-unit letter must be refused as well once 80 characters are in, whatever the number of
    // units.
    QTest::keyClicks(name, QStringLiteral("x"));
    EXPECT_EQ(name->text(), letter.repeated(80));

    // A longer paste keeps its first 80 characters.
    name->clear();
    // The clipboard holds 2 + 120 = 122 characters. Keeping 80 leaves "Ab" and 78 letters, which
    // is 2 + 156 = 158 units, so the cut has to count one-unit and two-unit characters alike.
    QGuiApplication::clipboard()->setText(QStringLiteral("Ab") + letter.repeated(120));
    QTest::keyClick(name, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(name->text(), QStringLiteral("Ab") + letter.repeated(78));

    // The remaining fields are filled in by hand because signUpWith() would retype the name. The
    // sign-up must go through with the longest name the field lets in, and the name must come back
    // whole.
    type(login, QStringLiteral("signupEmail"), QStringLiteral("owner@script.test"));
    type(login, QStringLiteral("signupPassword"), QStringLiteral("secret12"));
    type(login, QStringLiteral("signupConfirmPassword"), QStringLiteral("secret12"));
    press(login, QStringLiteral("kobu-signup-card"), QStringLiteral("primaryButton"));
    AdminShell* shell = shellAfterMinimumSplash(gate);
    ASSERT_NE(shell, nullptr) << login->errorText().toStdString();
    EXPECT_EQ(shell->state().selectedRestaurant()->name, QStringLiteral("Ab") + letter.repeated(78));
}

TEST_F(AuthFlowTest, PasswordChangeEndsSignedOutOnTheLoginCardWithTheNewPasswordInForce)
{
    const QVariantMap metadata{{QStringLiteral("restaurant_name"), QStringLiteral("Green Leaf")},
        {QStringLiteral("restaurant_slug"), QStringLiteral("green-leaf")}};
    // The account and its restaurant are made straight through the backend and signed out again,
    // so that the gate opens on the login card.
    await(backend().auth().signUp(QStringLiteral("chef@greenleaf.test"), QStringLiteral("oldpass1"), metadata));
    await(backend().auth().signOut());
    AuthGate gate;
    settle();
    auto* login = qobject_cast<LoginPage*>(gate.page());
    ASSERT_NE(login, nullptr);
    // The spaces and capitals show that the address is trimmed and put in lower case when it is
    // carried over to the change-password card.
    type(login, QStringLiteral("email"), QStringLiteral(" Chef@GreenLeaf.test "));
    login->findChild<QPushButton*>(QStringLiteral("changePasswordButton"))->click();
    EXPECT_EQ(login->field(QStringLiteral("changeEmail"))->text(), QStringLiteral("chef@greenleaf.test"));
    type(login, QStringLiteral("currentPassword"), QStringLiteral("oldpass1"));
    type(login, QStringLiteral("newPassword"), QStringLiteral("newpass1"));
    type(login, QStringLiteral("confirmNewPassword"), QStringLiteral("newpass1"));
    press(login, QStringLiteral("kobu-change-password-card"), QStringLiteral("primaryButton"));
    settle();

    // The short sign-in of the change never left the login page.
    ASSERT_EQ(gate.page(), login);
    // Changing the password needs a session for a moment, and none may be left once it is done.
    EXPECT_FALSE(store().auth().currentSession().has_value());
    EXPECT_EQ(login->state().modeWord(), QStringLiteral("login"));
    EXPECT_EQ(login->infoText(), QStringLiteral("Password changed. Login with your new password."));
    EXPECT_EQ(login->field(QStringLiteral("email"))->text(), QStringLiteral("chef@greenleaf.test"));
    EXPECT_TRUE(login->field(QStringLiteral("password"))->text().isEmpty());
    EXPECT_TRUE(login->field(QStringLiteral("newPassword"))->text().isEmpty());

    // The email is not typed again: the field still holds the address carried back from the
    // change. The old password has to fail before the new one is tried, which shows that it was
    // replaced and not merely joined by a second one.
    type(login, QStringLiteral("password"), QStringLiteral("oldpass1"));
    press(login, QStringLiteral("kobu-login-card"), QStringLiteral("primaryButton"));
    settle();
    ASSERT_EQ(gate.page(), login);
    EXPECT_FALSE(login->errorText().isEmpty());
    type(login, QStringLiteral("password"), QStringLiteral("newpass1"));
    press(login, QStringLiteral("kobu-login-card"), QStringLiteral("primaryButton"));
    AdminShell* shell = shellAfterMinimumSplash(gate);
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(shell->state().selectedRestaurant()->name, QStringLiteral("Green Leaf"));
}

TEST_F(AuthFlowTest, PlatformAdministratorReachesTheConsoleWithoutTheMinimumWait)
{
    createRestaurant(QStringLiteral("One"));
    const QString admin = createUser(QStringLiteral("root@example.test"));
    addPlatformAdmin(admin);
    actAs(admin);
    AuthGate gate;
    // The clock is never advanced in this test, so reaching the console after settle() alone
    // proves that no minimum wait applies to a platform administrator.
    settle();
    auto* console = accessPage<SuperAdminPage>(gate);
    ASSERT_NE(console, nullptr);
    EXPECT_EQ(console->title(), QStringLiteral("Super Admin"));
    EXPECT_EQ(koBuThemeModeNotifier().value(), ThemeMode::System);
}

// The code a platform administrator's "Add" showed for this address.
QString inviteAs(BackendFixture& fixture, const QString& restaurant, const QString& email, const QString& role)
{
    const QString platformAdmin = fixture.createUser(QStringLiteral("ops-%1@kobu.test").arg(role));
    fixture.addPlatformAdmin(platformAdmin);
    fixture.actAs(platformAdmin);
    const QVariantMap answer = await(backend().rpc(QStringLiteral("kobu_assign_restaurant_member"),
                                                   {{"p_restaurant_id", restaurant}, {"p_email", email}, {"p_role", role}}))
                                   .toMap();
    // Nobody is left signed in, so a gate built next starts at the login page. A test that needs a
    // signed-in person must call actAs() after this helper, not before.
    fixture.actAs({});
    // An answer without the key gives an empty string, so a caller that depends on the code should
    // check for that.
    return answer.value(QStringLiteral("invitation_code")).toString();
}

TEST_F(AuthFlowTest, AnInvitedCookSigningUpWithTheCodeLandsInTheirRestaurant)
{
    const QString restaurant = createRestaurant(QStringLiteral("Spice Route"));
    const QString code = inviteAs(*this, restaurant, QStringLiteral("cook@spiceroute.test"), QStringLiteral("cook"));
    ASSERT_FALSE(code.isEmpty());
    AuthGate gate;
    settle();
    auto* login = qobject_cast<LoginPage*>(gate.page());
    ASSERT_NE(login, nullptr);
    // As read out over the phone: lower case, spaces for dashes.
    signUpWith(login, QStringLiteral("My Own Place"), QStringLiteral("cook@spiceroute.test"),
               code.toLower().replace(QLatin1Char('-'), QLatin1Char(' ')));

    AdminShell* shell = shellAfterMinimumSplash(gate);
    ASSERT_NE(shell, nullptr) << login->errorText().toStdString();
    EXPECT_EQ(shell->state().selectedRestaurant()->name, QStringLiteral("Spice Route"));
    EXPECT_EQ(shell->state().profileLabel(), QStringLiteral("Cook Profile"));
    // The count stays at one because the name typed on the card, "My Own Place", is not made into
    // a restaurant when a code is used.
    EXPECT_EQ(rows(QStringLiteral("restaurants")).size(), 1);
    EXPECT_EQ(gate.findChild<QDialog*>(QStringLiteral("invitationPrompt")), nullptr);
}

// Whoever signs up first with an invited address, without its code, is told
// a code is needed, and nothing is made.
TEST_F(AuthFlowTest, SigningUpWithAnInvitedAddressWithoutItsCodeSaysACodeIsNeeded)
{
    const QString restaurant = createRestaurant(QStringLiteral("Spice Route"));
    const QString code = inviteAs(*this, restaurant, QStringLiteral("waiter@spiceroute.test"), QStringLiteral("waiter"));
    AuthGate gate;
    settle();
    auto* login = qobject_cast<LoginPage*>(gate.page());
    ASSERT_NE(login, nullptr);
    // The capitals differ from the invited address, so the waiting invitation must be found
    // without regard to case.
    signUpWith(login, QStringLiteral("My Own Place"), QStringLiteral("Waiter@SpiceRoute.test"));
    settle();
    EXPECT_EQ(login->errorText(), QStringLiteral("An invitation waits for this email address. Enter the invitation code you were "
                                                 "given to sign up with it."));
    EXPECT_EQ(gate.page(), login);
    EXPECT_FALSE(store().auth().currentSession().has_value());
    EXPECT_EQ(rows(QStringLiteral("auth_users")).size(), 1) << "only the platform administrator who invited";
    EXPECT_EQ(rows(QStringLiteral("restaurants")).size(), 1);

    // With it, the same card takes the waiter in.
    type(login, QStringLiteral("signupInvitationCode"), code);
    // Typing just the code is enough because the refused attempt left the other fields filled in
    // and the sign-up card open.
    press(login, QStringLiteral("kobu-signup-card"), QStringLiteral("primaryButton"));
    AdminShell* shell = shellAfterMinimumSplash(gate);
    ASSERT_NE(shell, nullptr) << login->errorText().toStdString();
    EXPECT_EQ(shell->state().profileLabel(), QStringLiteral("Waiter Profile"));
}

// A server that takes new accounts only with an invitation code refuses a
// sign-up without one: the refusal shows whole, and the code field's hint
// no longer reads as optional there.
TEST_F(AuthFlowTest, AnInvitationOnlyServerSaysSoInFullAndTheCodeFieldSaysItIsRequired)
{
    // The server works on the same store that rows() reads, so the final count sees whatever a
    // sign-up through it had made.
    KobuServer server(store());
    ServerSettings settings;
    // Port 0 asks for any free port, so test runs do not collide. The actual address is then read
    // from the server, which must be listening first.
    settings.port = 0;
    ASSERT_EQ(server.listen(settings), QString());
    RemoteBackend terminal(server.url(), quickRemoteOptions());
    setBackend(&terminal);
    // The backend is shared by the whole test program, so it has to be put back even when an
    // ASSERT returns early. Locals are destroyed in reverse order: the page goes first, then this
    // guard runs, and then the remote backend it had installed goes away.
    const auto restore = qScopeGuard([this] { setBackend(&store()); });
    LoginPage page;
    // A fixed size and a shown window give the labels a real layout. Without them the height and
    // visibility checks below would mean nothing.
    page.resize(1440, 900);
    page.show();
    settle();
    QLabel* hint = page.findChild<QLabel*>(QStringLiteral("signupInvitationCodeHint"));
    ASSERT_NE(hint, nullptr);
    EXPECT_FALSE(hint->text().contains(QStringLiteral("Optional")));
    signUpWith(&page, QStringLiteral("Night Owl"), QStringLiteral("owner@nightowl.test"));
    // The answer comes over a connection, and settle() waits just for the store's own worker, so
    // the test waits for the message itself.
    ASSERT_TRUE(waitUntil([&] { return !page.errorText().isEmpty(); })) << page.infoText().toStdString();
    // Setting the error text changes the layout, and the pending layout events must run before the
    // box is measured.
    processEvents();
    EXPECT_EQ(page.errorText(), QStringLiteral("This server takes new accounts only with an invitation code. Ask whoever added you for "
                                               "your code, then enter it as \"Invitation code\" to sign up."));
    auto* box = page.findChild<QWidget*>(QStringLiteral("kobu-signup-card"))->findChild<QLabel*>(QStringLiteral("errorBox"));
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(box->isVisible());
    // Every wrapped line of it fits in the box the card gives it.
    EXPECT_GE(box->height(), box->heightForWidth(box->width()));
    EXPECT_EQ(hint->text(), QStringLiteral("Required here: the code you were given when someone added you to a restaurant."));
    EXPECT_TRUE(rows(QStringLiteral("restaurants")).isEmpty());
}

TEST_F(AuthFlowTest, ASignedInPersonWithAWaitingInvitationIsAskedForItsCode)
{
    // An account made before the invitation, signed in.
    const QString waiter = createUser(QStringLiteral("waiter@spiceroute.test"));
    const QString restaurant = createRestaurant(QStringLiteral("Spice Route"));
    const QString code = inviteAs(*this, restaurant, QStringLiteral("waiter@spiceroute.test"), QStringLiteral("waiter"));
    // This comes after inviteAs(), which ends with nobody signed in.
    actAs(waiter);
    AuthGate gate;
    settle();
    clock->advance(3000);
    settle();

    // Nothing of its own yet: asked for the code.
    auto* error = accessPage<ErrorPage>(gate);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->title(), QStringLiteral("No restaurant access"));
    // The one restaurant is the one that invited; opening the workspace made none for the waiter.
    EXPECT_EQ(rows(QStringLiteral("restaurants")).size(), 1);
    auto* prompt = gate.findChild<InvitationPromptDialog*>(QStringLiteral("invitationPrompt"));
    ASSERT_NE(prompt, nullptr);
    EXPECT_TRUE(prompt->isVisible());

    // This code has the dashed shape but is not the one given out, so it tests the refusal, after
    // which the prompt must stay open for another try.
    QTest::keyClicks(prompt->codeField(), QStringLiteral("AAAA-BBBB-CCCC"));
    prompt->joinButton()->click();
    settle();
    EXPECT_EQ(prompt->errorText(),
              QStringLiteral("This invitation code is not valid for this email address, or it has expired or been used."));
    EXPECT_TRUE(prompt->isVisible());

    prompt->codeField()->clear();
    QTest::keyClicks(prompt->codeField(), code);
    // Return in the field has to do the same as the join button used for the wrong code.
    QTest::keyClick(prompt->codeField(), Qt::Key_Return);
    // Joining goes through the splash again with its whole 3000 ms, although the clock was already
    // advanced by that much before the prompt appeared.
    AdminShell* shell = shellAfterMinimumSplash(gate);
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(shell->state().selectedRestaurant()->name, QStringLiteral("Spice Route"));
    EXPECT_EQ(shell->state().profileLabel(), QStringLiteral("Waiter Profile"));
    EXPECT_EQ(gate.findChild<InvitationPromptDialog*>(), nullptr);
}

TEST_F(AuthFlowTest, UserWithoutRestaurantsSeesNoAccessWithRetryAndSignOut)
{
    actAs(createUser(QStringLiteral("new@example.test")));
    AuthGate gate;
    settle();
    clock->advance(3000);
    settle();
    auto* error = accessPage<ErrorPage>(gate);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->title(), QStringLiteral("No restaurant access"));
    EXPECT_EQ(error->message(), QStringLiteral("This account is not assigned to any restaurant."));

    error->retryButton()->click();
    settle();
    // Retrying starts from the splash and waits out the minimum again, even though the outcome is
    // the same.
    EXPECT_NE(accessPage<SplashScreen>(gate), nullptr);
    clock->advance(3000);
    settle();
    // The retry replaced the first error page with the splash, so the old pointer must not be used
    // for the logout button.
    error = accessPage<ErrorPage>(gate);
    ASSERT_NE(error, nullptr);

    error->logoutButton()->click();
    settle();
    EXPECT_FALSE(store().auth().currentSession().has_value());
    EXPECT_NE(qobject_cast<LoginPage*>(gate.page()), nullptr);
}

TEST_F(AuthFlowTest, SignOutFromTheShellReturnsToLoginWithTheSystemAppearance)
{
    const QString restaurant = createRestaurant(QStringLiteral("Night Owl"));
    // The appearance is stored on the restaurant, not on the member, and has to be there before
    // the gate loads the workspace.
    await(service(QStringLiteral("restaurants"))
              .eq(QStringLiteral("id"), restaurant)
              .update({{QStringLiteral("app_appearance"), QStringLiteral("dark")}}));
    const QString member = createMember(restaurant, QStringLiteral("admin"));
    actAs(member);
    AuthGate gate;
    settle();
    clock->advance(3000);
    settle();
    auto* shell = accessPage<AdminShell>(gate);
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(koBuThemeModeNotifier().value(), ThemeMode::Dark);
    // The appearance is remembered for the next start of this user.
    EXPECT_EQ(prefs.value(QStringLiteral("kobu_appearance_user_") + member).toString(), QStringLiteral("dark"));

    await(shell->state().signOut());
    settle();
    EXPECT_NE(qobject_cast<LoginPage*>(gate.page()), nullptr);
    // The dark mode came from the restaurant, so it must not stay behind on the login page.
    EXPECT_EQ(koBuThemeModeNotifier().value(), ThemeMode::System);
}

TEST_F(AuthFlowTest, FailedSignInShowsTheBackendsMessage)
{
    // The expected text is taken from the backend itself, so the test holds if the wording
    // changes. If the sign-in does not throw, the string stays empty and the check below stops the
    // test.
    QString refusal;
    try {
        await(backend().auth().signInWithPassword(QStringLiteral("cook@example.test"), QStringLiteral("secret1")));
    } catch (const BackendError& error) {
        refusal = error.message();
    }
    ASSERT_FALSE(refusal.isEmpty());

    LoginPageState page;
    // Trimmed and in lower case this is the same address as in the direct call, so both must get
    // the same refusal.
    page.email = QStringLiteral("  Cook@Example.TEST ");
    page.password = QStringLiteral("secret1");
    // A refused sign-in does not throw out of this call: the failure ends up in errorMessage(),
    // and the busy flag is down again.
    await(page.signIn());
    EXPECT_EQ(page.errorMessage(), refusal);
    EXPECT_FALSE(page.isSigningIn());
}

// One row of the table below: what labels a failure, mode picks the action to run, and fill sets
// the fields it needs on a fresh state.
struct ValidationCase {
    const char* what;
    LoginPageState::Mode mode;
    std::function<void(LoginPageState&)> fill;
    const char* message;
};

TEST_F(AuthFlowTest, EveryValidationMessageComesBeforeAnyBackendCall)
{
    auto signup = [](const char* name, const char* email, const char* password, const char* confirm) {
        // The copy capture keeps the char pointers, not the text behind them, so the strings must
        // live until the case has run. Literals do, and so does longName below, which is why it is
        // a named variable.
        return [=](LoginPageState& page) {
            page.signupRestaurantName = QString::fromUtf8(name);
            page.signupEmail = QString::fromUtf8(email);
            page.signupPassword = QString::fromUtf8(password);
            page.signupConfirmPassword = QString::fromUtf8(confirm);
        };
    };
    auto change = [](const char* email, const char* current, const char* next, const char* confirm) {
        return [=](LoginPageState& page) {
            page.changeEmail = QString::fromUtf8(email);
            page.currentPassword = QString::fromUtf8(current);
            page.newPassword = QString::fromUtf8(next);
            page.confirmNewPassword = QString::fromUtf8(confirm);
        };
    };
    // One character over the limit of 80.
    const QString eightyOne(81, QLatin1Char('a'));
    const std::string longName = eightyOne.toStdString();
    // Each row breaks one rule and keeps the ones checked before it. " A " counts as one letter
    // once trimmed, and "12345" is one short of six while "secret" just passes. Passwords are
    // compared exactly: "secret " with a trailing space does not match, nor does "newpasS".
    const ValidationCase cases[] = {
        {"login without @", LoginPageState::Mode::Login,
            [](LoginPageState& p) { p.email = QStringLiteral("owner.example.test"); p.password = QStringLiteral("x"); },
            "Enter a valid email address."},
        {"login blank email", LoginPageState::Mode::Login,
            [](LoginPageState& p) { p.email = QStringLiteral("   "); p.password = QStringLiteral("x"); },
            "Enter a valid email address."},
        {"login without password", LoginPageState::Mode::Login,
            [](LoginPageState& p) { p.email = QStringLiteral("a@b.c"); }, "Enter your password."},
        {"one-letter name", LoginPageState::Mode::Signup, signup(" A ", "a@b.c", "secret", "secret"),
            "Enter the restaurant name."},
        {"spaces only", LoginPageState::Mode::Signup, signup("     ", "a@b.c", "secret", "secret"),
            "Enter the restaurant name."},
        {"name of 81", LoginPageState::Mode::Signup, signup(longName.c_str(), "a@b.c", "secret", "secret"),
            "Restaurant name must be 80 characters or less."},
        {"signup email", LoginPageState::Mode::Signup, signup("Good Food", "nobody", "secret", "secret"),
            "Enter a valid email address."},
        {"short password", LoginPageState::Mode::Signup, signup("Good Food", "a@b.c", "12345", "12345"),
            "Password must be at least 6 characters."},
        {"mismatch", LoginPageState::Mode::Signup, signup("Good Food", "a@b.c", "secret", "secret "),
            "Passwords do not match."},
        {"change email", LoginPageState::Mode::ChangePassword, change("", "old", "newpass", "newpass"),
            "Enter the email for this account."},
        {"change current", LoginPageState::Mode::ChangePassword, change("a@b.c", "", "newpass", "newpass"),
            "Enter the current password."},
        {"change short", LoginPageState::Mode::ChangePassword, change("a@b.c", "old", "12345", "12345"),
            "New password must be at least 6 characters."},
        {"change mismatch", LoginPageState::Mode::ChangePassword, change("a@b.c", "old", "newpass", "newpasS"),
            "New password fields must match exactly."},
    };
    for (const ValidationCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new state for each row keeps the fields and messages of one case out of the next.
        LoginPageState page;
        c.fill(page);
        switch (c.mode) {
        case LoginPageState::Mode::Login:
            await(page.signIn());
            break;
        case LoginPageState::Mode::Signup:
            await(page.signUpUser());
            break;
        case LoginPageState::Mode::ChangePassword:
            await(page.changePassword());
            break;
        }
        EXPECT_EQ(page.errorMessage(), QString::fromUtf8(c.message));
        // A refused form must not stay marked as busy, whichever of the three actions was run.
        EXPECT_FALSE(page.isSigningIn() || page.isSigningUp() || page.isChangingPassword());
    }
}

TEST_F(AuthFlowTest, SignupNameAndSlugAreCleaned)
{
    LoginPageState page;
    // Spaces at the ends go, and inner runs shrink to one space, including the space and tab
    // before the ampersand.
    page.signupRestaurantName = QStringLiteral("  Tom's   Café \t& Bar ");
    EXPECT_EQ(page.normalizedSignupRestaurantName(), QStringLiteral("Tom's Café & Bar"));
    // The apostrophe disappears without a dash, giving "toms", while the stretch between "caf" and
    // "bar", with é, spaces and the ampersand, comes out as a single dash.
    EXPECT_EQ(LoginPageState::normalizedSignupRestaurantSlug(page.normalizedSignupRestaurantName()),
        QStringLiteral("toms-caf-bar"));
    // A name with no letters that can be used gives an empty slug, so callers must be ready for
    // one.
    EXPECT_EQ(LoginPageState::normalizedSignupRestaurantSlug(QStringLiteral("カフェ")), QString());
}

TEST_F(AuthFlowTest, ModeSwitchesCopyTheLoginEmailAndKeepTheNotice)
{
    LoginPage view;
    // This is a reference to the state inside the view, so changes made through it must show up in
    // the view's fields.
    LoginPageState& page = view.state();
    page.email = QStringLiteral(" Owner@Example.test ");
    page.openSignup();
    EXPECT_EQ(page.modeWord(), QStringLiteral("signup"));
    EXPECT_EQ(view.field(QStringLiteral("signupEmail"))->text(), QStringLiteral("owner@example.test"));
    // This opens straight from the sign-up card, and the address still comes across trimmed and in
    // lower case. The view's object name follows the mode as well.
    page.openChangePassword();
    EXPECT_EQ(page.changeEmail, QStringLiteral("owner@example.test"));
    EXPECT_EQ(view.objectName(), QStringLiteral("kobu-auth-change-password"));
    page.openLogin();
    EXPECT_EQ(page.title(), QStringLiteral("Welcome to Kobu"));
}

} // namespace
} // namespace kobu::test
