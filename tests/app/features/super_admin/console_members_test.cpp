/*
 * Checks how the console adds, invites, locks and removes a restaurant's people, each time from
 * two sides: what the dialogs and tiles show, and what the store holds afterwards. Tests seed
 * member rows first, then call openUsers(), which opens the console, the restaurant's detail and
 * its users card. pressOnTile() carries out one action on a person with its question and closing
 * message, while memberRow() and entries() read the member and audit rows directly. The audit rows
 * matter as much as the members: a refused or failed action must leave none.
 */
#include "app/features/super_admin/ui/super_admin_add_user_dialog.h"
#include "app/features/super_admin/ui/super_admin_restaurant_form_view.h"
#include "app/features/super_admin/ui/super_admin_user_tile.h"
#include "app/shared/widgets/collapsible.h"
#include "backend/embedded/store.h"
#include "tests/app/features/super_admin/console_fixture.h"
#include "tests/support/test_support.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

namespace kobu::test {
namespace {

class ConsoleMembersTest : public ConsoleFixture {
protected:
    void SetUp() override
    {
        ConsoleFixture::SetUp();
        // Created before any console is opened, so the restaurant is in the list the console
        // loads.
        restaurant = createRestaurant(QStringLiteral("Spice Garden"), QStringLiteral("spice-garden"));
    }
    // The restaurant's detail with its users card open.
    void openUsers()
    {
        // Seed members before calling openUsers(), since the console loads its data as it opens.
        openConsole();
        state().openRestaurantDetail(*loadedRestaurant(QStringLiteral("spice-garden")));
        processEvents();
        click(page->findChild<QWidget*>(QStringLiteral("usersCardHeader")));
        ASSERT_TRUE(state().isUsersCardExpanded(restaurant));
        // The list's content is hidden until its opening animation has begun.
        ASSERT_TRUE(waitUntil([this] {
            // Looks at every collapsible part of the page, not just the users card, so no click
            // lands while something is still moving.
            for (const KobuCollapsible* part : page->findChildren<KobuCollapsible*>()) {
                if (part->isAnimating())
                    return false;
            }
            return true;
        }));
    }
    // Gives null when no visible tile has this address. The addresses in tile names are lower case
    // here, so pass them that way.
    QWidget* tile(const QString& email) const
    {
        for (auto* shown : page->findChildren<SuperAdminUserTile*>(QStringLiteral("userTile:") + email)) {
            if (shown->isVisibleTo(page.get()))
                return shown;
        }
        return nullptr;
    }
    // Presses a tile's button and answers the confirmation, then closes the
    // message that follows and gives its title and text.
    std::pair<QString, QString> pressOnTile(const QString& email, const QString& button, const QString& confirmTitle,
                                            const QStringList& resultTitles)
    {
        QWidget* shown = tile(email);
        EXPECT_NE(shown, nullptr) << email.toStdString();
        if (!shown)
            return {};
        // The search stays within this person's tile, as other tiles have buttons with the same
        // text.
        click(visibleButton(button, shown));
        // An empty confirmTitle is for actions that are refused before any question is asked.
        if (!confirmTitle.isEmpty())
            pressInDialog(confirmTitle, QStringLiteral("Confirm"));
        // Failure titles are listed next to the expected one, so a failed action is read and
        // closed at once instead of running into the time limit.
        return answerMessage(resultTitles);
    }
    // Ignores case in the address. No such row gives an empty Row, which is how the tests see that
    // a member is gone.
    Row memberRow(const QString& email)
    {
        return await(service(QStringLiteral("restaurant_members")).eqIgnoreCase(QStringLiteral("email"), email).maybeSingle()).value_or(Row());
    }
    // Reads the audit rows of one action straight from the store, so a count covers everything
    // recorded in the test so far.
    Rows entries(const QString& action)
    {
        return await(service(QStringLiteral("platform_audit_logs")).eq(QStringLiteral("action"), action).execute());
    }

    QString restaurant;
};

TEST_F(ConsoleMembersTest, AddingAPersonWithEachRoleThroughTheDialog)
{
    openUsers();
    // Each case holds the address as typed, the role's position in the list and the expected
    // headline. The first has capitals and a trailing space, and its headline shows the address
    // trimmed and in lower case.
    const std::tuple<const char*, int, const char*> cases[] = {
        {"Owner2@Spice.test ", 0, "Owner/Admin added for owner2@spice.test."},
        {"manager@spice.test", 1, "Manager added for manager@spice.test."},
        {"cook@spice.test", 2, "Cook added for cook@spice.test."},
        {"waiter@spice.test", 3, "Waiter added for waiter@spice.test."},
    };
    for (const auto& [typed, roleIndex, message] : cases) {
        SCOPED_TRACE(typed);
        click(visibleButton(QStringLiteral("Add User")));
        auto* dialog = qobject_cast<SuperAdminAddUserDialog*>(awaitDialog(QStringLiteral("Add User")));
        ASSERT_NE(dialog, nullptr);
        // The key presses below count from this preselected role, so a different default would
        // make them choose wrongly.
        EXPECT_EQ(dialog->roleField()->currentText(), QStringLiteral("Manager"));
        QTest::keyClicks(dialog->emailField(), QLatin1String(typed));
        dialog->roleField()->setFocus();
        // Manager is at position 1. Owner/Admin at 0 gives -1, one press up; Manager gives 0, no
        // press; Waiter at 3 gives 2, two presses down.
        const int steps = roleIndex - 1;
        for (int i = 0; i < std::abs(steps); ++i)
            QTest::keyClick(dialog->roleField(), steps < 0 ? Qt::Key_Up : Qt::Key_Down);
        pressInDialog(QStringLiteral("Add User"), QStringLiteral("Add"));
        // Each new address gets its invitation code, shown once.
        const auto [headline, code] = answerInvitationCode();
        EXPECT_EQ(headline, QLatin1String(message));
        // Three groups of four characters and two hyphens: 4 + 1 + 4 + 1 + 4 = 14.
        EXPECT_EQ(code.size(), 14);
    }
    // The stored roles are lower-case keys, not the labels of the dialog; Owner/Admin is stored as
    // admin.
    for (const auto& [email, role] : {std::pair{"owner2@spice.test", "admin"}, std::pair{"manager@spice.test", "manager"},
                                      std::pair{"cook@spice.test", "cook"}, std::pair{"waiter@spice.test", "waiter"}}) {
        EXPECT_EQ(memberRow(QLatin1String(email)).value("role"), QLatin1String(role)) << email;
        EXPECT_NE(tile(QLatin1String(email)), nullptr) << email;
    }
    const Rows assigned = entries(QStringLiteral("super_admin.user.assigned"));
    ASSERT_EQ(assigned.size(), 4);
    // The cook is the third case, so its entry is at index 2.
    EXPECT_EQ(assigned.at(2).value("summary"), QStringLiteral("Super Admin assigned Cook access to cook@spice.test."));
    EXPECT_EQ(assigned.at(2).value("details"), QVariant(QVariantMap{{"email", "cook@spice.test"}, {"role", "cook"}}));

    // An address without "@" sends nothing and leaves the dialog open.
    click(visibleButton(QStringLiteral("Add User")));
    auto* dialog = qobject_cast<SuperAdminAddUserDialog*>(awaitDialog(QStringLiteral("Add User")));
    ASSERT_NE(dialog, nullptr);
    QTest::keyClicks(dialog->emailField(), QStringLiteral("nobody"));
    // Queued, so the press happens while awaitDialog below is already looking for the message.
    fromInsideTheLoop([dialog] { QTest::mouseClick(dialog->addButton(), Qt::LeftButton); });
    QDialog* invalid = awaitDialog(QStringLiteral("Invalid email"));
    EXPECT_EQ(dialogMessage(invalid), QStringLiteral("Enter a valid user email."));
    // The message has to be closed first; only then can the Add User dialog underneath be checked
    // and cancelled.
    pressInDialog(QStringLiteral("Invalid email"), QStringLiteral("OK"));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->emailField()->text(), QStringLiteral("nobody"));
    pressInDialog(QStringLiteral("Add User"), QStringLiteral("Cancel"));
    // Still the four from the loop: neither the refused address nor Cancel recorded anything.
    EXPECT_EQ(entries(QStringLiteral("super_admin.user.assigned")).size(), 4);
}

// A member who has not signed up gets a new code from their tile; the old
// one stops working and the console records it. A signed-up member has no
// such button.
TEST_F(ConsoleMembersTest, ANewInvitationCodeReplacesALostOne)
{
    // A signed-up member to compare with; its tile is the one counted below.
    createMember(restaurant, QStringLiteral("admin"));
    // Inserted without a user_id, which is what a member who has not signed up looks like.
    const QString invited = seedOne(QStringLiteral("restaurant_members"),
                                    {{"restaurant_id", restaurant}, {"email", "cook@spice.test"}, {"role", "cook"}})
                                .value("id")
                                .toString();
    openUsers();
    QWidget* shown = tile(QStringLiteral("cook@spice.test"));
    ASSERT_NE(shown, nullptr);
    click(visibleButton(QStringLiteral("New Invitation Code"), shown));
    const auto [headline, code] = answerInvitationCode();
    EXPECT_EQ(headline, QStringLiteral("New invitation code made for cook@spice.test."));
    ASSERT_EQ(code.size(), 14);
    const Rows recorded = entries(QStringLiteral("super_admin.user.invitation_renewed"));
    ASSERT_EQ(recorded.size(), 1);
    // The entry points at the member's row, not at a user, as there is no user yet.
    EXPECT_EQ(recorded.at(0).value("entity_id"), invited);
    EXPECT_EQ(recorded.at(0).value("summary"), QStringLiteral("Super Admin made a new invitation code for cook@spice.test."));
    int signedUpTiles = 0;
    for (QWidget* signedUp : page->findChildren<SuperAdminUserTile*>()) {
        // Skips tiles that are not on show and the invited cook, whose tile does have the button.
        if (!signedUp->isVisibleTo(page.get()) || signedUp->objectName() == QLatin1String("userTile:cook@spice.test"))
            continue;
        ++signedUpTiles;
        for (QPushButton* button : signedUp->findChildren<QPushButton*>())
            EXPECT_NE(button->text(), QStringLiteral("New Invitation Code")) << signedUp->objectName().toStdString();
    }
    // Guards the loop above: had it met no tile, its checks would have passed without testing
    // anything.
    EXPECT_EQ(signedUpTiles, 1);

    // The code shown binds the row.
    await(backend().auth().signOut());
    // The code travels in the sign-up's extra data under its own key, next to the restaurant name.
    // The result is dereferenced straight away, so this sign-up has to succeed.
    const Session cook = *await(backend().auth().signUp(QStringLiteral("cook@spice.test"), QStringLiteral("secret12"),
                                                        {{"restaurant_name", "Cook"}, {QString::fromLatin1(signUpInvitationCodeKey), code}}));
    // The member row from before now carries the new user's id, so the code joined the account to
    // that row.
    EXPECT_EQ(memberRow(QStringLiteral("cook@spice.test")).value("user_id"), cook.user.id);
}

TEST_F(ConsoleMembersTest, AddIsDisabledWhileItRunsSoADoublePressAddsOnce)
{
    openUsers();
    click(visibleButton(QStringLiteral("Add User")));
    // Guarded, because the dialog closes by itself after a successful add and may be deleted
    // before the last checks.
    QPointer<SuperAdminAddUserDialog> dialog = qobject_cast<SuperAdminAddUserDialog*>(awaitDialog(QStringLiteral("Add User")));
    ASSERT_TRUE(dialog);
    QTest::keyClicks(dialog->emailField(), QStringLiteral("cook@spice.test"));
    bool disabledWhileRunning = false;
    // The flag is captured by reference. That works because the wait for the invitation code below
    // runs this step before the test function ends.
    fromInsideTheLoop([dialog, &disabledWhileRunning] {
        QTest::mouseClick(dialog->addButton(), Qt::LeftButton);
        // Read between the two presses with no events processed in between, so it shows the state
        // the first press itself left.
        disabledWhileRunning = !dialog->addButton()->isEnabled();
        QTest::mouseClick(dialog->addButton(), Qt::LeftButton);
    });
    // The role was not touched, so the person is added with the preselected Manager role.
    EXPECT_EQ(answerInvitationCode().first, QStringLiteral("Manager added for cook@spice.test."));
    EXPECT_TRUE(disabledWhileRunning);
    EXPECT_FALSE(dialog && dialog->isVisible());
    // A second add would have left a second entry here.
    EXPECT_EQ(entries(QStringLiteral("super_admin.user.assigned")).size(), 1);
}

TEST_F(ConsoleMembersTest, TheLastActiveOwnerAdminCannotBeLocked)
{
    const QString first = createUser(QStringLiteral("first@spice.test"));
    addMember(restaurant, first, QStringLiteral("admin"));
    // One has the role admin and the other owner. Both count as Owner/Admin, so locking the first
    // is allowed while the second stays active.
    addMember(restaurant, createUser(QStringLiteral("second@spice.test")), QStringLiteral("owner"));
    addMember(restaurant, createUser(QStringLiteral("manager@spice.test")), QStringLiteral("manager"));
    openUsers();
    // The first lock goes through: with two active Owner/Admins, one is left afterwards.
    const auto locked = pressOnTile(QStringLiteral("first@spice.test"), QStringLiteral("Lock User"), QStringLiteral("Lock user"),
                                    {QStringLiteral("User locked"), QStringLiteral("Lock failed")});
    EXPECT_EQ(locked.first, QStringLiteral("User locked"));
    EXPECT_EQ(memberRow(QStringLiteral("first@spice.test")).value("is_active"), false);
    const Row entry = entries(QStringLiteral("super_admin.user.locked")).value(0);
    EXPECT_EQ(entry.value("summary"), QStringLiteral("Super Admin manually locked Owner/Admin access for first@spice.test."));
    EXPECT_EQ(entry.value("details").toMap().value("active_count_before_toggle"), 1);
    // The same tile now offers the opposite action, so the console has taken in the change.
    EXPECT_NE(visibleButton(QStringLiteral("Unlock User"), tile(QStringLiteral("first@spice.test"))), nullptr);

    // The other Owner/Admin is now the last active one.
    const auto refused = pressOnTile(QStringLiteral("second@spice.test"), QStringLiteral("Lock User"), QString(),
                                     {QStringLiteral("Owner/Admin required")});
    EXPECT_EQ(refused.second, QStringLiteral("At least one active Owner/Admin must remain for this restaurant."));
    // The refusal must also leave the row as it was, not just show a message.
    EXPECT_EQ(memberRow(QStringLiteral("second@spice.test")).value("is_active"), true);
    // A manager may be locked though no other manager is active; an Owner/Admin unlocked.
    EXPECT_EQ(pressOnTile(QStringLiteral("manager@spice.test"), QStringLiteral("Lock User"), QStringLiteral("Lock user"),
                          {QStringLiteral("User locked"), QStringLiteral("Lock failed")})
                  .first,
              QStringLiteral("User locked"));
    EXPECT_EQ(pressOnTile(QStringLiteral("first@spice.test"), QStringLiteral("Unlock User"), QStringLiteral("Unlock user"),
                          {QStringLiteral("User unlocked"), QStringLiteral("Unlock failed")})
                  .first,
              QStringLiteral("User unlocked"));
    EXPECT_EQ(memberRow(QStringLiteral("first@spice.test")).value("is_active"), true);
    // No action may leave its busy mark behind, whether it was carried out or refused.
    EXPECT_TRUE(state().busyKey().isEmpty());
}

TEST_F(ConsoleMembersTest, RemovalGoesByTheRowAndRemovingNothingIsAFailure)
{
    addMember(restaurant, createUser(QStringLiteral("owner@spice.test")), QStringLiteral("admin"));
    addMember(restaurant, createUser(QStringLiteral("cook@spice.test")), QStringLiteral("cook"));
    addMember(restaurant, createUser(QStringLiteral("waiter@spice.test")), QStringLiteral("waiter"));
    openUsers();
    // The row's id is read before the removal, because afterwards there is no row to read it from.
    const QString cookRow = memberRow(QStringLiteral("cook@spice.test")).value("id").toString();
    const auto removed = pressOnTile(QStringLiteral("cook@spice.test"), QStringLiteral("Remove"), QStringLiteral("Remove user"),
                                     {QStringLiteral("User removed"), QStringLiteral("Remove failed")});
    EXPECT_EQ(removed.second, QStringLiteral("User access removed."));
    EXPECT_TRUE(memberRow(QStringLiteral("cook@spice.test")).isEmpty());
    // The entry keeps the id of the removed row, so the record still tells which membership it
    // was.
    EXPECT_EQ(entries(QStringLiteral("super_admin.user.removed")).value(0).value("entity_id"), cookRow);
    EXPECT_EQ(tile(QStringLiteral("cook@spice.test")), nullptr);

    // Removed elsewhere meanwhile: the console's removal removes nothing and says so.
    await(service(QStringLiteral("restaurant_members")).eqIgnoreCase(QStringLiteral("email"), QStringLiteral("waiter@spice.test")).remove());
    const auto stale = pressOnTile(QStringLiteral("waiter@spice.test"), QStringLiteral("Remove"), QStringLiteral("Remove user"),
                                   {QStringLiteral("User removed"), QStringLiteral("Remove failed")});
    EXPECT_EQ(stale.first, QStringLiteral("Remove failed"));
    EXPECT_EQ(stale.second, QStringLiteral("Could not remove user: Member not found."));
    // Only the cook's removal is recorded; the failed one adds no entry.
    EXPECT_EQ(entries(QStringLiteral("super_admin.user.removed")).size(), 1);

    // The last Owner/Admin can be removed from the console.
    EXPECT_EQ(pressOnTile(QStringLiteral("owner@spice.test"), QStringLiteral("Remove"), QStringLiteral("Remove user"),
                          {QStringLiteral("User removed"), QStringLiteral("Remove failed")})
                  .first,
              QStringLiteral("User removed"));
    EXPECT_TRUE(memberRow(QStringLiteral("owner@spice.test")).isEmpty());
}

// A role the program doesn't know must survive an edit of the restaurant: the form shows no choice
// for it, and saving must not put another role in its place.
TEST_F(ConsoleMembersTest, AnUnknownStoredRoleIsShownAsSuchAndKeptBySaving)
{
    // A row from before roles were checked by the store.
    store().runAsStoreNow([this](StoreTransaction& transaction, const QVariantMap&) {
        // The table's check would refuse the role 'head chef', so checks are off for this one
        // insert and on again right after it, for the writes that follow.
        transaction.sql(QStringLiteral("PRAGMA ignore_check_constraints = ON"));
        transaction.sql(QStringLiteral("INSERT INTO restaurant_members (id, restaurant_id, email, role, is_active) "
                                       "VALUES ('legacy', ?, 'chef@spice.test', 'head chef', 1)"),
                        {restaurant});
        transaction.sql(QStringLiteral("PRAGMA ignore_check_constraints = OFF"));
        return QVariant();
    });
    openUsers();
    QWidget* shown = tile(QStringLiteral("chef@spice.test"));
    ASSERT_NE(shown, nullptr);
    // Collects all the labels of the tile so that a failure can print what was shown instead.
    QStringList texts;
    for (QLabel* label : shown->findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Unknown role"))) << texts.join(QLatin1Char('|')).toStdString();

    click(visibleButton(QStringLiteral("Edit Restaurant")));
    auto* form = qobject_cast<SuperAdminRestaurantFormView*>(page->currentView());
    ASSERT_NE(form, nullptr);
    // The chef is the only member this test adds, and the form fills in that address.
    EXPECT_EQ(form->adminEmailField()->text(), QStringLiteral("chef@spice.test"));
    // Index -1 means that nothing is selected, so the text is empty too. A fallback to the first
    // entry would show up here.
    EXPECT_EQ(form->roleField()->currentIndex(), -1);
    EXPECT_EQ(form->roleField()->currentText(), QString());
    click(form->saveButton());
    pressInDialog(QStringLiteral("Restaurant updated"), QStringLiteral("OK"));
    // Saved with nothing selected, the row still holds its old role word for word.
    EXPECT_EQ(memberRow(QStringLiteral("chef@spice.test")).value("role"), QStringLiteral("head chef"));
}

} // namespace
} // namespace kobu::test
