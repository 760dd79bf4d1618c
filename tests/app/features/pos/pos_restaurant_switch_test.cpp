/*
 * Checks that an order started for one restaurant does not end up in another when the counter is
 * switched while the order is being placed. The fixture seeds two restaurants with one dish each,
 * and fills a SwitchingTab with callbacks that open the counter, switch it, collect its messages
 * and inspect what it shows. The test passes those callbacks to runTabSwitchCase with the steps
 * that prepare and submit an order. The callbacks use the fixture's own members, so they must not
 * outlive it.
 */
#include "tests/app/features/pos/pos_test_support.h"
#include "tests/support/menu_seeding.h"
#include "tests/support/slowed_store.h"
#include "tests/support/tab_switch.h"
#include "tests/support/test_support.h"

namespace kobu::test {
namespace {

// Placing an order, run while the store answers late and the shell hands
// the counter another restaurant during each of its waits.
class PosRestaurantSwitchTest : public PosFixture {
protected:
    void SetUp() override
    {
        PosFixture::SetUp();
        secondId = createRestaurant(QStringLiteral("Second Kitchen"), QStringLiteral("second-kitchen"));
        access = signInAs(QStringLiteral("waiter"));
        joinRestaurant(*this, access, userId, secondId, QStringLiteral("waiter"));
        dosa = seedItem(QStringLiteral("Masala Dosa"), seedCategory(QStringLiteral("Breakfast")), 120, 1000);
        seedMenuItem(*this, secondId, QStringLiteral("Second Dosa"), seedMenuCategory(*this, secondId, QStringLiteral("Breakfast")), 90, 1000);

        switching.fixture = this;
        switching.firstId = restaurantId;
        switching.secondId = secondId;
        switching.open = [this] {
            closeTab();
            ownedState = std::make_unique<POSTabState>(restaurantSummary(), access, true);
            state = ownedState.get();
            state->setPrompts(&prompts);
            // Connected before start() so that messages from the first load are kept too. An
            // emptied message is a change as well and is skipped.
            QObject::connect(state, &POSTabState::snackChanged, [this] {
                if (!state->snackMessage().isEmpty())
                    snacks << state->snackMessage();
            });
            state->start();
            ASSERT_TRUE(settle());
        };
        // The second restaurant's summary is fetched now and kept in the lambda, so the switch
        // itself is a single setInputs call.
        switching.switchToSecond = [this, second = restaurantSummary(secondId)] { state->setInputs(second, access, true); };
        switching.messages = [this] { return snacks; };
        switching.settle = [this] { ASSERT_TRUE(settle()); };
        switching.showsSecondOnly = [this] {
            EXPECT_EQ(state->restaurant().id, secondId);
            EXPECT_FALSE(state->isPlacingOrder());
            EXPECT_TRUE(state->cartItems().isEmpty());
            QStringList names;
            for (const MenuItemSummary& item : state->menuItems())
                names << item.name;
            EXPECT_EQ(names, QStringList{QStringLiteral("Second Dosa")}) << "another restaurant's menu offered";
        };
        // Taken after the seeding, so the second restaurant's own dish and category are part of
        // the record.
        switching.secondRows = restaurantRows(store(), secondId);
    }

    QString secondId;
    QString dosa;
    UserAccess access;
    SwitchingTab switching;
};

TEST_F(PosRestaurantSwitchTest, AnOrderIsPlacedOnlyForTheRestaurantItWasTakenFor)
{
    // The cart is filled in the case's own preparation step, because open() builds a new state
    // with nothing in it.
    const TabSwitchCase cases[] = {
        {"place an order",
         [&] {
             add(dosa);
             state->setOrderName(QStringLiteral("Table 4"));
         },
         [&] { return state->submitOrder(); }, QStringLiteral("pos.order.created")},
    };
    for (const TabSwitchCase& c : cases)
        runTabSwitchCase(switching, c);
}

} // namespace
} // namespace kobu::test
