/*
 * Takes an empty database file all the way to a signed-in restaurant owner in one test. A separate
 * process writes the platform administrator into the file and prints a code; the embedded backend
 * then opens the same file and an AuthGate runs on it. From there nearly everything goes through
 * widgets: sign-up, console, restaurant form, workspace, audit log and its download. Two codes
 * link the stages: the tool's lets the operator sign up, and the one from the console's dialog
 * lets the owner do so at the end. Each stage builds on the rows left by the one before, so their
 * order matters.
 */
#include "app/features/admin_shell/admin_shell_state.h"
#include "app/features/admin_shell/ui/admin_shell.h"
#include "app/features/auth/ui/auth_gate.h"
#include "app/features/auth/ui/login_page.h"
#include "app/features/auth/ui/restaurant_access_gate.h"
#include "app/features/super_admin/super_admin_audit_logs_state.h"
#include "app/features/super_admin/ui/super_admin_add_user_dialog.h"
#include "app/features/super_admin/ui/super_admin_restaurant_control_scope.h"
#include "app/features/super_admin/ui/super_admin_restaurant_form_view.h"
#include "backend/embedded/embedded_backend.h"
#include "tests/app/features/super_admin/console_fixture.h"
#include "tests/support/test_support.h"

#include <QComboBox>
#include <QDialog>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace kobu::test {
namespace {

// A new installation tried as its first operator would: the operator tool
// on a fresh database file, then the program's own gate and console.
class ConsoleFirstRunTest : public ConsoleFixture {
protected:
    // The order matters. The gate goes while the backend it was built on is still installed. The
    // fixture's own store is then put back before fileStore is destroyed, so the installed backend
    // is not left pointing at a dead object, and drainEvents runs what is still queued while
    // fileStore exists.
    void TearDown() override
    {
        gate.reset();
        setBackend(&store());
        drainEvents();
        fileStore.reset();
        ConsoleFixture::TearDown();
    }

    // Looks through two layers: the AuthGate's page must be a RestaurantAccessGate, and that
    // gate's page must be a T. Either one being something else gives null, so a wait can poll this
    // while pages change. Ask again after a change of page instead of keeping the pointer.
    template <typename T>
    T* gatePage() const
    {
        auto* access = gate ? qobject_cast<RestaurantAccessGate*>(gate->page()) : nullptr;
        return access ? qobject_cast<T*>(access->page()) : nullptr;
    }
    SuperAdminPage* console() const { return gatePage<SuperAdminPage>(); }
    // The console past its loading screen, which holds for three seconds.
    SuperAdminPage* consoleReady()
    {
        // The clock is manual, so it is moved only once the console exists; the three seconds then
        // count against this console's loading screen.
        if (!waitUntil([this] { return console() != nullptr; }))
            return nullptr;
        clock->advance(3000);
        // console() is looked up on each poll, as the gate may swap its page while events run.
        if (!waitUntil([this] { return console() && !console()->showsLoadingScreen(); }))
            return nullptr;
        return console();
    }
    // Needs the gate to show the login page. A failed ASSERT leaves only this helper, so the
    // calling test goes on after it.
    void type(const QString& field, const QString& text)
    {
        auto* login = qobject_cast<LoginPage*>(gate->page());
        ASSERT_NE(login, nullptr);
        QLineEdit* edit = login->field(field);
        ASSERT_NE(edit, nullptr) << field.toStdString();
        QTest::keyClicks(edit, text);
    }
    // The button is looked for inside the named card, so a button with the same object name on the
    // other card is not pressed. A missing button is reported by click().
    void pressOnCard(const QString& card, const QString& button)
    {
        auto* box = gate->page()->findChild<QWidget*>(card);
        ASSERT_NE(box, nullptr) << card.toStdString();
        click(box->findChild<QPushButton*>(button));
    }
    // The sign-up card filled in from the login card, with the invitation code.
    void signUp(const QString& restaurantName, const QString& email, const QString& code)
    {
        // The login card's secondary button leads to the sign-up card, so it is pressed before the
        // sign-up fields are typed into.
        pressOnCard(QStringLiteral("kobu-login-card"), QStringLiteral("secondaryButton"));
        type(QStringLiteral("signupRestaurantName"), restaurantName);
        type(QStringLiteral("signupEmail"), email);
        type(QStringLiteral("signupPassword"), QStringLiteral("secret12"));
        type(QStringLiteral("signupConfirmPassword"), QStringLiteral("secret12"));
        type(QStringLiteral("signupInvitationCode"), code);
        pressOnCard(QStringLiteral("kobu-signup-card"), QStringLiteral("primaryButton"));
    }
    // The restaurant's card shown now (a rebuild replaces the cards).
    static QWidget* shownCard(const QWidget* root, const QString& slug)
    {
        // findChildren also returns hidden cards, so the visibility check picks the one in use.
        for (QWidget* card : root->findChildren<QWidget*>(QStringLiteral("restaurantCard:") + slug)) {
            if (card->isVisibleTo(root))
                return card;
        }
        return nullptr;
    }
    void openDetail(SuperAdminPage* page, const QString& slug)
    {
        QWidget* card = shownCard(page, slug);
        ASSERT_NE(card, nullptr);
        // The click on the header opens the card; visibleButton then waits for Details to appear
        // as it unfolds.
        click(card->findChild<QWidget*>(QStringLiteral("restaurantCardHeader")));
        click(visibleButton(QStringLiteral("Details"), page));
        ASSERT_EQ(page->state().viewKey(), QStringLiteral("detail-") + page->state().detailRestaurantId());
    }
    // The whole label text must match, and hidden labels don't count.
    static bool showsText(const QWidget* root, const QString& text)
    {
        for (const QLabel* label : root->findChildren<QLabel*>()) {
            if (label->isVisibleTo(root) && label->text() == text)
                return true;
        }
        return false;
    }

    // Finds three groups of four joined by hyphens, such as ABCD-2345-WXYZ. Capital letters and
    // the digits 2 to 9 match, 0 and 1 don't. Text without a code gives an empty string, which the
    // caller checks.
    static QString inviteCodeIn(const QString& text)
    {
        return QRegularExpression(QStringLiteral("\\b[A-Z2-9]{4}-[A-Z2-9]{4}-[A-Z2-9]{4}\\b")).match(text).captured();
    }

    // Members are destroyed from last to first: the gate, then the backend, then the folder with
    // the database file in it.
    QTemporaryDir folder;
    std::unique_ptr<EmbeddedBackend> fileStore;
    std::unique_ptr<AuthGate> gate;
};

TEST_F(ConsoleFirstRunTest, FromAFreshDatabaseToARestaurantItsStaffAndItsAuditFile)
{
    const QString database = folder.filePath(QStringLiteral("kobu.sqlite3"));
    QProcess tool;
    // Starts from this process's environment so that the tool keeps what it needs to run; only the
    // database path is added.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KOBU_DATABASE"), database);
    tool.setProcessEnvironment(environment);
    // The address is given in mixed case on purpose. The sign-up below types it in lower case and
    // must still match.
    tool.start(QStringLiteral(KOBU_BACKEND_TOOL), {QStringLiteral("add-platform-admin"), QStringLiteral("Ops@Kobu.test")});
    // The tool has to be finished before this process opens the same file. The wait also returns
    // false if the tool could not be started.
    ASSERT_TRUE(tool.waitForFinished(30000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    // The tool prints the operator's one-time invitation code.
    const QString said = QString::fromUtf8(tool.readAllStandardOutput());
    const QString operatorCode = inviteCodeIn(said);
    ASSERT_FALSE(operatorCode.isEmpty()) << said.toStdString();

    fileStore = std::make_unique<EmbeddedBackend>(database);
    // Installed before the gate is built, so the gate starts on the new file and not on the
    // fixture's store.
    setBackend(fileStore.get());
    gate = std::make_unique<AuthGate>();
    gate->resize(1440, 900);
    gate->show();
    ASSERT_TRUE(waitUntil([this] { return qobject_cast<LoginPage*>(gate->page()) != nullptr; }));

    // The operator signs up with the address the tool was given, and its code.
    signUp(QStringLiteral("Kobu Operations"), QStringLiteral("ops@kobu.test"), operatorCode);
    SuperAdminPage* page = consoleReady();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->state().errorText().isEmpty()) << page->state().errorText().toStdString();
    EXPECT_EQ(page->state().currentUserEmail(), QStringLiteral("ops@kobu.test"));

    // "Spice Garden" with its owner's address.
    click(visibleButton(QStringLiteral("Create Restaurant"), page));
    auto* form = qobject_cast<SuperAdminRestaurantFormView*>(page->currentView());
    ASSERT_NE(form, nullptr);
    QTest::keyClicks(form->nameField(), QStringLiteral("Spice Garden"));
    QTest::keyClicks(form->adminEmailField(), QStringLiteral("owner@spicegarden.in"));
    click(form->saveButton());
    // The dialog appears once the restaurant is saved. Its code is kept for the owner's sign-up at
    // the end of the test.
    const auto [created, ownerCode] = answerInvitationCode();
    EXPECT_EQ(created, QStringLiteral("Restaurant created successfully."));
    ASSERT_FALSE(ownerCode.isEmpty());
    // The operator's sign-up made no restaurant of its own.
    EXPECT_EQ(page->state().restaurants().size(), 1);

    // A cook, added on the restaurant's detail a minute later.
    clock->advance(60000);
    openDetail(page, QStringLiteral("spice-garden"));
    click(page->findChild<QWidget*>(QStringLiteral("usersCardHeader")));
    click(visibleButton(QStringLiteral("Add User"), page));
    auto* add = qobject_cast<SuperAdminAddUserDialog*>(awaitDialog(QStringLiteral("Add User")));
    ASSERT_NE(add, nullptr);
    QTest::keyClicks(add->emailField(), QStringLiteral("cook@spicegarden.in"));
    add->roleField()->setFocus();
    // The dialog starts on Manager, so one step down reaches Cook.
    QTest::keyClick(add->roleField(), Qt::Key_Down);
    EXPECT_EQ(add->roleField()->currentText(), QStringLiteral("Cook"));
    pressInDialog(QStringLiteral("Add User"), QStringLiteral("Add"));
    EXPECT_EQ(answerInvitationCode().first, QStringLiteral("Cook added for cook@spicegarden.in."));

    // Into the restaurant's workspace as its Owner/Admin, and back.
    click(visibleButton(QStringLiteral("Back"), page));
    ASSERT_EQ(page->state().viewKey(), QStringLiteral("restaurant-list"));
    // The card is looked up again because the list was left for the detail view in between.
    QWidget* card = shownCard(page, QStringLiteral("spice-garden"));
    ASSERT_NE(card, nullptr);
    click(visibleButton(QStringLiteral("Open Kobu App Interface"), card));
    SuperAdminRestaurantControlScope* scope = nullptr;
    // The workspace takes the console's place in the gate, so page is not used again until
    // consoleReady() has set it anew.
    ASSERT_TRUE(waitUntil([&] { return (scope = gatePage<SuperAdminRestaurantControlScope>()) != nullptr; }));
    ASSERT_NE(workspaceShell(scope), nullptr);
    ASSERT_TRUE(workspaceShell(scope)->state().selectedRestaurant().has_value());
    EXPECT_EQ(workspaceShell(scope)->state().selectedRestaurant()->name, QStringLiteral("Spice Garden"));
    EXPECT_EQ(workspaceShell(scope)->state().profileLabel(), QStringLiteral("Owner/Admin Profile"));
    click(scope->bubble());
    page = consoleReady();
    ASSERT_NE(page, nullptr);

    // The console's audit log of the restaurant, and its file.
    openDetail(page, QStringLiteral("spice-garden"));
    click(visibleButton(QStringLiteral("Open Audit Logs"), page));
    // Two entries are expected, the new restaurant and the cook. The visit to the workspace adds
    // none.
    ASSERT_TRUE(waitUntil([&] { return page->state().audit().logs().size() == 2; }));
    processEvents();
    EXPECT_TRUE(showsText(page, QStringLiteral("User Assigned by Super Admin")));
    EXPECT_TRUE(showsText(page, QStringLiteral("Restaurant Created")));
    click(page->findChild<QPushButton*>(QStringLiteral("auditDownload")));
    // Waits for both the end of the download and a recorded path, so that paths.at(0) below
    // exists.
    ASSERT_TRUE(waitUntil([&] { return !page->state().audit().isDownloading() && !saver.paths.isEmpty(); }));

    const QJsonArray rows = readCsvWithPython(saver.paths.at(0));
    // One line of the file comes before the two entries, so they are rows 1 and 2.
    ASSERT_EQ(rows.size(), 3);
    // A missing column reads as an empty text, so a short row fails the comparison instead of
    // crashing.
    const auto row = [&](int i, int column) { return rows.at(i).toArray().at(column).toString(); };
    EXPECT_EQ(row(1, 4), QStringLiteral("User Assigned by Super Admin"));
    EXPECT_EQ(row(1, 7), QStringLiteral("Super Admin assigned Cook access to cook@spicegarden.in."));
    EXPECT_EQ(row(2, 4), QStringLiteral("Restaurant Created"));
    for (int i = 1; i < 3; ++i) {
        EXPECT_EQ(row(i, 1), QStringLiteral("Spice Garden"));
        EXPECT_EQ(row(i, 2), QStringLiteral("ops@kobu.test"));
    }

    // The owner signs up with their address and the code the console showed.
    await(qobject_cast<RestaurantAccessGate*>(gate->page())->state().signOut());
    ASSERT_TRUE(waitUntil([this] { return qobject_cast<LoginPage*>(gate->page()) != nullptr; }));
    signUp(QStringLiteral("Spice Garden"), QStringLiteral("owner@spicegarden.in"), ownerCode);
    AdminShell* shell = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        // Time moves half a second on each poll, so anything waiting on the manual clock gets
        // through without the test knowing how long it takes.
        clock->advance(500);
        return (shell = gatePage<AdminShell>()) != nullptr;
    }));
    ASSERT_TRUE(shell->state().selectedRestaurant().has_value());
    EXPECT_EQ(shell->state().selectedRestaurant()->name, QStringLiteral("Spice Garden"));
    EXPECT_EQ(shell->state().profileLabel(), QStringLiteral("Owner/Admin Profile"));
}

} // namespace
} // namespace kobu::test
