/*
 * Resets member passwords by clicking through the console and follows each generated password to
 * the dialog, the clipboard, the audit entry and a real sign-in. SetUp creates the restaurant,
 * each test seeds its members, and openDetail then loads the console, so a row changed after that
 * call is one the console doesn't know about. The clipboard is shared by the whole process and its
 * clearing runs on the fixture's clock, which the tests move by hand instead of waiting. Audit
 * entries are read back from the store to show that the password was not written there.
 */
#include "app/shared/utils/secret_clipboard.h"
#include "app/features/super_admin/ui/super_admin_generated_passwords_dialog.h"
#include "app/features/super_admin/ui/super_admin_temporary_password_dialog.h"
#include "app/features/super_admin/ui/super_admin_user_tile.h"
#include "tests/app/features/super_admin/console_fixture.h"
#include "tests/support/test_support.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace kobu::test {
namespace {

class ConsoleResetsTest : public ConsoleFixture {
protected:
    void SetUp() override
    {
        ConsoleFixture::SetUp();
        restaurant = createRestaurant(QStringLiteral("Spice Garden"), QStringLiteral("spice-garden"));
        // The clipboard belongs to the application and outlives each fixture, so text left by an
        // earlier test would otherwise still be on it.
        QGuiApplication::clipboard()->clear();
    }
    // Restaurant and members must be seeded before this call, because the detail is built from
    // what the console has loaded. The last click opens the users card, whose tiles tile() then
    // finds by visibility.
    void openDetail()
    {
        openConsole();
        state().openRestaurantDetail(*loadedRestaurant(QStringLiteral("spice-garden")));
        processEvents();
        click(page->findChild<QWidget*>(QStringLiteral("usersCardHeader")));
    }
    // Hidden tiles are passed over, since a tile can exist in a closed card or another view.
    // Visibility is judged relative to the page, so it doesn't depend on the page itself being on
    // screen. Null means that no visible tile carries the address.
    QWidget* tile(const QString& email) const
    {
        for (auto* shown : page->findChildren<SuperAdminUserTile*>(QStringLiteral("userTile:") + email)) {
            if (shown->isVisibleTo(page.get()))
                return shown;
        }
        return nullptr;
    }
    Rows entries(const QString& action)
    {
        return await(service(QStringLiteral("platform_audit_logs")).eq(QStringLiteral("action"), action).execute());
    }
    // The whole row is turned into JSON first, so text inside nested values such as details is
    // found as well as text in plain columns.
    static bool mentions(const Row& entry, const QString& text)
    {
        return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(entry)).toJson()).contains(text);
    }

    // The id of the restaurant made in SetUp, under which members are seeded and looked up.
    QString restaurant;
};

TEST_F(ConsoleResetsTest, ATemporaryPasswordIsShownOnceCopiedAndTakenOffTheClipboardAfterAMinute)
{
    addMember(restaurant, createUser(QStringLiteral("cook@spice.test")), QStringLiteral("cook"));
    openDetail();
    click(visibleButton(QStringLiteral("Reset Password"), tile(QStringLiteral("cook@spice.test"))));
    QDialog* ask = awaitDialog(QStringLiteral("Reset password"));
    EXPECT_EQ(dialogMessage(ask), QStringLiteral("Generate a temporary password for cook@spice.test?"));
    pressInDialog(QStringLiteral("Reset password"), QStringLiteral("Confirm"));
    // The cast gives null for a missing dialog and for one of another type, so the assertion below
    // covers both before the field is read.
    auto* shown = qobject_cast<SuperAdminTemporaryPasswordDialog*>(awaitDialog(QStringLiteral("Temporary Password")));
    ASSERT_NE(shown, nullptr);
    const QString password = shown->passwordField()->text();
    EXPECT_EQ(password.size(), 12);
    EXPECT_TRUE(shown->passwordField()->isReadOnly());
    // The key names the member being reset and stays set while the password is still on screen.
    // The cook is the one member this test adds, so value(0) is that member.
    EXPECT_TRUE(state().busyKey().endsWith(QStringLiteral(":reset:") + state().membersOf(restaurant).value(0).id));
    pressInDialog(QStringLiteral("Temporary Password"), QStringLiteral("Copy"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), password);
    // The reset ends only after the dialog has been answered, so the notice and the audit entry
    // are read once the key has cleared.
    ASSERT_TRUE(waitUntil([this] { return state().busyKey().isEmpty(); }));
    EXPECT_EQ(shownNotice(), QStringLiteral("Temporary password copied."));
    const Row entry = entries(QStringLiteral("super_admin.user.password_reset")).value(0);
    EXPECT_EQ(entry.value("summary"), QStringLiteral("Super Admin reset password for cook@spice.test."));
    EXPECT_FALSE(mentions(entry, password));

    // Both sides of the limit are tested: one millisecond before it the password is still there,
    // and one more millisecond removes it.
    clock->advance(kSecretClipboardMs - 1);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), password);
    clock->advance(1);
    EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());

    // Something copied since is left alone.
    copySecretToClipboard(QStringLiteral("older secret"));
    // This replaces the secret while its clearing is still due. After the full period the note
    // must remain, so clearing can't simply empty whatever the clipboard holds.
    QGuiApplication::clipboard()->setText(QStringLiteral("a menu note"));
    clock->advance(kSecretClipboardMs);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("a menu note"));

    // The password works.
    await(backend().auth().signInWithPassword(QStringLiteral("cook@spice.test"), password));
}

TEST_F(ConsoleResetsTest, ResetAllGoesThroughEveryActiveSignedUpMemberAndCountsTheFailures)
{
    // std::pair turns the literals into const char pointers, so pairs with texts of different
    // lengths share one type and can stand in one list.
    for (const auto& [email, role] : {std::pair{"owner@spice.test", "admin"}, std::pair{"manager@spice.test", "manager"},
                                      std::pair{"cook@spice.test", "cook"}})
        addMember(restaurant, createUser(QLatin1String(email)), QLatin1String(role));
    // This member is added with false as the last argument, and the row below has an address but
    // no user. Neither takes part in the reset: five rows are seeded and the dialog asks about 3.
    addMember(restaurant, createUser(QStringLiteral("locked@spice.test")), QStringLiteral("waiter"), false);
    seedOne(QStringLiteral("restaurant_members"), {{"restaurant_id", restaurant}, {"email", "invited@spice.test"}, {"role", "waiter"}});
    openDetail();
    // The manager was removed elsewhere after the console loaded.
    await(service(QStringLiteral("restaurant_members")).eq(QStringLiteral("email"), QStringLiteral("manager@spice.test")).remove());

    click(visibleButton(QStringLiteral("Reset All")));
    QDialog* ask = awaitDialog(QStringLiteral("Reset all passwords"));
    // The count is still 3 although the manager's row is already gone, because it comes from what
    // the console loaded earlier.
    EXPECT_EQ(dialogMessage(ask), QStringLiteral("Reset passwords for 3 active signed-up users in Spice Garden? Temporary passwords "
                                                 "will be shown once. Handle them carefully."));
    pressInDialog(QStringLiteral("Reset all passwords"), QStringLiteral("Confirm"));
    auto* result = qobject_cast<SuperAdminGeneratedPasswordsDialog*>(awaitDialog(QStringLiteral("Generated Temporary Passwords")));
    ASSERT_NE(result, nullptr);
    const QStringList lines = result->textArea()->toPlainText().split(QLatin1Char('\n'));
    // Two passwords, a blank line, the heading and one failure make 2 + 1 + 1 + 1 = 5 lines. The
    // manager's failure doesn't keep the cook, who comes after, from being reset.
    ASSERT_EQ(lines.size(), 5) << result->textArea()->toPlainText().toStdString();
    EXPECT_TRUE(lines.at(0).startsWith(QStringLiteral("Owner/Admin • owner@spice.test • ")));
    EXPECT_TRUE(lines.at(1).startsWith(QStringLiteral("Cook • cook@spice.test • ")));
    EXPECT_EQ(lines.at(2), QString());
    EXPECT_EQ(lines.at(3), QStringLiteral("Failed:"));
    EXPECT_EQ(lines.at(4), QStringLiteral("manager@spice.test: No assigned user found for this role."));
    EXPECT_TRUE(state().busyKey().isEmpty());
    // The line splits into role, address and password at the bullets, and section 2 is the third
    // of them.
    const QString cookPassword = lines.at(1).section(QStringLiteral(" • "), 2);
    pressInDialog(QStringLiteral("Generated Temporary Passwords"), QStringLiteral("Copy All"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), lines.join(QLatin1Char('\n')));
    EXPECT_EQ(shownNotice(), QStringLiteral("Copied generated passwords."));

    const Row entry = entries(QStringLiteral("super_admin.user.password_reset_all")).value(0);
    EXPECT_EQ(entry.value("summary"), QStringLiteral("Super Admin reset passwords for 2 users in Spice Garden."));
    // The 3 members asked about end as 2 successes and 1 failure. QVariantMap sorts its keys, so
    // this comparison says nothing about their stored order.
    EXPECT_EQ(entry.value("details"), QVariant(QVariantMap{{"success_count", 2}, {"failed_count", 1}}));
    // Stored in the order written, which the console shows them in.
    const Row stored = await(service(QStringLiteral("platform_audit_logs")).select(QStringLiteral("details::text"))
                                 .eq(QStringLiteral("id"), entry.value("id")).single());
    EXPECT_EQ(stored.value("details"), QStringLiteral("{\"success_count\":2,\"failed_count\":1}"));
    EXPECT_FALSE(mentions(entry, cookPassword));
    clock->advance(kSecretClipboardMs);
    EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());
    await(backend().auth().signInWithPassword(QStringLiteral("cook@spice.test"), cookPassword));
}

TEST_F(ConsoleResetsTest, NobodyToResetSendsNothing)
{
    // The two kinds of member that a reset leaves out, one inactive and one without a user, are
    // the only ones here, so the count comes to zero.
    addMember(restaurant, createUser(QStringLiteral("locked@spice.test")), QStringLiteral("waiter"), false);
    seedOne(QStringLiteral("restaurant_members"), {{"restaurant_id", restaurant}, {"email", "invited@spice.test"}, {"role", "cook"}});
    openDetail();
    click(visibleButton(QStringLiteral("Reset All")));
    QDialog* none = awaitDialog(QStringLiteral("No users"));
    EXPECT_EQ(dialogMessage(none), QStringLiteral("No active signed-up users found for password reset."));
    pressInDialog(QStringLiteral("No users"), QStringLiteral("OK"));
    // The table is read without a filter, so an entry under any action would fail the test.
    EXPECT_TRUE(await(service(QStringLiteral("platform_audit_logs")).execute()).isEmpty());
}

} // namespace
} // namespace kobu::test
