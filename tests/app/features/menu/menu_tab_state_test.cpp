// The Menu tab's state against the real store: loading and the live
// refresh, the inner views, the item quick actions, categories and the
// in-house tool.
#include "app/features/menu/admin_menu_tab_state.h"
#include "app/features/menu/in_house_facility_editor.h"
#include "app/features/menu/menu_category_editor.h"
#include "app/features/menu/menu_item_quick_actions.h"
#include "app/shared/utils/row_values.h"
#include "backend/client/backend.h"
#include "tests/app/features/menu/menu_test_support.h"
#include "tests/support/test_support.h"

namespace kobu::test {
namespace {

// Both writing and reading helpers here go through service() straight to the store, not through
// the tab. A change made this way reaches the tab's list only when the tab itself loads again,
// which is what the refresh tests measure.
class MenuTabStateTest : public MenuFixture {
protected:
    // Events are drained after the write so that a change notice has reached the tab before the
    // test looks at its load count.
    void priceChange(const QString& itemId, double price)
    {
        await(service(QStringLiteral("menu_items")).eq(QStringLiteral("id"), itemId).update({{QStringLiteral("base_price"), price}}));
        drainEvents();
    }
    Rows audits(const QString& action)
    {
        return await(service(QStringLiteral("audit_logs")).eq(QStringLiteral("action"), action).execute());
    }
    // Retired rows are skipped and the order of storedCategories() is kept, so expected lists must
    // name the active categories by sort_order.
    QStringList categoryNamesStored()
    {
        QStringList names;
        for (const Row& row : storedCategories()) {
            if (row.value(QStringLiteral("is_active")).toBool())
                names << row.value(QStringLiteral("name")).toString();
        }
        return names;
    }
};

// The blank category is stored but must not be shown, which leaves one category out of two, and
// the spaces around the restaurant name are trimmed. Manager and cook read the same rows, so any
// difference between the two halves comes from the role.
TEST_F(MenuTabStateTest, FullLoadShowsTheSnapshotAndRecipesOnlyToEditors)
{
    seedOne(QStringLiteral("restaurant_branding"),
            {{"restaurant_id", restaurantId}, {"restaurant_name", " Lotus Cafe "}, {"logo_image", "data:image/png;base64,AAAA"}});
    const QString mains = seedCategory(QStringLiteral("Mains"));
    seedCategory(QStringLiteral("   "));
    const QString dal = seedItem(QStringLiteral("Dal"), mains);
    seedRecipe(dal);
    AdminMenuTabState& manager = openTab(QStringLiteral("manager"));
    EXPECT_EQ(manager.statusText(), QStringLiteral("Menu loaded."));
    EXPECT_EQ(manager.displayRestaurantName(), QStringLiteral("Lotus Cafe"));
    EXPECT_TRUE(manager.brandingLogo().isEmpty());
    ASSERT_EQ(manager.categories().size(), 1);
    ASSERT_EQ(manager.menuItems().size(), 1);
    EXPECT_EQ(manager.velorRecipes().size(), 1);
    // seedRecipe() stores an inventory row as well as the recipe, hence one of each.
    EXPECT_EQ(manager.inventoryItems().size(), 1);
    EXPECT_EQ(manager.velorStatusFor(manager.menuItems().first()), QStringLiteral("Velor mapped"));
    EXPECT_EQ(manager.inHouseFacility().categoryNameInput(), QStringLiteral("In house facilities"));

    // openTab() replaces the state the fixture owns, so the manager reference is dead from here on
    // and must not be used again.
    AdminMenuTabState& cook = openTab(QStringLiteral("cook"));
    EXPECT_TRUE(cook.velorRecipes().isEmpty());
    EXPECT_TRUE(cook.velorStatusFor(cook.menuItems().first()).isEmpty());
    EXPECT_TRUE(cook.hideMenuPrices());
}

// The failing procedure is registered after the tab has opened, so the first load succeeds and
// leaves a good status behind. The light load must leave that status alone and raise no error; the
// full load must replace it and report.
TEST_F(MenuTabStateTest, AFailedFullLoadSaysSoAndAFailedLightLoadStaysQuiet)
{
    AdminMenuTabState& tab = openTab(QStringLiteral("manager"));
    store().registerProcedure(QStringLiteral("get_menu_items_safe"),
                              [](StoreTransaction&, const QVariantMap&) -> QVariant { throw BackendError(QStringLiteral("disk full")); });
    // Passing true asks for the light load. Its failure leaves "Menu loaded." standing, because
    // the list on screen is still the last good one.
    await(tab.loadMenu(true));
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(tab.statusText(), QStringLiteral("Menu loaded."));
    await(tab.loadMenu());
    EXPECT_EQ(tab.statusText(), QStringLiteral("Could not load menu: disk full"));
    EXPECT_EQ(errors, QStringList{QStringLiteral("Could not load menu: disk full")});
    EXPECT_FALSE(tab.isLoading());
}

// The clock is moved by hand, so the idle wait can be checked to the millisecond. Every scroll
// step restarts the wait, and the changes that arrive meanwhile are remembered as one pending
// refresh.
TEST_F(MenuTabStateTest, ChangesWhileScrollingWaitForTheListToRestThenLoadOnce)
{
    const QString dal = seedItem(QStringLiteral("Dal"), seedCategory(QStringLiteral("Mains")));
    AdminMenuTabState& tab = openTab(QStringLiteral("manager"));
    ASSERT_NE(tab.menuChannel(), nullptr);
    const quint64 before = tab.loadCount();
    // Scrolls fall at 0, 100 and 200 ms and the loop ends at 300. The wait must be longer than 100
    // ms, or a load would start between two steps.
    for (int step = 0; step < 3; ++step) {
        tab.handleMenuScrollActivity();
        priceChange(dal, 110 + step);
        manualClock->advance(100);
    }
    EXPECT_TRUE(tab.isRefreshAfterScroll());
    EXPECT_EQ(tab.loadCount(), before);
    // The last scroll is already 100 ms old, so this stops one millisecond short of the idle
    // limit. The single millisecond that follows must start the load.
    manualClock->advance(AdminMenuTabState::kScrollIdleMs - 100 - 1);
    EXPECT_EQ(tab.loadCount(), before);
    manualClock->advance(1);
    EXPECT_EQ(tab.loadCount(), before + 1);
    ASSERT_TRUE(settle());
    // Counted again after settling, since a second queued load would show up only now. Three
    // changes give one load, and it brings the last price, 110 + 2.
    EXPECT_EQ(tab.loadCount(), before + 1);
    EXPECT_DOUBLE_EQ(shownItem(dal)->base_price, 112);
    EXPECT_FALSE(tab.isScrollActive());
}

// While hidden the tab has no channel and does not load, but it remembers that it is behind.
// Showing it again must cost exactly one load, however many hints came in before.
TEST_F(MenuTabStateTest, HiddenTabDropsItsChannelAndCatchesUpOnceWhenShown)
{
    const QString dal = seedItem(QStringLiteral("Dal"), seedCategory(QStringLiteral("Mains")));
    AdminMenuTabState& tab = openTab(QStringLiteral("manager"));
    // Copies are kept so that the later setInputs() calls differ in the visible flag alone and are
    // not taken for a restaurant or role change.
    const RestaurantSummary restaurant = tab.restaurant();
    const UserAccess access = tab.access();
    tab.setInputs(restaurant, access, false);
    EXPECT_EQ(tab.menuChannel(), nullptr);
    // With the channel gone this write goes unheard, so the event below has to be delivered by
    // hand.
    priceChange(dal, 150);
    // An event already on its way when the tab was hidden only marks it.
    tab.handleMenuRealtimeChange();
    EXPECT_TRUE(tab.isMenuStale());
    // A refresh asked for by the shell must not fetch the new price while the tab is hidden: the
    // list still shows 100 although the store holds 150. The count is taken afterwards, so it
    // measures only what showing the tab causes.
    await(tab.refreshFromShell());
    const quint64 before = tab.loadCount();
    EXPECT_DOUBLE_EQ(shownItem(dal)->base_price, 100);

    tab.setInputs(restaurant, access, true);
    EXPECT_NE(tab.menuChannel(), nullptr);
    ASSERT_TRUE(settle());
    EXPECT_EQ(tab.loadCount(), before + 1);
    EXPECT_FALSE(tab.isMenuStale());
    EXPECT_DOUBLE_EQ(shownItem(dal)->base_price, 150);
}

// A load already under way may have read the menu before the change, so its result cannot be
// relied on to include it. The tab therefore loads once more when the running load ends.
TEST_F(MenuTabStateTest, ChangeDuringALoadBringsOneMoreLoadAfterIt)
{
    const QString dal = seedItem(QStringLiteral("Dal"), seedCategory(QStringLiteral("Mains")));
    AdminMenuTabState& tab = openTab(QStringLiteral("manager"));
    const quint64 before = tab.loadCount();
    // The task is held instead of awaited, so the load is still running when the change arrives.
    auto load = tab.loadMenu();
    ASSERT_TRUE(tab.isLoadRunning());
    tab.handleMenuRealtimeChange();
    await(std::move(load));
    ASSERT_TRUE(settle());
    // One for the load started above and one for the change that came during it.
    EXPECT_EQ(tab.loadCount(), before + 2);
    // A change while the tab writes waits for the write in the same way.
    tab.setSaving(true);
    priceChange(dal, 99);
    EXPECT_EQ(tab.loadCount(), before + 2);
    // Ending the write releases the refresh that was held back, which makes the third load and
    // brings the price of 99.
    tab.setSaving(false);
    ASSERT_TRUE(settle());
    EXPECT_EQ(tab.loadCount(), before + 3);
    EXPECT_DOUBLE_EQ(shownItem(dal)->base_price, 99);
}

// Two ways for a result to arrive too late: the tab has moved to another restaurant, or the tab no
// longer exists. In both cases the old result must be dropped.
TEST_F(MenuTabStateTest, LateLoadsApplyNothing)
{
    const QString mains = seedCategory(QStringLiteral("Mains"));
    seedItem(QStringLiteral("Dal"), mains);
    AdminMenuTabState& tab = openTab(QStringLiteral("manager"));
    const QString other = createRestaurant(QStringLiteral("Second Kitchen"));
    addMember(other, userId, QStringLiteral("manager"));
    seedItem(QStringLiteral("Pasta"), seedCategory(QStringLiteral("Italian"), 1, true, other), 100, 10, {}, other);
    // The access is extended with the second restaurant and a role for it, so that the switch
    // below is to a place where the user is a manager.
    UserAccess access = tab.access();
    access.restaurants << restaurantSummary(other);
    access.rolesByRestaurantId.insert(other, QStringLiteral("manager"));

    // A load of the first restaurant still running when the second is chosen.
    auto late = tab.loadMenu();
    tab.setInputs(restaurantSummary(other), access, true);
    // The old list is cleared at the switch itself, so Dal is not shown under the new restaurant
    // while the load runs.
    EXPECT_TRUE(tab.menuItems().isEmpty());
    await(std::move(late));
    ASSERT_TRUE(settle());
    // Had the late result been applied, Dal would be here in place of Pasta or beside it.
    ASSERT_EQ(tab.menuItems().size(), 1);
    EXPECT_EQ(tab.menuItems().first().name, QStringLiteral("Pasta"));

    // A load finishing after the tab is gone touches nothing.
    auto orphan = state->loadMenu();
    state.reset();
    // The task outlives the state that began it and must still run to its end. Draining afterwards
    // lets queued work surface before the errors are checked; the tab reference is dead by now.
    await(std::move(orphan));
    drainEvents();
    EXPECT_TRUE(errors.isEmpty());
}

// A switch made while hidden clears the old list and name but loads nothing yet. On showing,
// isLoading() must be true: the first load for a restaurant is a full one, as there is nothing on
// screen to refresh quietly.
TEST_F(MenuTabStateTest, RestaurantSwitchWhileHiddenLoadsInFullWhenShown)
{
    seedItem(QStringLiteral("Dal"), seedCategory(QStringLiteral("Mains")));
    AdminMenuTabState& tab = openTab(QStringLiteral("manager"));
    const QString other = createRestaurant(QStringLiteral("Second Kitchen"));
    addMember(other, userId, QStringLiteral("manager"));
    tab.setInputs(tab.restaurant(), tab.access(), false);
    tab.setInputs(restaurantSummary(other), tab.access(), false);
    EXPECT_TRUE(tab.isMenuStale());
    EXPECT_TRUE(tab.menuItems().isEmpty());
    EXPECT_TRUE(tab.brandingName().isEmpty());
    tab.setInputs(restaurantSummary(other), tab.access(), true);
    EXPECT_TRUE(tab.isLoading());
    ASSERT_TRUE(settle());
    // The channel name carries the restaurant id, which proves the tab now listens to the second
    // restaurant and not the first.
    EXPECT_EQ(tab.menuChannel()->name(), QStringLiteral("kobu-menu-realtime-") + other);
}

// Back climbs one view at a time, while the footer goes straight to the list from any depth used
// here. A direction of -1 marks a move towards the list.
TEST_F(MenuTabStateTest, BackAndFooterClimbTheViews)
{
    AdminMenuTabState& tab = openTab(QStringLiteral("manager"));
    int notified = 0;
    tab.setViewChangedCallback([&notified] { ++notified; });
    // On the list there is nowhere to climb to, so back must not report a view change.
    tab.handleShellBackButton();
    EXPECT_EQ(notified, 0);
    tab.openExistingMenuCategoriesView();
    tab.openExistingMenuCategoryItemsView(QStringLiteral("Main  Course"));
    EXPECT_EQ(tab.currentView(), QStringLiteral("categoryItems"));
    EXPECT_TRUE(tab.hasInnerPage());
    tab.handleShellBackButton();
    EXPECT_EQ(tab.currentView(), QStringLiteral("categories"));
    EXPECT_EQ(tab.viewDirection(), -1);
    tab.handleShellBackButton();
    EXPECT_EQ(tab.currentView(), QStringLiteral("list"));
    tab.openExistingMenuCategoriesView();
    tab.openExistingMenuCategoryItemsView(QStringLiteral("Soups"));
    // The footer leaves from two levels down. The count must rise by one, not two, so the
    // categories view is not passed through on the way.
    const int switches = tab.viewSwitchCount();
    tab.resetToMainPageFromFooter();
    EXPECT_EQ(tab.currentView(), QStringLiteral("list"));
    EXPECT_TRUE(tab.openCategoryName().isEmpty());
    EXPECT_EQ(tab.viewDirection(), -1);
    EXPECT_EQ(tab.viewSwitchCount(), switches + 1);
    tab.openMenuToolView();
    tab.handleShellBackButton();
    EXPECT_EQ(tab.currentView(), QStringLiteral("list"));
    // Two opens and two backs make 4, two more opens 6, the footer 7, then opening the tool and
    // going back 9. The first back on the list adds none.
    EXPECT_EQ(notified, 9);
}

// Zero stock blocks switching an item on only where stock is tracked. Dosa has no stock and is
// refused, while Wifi also has none but has stock_enabled off and may be switched on.
TEST_F(MenuTabStateTest, AvailabilitySwitch)
{
    const QString mains = seedCategory(QStringLiteral("Mains"));
    const QString empty = seedItem(QStringLiteral("Dosa"), mains, 90, 0);
    const QString idli = seedItem(QStringLiteral("Idli"), mains, 60, 4);
    const QString wifi = seedItem(QStringLiteral("Wifi"), mains, 0, 0, {{"stock_enabled", false}, {"is_available", false}});
    AdminMenuTabState& tab = openTab(QStringLiteral("cook"));
    ASSERT_FALSE(shownItem(empty)->is_available);

    const quint64 before = tab.loadCount();
    await(tab.itemActions().toggleAvailability(*shownItem(empty)));
    EXPECT_EQ(errors, QStringList{QStringLiteral("This item has zero stock. Restock before making it available.")});
    // The refusal comes before any write, so there is neither a reload nor an audit entry.
    EXPECT_EQ(tab.loadCount(), before);
    EXPECT_TRUE(audits(QStringLiteral("menu.item.availability_changed")).isEmpty());

    // Wifi goes from off to on and Idli from on to off, so both directions are covered. Idli comes
    // second because its audit summary is read as the last entry below.
    await(tab.itemActions().toggleAvailability(*shownItem(wifi)));
    await(tab.itemActions().toggleAvailability(*shownItem(idli)));
    ASSERT_TRUE(settle());
    EXPECT_TRUE(storedItem(wifi).value(QStringLiteral("is_available")).toBool());
    EXPECT_FALSE(storedItem(idli).value(QStringLiteral("is_available")).toBool());
    EXPECT_TRUE(shownItem(wifi)->is_available);
    const Rows entries = audits(QStringLiteral("menu.item.availability_changed"));
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries.last().value(QStringLiteral("summary")).toString(), QStringLiteral("Idli marked unavailable."));

    // Removed elsewhere: the refusal is shown and the load settles the list.
    await(service(QStringLiteral("menu_items")).eq(QStringLiteral("id"), idli).update({{"is_active", false}}));
    // Copied out of the list, because the reload that follows the refusal drops this item and a
    // pointer to it would not survive.
    MenuItemSummary stale = *shownItem(idli);
    await(tab.itemActions().toggleAvailability(stale));
    ASSERT_TRUE(settle());
    EXPECT_EQ(errors.last(), QStringLiteral("Could not update availability: Menu item not found."));
    EXPECT_EQ(shownItem(idli), nullptr);
}

// The question is asked first and a "no" writes nothing. After a "yes" the item must be gone from
// the tab and from what the store hands out.
TEST_F(MenuTabStateTest, DeletingAnItemHidesItEverywhereAfterTheReload)
{
    const QString dal = seedItem(QStringLiteral("Dal"), seedCategory(QStringLiteral("Mains")));
    AdminMenuTabState& tab = openTab(QStringLiteral("manager"));
    prompts.confirmations = {false};
    await(tab.itemActions().deleteItem(*shownItem(dal)));
    EXPECT_TRUE(storedItem(dal).value(QStringLiteral("is_active")).toBool());
    EXPECT_EQ(prompts.confirmMessages.last(),
              QStringLiteral("Delete \"Dal\"? It will be hidden from the customer and POS menus."));

    prompts.confirmations = {true};
    await(tab.itemActions().deleteItem(*shownItem(dal)));
    EXPECT_EQ(snacks.last(), QStringLiteral("Menu item deleted."));
    EXPECT_EQ(shownItem(dal), nullptr);
    EXPECT_FALSE(tab.isSaving());
    // Asked of the store directly, so an item merely trimmed from the tab's own list would not
    // pass.
    EXPECT_TRUE(asRows(await(backend().rpc(QStringLiteral("get_menu_items_safe"), {{"p_restaurant_id", restaurantId}}))).isEmpty());
    ASSERT_EQ(audits(QStringLiteral("menu.item.deleted")).size(), 1);
}

// A cook passes the tab's own check for managing items, so the delete goes out and the store is
// what refuses it. The saving flag must be released on this path too, or held-back refreshes would
// wait for good.
TEST_F(MenuTabStateTest, CookDeletingAnItemMeetsTheStoresRefusal)
{
    const QString dal = seedItem(QStringLiteral("Dal"), seedCategory(QStringLiteral("Mains")));
    AdminMenuTabState& tab = openTab(QStringLiteral("cook"));
    ASSERT_TRUE(tab.canManageExistingMenuItems());
    prompts.confirmations = {true};
    await(tab.itemActions().deleteItem(*shownItem(dal)));
    EXPECT_EQ(errors, QStringList{QStringLiteral("Could not delete item: Only Owner/Admin or Manager can delete menu items.")});
    EXPECT_FALSE(tab.isSaving());
    EXPECT_TRUE(storedItem(dal).value(QStringLiteral("is_active")).toBool());
    // Adding is stopped earlier than deleting: for a cook the dialog is never opened.
    await(tab.itemActions().openAddMenuItemDialog());
    EXPECT_EQ(prompts.addDialogs, 0);
}

// Looking up a name ignores extra blanks, and a new category goes behind the active ones.
TEST_F(MenuTabStateTest, FindOrCreateCategory)
{
    for (int i = 1; i <= 4; ++i)
        seedCategory(QStringLiteral("C%1").arg(i), i);
    const QString mains = seedCategory(QStringLiteral("Main Course"), 5);
    seedCategory(QStringLiteral("Retired"), 6, false);
    AdminMenuTabState& tab = openTab(QStringLiteral("manager"));
    MenuCategoryEditor& editor = tab.categoryEditor();
    // The outer blanks are dropped and the space, tab, space run counts as one blank, so this
    // finds the existing row and creates nothing.
    EXPECT_EQ(await(editor.getOrCreateCategoryId(QStringLiteral("  Main \t Course  "))), mains);
    const QString first = await(editor.getOrCreateCategoryId(QStringLiteral("Desserts")));
    const QString second = await(editor.getOrCreateCategoryId(QStringLiteral("Drinks")));
    const QString revived = await(editor.getOrCreateCategoryId(QStringLiteral("Retired")));
    // The active categories end at 5, so Desserts gets 6 even though the inactive Retired row
    // holds that number. Drinks follows with 7, and Retired is not handed back at its old place
    // but comes to the end with 8.
    const struct {
        QString id;
        qint64 sortOrder;
    } created[] = {{first, 6}, {second, 7}, {revived, 8}};
    for (const auto& entry : created) {
        const Row row = await(service(QStringLiteral("menu_categories")).eq(QStringLiteral("id"), entry.id).single());
        EXPECT_EQ(row.value(QStringLiteral("sort_order")).toLongLong(), entry.sortOrder);
    }
    // Retired counts as created, while the lookup of Main Course leaves no entry.
    EXPECT_EQ(audits(QStringLiteral("menu.category.created")).size(), 3);
    // With the flag set, an existing category keeps its id but is moved to the in-house sort
    // order.
    EXPECT_EQ(await(editor.getOrCreateCategoryId(QStringLiteral("Main Course"), true)), mains);
    EXPECT_EQ(await(service(QStringLiteral("menu_categories")).eq(QStringLiteral("id"), mains).single()).value(QStringLiteral("sort_order")).toLongLong(),
              -999999);
    EXPECT_THROW(await(editor.getOrCreateCategoryId(QStringLiteral("   "))), BackendError);
}

// The rows run in order against one store, so each starts from the names the row before it left
// behind. Inserting or moving a row changes what the later ones must expect.
TEST_F(MenuTabStateTest, RenameCategory)
{
    seedInHouseCategory();
    const QString starters = seedCategory(QStringLiteral("Starters"), 1);
    seedItem(QStringLiteral("Samosa"), starters);
    seedItem(QStringLiteral("Dal"), seedCategory(QStringLiteral("Mains"), 2));
    AdminMenuTabState& tab = openTab(QStringLiteral("manager"));
    // A typed value of nullopt stands for a cancelled prompt. Blanks are folded before comparing
    // but case is not: "In  house facilities" is refused as reserved, while "In House Facilities"
    // is accepted, and "Starters" may become "starters". A source name that does not exist ends
    // without any message.
    const struct {
        QString from;
        std::optional<QString> typed;
        QString error;
        QString snack;
        QStringList stored;
    } cases[] = {
        {"Starters", std::nullopt, "", "", {"In house facilities", "Starters", "Mains"}},
        {"Starters", QString(" Starters  "), "", "", {"In house facilities", "Starters", "Mains"}},
        {"Starters", QString("Mains"), "A category with this name already exists.", "", {"In house facilities", "Starters", "Mains"}},
        {"Starters", QString("In  house facilities"), "That name is reserved for the fixed in-house category.", "",
         {"In house facilities", "Starters", "Mains"}},
        {"Starters", QString("starters"), "", "Category renamed.", {"In house facilities", "starters", "Mains"}},
        {"starters", QString("In House Facilities"), "", "Category renamed.", {"In house facilities", "In House Facilities", "Mains"}},
        {"Nowhere", QString("Somewhere"), "", "", {"In house facilities", "In House Facilities", "Mains"}},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.from.toStdString() + " -> " + entry.typed.value_or("(cancelled)").toStdString());
        errors.clear();
        snacks.clear();
        prompts.names = {entry.typed};
        await(tab.categoryEditor().renameCategory(entry.from));
        // value(0) yields an empty string when nothing was reported, so quiet rows and failing
        // rows share the same check.
        EXPECT_EQ(errors.value(0), entry.error);
        EXPECT_EQ(snacks.value(0), entry.snack);
        EXPECT_EQ(categoryNamesStored(), entry.stored);
        EXPECT_FALSE(tab.isSaving());
    }
    // The first entry belongs to the change of case, which shows that the four rows before it
    // wrote nothing.
    EXPECT_EQ(audits(QStringLiteral("menu.category.updated")).first().value(QStringLiteral("summary")).toString(),
              QStringLiteral("Category renamed from Starters to starters."));
    errors.clear();
    // The fixed category is turned away at the request, before a name is asked for, and the user
    // is pointed to the tool that can rename it.
    tab.requestRenameCategory(QStringLiteral("In house facilities"));
    EXPECT_EQ(errors, QStringList{QStringLiteral("Use Add In House Facility to rename the fixed in-house category.")});
}

// The count covers what will really go: Dal, the unavailable item and the one already marked
// inactive make 3. Water is left out, since a free item with stock_enabled off belongs to the
// in-house category and survives.
TEST_F(MenuTabStateTest, DeleteCategoryCountsWhatGoesAndRemovesItInOneStep)
{
    seedInHouseCategory();
    const QString mains = seedCategory(QStringLiteral("Mains"));
    const QString dal = seedItem(QStringLiteral("Dal"), mains);
    seedItem(QStringLiteral("Off Menu"), mains, 80, 3, {{"is_available", false}});
    seedItem(QStringLiteral("Deleted Before"), mains, 80, 3, {{"is_active", false}});
    const QString water = seedItem(QStringLiteral("Water"), mains, 0, 0, {{"stock_enabled", false}});
    AdminMenuTabState& tab = openTab(QStringLiteral("admin"));

    prompts.confirmations = {false};
    await(tab.categoryEditor().deleteCategory(QStringLiteral("Mains")));
    EXPECT_EQ(prompts.confirmMessages.last(), QStringLiteral("Delete \"Mains\" permanently from the system? 3 item(s) in this "
                                                             "category will also be permanently deleted."));
    EXPECT_FALSE(storedItem(dal).isEmpty());

    prompts.confirmations = {true};
    await(tab.categoryEditor().deleteCategory(QStringLiteral("Mains")));
    EXPECT_EQ(snacks.last(), QStringLiteral("Category permanently deleted."));
    EXPECT_TRUE(storedItem(dal).isEmpty());
    EXPECT_EQ(categoryNamesStored(), QStringList{QStringLiteral("In house facilities")});
    // Water was seeded under Mains, yet it outlives that category and is shown under the in-house
    // one, as the single item left.
    EXPECT_EQ(shownItem(water)->category, QStringLiteral("In house facilities"));
    EXPECT_EQ(tab.menuItems().size(), 1);
    const Rows entries = audits(QStringLiteral("menu.category.deleted"));
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries.first().value(QStringLiteral("summary")).toString(), QStringLiteral("Category Mains removed with 3 item(s)."));

    errors.clear();
    // The editor and the tab's request each guard the fixed category with a message of their own.
    // The doubled blank shows that the request compares folded names.
    await(tab.categoryEditor().deleteCategory(QStringLiteral("In house facilities")));
    tab.requestDeleteCategory(QStringLiteral("In  house facilities"));
    EXPECT_EQ(errors, (QStringList{QStringLiteral("The fixed category cannot be deleted."),
                                   QStringLiteral("The fixed in-house category cannot be deleted.")}));
}

// Answers that would let both actions through are queued first, so what stops them is the role and
// not a cancelled prompt.
TEST_F(MenuTabStateTest, CookCanNeitherRenameNorDeleteCategoriesAndTheStoreAgrees)
{
    const QString mains = seedCategory(QStringLiteral("Mains"));
    seedItem(QStringLiteral("Dal"), mains);
    AdminMenuTabState& tab = openTab(QStringLiteral("cook"));
    prompts.names = {QString("Curries")};
    prompts.confirmations = {true};
    await(tab.categoryEditor().renameCategory(QStringLiteral("Mains")));
    await(tab.categoryEditor().deleteCategory(QStringLiteral("Mains")));
    EXPECT_EQ(errors.size(), 2);
    // The refusal comes before the question; a cook is not asked to confirm something that cannot
    // happen.
    EXPECT_TRUE(prompts.confirmMessages.isEmpty());
    // Straight to the store, as a modified client would.
    const Rows renamed = await(backend()
                                   .from(QStringLiteral("menu_categories"))
                                   .eq(QStringLiteral("id"), mains)
                                   .update({{QStringLiteral("name"), QStringLiteral("Curries")}}));
    // The store turns the two calls down differently: the update matches no row and returns an
    // empty list, while the delete procedure throws.
    EXPECT_TRUE(renamed.isEmpty());
    EXPECT_THROW(await(backend().rpc(QStringLiteral("kobu_delete_menu_category"),
                                     {{"p_restaurant_id", restaurantId}, {"p_category_id", mains}})),
                 BackendError);
    EXPECT_EQ(categoryNamesStored(), QStringList{QStringLiteral("Mains")});
}

// Facilities holds the in-house sort order and therefore is the in-house category, even though
// another row bears the default name. The three in-house items start in three different
// categories, so a save has something to gather from each; Dal must not be touched by it.
TEST_F(MenuTabStateTest, InHouseSave)
{
    const QString current = seedInHouseCategory(QStringLiteral("Facilities"));
    const QString legacy = seedCategory(QStringLiteral("In house facilities"), 3);
    const QString empty = seedCategory(QStringLiteral("Guest Care"), 4);
    const QString mains = seedCategory(QStringLiteral("Mains"), 5);
    const QString wifi = seedItem(QStringLiteral("Wifi"), current, 0, 999, {{"stock_enabled", false}});
    const QString towel = seedItem(QStringLiteral("Towel"), legacy);
    const QString water = seedItem(QStringLiteral("Water"), mains, 0, 0, {{"stock_enabled", false}});
    seedItem(QStringLiteral("Dal"), mains);
    AdminMenuTabState& tab = openTab(QStringLiteral("manager"));
    InHouseFacilityEditor& tool = tab.inHouseFacility();
    ASSERT_EQ(tab.inHouseCategoryName(), QStringLiteral("Facilities"));

    // The refused rows have to come first. They expect the items where they were seeded, and that
    // stops being true after the first save.
    const struct {
        QString typed;
        QString error;
        QString name;
        QString categoryId;
    } cases[] = {
        {"  ", "Enter a category name.", "Facilities", current},
        {"Mains", "That name is already used by a regular menu category.", "Facilities", current},
        // Unchanged: rewritten all the same, and the stray legacy category retires.
        {"Facilities", "", "Facilities", current},
        // An empty regular category takes the in-house role.
        {"Guest   Care", "", "Guest Care", empty},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.typed.toStdString());
        errors.clear();
        tool.setCategoryNameInput(entry.typed);
        await(tool.saveInHouseCategoryName());
        ASSERT_TRUE(settle());
        EXPECT_EQ(errors.value(0), entry.error);
        EXPECT_EQ(tab.inHouseCategoryName(), entry.name);
        // After a save the field shows the stored name, so "Guest   Care" turns into "Guest Care".
        // After a refusal it keeps what was typed, so the user can correct it.
        EXPECT_EQ(tool.categoryNameInput(), entry.error.isEmpty() ? entry.name : entry.typed);
        // A refusal writes nothing; a save gathers every in-house item under the target.
        const QStringList expected = entry.error.isEmpty() ? QStringList{entry.categoryId, entry.categoryId, entry.categoryId}
                                                           : QStringList{current, legacy, mains};
        QStringList stored;
        for (const QString& id : {wifi, towel, water})
            stored << storedItem(id).value(QStringLiteral("category_id")).toString();
        EXPECT_EQ(stored, expected);
        EXPECT_FALSE(tab.isSaving());
    }
    // Guest Care has taken over the role with its own id, and neither Facilities nor the legacy
    // category is active any more.
    EXPECT_EQ(categoryNamesStored(), (QStringList{QStringLiteral("Guest Care"), QStringLiteral("Mains")}));
    const Rows entries = audits(QStringLiteral("menu.category.updated"));
    // Four attempts leave two entries, because refusals are not recorded. Saving an unchanged name
    // is, hence the summary with the same name twice.
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries.first().value(QStringLiteral("summary")).toString(),
              QStringLiteral("In House category renamed from Facilities to Facilities."));
    EXPECT_EQ(snacks.last(), QStringLiteral("Fixed in-house category renamed."));
}

// No in-house category is seeded, so adding the first facility has to create it along with the
// item.
TEST_F(MenuTabStateTest, AddFacilityMakesTheCategoryWhenMissing)
{
    seedItem(QStringLiteral("Dal"), seedCategory(QStringLiteral("Mains")));
    AdminMenuTabState& tab = openTab(QStringLiteral("manager"));
    InHouseFacilityEditor& tool = tab.inHouseFacility();
    await(tool.addInHouseFacility());
    EXPECT_EQ(errors, QStringList{QStringLiteral("Enter facility name.")});
    tool.setFacilityNameInput(QStringLiteral("  Hot  Towel "));
    await(tool.addInHouseFacility());
    EXPECT_EQ(snacks.last(), QStringLiteral("Facility added."));
    EXPECT_TRUE(tool.facilityNameInput().isEmpty());
    // Only the outer blanks are trimmed from a facility name. The double blank inside stays,
    // unlike in category names, so the lookup must spell it the same way.
    const Rows rows = await(service(QStringLiteral("menu_items")).eq(QStringLiteral("name"), QStringLiteral("Hot  Towel")).execute());
    ASSERT_EQ(rows.size(), 1);
    const Row facility = rows.first();
    EXPECT_DOUBLE_EQ(facility.value(QStringLiteral("base_price")).toDouble(), 0);
    // The 999 is stored although stock_enabled is off, so the count does not decide whether the
    // facility can be offered.
    EXPECT_EQ(facility.value(QStringLiteral("stock_count")).toLongLong(), 999);
    EXPECT_FALSE(facility.value(QStringLiteral("stock_enabled")).toBool());
    EXPECT_TRUE(facility.value(QStringLiteral("is_available")).toBool());
    const Row category =
        await(service(QStringLiteral("menu_categories")).eq(QStringLiteral("id"), facility.value(QStringLiteral("category_id"))).single());
    EXPECT_EQ(category.value(QStringLiteral("name")).toString(), QStringLiteral("In house facilities"));
    EXPECT_EQ(category.value(QStringLiteral("sort_order")).toLongLong(), -999999);
    const MenuItemSummary* shown = shownItem(facility.value(QStringLiteral("id")).toString());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->category, QStringLiteral("In house facilities"));
    // The very low sort order puts the new category ahead of Mains, which existed before it.
    EXPECT_EQ(tab.categoryNames().first(), QStringLiteral("In house facilities"));
}

} // namespace
} // namespace kobu::test
