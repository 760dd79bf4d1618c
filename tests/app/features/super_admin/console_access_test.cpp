/*
 * Opens the console page as different accounts and compares the page's state object with what its
 * widgets show. The tests seed accounts and restaurants through the shared fixture, sign in with
 * actAs before the page is built, and move the fixture's clock by hand to get past the loading
 * screen. After a click or a clock step they let events settle or poll with waitUntil, because
 * loads and sign-out finish later than the call that starts them. The reload test breaks and
 * repairs a real table to make a load fail.
 */
#include "app/features/super_admin/ui/super_admin_kit.h"
#include "backend/embedded/store.h"
#include "tests/app/features/super_admin/console_fixture.h"
#include "tests/support/test_support.h"

#include <QPushButton>

namespace kobu::test {
namespace {

using ConsoleAccessTest = ConsoleFixture;

// Takes the message of the first error card that is not hidden inside the page. No such card gives
// an empty text, so comparing with an empty text checks that no error is shown.
QString shownError(SuperAdminPage& page)
{
    for (SuperAdminNoticeCard* notice : page.findChildren<SuperAdminNoticeCard*>()) {
        if (notice->isVisibleTo(&page) && notice->isError())
            return notice->message();
    }
    return {};
}

TEST_F(ConsoleAccessTest, OnlyAnActivePlatformAdministratorByAccountIsLetIn)
{
    // This restaurant and the one made for the member below are the two an admitted account must
    // see.
    createRestaurant(QStringLiteral("Spice Garden"), QStringLiteral("spice-garden"));
    // An admin of one restaurant: that role is held in the restaurant, not in platform_admins, and
    // must not open the console.
    const QString member = createMember(createRestaurant(QStringLiteral("Other")), QStringLiteral("admin"));
    const QString stranger = createUser(QStringLiteral("stranger@kobu.test"));
    const QString retired = createUser(QStringLiteral("retired@kobu.test"));
    // The role differs from the admitted one below only in letter case, so the refusal has to come
    // from is_active being false.
    seedOne(QStringLiteral("platform_admins"), {{"user_id", retired}, {"email", "retired@kobu.test"}, {"role", " ADMIN "}, {"is_active", false}});
    const QString manager = createUser(QStringLiteral("platform-manager@kobu.test"));
    seedOne(QStringLiteral("platform_admins"), {{"user_id", manager}, {"email", "platform-manager@kobu.test"}, {"role", "manager"}});
    // An e-mail row not bound to this account (sign-up binds it; this one never was).
    const QString unbound = createUser(QStringLiteral("unbound@kobu.test"));
    // The role alone would be good enough and the address matches apart from case; what the row
    // lacks is a user_id.
    seedOne(QStringLiteral("platform_admins"), {{"email", "Unbound@Kobu.test"}, {"role", "super_admin"}});
    const QString capital = createUser(QStringLiteral("capital@kobu.test"));
    seedOne(QStringLiteral("platform_admins"), {{"user_id", capital}, {"email", "capital@kobu.test"}, {"role", " Admin "}});

    const char* refused = "This account is not assigned as a Super Admin.";
    // Each case holds the account, the expected error and whether it is let in. The last one has
    // no account at all and gets its own message instead of the refusal.
    const std::tuple<QString, const char*, bool> cases[] = {
        {adminId, "", true}, {capital, "", true}, {member, refused, false}, {stranger, refused, false},
        {retired, refused, false}, {manager, refused, false}, {unbound, refused, false}, {QString(), "You are not signed in.", false},
    };
    for (const auto& [who, error, admitted] : cases) {
        SCOPED_TRACE(who.toStdString());
        actAs(who);
        // The page is built after the account is set, so the access check runs afresh for every
        // case.
        page = std::make_unique<SuperAdminPage>([](const SuperAdminRestaurant&) {});
        page->resize(1024, 800);
        page->show();
        settle();
        // Passes the three seconds of the loading screen, which the next test measures exactly.
        clock->advance(3000);
        settle();
        ASSERT_TRUE(waitUntil([this] { return state().accessChecked(); }));
        EXPECT_EQ(state().errorText(), QLatin1String(error));
        EXPECT_EQ(shownError(*page), QLatin1String(error));
        EXPECT_EQ(state().restaurants().size(), admitted ? 2 : 0);
        // Refused users are signed out (the gate then shows the login page).
        EXPECT_EQ(store().auth().currentSession().has_value(), admitted);
        // Drops the page before the next case changes the account, so no page lives through two
        // sign-ins.
        page.reset();
    }
}

TEST_F(ConsoleAccessTest, TheLoadingScreenStaysThreeSecondsAndTheAppBarFollowsTheView)
{
    const QString restaurant = createRestaurant(QStringLiteral("Spice Garden"), QStringLiteral("spice-garden"));
    actAs(adminId);
    page = std::make_unique<SuperAdminPage>([](const SuperAdminRestaurant&) {});
    page->resize(1024, 800);
    page->show();
    settle();
    EXPECT_TRUE(page->showsLoadingScreen());
    // One millisecond short of the limit: 2999 must still show the loading screen, and the single
    // step after it, making 3000, must end it.
    clock->advance(2999);
    settle();
    EXPECT_TRUE(page->showsLoadingScreen());
    clock->advance(1);
    settle();
    ASSERT_FALSE(page->showsLoadingScreen());
    EXPECT_EQ(page->title(), QStringLiteral("Super Admin"));
    EXPECT_FALSE(page->backButton()->isVisibleTo(page.get()));
    EXPECT_EQ(state().viewKey(), QStringLiteral("restaurant-list"));

    // Pressed before the header is clicked, so the button has to be visible on a card the test has
    // not expanded. Details is only looked for after the expansion.
    click(visibleButton(QStringLiteral("Reset Passcode"), restaurantCard(QStringLiteral("spice-garden"))));
    pressInDialog(QStringLiteral("Reset admin passcode"), QStringLiteral("Cancel"));
    QWidget* header = restaurantCard(QStringLiteral("spice-garden"))->findChild<QWidget*>(QStringLiteral("restaurantCardHeader"));
    click(header);
    EXPECT_EQ(state().expandedRestaurantId(), restaurant);
    click(visibleButton(QStringLiteral("Details")));
    EXPECT_EQ(state().viewKey(), QStringLiteral("detail-") + restaurant);
    EXPECT_TRUE(page->backButton()->isVisibleTo(page.get()));
    click(page->backButton());
    EXPECT_EQ(state().viewKey(), QStringLiteral("restaurant-list"));

    // Logout signs out; the gate above shows the login page.
    click(page->logoutButton());
    ASSERT_TRUE(waitUntil([this] { return !store().auth().currentSession().has_value(); }));
    // The session can be gone before the page has finished signing out, so the flag is waited for
    // separately.
    EXPECT_TRUE(waitUntil([this] { return !state().signingOut(); }));
}

TEST_F(ConsoleAccessTest, AFailedReloadSaysWhyAndKeepsTheRestaurantsShown)
{
    createRestaurant(QStringLiteral("Spice Garden"), QStringLiteral("spice-garden"));
    openConsole();
    const auto renameMembers = [this](const char* from, const char* to) {
        store().runAsStoreNow([from, to](StoreTransaction& transaction, const QVariantMap&) {
            transaction.sql(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(QLatin1String(from), QLatin1String(to)));
            return QVariant();
        });
    };
    renameMembers("restaurant_members", "restaurant_members_gone");
    click(page->refreshButton());
    // The dialog and the card in the page must give the same text, so the message is kept for the
    // comparison below.
    const auto [title, message] = answerMessage({QStringLiteral("Restaurants failed to load")});
    EXPECT_TRUE(message.startsWith(QStringLiteral("Could not load restaurants: "))) << message.toStdString();
    EXPECT_EQ(shownError(*page), message);
    EXPECT_NE(restaurantCard(QStringLiteral("spice-garden")), nullptr);
    // The button has to come back after a failure, since the second reload is started with it.
    EXPECT_TRUE(page->refreshButton()->isEnabled());

    renameMembers("restaurant_members_gone", "restaurant_members");
    click(page->refreshButton());
    // Waits for the error to go as well: under load the reload may not have
    // begun when the first check runs.
    EXPECT_TRUE(waitUntil([this] { return !state().loadingRestaurants() && shownError(*page).isEmpty(); }))
        << shownError(*page).toStdString();
    // The list is drawn again after the load: its cards may come a moment later.
    EXPECT_TRUE(waitUntil([this] { return restaurantCard(QStringLiteral("spice-garden")) != nullptr; }));
}

} // namespace
} // namespace kobu::test
