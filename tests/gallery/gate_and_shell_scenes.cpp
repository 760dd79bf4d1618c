/*
 * Pictures the root window from login to the signed-in shell, with the real app widget running on
 * the fixture's store and test clock. A scene seeds rows and picks the acting user first, then
 * opens the app, since the page shown depends on both. Helpers then press buttons by object name
 * or move the clock past the splash, and the camera shoots the result. Scenes that need a second
 * user drop the app and open a new one.
 */
#include "app/shared/app/shell_tabs.h"
#include "app/features/admin_shell/set_aside_notice.h"
#include "app/features/admin_shell/ui/admin_shell.h"
#include "app/features/admin_shell/ui/set_aside_notice_dialog.h"
#include "app/features/auth/ui/auth_gate.h"
#include "app/features/auth/ui/login_page.h"
#include "app/features/auth/ui/restaurant_access_gate.h"
#include "app/ui/kobu_admin_app.h"
#include "tests/app/features/auth/app_fixture.h"
#include "tests/gallery/gallery_camera.h"
#include "tests/gallery/gallery_data.h"
#include "tests/support/served_backend.h"
#include "tests/support/test_support.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace kobu::gallery {
namespace {

// The root view as the program opens it, on the real store.
class GateScenes : public test::AppFixture {
protected:
    // Settles before returning, so that the first page is there to be looked up. The clock is not
    // moved, which leaves a signed-in user on the splash.
    void open()
    {
        app = std::make_unique<KobuAdminApp>();
        app->resize(1440, 900);
        app->show();
        settle();
    }
    // Null while the gate shows another page, so scenes assert it before using the cards.
    LoginPage* login() const { return qobject_cast<LoginPage*>(app->authGate()->page()); }
    // Looks for the button inside the named card, because the login and sign-up cards use the same
    // names for their buttons. Both must exist, as neither lookup is checked.
    void press(const QString& card, const QString& button)
    {
        login()->findChild<QWidget*>(card)->findChild<QPushButton*>(button)->click();
        settle();
    }
    // Past the splash's minimum time.
    void passTheSplash()
    {
        // Advancing the test clock takes no real time, so the 400 ms wait follows it to let the
        // page change play out on screen.
        clock->advance(3000);
        settle();
        QTest::qWait(400);
        settle();
    }

    // The signed-in member's workspace, past the splash; none when it is not shown.
    AdminShell* openShell()
    {
        // Seeding and actAs must come before this call. The shell sits two pages deep, in the
        // access gate inside the auth gate, and a failed cast at either level gives null.
        open();
        passTheSplash();
        auto* access = qobject_cast<RestaurantAccessGate*>(app->authGate()->page());
        return access ? qobject_cast<AdminShell*>(access->page()) : nullptr;
    }

    void TearDown() override
    {
        // The app goes first, while the store and clock it runs on are still up; as a member it
        // would otherwise outlive the base class's teardown.
        app.reset();
        AppFixture::TearDown();
    }

    std::unique_ptr<KobuAdminApp> app;
};

TEST_F(GateScenes, LoginCards)
{
    open();
    ASSERT_NE(login(), nullptr);
    shoot(app.get(), QStringLiteral("auth/login"));
    // An address without an @, and no password, brings up the error to shoot.
    QTest::keyClicks(login()->field(QStringLiteral("email")), QStringLiteral("owner.example.test"));
    press(QStringLiteral("kobu-login-card"), QStringLiteral("primaryButton"));
    shoot(app.get(), QStringLiteral("auth/login-error"));
    press(QStringLiteral("kobu-login-card"), QStringLiteral("secondaryButton"));
    shoot(app.get(), QStringLiteral("auth/signup"));
    // Back to the login card, which holds the change-password button.
    press(QStringLiteral("kobu-signup-card"), QStringLiteral("secondaryButton"));
    press(QStringLiteral("kobu-login-card"), QStringLiteral("changePasswordButton"));
    shoot(app.get(), QStringLiteral("auth/change-password"));
}

// The sign-up card after a server that takes new accounts only with an
// invitation code refused one without: the refusal whole, the code field
// saying it is required.
TEST_F(GateScenes, SignUpRefusedByAnInvitationOnlyServer)
{
    KobuServer server(store());
    ServerSettings settings;
    // Port 0 lets the system choose a free port, so the url is read after listen has succeeded.
    settings.port = 0;
    ASSERT_EQ(server.listen(settings), QString());
    RemoteBackend terminal(server.url(), test::quickRemoteOptions());
    // Set before open, so the app is built on the remote backend and the sign-up goes through the
    // server.
    setBackend(&terminal);
    open();
    ASSERT_NE(login(), nullptr);
    press(QStringLiteral("kobu-login-card"), QStringLiteral("secondaryButton"));
    const QPair<const char*, const char*> typed[] = {{"signupRestaurantName", "Night Owl"},
                                                     {"signupEmail", "owner@nightowl.test"},
                                                     {"signupPassword", "secret12"},
                                                     {"signupConfirmPassword", "secret12"}};
    for (const auto& [field, text] : typed)
        QTest::keyClicks(login()->field(QLatin1String(field)), QLatin1String(text));
    press(QStringLiteral("kobu-signup-card"), QStringLiteral("primaryButton"));
    // The refusal comes back from the server in its own time, so the scene waits for the text
    // itself and not for a fixed delay.
    ASSERT_TRUE(test::waitUntil([&] { return !login()->errorText().isEmpty(); }));
    settle();
    shoot(app.get(), QStringLiteral("auth/signup-invitation-only"), {.height = 1200});
    // The server and the remote backend are locals of this test and die before TearDown runs. The
    // app must be gone, and the store set back as the backend, before that.
    app.reset();
    setBackend(&store());
}

TEST_F(GateScenes, SplashAndNoAccess)
{
    const QString restaurant = createRestaurant(QStringLiteral("Lotus Kitchen"));
    actAs(createMember(restaurant, QStringLiteral("manager")));
    open();
    // Shot before the clock moves, while the splash is still held.
    shoot(app.get(), QStringLiteral("auth/splash"));
    app.reset();

    // This user has no membership row, which leads to the no-access page.
    actAs(createUser(QStringLiteral("new@example.test")));
    open();
    passTheSplash();
    shoot(app.get(), QStringLiteral("auth/no-access"));
    app.reset();

    // An address someone added, signed up without the code: asked for it.
    seedOne(QStringLiteral("restaurant_members"),
            {{"restaurant_id", restaurant}, {"email", "waiter@example.test"}, {"role", "waiter"}});
    actAs(createUser(QStringLiteral("waiter@example.test")));
    open();
    passTheSplash();
    QDialog* prompt = app->findChild<QDialog*>(QStringLiteral("invitationPrompt"));
    ASSERT_NE(prompt, nullptr);
    // The prompt is a window of its own, so it is shot in place of the app and at its own size.
    shoot(prompt, QStringLiteral("auth/invitation-prompt"), {.atBothWidths = false});
    prompt->reject();
}

TEST_F(GateScenes, ShellOnEachTab)
{
    const QString restaurant = createRestaurant(QStringLiteral("Lotus Kitchen"));
    seedGalleryDay(*this, restaurant, clock->nowUtc());
    actAs(createMember(restaurant, QStringLiteral("admin")));
    AdminShell* shell = openShell();
    ASSERT_NE(shell, nullptr);
    for (const auto& [index, name] : {std::pair{kMenuTab, "menu"}, std::pair{kOrdersTab, "orders"}}) {
        shell->tapTab(index);
        settle();
        QTest::qWait(400);
        shoot(app.get(), QStringLiteral("shell/") + QLatin1String(name));
    }
}

// A cook the owner removed while the program was open, after its next load.
TEST_F(GateScenes, ShellAfterTheMembershipEnded)
{
    const QString restaurant = createRestaurant(QStringLiteral("Lotus Kitchen"));
    seedGalleryDay(*this, restaurant, clock->nowUtc());
    const QString cook = createMember(restaurant, QStringLiteral("cook"));
    actAs(cook);
    AdminShell* shell = openShell();
    ASSERT_NE(shell, nullptr);
    shell->tapTab(kOrdersTab);
    settle();
    // Removed behind the open shell's back, with the orders already on screen. The refresh that
    // follows is the load at which the shell finds the membership gone.
    test::await(service(QStringLiteral("restaurant_members")).eq(QStringLiteral("user_id"), cook).remove());
    test::await(shell->state().refreshCurrentPage());
    settle();
    QTest::qWait(400);
    shoot(app.get(), QStringLiteral("shell/membership-ended"));
}

// What an admin is told once after an upgrade set rows aside.
TEST_F(GateScenes, SetAsideNotice)
{
    open();
    SetAsideNotice notice;
    // Filled by hand, so no upgrade has to run: one menu item and three orders set aside, one
    // order kept.
    notice.setAside = {{QStringLiteral("menu_items"), 1}, {QStringLiteral("orders"), 3}};
    notice.kept = {{QStringLiteral("orders"), 1}};
    auto* dialog = new SetAsideNoticeDialog(notice, app.get());
    // Closing the dialog at the end also deletes it, so the pointer must not be used after that.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    settle();
    shoot(dialog, QStringLiteral("shell/set-aside-notice"), {.atBothWidths = false});
    dialog->close();
}

} // namespace
} // namespace kobu::gallery
