/*
 * Runs menu actions one after another while the tab is handed a second restaurant, and checks that
 * the tab then shows that restaurant's menu alone. SetUp seeds both restaurants and fills a
 * SwitchingTab with callbacks to open, switch, settle and inspect the tab. The test supplies a
 * table of cases, each a preparation, an action and an expected string, and passes them to
 * runTabSwitchCase. Preparations leave their data in fixture members, which the actions read
 * later.
 */
#include "app/features/menu/in_house_facility_editor.h"
#include "app/features/menu/menu_category_editor.h"
#include "app/features/menu/menu_item_quick_actions.h"
#include "app/features/menu/new_menu_item_form.h"
#include "tests/app/features/menu/menu_test_support.h"
#include "tests/support/menu_seeding.h"
#include "tests/support/slowed_store.h"
#include "tests/support/tab_switch.h"
#include "tests/support/test_support.h"

namespace kobu::test {
namespace {

// Every menu action, run while the store answers late and the shell hands
// the tab another restaurant during one of the action's waits.
class MenuRestaurantSwitchTest : public MenuFixture {
protected:
    void SetUp() override
    {
        MenuFixture::SetUp();
        secondId = createRestaurant(QStringLiteral("Second Kitchen"), QStringLiteral("second-kitchen"));
        access = signInAs(QStringLiteral("admin"));
        joinRestaurant(*this, access, userId, secondId, QStringLiteral("admin"));
        // The second restaurant gets exactly one item, so a single name is enough for
        // showsSecondOnly to recognise its menu.
        seedItem(QStringLiteral("Second Dosa"), seedCategory(QStringLiteral("Breakfast"), 1, true, secondId), 90, 10, {}, secondId);
        mains = seedCategory(QStringLiteral("Mains"));

        switching.fixture = this;
        switching.firstId = restaurantId;
        switching.secondId = secondId;
        // Builds a new tab state on each call, so a case does not inherit the selected restaurant
        // or form contents of the one before.
        switching.open = [this] {
            state = std::make_unique<AdminMenuTabState>(restaurantSummary(), access, true);
            state->setPrompts(&prompts);
            QObject::connect(state.get(), &AdminMenuTabState::snackRequested,
                             [this](const QString& message, bool isError) { (isError ? errors : snacks) << message; });
            active = state.get();
            state->start();
            ASSERT_TRUE(settle());
        };
        // The second restaurant's summary is captured by value here, so the switch itself needs no
        // further lookup.
        switching.switchToSecond = [this, second = restaurantSummary(secondId)] { state->setInputs(second, access, true); };
        switching.messages = [this] { return snacks + errors; };
        switching.settle = [this] { ASSERT_TRUE(settle()); };
        switching.showsSecondOnly = [this] {
            EXPECT_EQ(state->restaurant().id, secondId);
            EXPECT_FALSE(state->isSaving());
            QStringList names;
            // Comparing the whole list catches both a leftover item of the first restaurant and a
            // missing Second Dosa.
            for (const MenuItemSummary& item : state->menuItems())
                names << item.name;
            EXPECT_EQ(names, QStringList{QStringLiteral("Second Dosa")}) << "another restaurant's menu shown";
        };
        // Read after the second restaurant is fully seeded; seeding more rows for it below this
        // line would make the snapshot outdated.
        switching.secondRows = restaurantRows(store(), secondId);
    }

    // A missing item is recorded as a failure and an empty summary returned, so the caller never
    // dereferences null.
    MenuItemSummary shown(const QString& itemId)
    {
        const MenuItemSummary* item = shownItem(itemId);
        EXPECT_NE(item, nullptr);
        return item ? *item : MenuItemSummary();
    }

    QString secondId;
    QString mains;
    UserAccess access;
    SwitchingTab switching;
    MenuItemSummary item;
    QString category;
    int counter = 0;
};

TEST_F(MenuRestaurantSwitchTest, NoMenuActionActsOnTheRestaurantShownAfterIt)
{
    // The counter gives every seeded row its own name across cases, and the reload is needed
    // because shown() looks in the tab's state, not in the store.
    const auto freshItem = [&] {
        const QString id = seedItem(QStringLiteral("Dosa %1").arg(++counter), mains);
        await(state->loadMenu());
        item = shown(id);
    };
    const TabSwitchCase cases[] = {
        {"availability", freshItem, [&] { return state->itemActions().toggleAvailability(item); },
         QStringLiteral("menu.item.availability_changed")},
        {"delete an item",
         [&] {
             freshItem();
             prompts.confirmations.assign({true});
         },
         [&] { return state->itemActions().deleteItem(item); }, QStringLiteral("menu.item.deleted")},
        {"rename a category",
         [&] {
             category = QStringLiteral("Soups %1").arg(++counter);
             seedCategory(category, 2);
             await(state->loadMenu());
             prompts.names.assign({category + QStringLiteral(" and Stews")});
         },
         [&] { return state->categoryEditor().renameCategory(category); }, QStringLiteral("menu.category.updated")},
        {"add an item",
         [&] {
             NewMenuItemForm& form = state->newItemForm();
             form.name = QStringLiteral("Idli %1").arg(++counter);
             // Price and stock are given as text, as the form's fields hold them.
             form.price = QStringLiteral("60");
             form.stock = QStringLiteral("5");
             form.category = QStringLiteral("Mains");
         },
         [&] { return [](NewMenuItemForm& form) -> QCoro::Task<> { co_await form.addMenuItem(); }(state->newItemForm()); },
         QStringLiteral("menu.item.created")},
    };
    for (const TabSwitchCase& c : cases)
        runTabSwitchCase(switching, c);
}

} // namespace
} // namespace kobu::test
