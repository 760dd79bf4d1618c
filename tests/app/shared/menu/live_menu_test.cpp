// The menu-loading core the Menu and POS tabs share, against the real store.
#include "app/shared/menu/live_menu.h"
#include "tests/support/backend_fixture.h"
#include "tests/support/menu_seeding.h"
#include "tests/support/test_support.h"

#include <QObject>

namespace kobu::test {
namespace {

// A tab that only records the menus it was given.
class RecordingTab : public LiveMenuTab {
public:
    MenuSnapshotReads menuReads() const override { return {}; }
    // Keeps one list of names for each call, in the snapshot's order, so the test sees how often a
    // menu was applied as well as what was in it.
    void applyMenu(MenuSnapshot snapshot, bool) override
    {
        QStringList names;
        for (const MenuItemSummary& item : snapshot.items)
            names << item.name;
        applied << names;
    }
    bool holdsMenu() const override { return !applied.isEmpty(); }
    void forgetRestaurant() override {}
    bool busyWithOwnWork() const override { return false; }
    void showLoadFailure(const QString& message) override { failures << message; }
    void menuStateChanged() override {}

    QList<QStringList> applied;
    QStringList failures;
};

class LiveMenuTest : public BackendFixture {};

// Switching away and back leaves the same restaurant shown as when the early load began. Comparing
// restaurant ids would therefore not reveal that load as out of date; it has to be dropped because
// a switch came in between.
TEST_F(LiveMenuTest, ALoadBegunBeforeARestaurantSwitchNeverApplies)
{
    const QString first = createRestaurant(QStringLiteral("First Kitchen"), QStringLiteral("first"));
    const QString second = createRestaurant(QStringLiteral("Second Kitchen"), QStringLiteral("second"));
    const QString userId = createUser(QStringLiteral("cashier@example.com"));
    addMember(first, userId, QStringLiteral("manager"));
    addMember(second, userId, QStringLiteral("manager"));
    actAs(userId);
    const QString dal = seedMenuItem(*this, first, QStringLiteral("Dal"), seedMenuCategory(*this, first, QStringLiteral("Mains")));
    seedMenuItem(*this, second, QStringLiteral("Pasta"), seedMenuCategory(*this, second, QStringLiteral("Italian")));
    const RestaurantSummary firstShown{first, QStringLiteral("First Kitchen"), QStringLiteral("first")};
    const RestaurantSummary secondShown{second, QStringLiteral("Second Kitchen"), QStringLiteral("second")};

    // Declared before the LiveMenu that is given them, so they are destroyed after it.
    QObject owner;
    RecordingTab tab;
    // No tables: only the loads this test starts run.
    LiveMenu live(tab, &owner, firstShown, true,
                  {QStringLiteral("live-menu-test-"), {}, QStringLiteral("[test]"), QStringLiteral("Waiting"),
                   QStringLiteral("Loading"), QStringLiteral("Loaded"), QStringLiteral("Failed: ")});
    live.start();
    // Waits for both the loading flag and the running loads to end, so that nothing from the start
    // can spill into the steps below.
    ASSERT_TRUE(waitUntil([&] { return !live.isLoading() && !live.loads().isRunning(); }));
    ASSERT_EQ(tab.applied, QList<QStringList>{{QStringLiteral("Dal")}});

    // The store answers in turn: the first load reads "Dal", the rename
    // follows, and only the load begun after the switch back reads it.
    auto early = live.load();
    auto rename = service(QStringLiteral("menu_items")).eq(QStringLiteral("id"), dal).update({{QStringLiteral("name"), QStringLiteral("Dal Fry")}});
    live.setInputs(secondShown, true);
    live.setInputs(firstShown, true);
    // Removes the starting "Dal" entry before anything is awaited, so the list compared at the end
    // holds only what arrives after the switches.
    tab.applied.clear();
    await(std::move(rename));
    await(std::move(early));
    ASSERT_TRUE(waitUntil([&] { return !live.isLoading() && !live.loads().isRunning(); }));

    // One entry is expected, not just a correct last one: "Dal" would come from the early load,
    // "Pasta" from the other restaurant, and a repeated "Dal Fry" would fail too.
    EXPECT_EQ(tab.applied, QList<QStringList>{{QStringLiteral("Dal Fry")}})
        << "a menu read before the switch, or the other restaurant's, was shown";
    EXPECT_EQ(live.statusText(), QStringLiteral("Loaded"));
    // A load dropped because of a switch must not be reported to the tab as a failure.
    EXPECT_TRUE(tab.failures.isEmpty());
}

} // namespace
} // namespace kobu::test
