/*
 * Drives a SettingsTabState directly, without any page widgets. Pages are opened by key, left
 * through the shell's Back or the footer, and the tests then read the current view, its direction
 * and the open count; "list" is the main page. Tests that use the fixture's state call openState
 * first, while the role and disposal tests build their own. Values changed in the store behind the
 * tab show whether a step loaded the settings again.
 */
#include "app/features/settings/settings_tab_state.h"

#include "tests/support/settings_test_support.h"
#include "tests/support/test_support.h"

#include <algorithm>

namespace kobu::test {
namespace {

class SettingsTabStateTest : public SettingsFixture {
protected:
    // Presses the shell's Back and lets a detached close finish.
    void back()
    {
        state->handleShellBackButton();
        processEvents();
    }

    // Writes to the store without telling the tab, so state keeps its old value until it loads
    // again. An empty restaurant means the fixture's own.
    void setRestaurantValue(const QString& column, const QVariant& value, const QString& restaurant = {})
    {
        await(service(QStringLiteral("restaurants"))
                  .eq(QStringLiteral("id"), restaurant.isEmpty() ? restaurantId : restaurant)
                  .update({{column, value}}));
    }
};

TEST_F(SettingsTabStateTest, BackClimbsTheFixedPathFromEveryPage)
{
    // Each page with the pages Back then shows, down to the main page.
    const QList<std::pair<QString, QStringList>> paths {
        {"users", {"list"}},
        {"branding", {"list"}},
        {"faqList", {"list"}},
        {"faqDetail", {"faqList", "list"}},
        {"policyTerms", {"list"}},
        {"privacyPolicy", {"policyTerms", "list"}},
        {"termsConditions", {"policyTerms", "list"}},
        {"recommendedPrinters", {"list"}},
        {"orderAlerts", {"list"}},
        {"printers", {"list"}},
        {"tavinOperations", {"list"}},
        {"tavinStaff", {"tavinOperations", "list"}},
        {"tavinOwners", {"tavinOperations", "list"}},
        {"tavinPayout", {"tavinOperations", "list"}},
        {"tavinGstReport", {"tavinOperations", "list"}},
        {"tavinOwnerDetail", {"tavinOwners", "tavinOperations", "list"}},
        {"auditLogs", {"list"}},
        {"auditLogEntries", {"auditLogs", "list"}},
        {"auditAccessShareLogs", {"auditLogs", "list"}},
        {"stockRoom", {"list"}},
        {"stockLedger", {"stockRoom", "list"}},
        {"velor", {"stockRoom", "list"}},
        {"stockRoomComparisonReport", {"stockRoom", "list"}},
        {"stockIngredients", {"stockLedger", "stockRoom", "list"}},
        {"stockLedgerReport", {"stockLedger", "stockRoom", "list"}},
        {"velorIngredients", {"velor", "stockRoom", "list"}},
        {"velorReport", {"velor", "stockRoom", "list"}},
        {"velorDeductions", {"velor", "stockRoom", "list"}},
        {"settingsOpeningHoursTool", {"list"}},
        {"settingsRestaurantQrTool", {"list"}},
        {"settingsOrderChargesTool", {"list"}},
        {"settingsTableQrTool", {"list"}},
        {"settingsReportTool", {"list"}},
        {"settingsThermalPrinterTool", {"list"}},
        {"settingsNexaPrintersTool", {"list"}},
    };
    // Compares the table with the registered pages in both directions: a page registered without a
    // row fails, and so does a row whose page is gone. Both lists are sorted because their order
    // does not matter here.
    QStringList covered;
    for (const auto& [key, path] : paths)
        covered << key;
    QStringList registered = settingsViewKeys();
    std::sort(covered.begin(), covered.end());
    std::sort(registered.begin(), registered.end());
    EXPECT_EQ(registered, covered) << "every page needs its way back";

    openState(QStringLiteral("admin"));
    for (const auto& [key, path] : paths) {
        SCOPED_TRACE(key.toStdString());
        // One state serves all rows, so the counters are compared with their values just before
        // the page opens.
        const int opened = state->viewOpenCount();
        const int told = viewChanges;
        state->openView(key);
        ASSERT_EQ(state->currentView(), key);
        EXPECT_EQ(state->viewOpenCount(), opened + 1);
        EXPECT_EQ(state->viewDirection(), 1);
        EXPECT_EQ(viewChanges, told + 1);
        // A sub-page holds the user inside Settings; the route can be left again once Back has
        // reached the main page.
        EXPECT_FALSE(state->canLeaveRoute());
        // One press per entry. From tavinOwnerDetail, three presses show tavinOwners,
        // tavinOperations and list.
        for (const QString& expected : path) {
            back();
            // Closing a page can start a load, as leaving branding does. The next press waits for
            // it to end.
            ASSERT_TRUE(waitUntil([this] { return !state->isLoading(); }));
            EXPECT_EQ(state->currentView(), expected);
            EXPECT_EQ(state->viewDirection(), -1);
        }
        EXPECT_EQ(state->viewOpenCount(), opened + 1) << "closing never counts";
        EXPECT_TRUE(state->canLeaveRoute());
    }
    // Back on the main page stays there.
    back();
    EXPECT_EQ(state->currentView(), QStringLiteral("list"));
}

TEST_F(SettingsTabStateTest, PagesNobodyRegisteredAreNeverOpened)
{
    openState(QStringLiteral("admin"));
    // An unknown word, the main page's own key, an empty key, and one that differs from "users" by
    // its capital alone, so keys are matched by case.
    for (const char* key : {"nowhere", "list", "", "Users"}) {
        state->openView(QLatin1String(key));
        state->openDesktopSettingsTool(QLatin1String(key));
        EXPECT_EQ(state->currentView(), QStringLiteral("list")) << key;
    }
    // A refused key does not count as an opened page, whichever of the two calls it came through.
    EXPECT_EQ(state->viewOpenCount(), 0);
}

TEST_F(SettingsTabStateTest, ADesktopToolGoesBackWhereItWasOpenedFrom)
{
    openState(QStringLiteral("admin"));
    // returnTo is what the caller passes, reached is the page Back then shows. Empty or blank text
    // leads to the main page.
    const struct {
        const char* returnTo;
        const char* reached;
    } cases[] = {{"list", "list"}, {"stockRoom", "stockRoom"}, {"", "list"}, {"   ", "list"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.returnTo);
        state->openDesktopSettingsTool(QStringLiteral("settingsNexaPrintersTool"), QLatin1String(c.returnTo));
        // The text is kept as given while the tool is open: three spaces are reported as three
        // spaces, though Back lands on list. Closing then puts the value back to "list".
        EXPECT_EQ(state->desktopToolReturnView(), QLatin1String(c.returnTo));
        back();
        EXPECT_EQ(state->currentView(), QLatin1String(c.reached));
        EXPECT_EQ(state->desktopToolReturnView(), QStringLiteral("list"));
        // The stockRoom case ends on the stock page, so go home before the next one.
        state->resetToMainPageFromFooter();
    }
}

TEST_F(SettingsTabStateTest, BusyHoldsTheUserOnThePage)
{
    openState(QStringLiteral("manager"));
    state->openView(QStringLiteral("stockLedger"));
    // While this flag is set, Back and the footer are both ignored and the route cannot be left.
    state->setBusy(true);
    back();
    state->resetToMainPageFromFooter();
    EXPECT_EQ(state->currentView(), QStringLiteral("stockLedger"));
    EXPECT_FALSE(state->canLeaveRoute());
    {
        // Entered while the tab is already busy. Its end sets busy to false and does not restore
        // the true it found, as the check after the block shows.
        SettingsBusyScope scope(*state);
        back();
        EXPECT_EQ(state->currentView(), QStringLiteral("stockLedger"));
    }
    EXPECT_FALSE(state->isBusy()) << "the scope ends the busy time however it ends";
    back();
    // With busy over, Back climbs a single step from stockLedger, and the footer then goes
    // straight to the main page.
    EXPECT_EQ(state->currentView(), QStringLiteral("stockRoom"));
    state->resetToMainPageFromFooter();
    EXPECT_EQ(state->currentView(), QStringLiteral("list"));
}

TEST_F(SettingsTabStateTest, FooterResetRelocksWithoutReloadingAndBackFromBrandingReloads)
{
    openState(QStringLiteral("admin"));
    state->openView(QStringLiteral("branding"));
    state->setBrandingUnlocked(true);
    state->setBrandingPasscode(QStringLiteral("1234"));
    // Changes the store alone, as a marker: closingTime stays 21:00 as long as nothing loads and
    // becomes 23:15 after a load.
    setRestaurantValue(QStringLiteral("closing_time"), QStringLiteral("23:15"));
    int loads = 0;
    // Counts the change signals sent while loading, not the loads themselves. One load can add
    // more than one, so the checks ask for zero or for more than zero.
    QObject::connect(state.get(), &SettingsTabState::changed, [&] { loads += state->isLoading() ? 1 : 0; });

    state->resetToMainPageFromFooter();
    processEvents();
    EXPECT_EQ(state->currentView(), QStringLiteral("list"));
    EXPECT_FALSE(state->isBrandingUnlocked());
    EXPECT_TRUE(state->brandingPasscode().isEmpty());
    EXPECT_EQ(loads, 0);
    EXPECT_EQ(state->values().restaurant.closingTime, QStringLiteral("21:00"));

    // On the main page the footer leaves the passcode field alone.
    state->setBrandingPasscode(QStringLiteral("99"));
    state->resetToMainPageFromFooter();
    EXPECT_EQ(state->brandingPasscode(), QStringLiteral("99"));

    state->openView(QStringLiteral("branding"));
    state->setBrandingUnlocked(true);
    // Awaited directly, so the reload is finished when the checks below run.
    await(state->closeBrandingPage());
    EXPECT_EQ(state->currentView(), QStringLiteral("list"));
    EXPECT_FALSE(state->isBrandingUnlocked());
    EXPECT_TRUE(state->brandingPasscode().isEmpty());
    EXPECT_GT(loads, 0);
    EXPECT_EQ(state->values().restaurant.closingTime, QStringLiteral("23:15")) << "unsaved edits give way to the store";
}

TEST_F(SettingsTabStateTest, FaqAnswersReturnToTheListThenTheListForgetsTheEntry)
{
    openState(QStringLiteral("waiter"));
    state->openFaqList();
    // An arbitrary position, there to be recognised after Back. It survives the step from the
    // answer to the list and becomes -1, no entry chosen, when the list closes.
    state->setSelectedFaqIndex(7);
    state->openView(QStringLiteral("faqDetail"));
    back();
    EXPECT_EQ(state->currentView(), QStringLiteral("faqList"));
    EXPECT_EQ(state->selectedFaqIndex(), 7);
    back();
    EXPECT_EQ(state->currentView(), QStringLiteral("list"));
    EXPECT_EQ(state->selectedFaqIndex(), -1);
}

TEST_F(SettingsTabStateTest, AnotherRestaurantSendsTheTabHomeAndLoadsItWhileTheSameOneChangesNothing)
{
    const QString other = createRestaurant(QStringLiteral("Harbour Cafe"));
    // Set before the tab opens and different from the first restaurant's hours, so 06:30 in the
    // values can come from a load of the second restaurant alone.
    setRestaurantValue(QStringLiteral("opening_time"), QStringLiteral("06:30"), other);
    openState(QStringLiteral("admin"));
    state->openView(QStringLiteral("stockLedger"));
    // Opens four panels. The change of restaurant below closes the first three and leaves
    // openingHours open.
    for (const QString& panel : {SettingsTabState::kTableQrPanel, SettingsTabState::kRestaurantQrPanel,
                                 SettingsTabState::kOrderChargesPanel, QStringLiteral("openingHours")})
        state->togglePanel(panel);

    // The shell rebuilding for the same restaurant keeps the page.
    state->setInputs(restaurantSummary(), state->access(), 1);
    EXPECT_EQ(state->currentView(), QStringLiteral("stockLedger"));
    EXPECT_FALSE(state->isLoading());

    // The switch needs the second restaurant in the access object, both as an entry and as a role,
    // and the membership in the store before the load reads it.
    UserAccess access = state->access();
    access.restaurants << restaurantSummary(other);
    access.rolesByRestaurantId.insert(other, QStringLiteral("admin"));
    addMember(other, userId, QStringLiteral("admin"));
    // The open count stays at 1, so what follows comes from the change of restaurant and not from
    // a new entry into Settings.
    state->setInputs(restaurantSummary(other), access, 1);
    EXPECT_EQ(state->currentView(), QStringLiteral("list"));
    EXPECT_EQ(state->viewDirection(), -1);
    EXPECT_FALSE(state->isPanelOpen(SettingsTabState::kTableQrPanel));
    EXPECT_FALSE(state->isPanelOpen(SettingsTabState::kRestaurantQrPanel));
    EXPECT_FALSE(state->isPanelOpen(SettingsTabState::kOrderChargesPanel));
    EXPECT_TRUE(state->isPanelOpen(QStringLiteral("openingHours")));
    ASSERT_TRUE(waitUntil([this] { return !state->isLoading(); }));
    EXPECT_EQ(state->values().restaurant.openingTime, QStringLiteral("06:30"));
    EXPECT_EQ(state->displayRestaurantName(), QStringLiteral("Harbour Cafe"));
}

TEST_F(SettingsTabStateTest, EachRoleSeesItsCardsInTheirPlaces)
{
    // List equality goes by position, so a card in the wrong place fails as well as one that is
    // absent or extra.
    const QStringList everyCard {"restaurant_access", "users", "opening_hours", "appearance", "export_menu",
                                 "branding", "restaurant_qr", "printers", "charges", "table_qr",
                                 "report", "stock_room", "audit_logs", "workforce"};
    const struct {
        const char* role;
        QStringList cards;
        bool ownerTools;
    } cases[] = {
        {"admin", everyCard, true},
        {"manager", everyCard, true},
        {"cook", {"appearance", "printers", "stock_room"}, false},
        {"waiter", {"appearance", "stock_room"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.role);
        const UserAccess access = signInAs(QLatin1String(c.role));
        // A new state for each role, without start(), so the cards follow from the access passed
        // in.
        SettingsTabState shown(restaurantSummary(), access);
        EXPECT_EQ(shown.restaurantToolCards(), c.cards);
        EXPECT_EQ(shown.settingsRoleCanSeeOwnerTools(), c.ownerTools);
    }
    UserAccess platformAdmin;
    // No restaurants and no roles are filled in: the flag alone is enough for the full set.
    platformAdmin.isPlatformAdmin = true;
    EXPECT_EQ(SettingsTabState(restaurantSummary(), platformAdmin).restaurantToolCards(), everyCard);
    // Signed in without a role in this restaurant.
    UserAccess stranger;
    // The restaurant is listed but rolesByRestaurantId has no entry for it, which leaves no cards
    // at all.
    stranger.restaurants << restaurantSummary();
    EXPECT_TRUE(SettingsTabState(restaurantSummary(), stranger).restaurantToolCards().isEmpty());
}

TEST_F(SettingsTabStateTest, ADisposedTabTakesNoLateLoad)
{
    const UserAccess access = signInAs(QStringLiteral("admin"));
    auto shown = std::make_unique<SettingsTabState>(restaurantSummary(), access);
    QStringList messages;
    QObject::connect(shown.get(), &SettingsTabState::snackRequested, [&](const QString& text, bool) { messages << text; });
    shown->start();
    // Destroyed right after start(), before any event is processed, so the load it began is still
    // open.
    shown.reset();
    // Gives a late answer the time to arrive. It must cope with the tab being gone and must not
    // report anything.
    drainEvents();
    processEvents(10);
    EXPECT_TRUE(messages.isEmpty());
}

TEST(SettingsDates, DayStartReadsTheDayAsTheValueItselfDoes)
{
    const QDateTime evening(QDate(2026, 3, 5), QTime(18, 45, 10), Qt::LocalTime);
    EXPECT_EQ(SettingsTabState::dateOnly(evening), QDateTime(QDate(2026, 3, 5), QTime(0, 0), Qt::LocalTime));
    // At UTC+5:30 this moment is already 05:00 on 5 March. dateOnly takes the day as written in
    // the value, 4 March, and returns midnight of that day in local time.
    const QDateTime lateUtc(QDate(2026, 3, 4), QTime(23, 30), Qt::UTC);
    EXPECT_EQ(SettingsTabState::dateOnly(lateUtc), QDateTime(QDate(2026, 3, 4), QTime(0, 0), Qt::LocalTime));
    // QDateTime equality compares moments, so on a machine whose local time is UTC the check above
    // would also accept a UTC result. The time spec is therefore checked on its own.
    EXPECT_EQ(SettingsTabState::dateOnly(lateUtc).timeSpec(), Qt::LocalTime);
}

} // namespace
} // namespace kobu::test
