/*
 * Runs the console's work on restaurants from the form, the list and the detail view, and checks
 * each action both on screen and in the stored rows. Tests seed the store, open the console, act
 * through clicks and typed keys, answer the dialog that follows, and then read the tables back.
 * The console keeps the restaurants it loaded, so rows seeded after openConsole stand for another
 * administrator's work until a reload or a refused write brings them to light. Tests that count
 * rows read whole tables, so each row they seed is part of the expected number.
 */
#include "app/features/super_admin/ui/super_admin_deletion_dialog.h"
#include "app/features/super_admin/ui/super_admin_restaurant_form_view.h"
#include "app/features/super_admin/ui/super_admin_kit.h"
#include "app/shared/constants/kobu_customer_links.h"
#include "app/shared/theme/ui/drag_scroll.h"
#include "app/shared/widgets/elided_label.h"
#include "app/shared/widgets/pull_to_refresh.h"
#include "app/shared/utils/restaurant_queries.h"
#include "tests/app/features/super_admin/console_fixture.h"
#include "tests/support/pointer_gestures.h"
#include "tests/support/test_support.h"

#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace kobu::test {
namespace {

class ConsoleRestaurantsTest : public ConsoleFixture {
protected:
    // Null whenever another view is showing, so the tests also use it to tell whether the form is
    // still open. It is looked up on each call because the page may have changed its view in
    // between.
    SuperAdminRestaurantFormView* form() const { return qobject_cast<SuperAdminRestaurantFormView*>(page->currentView()); }
    void openCreateForm()
    {
        click(visibleButton(QStringLiteral("Create Restaurant")));
        ASSERT_NE(form(), nullptr);
    }
    // Works through key events, so the field reacts as it does to a person typing; QLineEdit
    // doesn't send textEdited when its text is set from code. An empty text just clears the field.
    static void retype(QLineEdit* field, const QString& text)
    {
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        // Letters without a key of their own arrive as typed text.
        for (const QChar c : text) {
            // The char form of keyClick maps a character to a key, which works for ASCII, so codes
            // from 128 up are sent as text instead.
            if (c.unicode() < 128)
                QTest::keyClick(field, char(c.unicode()));
            else
                QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }
    // Reads the whole table unfiltered, so sizes checked by the tests include seeded rows.
    Rows rows(const QString& table) { return await(service(table).execute()); }
    // A slug that isn't found gives an empty row, whose values are all unset, so the comparisons
    // fail without a missing result being read.
    Row restaurantRow(const QString& slug)
    {
        return await(service(QStringLiteral("restaurants")).eq(QStringLiteral("slug"), slug).maybeSingle()).value_or(Row());
    }
    // Saves the form and gives the title and message of the dialog that
    // answers, closing it with OK.
    std::pair<QString, QString> saveAndRead(const QStringList& titles)
    {
        click(form()->saveButton());
        return answerMessage(titles);
    }
};

TEST_F(ConsoleRestaurantsTest, CreatingThroughTheFormMakesTheRestaurantItsOwnerAndItsRecord)
{
    openConsole();
    openCreateForm();
    QTest::keyClicks(form()->nameField(), QStringLiteral("Spice Garden"));
    // Nobody typed the slug: it follows the name in a new form, with capitals lowered and the
    // space turned into a hyphen.
    EXPECT_EQ(form()->slugField()->text(), QStringLiteral("spice-garden"));
    // The spaces at both ends are there to be trimmed, while the one between the digit groups must
    // be kept in the stored number.
    QTest::keyClicks(form()->phoneField(), QStringLiteral(" 98450 12345 "));
    QTest::keyClicks(form()->adminEmailField(), QStringLiteral(" Owner@Spice.TEST "));
    // The role is left as the form offers it. Its label is for the screen only; the member row and
    // the audit details hold admin.
    EXPECT_EQ(form()->roleField()->currentText(), QStringLiteral("Owner/Admin"));
    click(form()->saveButton());
    // The owner's invitation code is shown once, with what was done.
    const auto [headline, code] = answerInvitationCode();
    EXPECT_EQ(headline, QStringLiteral("Restaurant created successfully."));
    EXPECT_FALSE(code.isEmpty());
    EXPECT_EQ(state().viewKey(), QStringLiteral("restaurant-list"));
    EXPECT_NE(restaurantCard(QStringLiteral("spice-garden")), nullptr);

    const Row restaurant = restaurantRow(QStringLiteral("spice-garden"));
    EXPECT_EQ(restaurant.value("name"), QStringLiteral("Spice Garden"));
    EXPECT_EQ(restaurant.value("phone"), QStringLiteral("98450 12345"));
    // The address was left blank and is stored as null, not as an empty text.
    EXPECT_TRUE(restaurant.value("address").isNull());
    const Rows members = rows(QStringLiteral("restaurant_members"));
    ASSERT_EQ(members.size(), 1);
    EXPECT_EQ(members.at(0).value("email"), QStringLiteral("owner@spice.test"));
    EXPECT_EQ(members.at(0).value("role"), QStringLiteral("admin"));
    const Rows entries = rows(QStringLiteral("platform_audit_logs"));
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries.at(0).value("action"), QStringLiteral("super_admin.restaurant.created"));
    EXPECT_EQ(entries.at(0).value("summary"), QStringLiteral("Super Admin created restaurant Spice Garden."));
    EXPECT_EQ(entries.at(0).value("entity_id"), restaurant.value("id"));
    EXPECT_EQ(entries.at(0).value("details"),
              QVariant(QVariantMap{{"name", "Spice Garden"}, {"slug", "spice-garden"}, {"primary_email", "owner@spice.test"}, {"primary_role", "admin"}}));

    // The owner signs up with that address and code and the restaurant is theirs.
    await(backend().auth().signUp(QStringLiteral("owner@spice.test"), QStringLiteral("secret12"),
                                  {{"restaurant_name", "Something Else"}, {"restaurant_slug", "something-else"},
                                   {QString::fromLatin1(signUpInvitationCodeKey), code}}));
    // Signing up also leaves the new user signed in, and the roles are looked up with that
    // session's id and address.
    const Session session = *backend().auth().currentSession();
    const RestaurantRoleList roles = await(fetchRestaurantRolesForUser(session.user.id, session.user.email));
    ASSERT_EQ(roles.size(), 1);
    EXPECT_EQ(roles.at(0).first, restaurant.value("id").toString());
    EXPECT_EQ(roles.at(0).second, QStringLiteral("admin"));
    // The sign-up named another restaurant and slug, but the invitation code decides: no second
    // restaurant appears beside the one from the console.
    EXPECT_EQ(rows(QStringLiteral("restaurants")).size(), 1);
}

TEST_F(ConsoleRestaurantsTest, TheFormsChecksStopBeforeAnyWrite)
{
    createRestaurant(QStringLiteral("Taken"), QStringLiteral("taken"));
    openConsole();
    // One attempt at saving: what is typed into the three fields, and the dialog that must refuse
    // it. An empty email is allowed, so the rows that leave it out fail on the field they are
    // about.
    struct Case {
        const char* name;
        const char* slug;
        const char* email;
        const char* title;
        const char* message;
    };
    // Each row has one thing wrong, so the title tells which check stopped it. The third name has
    // no Latin letters to build a slug from, and TAKEN in the last row must match the existing
    // taken despite its capitals.
    const Case cases[] = {
        {"   ", "fine", "", "Missing restaurant name", "Restaurant name is required."},
        {"Good Food", "?!", "", "Invalid slug", "Enter a valid slug using only lowercase letters, numbers, and hyphens."},
        {"नमस्ते", "", "", "Invalid slug", "Enter a valid slug using only lowercase letters, numbers, and hyphens."},
        {"Good Food", "good-food", "owner.spice.test", "Invalid admin email", "Enter a valid admin email address."},
        {"Taken Again", "TAKEN", "", "Slug already exists", "This slug is already used by another restaurant."},
    };
    // The form is opened once for all rows, which works only because a refused save leaves it
    // open.
    openCreateForm();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // Name before slug, because typing a name can refill the slug and would overwrite the one
        // under test. The name is read as UTF-8 since one of them isn't Latin; the other fields
        // hold plain ASCII.
        retype(form()->nameField(), QString::fromUtf8(c.name));
        retype(form()->slugField(), QLatin1String(c.slug));
        retype(form()->adminEmailField(), QLatin1String(c.email));
        const auto [title, message] = saveAndRead({QLatin1String(c.title)});
        EXPECT_EQ(title, QLatin1String(c.title));
        EXPECT_EQ(message, QLatin1String(c.message));
        EXPECT_NE(form(), nullptr);
    }
    // The one row is the restaurant seeded at the start, so none of the five attempts added
    // another.
    EXPECT_EQ(rows(QStringLiteral("restaurants")).size(), 1);
    EXPECT_TRUE(rows(QStringLiteral("platform_audit_logs")).isEmpty());
}

TEST_F(ConsoleRestaurantsTest, ARefusedCreateLeavesNothingAndTheFormOpenForTheNextTry)
{
    openConsole();
    // Another console made this one after ours loaded.
    createRestaurant(QStringLiteral("Late Comer"), QStringLiteral("late-comer"));
    // The console's loaded list lacks the new restaurant, so the form's own check finds the slug
    // free and the refusal comes from the save itself.
    openCreateForm();
    QTest::keyClicks(form()->nameField(), QStringLiteral("Late Comer"));
    QTest::keyClicks(form()->adminEmailField(), QStringLiteral("owner@late.test"));
    // The success title is listed too, so a create that goes through is also answered and then
    // fails on the title below.
    const auto [title, message] = saveAndRead({QStringLiteral("Save failed"), QStringLiteral("Restaurant created")});
    EXPECT_EQ(title, QStringLiteral("Save failed"));
    // The wording is the same as in the form's own check for a used slug; the title Save failed is
    // what tells the two apart.
    EXPECT_EQ(message, QStringLiteral("This slug is already used by another restaurant."));
    ASSERT_NE(form(), nullptr);
    EXPECT_EQ(form()->adminEmailField()->text(), QStringLiteral("owner@late.test"));
    EXPECT_TRUE(form()->saveButton()->isEnabled());
    EXPECT_EQ(rows(QStringLiteral("restaurants")).size(), 1);
    // The owner's row belongs to the same create, so it must not stay behind when the restaurant
    // is refused.
    EXPECT_TRUE(rows(QStringLiteral("restaurant_members")).isEmpty());
    EXPECT_TRUE(rows(QStringLiteral("platform_audit_logs")).isEmpty());

    // Only the slug is changed. The name and address typed before are still in the form, and the
    // owner's member row comes from them.
    retype(form()->slugField(), QStringLiteral("late-comer-2"));
    click(form()->saveButton());
    EXPECT_EQ(answerInvitationCode().first, QStringLiteral("Restaurant created successfully."));
    EXPECT_EQ(rows(QStringLiteral("restaurants")).size(), 2);
    EXPECT_EQ(rows(QStringLiteral("restaurant_members")).size(), 1);
}

TEST_F(ConsoleRestaurantsTest, EditingKeepsTheRestaurantsOwnContactAndWritesTheBillContactBack)
{
    const QString id = createRestaurant(QStringLiteral("Spice Garden"), QStringLiteral("spice-garden"));
    // The restaurant's own phone is 111 and its bill phone, seeded below, is 222, so each value
    // shows which of the two rows it came from.
    await(service(QStringLiteral("restaurants")).eq("id", id).update({{"phone", "111"}, {"address", "Own Street 1"}}));
    seedOne(QStringLiteral("restaurant_branding"), {{"restaurant_id", id}, {"phone_number", "222"}});
    const QString owner = createMember(id, QStringLiteral("admin"));
    Q_UNUSED(owner);
    openConsole();
    state().openRestaurantDetail(*loadedRestaurant(QStringLiteral("spice-garden")));
    processEvents();
    click(visibleButton(QStringLiteral("Edit Restaurant")));
    ASSERT_NE(form(), nullptr);
    // The bill contact comes first in the form: 222 is shown, not 111. The branding row was seeded
    // without an address, so the field below falls back to the restaurant's own.
    EXPECT_EQ(form()->phoneField()->text(), QStringLiteral("222"));
    EXPECT_EQ(form()->addressField()->toPlainText(), QStringLiteral("Own Street 1"));
    // The owner's address is filled in from the admin member seeded above, not typed.
    EXPECT_TRUE(form()->adminEmailField()->text().startsWith(QStringLiteral("admin-")));
    retype(form()->nameField(), QStringLiteral("Spice Garden Cafe"));
    EXPECT_EQ(form()->slugField()->text(), QStringLiteral("spice-garden")); // editing never refills the slug
    retype(form()->phoneField(), QStringLiteral("333"));
    const auto [title, message] = saveAndRead({QStringLiteral("Restaurant updated"), QStringLiteral("Save failed")});
    EXPECT_EQ(title, QStringLiteral("Restaurant updated"));
    // Saving an edit returns to the restaurant's detail, whereas a create returns to the list.
    EXPECT_EQ(state().viewKey(), QStringLiteral("detail-") + id);

    const Row restaurant = restaurantRow(QStringLiteral("spice-garden"));
    EXPECT_EQ(restaurant.value("name"), QStringLiteral("Spice Garden Cafe"));
    // The 333 typed into the form went to the branding row. The restaurant's own phone stays 111,
    // since the form never showed it and must not overwrite it.
    EXPECT_EQ(restaurant.value("phone"), QStringLiteral("111"));
    EXPECT_EQ(restaurant.value("address"), QStringLiteral("Own Street 1"));
    EXPECT_EQ(await(service(QStringLiteral("restaurant_branding")).single()).value("phone_number"), QStringLiteral("333"));
    EXPECT_EQ(rows(QStringLiteral("restaurant_members")).value(0).value("role"), QStringLiteral("admin"));
    EXPECT_EQ(rows(QStringLiteral("platform_audit_logs")).value(0).value("action"), QStringLiteral("super_admin.restaurant.updated"));
}

TEST_F(ConsoleRestaurantsTest, DeletingARestaurantsDataTakesThePhraseAndIsRecorded)
{
    const QString id = createRestaurant(QStringLiteral("Spice Garden"), QStringLiteral("spice-garden"));
    createMember(id, QStringLiteral("admin"));
    openConsole();
    state().openRestaurantDetail(*loadedRestaurant(QStringLiteral("spice-garden")));
    processEvents();
    click(page->findChild<QPushButton*>(QStringLiteral("deleteRestaurantData")));
    auto* dialog = qobject_cast<SuperAdminDeletionDialog*>(awaitDialog(QStringLiteral("Delete restaurant data")));
    ASSERT_NE(dialog, nullptr);
    // The right words in lower case are not enough: the phrase has to be typed in capitals.
    QTest::keyClicks(dialog->phraseField(), QStringLiteral("delete restaurant data"));
    EXPECT_FALSE(dialog->deleteButton()->isEnabled());
    dialog->phraseField()->clear();
    // Spaces around the phrase are ignored, so this enables the button although the text isn't an
    // exact match.
    QTest::keyClicks(dialog->phraseField(), QStringLiteral("  DELETE RESTAURANT DATA "));
    EXPECT_TRUE(dialog->deleteButton()->isEnabled());
    pressInDialog(QStringLiteral("Delete restaurant data"), QStringLiteral("Delete Permanently"));
    QDialog* done = awaitDialog(QStringLiteral("Restaurant deleted"));
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(dialogMessage(done), QStringLiteral("Spice Garden and its data were deleted."));
    pressInDialog(QStringLiteral("Restaurant deleted"), QStringLiteral("OK"));
    // The detail view has no restaurant left to show, so the console goes back to the list.
    EXPECT_EQ(state().viewKey(), QStringLiteral("restaurant-list"));
    EXPECT_TRUE(state().busyKey().isEmpty());
    EXPECT_TRUE(rows(QStringLiteral("restaurants")).isEmpty());
    EXPECT_TRUE(rows(QStringLiteral("restaurant_members")).isEmpty());
    const Rows entries = rows(QStringLiteral("platform_audit_logs"));
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries.at(0).value("action"), QStringLiteral("super_admin.restaurant.deleted"));
    // The entry still carries the id of the deleted restaurant, so the record must not be removed
    // along with the rows that belonged to it.
    EXPECT_EQ(entries.at(0).value("restaurant_id"), id);
}

TEST_F(ConsoleRestaurantsTest, PasscodeResetNamesTheDefaultOnScreenButNeverInTheRecord)
{
    const QString id = createRestaurant(QStringLiteral("Spice Garden"), QStringLiteral("spice-garden"));
    // A passcode has to be set beforehand, or finding null after the reset would prove nothing.
    seedOne(QStringLiteral("restaurant_branding"), {{"restaurant_id", id}, {"cancel_override_passcode", "not-a-real-hash"}});
    openConsole();
    click(visibleButton(QStringLiteral("Reset Passcode"), restaurantCard(QStringLiteral("spice-garden"))));
    QDialog* ask = awaitDialog(QStringLiteral("Reset admin passcode"));
    EXPECT_EQ(dialogMessage(ask), QStringLiteral("Reset the protected admin passcode for Spice Garden back to 7316?"));
    pressInDialog(QStringLiteral("Reset admin passcode"), QStringLiteral("Confirm"));
    // The notice appears when the reset has finished, so the stored rows are read only after it.
    // On a timeout the notice shown instead is printed.
    ASSERT_TRUE(waitUntil([this] { return shownNotice() == QLatin1String("Admin passcode reset to 7316."); })) << shownNotice().toStdString();
    // The default isn't written to the row. Clearing the column is what puts the restaurant back
    // on it.
    EXPECT_TRUE(await(service(QStringLiteral("restaurant_branding")).single()).value("cancel_override_passcode").isNull());
    const Row entry = rows(QStringLiteral("platform_audit_logs")).value(0);
    EXPECT_EQ(entry.value("summary"), QStringLiteral("Admin passcode reset to the default."));
    EXPECT_EQ(entry.value("entity_type"), QStringLiteral("restaurant_branding"));
    // Ids and times are random or the clock's and may hold those digits.
    Row said = entry;
    for (const QString& key : entry.keys()) {
        if (key == QLatin1String("id") || key.endsWith(QLatin1String("_id")) || key.endsWith(QLatin1String("_at")))
            said.remove(key);
    }
    // The digits are searched in the JSON of all remaining columns, so they would also be found
    // inside nested details.
    EXPECT_FALSE(QJsonDocument(QJsonObject::fromVariantMap(said)).toJson().contains("7316"));
    EXPECT_TRUE(state().busyKey().isEmpty());
}

// The list and a restaurant's detail pull down to a reload of the console:
// what another administrator did meanwhile shows.
TEST_F(ConsoleRestaurantsTest, TheListAndTheDetailPullDownToAReload)
{
    const QString spice = createRestaurant(QStringLiteral("Spice Garden"), QStringLiteral("spice-garden"));
    openConsole();
    new KobuDragScroll(page.get());
    createRestaurant(QStringLiteral("Lotus Kitchen"), QStringLiteral("lotus-kitchen"));
    // The card must be missing first, or finding it after the pull wouldn't show that a reload
    // took place.
    ASSERT_EQ(restaurantCard(QStringLiteral("lotus-kitchen")), nullptr);
    // The pull goes 20 past the threshold, so it clearly counts as a request to reload.
    pullDown(page->currentView(), KobuPullToRefresh::kThreshold + 20);
    ASSERT_TRUE(waitUntil([this] { return !state().loadingRestaurants(); }));
    processEvents();
    EXPECT_NE(restaurantCard(QStringLiteral("lotus-kitchen")), nullptr);

    state().openRestaurantDetail(*loadedRestaurant(QStringLiteral("spice-garden")));
    processEvents();
    // Compares the label's full text, because a narrow label may paint a shortened one. Hidden
    // labels are skipped, since a matching text that isn't shown proves nothing.
    const auto summaryShown = [this](const QString& text) {
        for (auto* label : page->currentView()->findChildren<KobuElidedLabel*>()) {
            if (label->fullText() == text && label->isVisibleTo(page.get()))
                return true;
        }
        return false;
    };
    ASSERT_TRUE(summaryShown(QStringLiteral("No users assigned")));
    // The row has no user id, yet the summary counts it once the detail reloads: being active is
    // enough, signed up or not.
    seedOne(QStringLiteral("restaurant_members"), {{QStringLiteral("restaurant_id"), spice},
                                                   {QStringLiteral("email"), QStringLiteral("waiter@spice.test")},
                                                   {QStringLiteral("role"), QStringLiteral("waiter")},
                                                   {QStringLiteral("is_active"), true}});
    // The current view is now the detail, so this tests its own pull and not the list's again.
    pullDown(page->currentView(), KobuPullToRefresh::kThreshold + 20);
    ASSERT_TRUE(waitUntil([this] { return !state().loadingRestaurants(); }));
    processEvents();
    EXPECT_TRUE(summaryShown(QStringLiteral("1 active user")));
}

TEST_F(ConsoleRestaurantsTest, TheCustomerLinkIsCopiedAndOpened)
{
    createRestaurant(QStringLiteral("Spice Garden"), QStringLiteral("spice-garden"));
    openConsole();
    // The expected link comes from the app's own builder, so the test checks that both buttons use
    // it and not how the link is written.
    const QString url = buildKobuCustomerOrderUrl(QStringLiteral("spice-garden"));
    // The card is opened by its header first, because visibleButton finds only buttons that are
    // showing.
    click(restaurantCard(QStringLiteral("spice-garden"))->findChild<QWidget*>(QStringLiteral("restaurantCardHeader")));
    click(visibleButton(QStringLiteral("Copy Link")));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), url);
    EXPECT_EQ(shownNotice(), QStringLiteral("Copied ") + url);
    // Moves from the card to the restaurant's detail, where the button for the customer page is
    // clicked.
    click(visibleButton(QStringLiteral("Details")));
    click(visibleButton(QStringLiteral("Customer Page")));
    // The fixture's launcher records the address, and the size is asserted so that reading the
    // first entry is valid. Exactly one entry also means that copying the link opened nothing.
    ASSERT_EQ(launcher.opened.size(), 1);
    EXPECT_EQ(launcher.opened.at(0), QUrl(url));
}

} // namespace
} // namespace kobu::test
