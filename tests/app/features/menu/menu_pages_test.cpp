// The Menu tab worked through its own widgets: cards, buttons and dialogs,
// offscreen, against the real store.
#include "app/features/menu/in_house_facility_editor.h"
#include "app/features/menu/ui/in_house_facility_page.h"
#include "app/features/menu/ui/in_house_facility_panel.h"
#include "app/shared/widgets/menu/menu_cards.h"
#include "app/features/menu/ui/menu_categories_page.h"
#include "app/shared/widgets/menu/menu_category_cards.h"
#include "app/features/menu/ui/menu_category_items_page.h"
#include "app/features/menu/ui/menu_dialogs.h"
#include "app/features/menu/ui/menu_item_card.h"
#include "app/features/menu/ui/menu_item_edit_sheet.h"
#include "app/features/menu/ui/menu_item_form_parts.h"
#include "app/features/menu/ui/menu_main_page.h"
#include "app/shared/theme/ui/drag_scroll.h"
#include "app/shared/utils/row_values.h"
#include "app/shared/widgets/drawn_button_row.h"
#include "app/shared/widgets/dropdown_form_field.h"
#include "app/shared/widgets/field_refusal.h"
#include "app/shared/widgets/mobile_section.h"
#include "app/shared/widgets/pull_to_refresh.h"
#include "app/shared/widgets/state_cards.h"
#include "app/shared/widgets/top_activity_snack.h"
#include "tests/app/features/menu/menu_test_support.h"
#include "tests/support/forwarding_backend.h"
#include "tests/support/loopback_http.h"
#include "tests/support/pointer_gestures.h"
#include "tests/support/test_support.h"

#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QPlainTextEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QScrollArea>
#include <QWheelEvent>

namespace kobu::test {
namespace {

// Works the Menu tab through its own widgets and checks three things: what the widgets show, the
// messages gathered in errors and snacks, and the rows read back from the store. A test usually
// seeds rows, shows the tab for a role, then clicks through cards to a page or dialog. Clicks
// inside a dialog are queued with actOn(), so they happen only when the event loop turns, and
// waitUntil() or settle() must follow before a result is read. Cards can be rebuilt by a refresh,
// so they are looked up again by name or id. seedMenu() comes before showTab(), so that the first
// load finds its rows.
class MenuPagesTest : public MenuPageFixture {
protected:
    // The refusal shown under the field of that name on the window, where
    // the user is typing; empty when none.
    static QString refusalAt(const QWidget* window, const QString& field)
    {
        for (FieldRefusalNote* note : window->findChildren<FieldRefusalNote*>()) {
            // findChildren() also reaches dialogs that are children of this window. Comparing the
            // note's own window keeps a refusal shown on such a dialog from counting as one shown
            // here.
            if (note->field() && note->field()->objectName() == field && note->isVisible() && note->window() == window)
                return note->message();
        }
        return {};
    }
    // Nothing of the refusal is drawn in the main window behind the sheet.
    static bool noticeOnlyOn(const QWidget* window)
    {
        const KobuTopActivityNotice* notice = currentKobuTopActivityNotice();
        // No notice at all also passes: the check only rules out one drawn on another window.
        return !notice || notice->window() == window;
    }
    // A small menu: the in-house category with a facility, Mains with a
    // sold-out dish and a dish with variants, and Starters.
    void seedMenu()
    {
        // Other tests count on these numbers: three categories and four items, of which only the
        // dal has no stock. The ids are kept in the members so that tests can find cards and rows
        // again.
        house = seedInHouseCategory();
        mains = seedCategory(QStringLiteral("Mains"), 1);
        starters = seedCategory(QStringLiteral("Starters"), 2);
        // With stock disabled the facility never counts as sold out, whatever its stock count
        // says.
        wifi = seedItem(QStringLiteral("Wifi"), house, 0, 999, {{"stock_enabled", false}});
        dal = seedItem(QStringLiteral("Dal"), mains, 120, 0);
        thali = seedItem(QStringLiteral("Thali"), mains, 200, 8);
        seedVariant(thali, QStringLiteral("Mini"), 150);
        // Full is seeded unavailable, so the thali's lowest price on offer is Mini's 150 and not
        // its own 200.
        seedVariant(thali, QStringLiteral("Full"), 250, false);
        samosa = seedItem(QStringLiteral("Samosa"), starters, 30, 20);
    }
    // Must start on the tab's main page, where the Menu card is. A failed ASSERT in here leaves
    // only this helper, so the calling test carries on and then fails on its next lookup.
    void openCategory(const QString& name)
    {
        click(visibleCard<MenuActionCard>(QStringLiteral("Menu")));
        ASSERT_EQ(active->currentView(), QStringLiteral("categories"));
        auto* card = visibleCard<CategoryHeaderCard>(name);
        ASSERT_NE(card, nullptr) << name.toStdString();
        click(card);
        ASSERT_EQ(active->currentView(), QStringLiteral("categoryItems"));
    }
    // Acts on the open dialog from inside the running event loop.
    void actOn(QDialog* dialog, std::function<void(QDialog*)> act)
    {
        ASSERT_NE(dialog, nullptr);
        // The dialog is the timer's context, so the action is dropped if the dialog is destroyed
        // first. The call returns before the action has run, and the caller has to wait for its
        // effect.
        QTimer::singleShot(0, dialog, [dialog, act] { act(dialog); });
    }
    // Matches the tooltip as well as the text, so a button without a caption is found too. Returns
    // null when nothing matches.
    static QPushButton* dialogButton(QDialog* dialog, const QString& text)
    {
        for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
            if (button->text() == text || button->toolTip() == text)
                return button;
        }
        return nullptr;
    }
    MenuItemCard* itemCard(const QString& itemId) const
    {
        // Null when another page is shown or the item has no card there, which is how a deleted
        // item is recognised. Call it again after each refresh instead of keeping the pointer.
        auto* page = qobject_cast<MenuCategoryItemsPage*>(shownPage());
        return page ? page->cardFor(itemId) : nullptr;
    }
    // The line dialog of the first ingredient box under within, opened
    // through its Add button.
    VelorRecipeDialog* openLineDialog(QWidget* within)
    {
        QPushButton* add = nullptr;
        for (QPushButton* button : within->findChildren<QPushButton*>()) {
            // Keeps the first match, since a form can hold several ingredient boxes, each with an
            // Add button. Pass the box itself as the parent to reach a particular one.
            if (!add && button->text() == QStringLiteral("Add"))
                add = button;
        }
        click(add);
        return static_cast<VelorRecipeDialog*>(waitForDialog(QStringLiteral("Velor Ingredient")));
    }
    static void choose(QComboBox* combo, const QString& textStart)
    {
        const int index = combo->findText(textStart, Qt::MatchStartsWith);
        // findText() returns -1 when no entry starts with the text, and setting that index would
        // clear the choice without a word.
        ASSERT_GE(index, 0) << textStart.toStdString();
        combo->setCurrentIndex(index);
        // Setting the index from code does not emit activated, which Qt keeps for a choice made by
        // the user, so it is sent by hand for a form that listens to it.
        emit combo->activated(index);
    }
    // The units the dialog offers once this stock item is chosen.
    static QStringList unitsOffered(VelorRecipeDialog* line, const QString& stockName)
    {
        // The added " (" makes the whole name match and not just its beginning. The item stays
        // chosen afterwards, so the last call decides which units a following saveLine() can pick.
        choose(line->stockCombo(), stockName + QStringLiteral(" ("));
        QStringList units;
        for (int i = 0; i < line->unitCombo()->count(); ++i)
            units << line->unitCombo()->itemText(i);
        return units;
    }
    // Fills the open line dialog and presses its Save, from inside the loop.
    void saveLine(VelorRecipeDialog* line, const QString& unit, const QString& quantity, const QString& notes)
    {
        // The unit must be one offered for the stock item already chosen, or choose() fails and
        // leaves the unit as it was. The texts are captured by value because the action runs after
        // this function has returned.
        actOn(line, [unit, quantity, notes](QDialog* open) {
            auto* velor = static_cast<VelorRecipeDialog*>(open);
            choose(velor->unitCombo(), unit);
            velor->quantityField()->setText(quantity);
            velor->notesField()->setPlainText(notes);
            velor->saveButton()->click();
        });
    }
    // Paneer in kg, milk in ml, boxes in pcs.
    void seedStock()
    {
        // The base unit is what matters here, since it decides which units the ingredient dialog
        // offers for each item.
        for (const auto& [name, unit] : {std::pair{"Paneer", "kg"}, std::pair{"Milk", "ml"}, std::pair{"Takeaway box", "pcs"}})
            seedOne(QStringLiteral("inventory_items"), {{"restaurant_id", restaurantId}, {"name", name}, {"base_unit", unit}});
    }
    Rows recipeLines(const QVariant& itemId)
    {
        return await(service(QStringLiteral("menu_inventory_recipes")).eq(QStringLiteral("menu_item_id"), itemId).execute());
    }

    // The Add Menu Item dialog, opened through the categories' plus card.
    QDialog* openAddItemDialog(const QString& role)
    {
        // The role has to be one that may add items: for a cook the plus card does not exist and
        // there would be nothing to click.
        showTab(role);
        click(visibleCard<MenuActionCard>(QStringLiteral("Menu")));
        click(qobject_cast<MenuCategoriesPage*>(shownPage())->addItemCard());
        return waitForDialog(QStringLiteral("Add Menu Item"));
    }

    // The samosa's edit sheet, opened by an admin through its card.
    QDialog* openSamosaSheet()
    {
        // Seeds the menu itself, so a test that opens the sheet this way must not call seedMenu()
        // as well, or it would have everything twice.
        seedMenu();
        showTab(QStringLiteral("admin"));
        openCategory(QStringLiteral("Starters"));
        clickAction(itemCard(samosa), QStringLiteral("Edit"));
        return waitForDialog(QStringLiteral("Edit Menu Item"));
    }
    static void retype(QDialog* sheet, const QString& field, const QString& text)
    {
        auto* line = sheet->findChild<QLineEdit*>(field);
        ASSERT_NE(line, nullptr) << field.toStdString();
        // Selecting first makes the typing replace the old text. An empty text types nothing and
        // leaves the old one standing, so clearing a field needs a Backspace.
        line->selectAll();
        QTest::keyClicks(line, text);
    }
    // Presses the sheet's Save and waits for it to close.
    bool saveSheet(QDialog* sheet)
    {
        QPointer<QDialog> shown(sheet);
        actOn(sheet, [](QDialog* open) { open->findChild<QPushButton*>(QStringLiteral("sheet-save"))->click(); });
        // The dialog may be hidden or already deleted when this looks, and both count as closed.
        // Closed does not yet mean written: callers still wait for the stored row.
        return waitUntil([&] { return !shown || !shown->isVisible(); });
    }

    // Ids of the seeded rows, empty until seedMenu() has run.
    QString house, mains, starters, wifi, dal, thali, samosa;
};

// The dal has no stock and is not available, which makes 4 items, 3 available and 1 without stock
// on the main page.
TEST_F(MenuPagesTest, MainPageCountsAndLeadsIntoTheLists)
{
    seedMenu();
    showTab(QStringLiteral("manager"));
    auto* main = qobject_cast<MenuMainPage*>(shownPage());
    ASSERT_NE(main, nullptr);
    const QStringList texts = labelTexts(main);
    for (const char* expected : {"Menu", "Menu Manager", "Menu loaded.", "Items", "4", "Available", "3", "No Stock", "1",
                                 "Open 3 categories and manage 4 menu items.", "Add In House Facility"})
        EXPECT_TRUE(texts.contains(QLatin1String(expected))) << expected << " not in " << texts.join('|').toStdString();
    EXPECT_NE(main->heroCard()->exportButton(), nullptr);

    openCategory(QStringLiteral("Mains"));
    MenuItemCard* thaliCard = itemCard(thali);
    ASSERT_NE(thaliCard, nullptr);
    // An item with variants shows "From" with the lowest available price. Full is listed with its
    // price although it is switched off.
    EXPECT_EQ(thaliCard->pillLabels(),
              (QStringList{"From INR 150.00", "Available", "Stock 8", "Velor unmapped", "Mini - INR 150.00", "Full - INR 250.00"}));
    EXPECT_EQ(itemCard(dal)->pillLabels(), (QStringList{"INR 120.00", "Unavailable", "Stock 0", "Velor unmapped"}));
    EXPECT_NE(itemCard(dal)->findChild<OutOfStockMarkerDot*>(), nullptr);
    EXPECT_EQ(thaliCard->findChild<OutOfStockMarkerDot*>(), nullptr);
    EXPECT_TRUE(labelTexts(shownPage()).contains(QStringLiteral("2 items in this category.")));

    // Back goes up one view at a time, from the items to the categories and from there to the main
    // page.
    active->handleShellBackButton();
    processEvents();
    auto* categories = qobject_cast<MenuCategoriesPage*>(shownPage());
    ASSERT_NE(categories, nullptr);
    QStringList titles;
    for (CategoryHeaderCard* card : categories->categoryCards())
        titles << card->title();
    EXPECT_EQ(titles, (QStringList{"In house facilities", "Mains", "Starters"}));
    // The sold-out dal marks Mains; in-house items never mark theirs.
    EXPECT_EQ(categories->categoryCards().at(0)->findChild<OutOfStockMarkerDot*>(), nullptr);
    EXPECT_NE(categories->categoryCards().at(1)->findChild<OutOfStockMarkerDot*>(), nullptr);
    EXPECT_TRUE(labelTexts(categories).contains(QStringLiteral("1 item(s) - fixed in-house category")));
    active->handleShellBackButton();
    processEvents();
    // Compares the page object itself: going back must show the same main page again, not a newly
    // built one.
    EXPECT_EQ(shownPage(), main);
}

TEST_F(MenuPagesTest, AFailedShellRefreshDuringAFullLoadKeepsWhatTheLoadBrought)
{
    seedMenu();
    // Its channels hear nothing, so only the loads below read the menu.
    ProcedureRunningOut reads(store(), QStringLiteral("get_menu_items_safe"), QStringLiteral("disk full"));
    setBackend(&reads);
    showTab(QStringLiteral("manager"));
    // Added after the tab has loaded, so only a load that succeeds from here on can bring the
    // count from 4 to 5.
    seedItem(QStringLiteral("Lassi"), starters, 60, 12); // from another terminal
    reads.allowed = 1; // the full load's read; the refresh's fails
    // Both are started before either is awaited, so that they overlap. The full load comes first
    // and takes the one read allowed, which leaves the failure to the refresh.
    auto full = active->loadMenu();
    auto refresh = active->refreshFromShell();
    await(std::move(full));
    await(std::move(refresh));
    ASSERT_TRUE(settle());
    // Exactly one error: the refresh reports its failure, and the status, items and page text
    // below still show what the full load brought.
    EXPECT_EQ(errors, QStringList{QStringLiteral("Could not load menu: disk full")});
    EXPECT_EQ(active->statusText(), QStringLiteral("Menu loaded."));
    EXPECT_EQ(active->menuItems().size(), 5);
    const QStringList texts = labelTexts(shownPage());
    EXPECT_TRUE(texts.contains(QStringLiteral("Open 3 categories and manage 5 menu items."))) << texts.join('|').toStdString();

    // A refresh failing on its own keeps the menu and says why.
    errors.clear();
    // No reads are left, so this refresh fails with nothing else running. The five items must
    // survive that as well.
    await(active->refreshFromShell());
    EXPECT_EQ(errors, QStringList{QStringLiteral("Could not load menu: disk full")});
    EXPECT_EQ(active->menuItems().size(), 5);
    EXPECT_EQ(active->statusText(), QStringLiteral("Menu loaded."));
    // The backend that fails is a local of this test, so the tab is pointed back at the real store
    // before it goes out of scope.
    setBackend(&store());
}

TEST_F(MenuPagesTest, CookSeesNoPricesAndNoCategoryControls)
{
    seedMenu();
    showTab(QStringLiteral("cook"));
    auto* main = qobject_cast<MenuMainPage*>(shownPage());
    // Desktop: no way into the lists for a cook.
    EXPECT_EQ(main->navigationCard(), nullptr);
    EXPECT_EQ(main->heroCard()->exportButton(), nullptr);

    // Narrowing the tab switches it to the compact layout, where a cook does get a way into the
    // lists. The page is looked up again because the switch may have replaced it.
    tab->resize(800, 900);
    processEvents();
    main = qobject_cast<MenuMainPage*>(shownPage());
    ASSERT_NE(main->navigationCard(), nullptr);
    // Either form of absence is accepted: no section at all, or one that is not visible.
    EXPECT_TRUE(main->inHouseSection() == nullptr || !main->inHouseSection()->isVisibleTo(tab.get()));
    click(main->navigationCard());
    auto* categories = qobject_cast<MenuCategoriesPage*>(shownPage());
    ASSERT_NE(categories, nullptr);
    EXPECT_EQ(categories->addItemCard(), nullptr);
    auto* card = visibleCard<CategoryHeaderCard>(QStringLiteral("Mains"));
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->isCompact());
    EXPECT_EQ(card->renameButton(), nullptr);
    EXPECT_EQ(card->deleteButton(), nullptr);
    click(card);
    MenuItemCard* thaliCard = itemCard(thali);
    ASSERT_NE(thaliCard, nullptr);
    // The same thali that shows a manager INR 150.00 and INR 250.00 shows a cook only the
    // variants' names.
    EXPECT_EQ(thaliCard->pillLabels(), (QStringList{"Available", "Stock 8", "Mini", "Full"}));
    ASSERT_NE(thaliCard->actions(), nullptr);
    // Hiding prices takes none of the daily work away: a cook can still switch an item off and
    // delete it.
    EXPECT_EQ(thaliCard->actions()->indexOf(QStringLiteral("Disable")), 1);
    EXPECT_EQ(thaliCard->actions()->indexOf(QStringLiteral("Delete item")), 2);
}

TEST_F(MenuPagesTest, RenameAndDeleteACategoryThroughTheirDialogs)
{
    seedMenu();
    showTab(QStringLiteral("admin"));
    click(visibleCard<MenuActionCard>(QStringLiteral("Menu")));

    click(visibleCard<CategoryHeaderCard>(QStringLiteral("Starters"))->renameButton());
    QDialog* rename = waitForDialog(QStringLiteral("Rename category"));
    actOn(rename, [](QDialog* dialog) {
        auto* field = static_cast<RenameCategoryDialog*>(dialog)->nameField();
        EXPECT_EQ(field->text(), QStringLiteral("Starters"));
        // Typed with stray spaces to show that the ends are trimmed and inner runs become one
        // space, so "Small Plates" is stored.
        field->setText(QStringLiteral("  Small   Plates "));
        dialogButton(dialog, QStringLiteral("Save"))->click();
    });
    ASSERT_TRUE(waitUntil([&] { return visibleCard<CategoryHeaderCard>(QStringLiteral("Small Plates")) != nullptr; }));
    EXPECT_EQ(await(service(QStringLiteral("menu_categories")).eq(QStringLiteral("id"), starters).single()).value("name").toString(),
              QStringLiteral("Small Plates"));
    EXPECT_EQ(snacks.last(), QStringLiteral("Category renamed."));

    // The rename's live refresh may be rebuilding the cards: wait for them.
    const auto header = [&](const QString& name) {
        CategoryHeaderCard* card = nullptr;
        // Keeps looking until the card exists and hands back the one found last. If it never
        // appears the result is null, which the callers assert on.
        waitUntil([&] { return (card = visibleCard<CategoryHeaderCard>(name)) != nullptr; });
        return card;
    };
    CategoryHeaderCard* mains = header(QStringLiteral("Mains"));
    ASSERT_NE(mains, nullptr);
    click(mains->deleteButton());
    QDialog* confirm = waitForDialog(QStringLiteral("Delete category?"));
    ASSERT_NE(confirm, nullptr);
    // The two items named in the question are the dal and the thali. The count tells the user what
    // will go with the category.
    EXPECT_EQ(static_cast<MenuConfirmDialog*>(confirm)->message(),
              QStringLiteral("Delete \"Mains\" permanently from the system? 2 item(s) in this category will also be permanently deleted."));
    actOn(confirm, [](QDialog* dialog) { dialogButton(dialog, QStringLiteral("Delete"))->click(); });
    // Waits for the thali's row to vanish and for the tab to finish saving. The row is really gone
    // here, whereas deleting a single item only marks it inactive.
    ASSERT_TRUE(waitUntil([&] { return storedItem(thali).isEmpty() && !active->isSaving(); }));
    ASSERT_TRUE(settle());
    processEvents();
    EXPECT_EQ(visibleCard<CategoryHeaderCard>(QStringLiteral("Mains")), nullptr);
    EXPECT_EQ(shownNotice(), QStringLiteral("Category permanently deleted."));

    // The in-house card refuses both.
    CategoryHeaderCard* house = header(QStringLiteral("In house facilities"));
    ASSERT_NE(house, nullptr);
    // No question is asked for the fixed category: the error is there as soon as the button is
    // clicked, so there is no dialog to wait for.
    click(house->deleteButton());
    EXPECT_EQ(errors.last(), QStringLiteral("The fixed in-house category cannot be deleted."));
    // Looked up again, since the card used for the delete may have been replaced in the meantime.
    house = header(QStringLiteral("In house facilities"));
    ASSERT_NE(house, nullptr);
    click(house->renameButton());
    EXPECT_EQ(errors.last(), QStringLiteral("Use Add In House Facility to rename the fixed in-house category."));
}

TEST_F(MenuPagesTest, ItemCardSwitchesAndDeletes)
{
    seedMenu();
    showTab(QStringLiteral("manager"));
    openCategory(QStringLiteral("Mains"));

    // The dal has no stock, so the switch is refused at once and the message says to restock
    // first.
    clickAction(itemCard(dal), QStringLiteral("Enable"));
    EXPECT_EQ(errors.last(), QStringLiteral("This item has zero stock. Restock before making it available."));
    ASSERT_EQ(itemCard(thali)->actions()->label(1), QStringLiteral("Disable"));
    clickAction(itemCard(thali), QStringLiteral("Disable"));
    ASSERT_TRUE(settle());
    processEvents();
    EXPECT_FALSE(storedItem(thali).value("is_available").toBool());
    // The same action changes its label with the item's state, so its position is read again after
    // the refresh.
    EXPECT_EQ(itemCard(thali)->actions()->label(1), QStringLiteral("Enable"));
    EXPECT_TRUE(itemCard(thali)->pillLabels().contains(QStringLiteral("Unavailable")));
    clickAction(itemCard(thali), QStringLiteral("Enable"));
    ASSERT_TRUE(settle());
    EXPECT_TRUE(storedItem(thali).value("is_available").toBool());

    clickAction(itemCard(thali), QStringLiteral("Delete item"));
    // The dialog deletes itself once closed.
    QPointer<QDialog> cancelled = waitForDialog(QStringLiteral("Delete menu item?"));
    actOn(cancelled, [](QDialog* dialog) { dialogButton(dialog, QStringLiteral("Cancel"))->click(); });
    ASSERT_TRUE(waitUntil([&] { return !cancelled || !cancelled->isVisible(); }));
    processEvents();
    // Cancelling must leave the row active. The next part deletes the same item, so this also
    // shows that its card is still usable.
    EXPECT_TRUE(storedItem(thali).value("is_active").toBool());

    clickAction(itemCard(thali), QStringLiteral("Delete item"));
    QDialog* confirm = waitForDialog(QStringLiteral("Delete menu item?"));
    actOn(confirm, [](QDialog* dialog) { dialogButton(dialog, QStringLiteral("Delete"))->click(); });
    // A deleted item keeps its row with is_active turned off, while its card disappears from the
    // page.
    ASSERT_TRUE(waitUntil([&] { return !storedItem(thali).value("is_active").toBool(); }));
    ASSERT_TRUE(settle());
    processEvents();
    EXPECT_EQ(itemCard(thali), nullptr);
    EXPECT_EQ(snacks.last(), QStringLiteral("Menu item deleted."));
}

TEST_F(MenuPagesTest, InHouseToolAddsAFacilityAndRenamesTheCategory)
{
    seedMenu();
    showTab(QStringLiteral("admin"));
    click(visibleCard<MenuActionCard>(QStringLiteral("Add In House Facility")));
    auto* page = qobject_cast<InHouseFacilityPage*>(shownPage());
    ASSERT_NE(page, nullptr);
    InHouseFacilityPanel* panel = page->panel();
    // The name field opens with the current category name, so saving it untouched would change
    // nothing.
    EXPECT_EQ(panel->categoryNameField()->text(), QStringLiteral("In house facilities"));

    QTest::keyClicks(panel->facilityNameField(), QStringLiteral("Parking"));
    click(panel->addFacilityButton());
    // The click only starts the write, so the test asks the store until the facility's row is
    // there.
    ASSERT_TRUE(waitUntil([&] {
        return !await(service(QStringLiteral("menu_items")).eq(QStringLiteral("name"), QStringLiteral("Parking")).execute()).isEmpty();
    }));
    ASSERT_TRUE(settle());
    processEvents();
    // A stored facility empties its field, ready for the next name.
    EXPECT_TRUE(panel->facilityNameField()->text().isEmpty());

    panel->categoryNameField()->clear();
    // The two spaces are typed on purpose: the stored name, the tab and the panel's label must all
    // show just one.
    QTest::keyClicks(panel->categoryNameField(), QStringLiteral("Guest  Services"));
    click(panel->saveNameButton());
    ASSERT_TRUE(settle());
    processEvents();
    EXPECT_EQ(active->inHouseCategoryName(), QStringLiteral("Guest Services"));
    EXPECT_TRUE(labelTexts(panel).contains(QStringLiteral("Current fixed category: Guest Services")));
    EXPECT_EQ(await(service(QStringLiteral("menu_categories")).eq(QStringLiteral("id"), house).single()).value("name").toString(),
              QStringLiteral("Guest Services"));
    active->handleShellBackButton();
    processEvents();
    EXPECT_EQ(active->currentView(), QStringLiteral("list"));
}

// Every view of the tab pulls down to a full load, whose failure is said
// in the status line and as an error; light loads would stay quiet.
TEST_F(MenuPagesTest, EachViewPullsDownToAFullLoad)
{
    seedMenu();
    showTab(QStringLiteral("admin"));
    // Owned by the tab, its parent, so it needs no deleting here.
    new KobuDragScroll(tab.get());
    // Replaced only after the tab has loaded once, so the cards are on screen to click through
    // while each later full load fails.
    store().registerProcedure(QStringLiteral("get_menu_items_safe"),
                              [](StoreTransaction&, const QVariantMap&) -> QVariant { throw BackendError(QStringLiteral("disk full")); });
    // Each step starts from the view the step before has reached, so their order is fixed. The
    // last one returns to the main page first, because the facility card is there.
    const std::function<void()> steps[] = {
        [] {},
        [this] { click(visibleCard<MenuActionCard>(QStringLiteral("Menu"))); },
        [this] { click(visibleCard<CategoryHeaderCard>(QStringLiteral("Mains"))); },
        [this] {
            active->resetToMainPageFromFooter();
            processEvents();
            click(visibleCard<MenuActionCard>(QStringLiteral("Add In House Facility")));
        },
    };
    const QStringList views{QStringLiteral("list"), QStringLiteral("categories"), QStringLiteral("categoryItems"),
                            QStringLiteral("inHouseFacility")};
    for (int i = 0; i < int(views.size()); ++i) {
        SCOPED_TRACE(views.at(i).toStdString());
        steps[i]();
        ASSERT_EQ(active->currentView(), views.at(i));
        // Pulls 20 pixels beyond the threshold, so the gesture is sure to count as a request to
        // reload.
        pullDown(shownPage()->scrollArea(), KobuPullToRefresh::kThreshold + 20);
        ASSERT_TRUE(settle());
        // One more error for each view, so a pull that loads twice or not at all is noticed.
        EXPECT_EQ(errors.size(), i + 1);
        EXPECT_EQ(errors.value(i), QStringLiteral("Could not load menu: disk full"));
        EXPECT_EQ(active->statusText(), QStringLiteral("Could not load menu: disk full"));
        // The failure must not throw the user out of the view that was pulled.
        EXPECT_EQ(active->currentView(), views.at(i));
    }
}

TEST_F(MenuPagesTest, CompactInHouseSectionKeepsWhatIsTypedAcrossRedraws)
{
    // A width of 800 gives the compact layout, in which the in-house tools sit in a section that
    // folds. It starts closed.
    showTab(QStringLiteral("manager"), 800);
    auto* main = qobject_cast<MenuMainPage*>(shownPage());
    ASSERT_NE(main->inHouseSection(), nullptr);
    EXPECT_FALSE(main->inHouseSection()->isOpen());
    click(main->inHouseSection()->header());
    EXPECT_TRUE(main->inHouseSection()->isOpen());
    auto* field = main->inHouseSection()->findChild<QLineEdit*>(QStringLiteral("menu-in-house-facility-name"));
    ASSERT_NE(field, nullptr);
    QTest::keyClicks(field, QStringLiteral("Valet"));
    // The reload redraws the page while something typed is still unsaved. The field is read below
    // through the pointer taken before the load, so the section has to keep its widgets and not
    // build new ones.
    await(active->loadMenu(true));
    processEvents();
    EXPECT_TRUE(main->inHouseSection()->isOpen());
    EXPECT_EQ(field->text(), QStringLiteral("Valet"));
}

TEST_F(MenuPagesTest, PlusCardOpensTheAddItemDialog)
{
    seedMenu();
    showTab(QStringLiteral("manager"));
    click(visibleCard<MenuActionCard>(QStringLiteral("Menu")));
    auto* categories = qobject_cast<MenuCategoriesPage*>(shownPage());
    ASSERT_NE(categories->addItemCard(), nullptr);
    click(categories->addItemCard());
    QDialog* dialog = waitForDialog(QStringLiteral("Add Menu Item"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(labelTexts(dialog).contains(QStringLiteral("Create a regular menu item without leaving Menu.")));
    // Watches the dialog while it closes, since it may be deleted before the check looks at it
    // again.
    QPointer<QDialog> shown(dialog);
    actOn(dialog, [](QDialog* open) { static_cast<AddMenuItemDialog*>(open)->closeButton()->click(); });
    ASSERT_TRUE(waitUntil([&] { return !shown || !shown->isVisible(); }));
}

// A wheel turned over a closed field keeps its entry and is left for the
// page under it.
TEST_F(MenuPagesTest, TheWheelOverTheAddItemFormsFieldsLeavesTheirChoicesAlone)
{
    seedMenu();
    showTab(QStringLiteral("manager"));
    click(visibleCard<MenuActionCard>(QStringLiteral("Menu")));
    click(qobject_cast<MenuCategoriesPage*>(shownPage())->addItemCard());
    QDialog* dialog = waitForDialog(QStringLiteral("Add Menu Item"));
    ASSERT_NE(dialog, nullptr);
    for (const QString name : {QStringLiteral("menu-form-vavu"), QStringLiteral("menu-form-category")}) {
        auto* field = dialog->findChild<KobuDropdownFormField*>(name);
        ASSERT_NE(field, nullptr) << name.toStdString();
        // The value is compared with what the form chose itself, so the test does not depend on
        // which entry that is.
        const QVariant before = field->value();
        // Down a notch, then up a notch: a combo box would step its entry both ways.
        for (const int notch : {-120, 120, -120}) {
            // The combo box is looked up for each notch, in case the form has been redrawn while
            // the last one settled.
            KobuDropdownComboBox* combo = dialog->findChild<KobuDropdownFormField*>(name)->comboBox();
            const QPointF at(combo->width() / 2.0, combo->height() / 2.0);
            // An angle of 120 is one notch of an ordinary wheel, and a negative one turns towards
            // the user.
            QWheelEvent wheel(at, combo->mapToGlobal(at), QPoint(), QPoint(0, notch), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            // sendEvent() delivers at once, so the event can be asked straight after whether the
            // field took it. A wheel event starts out accepted, so the field has to refuse it for
            // the page to scroll.
            QApplication::sendEvent(combo, &wheel);
            // Left for the page under it to scroll.
            EXPECT_FALSE(wheel.isAccepted()) << name.toStdString();
            ASSERT_TRUE(settle());
        }
        EXPECT_EQ(dialog->findChild<KobuDropdownFormField*>(name)->value(), before) << name.toStdString();
    }
    QPointer<QDialog> shown(dialog);
    actOn(dialog, [](QDialog* open) { static_cast<AddMenuItemDialog*>(open)->closeButton()->click(); });
    ASSERT_TRUE(waitUntil([&] { return !shown || !shown->isVisible(); }));
}

TEST_F(MenuPagesTest, AnItemIsAddedThroughTheFormWithAVariantAndItsIngredient)
{
    seedMenu();
    const QString paneer = seedOne(QStringLiteral("inventory_items"), {{"restaurant_id", restaurantId}, {"name", "Paneer"}, {"base_unit", "kg"}})
                               .value("id")
                               .toString();
    showTab(QStringLiteral("manager"));
    click(visibleCard<MenuActionCard>(QStringLiteral("Menu")));
    click(qobject_cast<MenuCategoriesPage*>(shownPage())->addItemCard());
    QDialog* dialog = waitForDialog(QStringLiteral("Add Menu Item"));
    ASSERT_NE(dialog, nullptr);
    const auto field = [dialog](const QString& name) { return dialog->findChild<QLineEdit*>(name); };
    QTest::keyClicks(field(QStringLiteral("menu-form-name")), QStringLiteral("Kadai Paneer"));
    QTest::keyClicks(field(QStringLiteral("menu-form-stock")), QStringLiteral("7"));
    click(dialog->findChild<QPushButton*>(QStringLiteral("menu-form-add-variant")));
    // New variants have no id yet. Their fields are named by a running number that starts at 1.
    QLineEdit* variantName = field(QStringLiteral("menu-form-variant-name-new-variant-1"));
    ASSERT_NE(variantName, nullptr);
    QTest::keyClicks(variantName, QStringLiteral("Full"));
    QTest::keyClicks(field(QStringLiteral("menu-form-variant-price-new-variant-1")), QStringLiteral("260"));
    // The variant's price appears as the item's price while it is being typed, without being
    // entered there.
    EXPECT_EQ(field(QStringLiteral("menu-form-price"))->text(), QStringLiteral("260"));

    // The variant's ingredient: Add opens the line dialog; a blank note keeps it open.
    VelorRecipeDialog* velor = openLineDialog(dialog->findChild<QWidget*>(QStringLiteral("menu-form-variant-new-variant-1")));
    ASSERT_NE(velor, nullptr);
    QDialog* lineDialog = velor;
    actOn(lineDialog, [](QDialog* open) {
        auto* line = static_cast<VelorRecipeDialog*>(open);
        // No stock item is chosen here: Paneer is the only one seeded. The notes are left blank,
        // so Save has to refuse.
        line->quantityField()->setText(QStringLiteral("0.125"));
        line->saveButton()->click();
    });
    ASSERT_TRUE(waitUntil([&] { return velor->errorLabel()->isVisible(); }));
    EXPECT_EQ(velor->errorLabel()->text(), QStringLiteral("Notes / reason is required for Velor ingredient changes."));
    // The quantity typed before the refusal is still in place, so only the missing note is added.
    actOn(lineDialog, [](QDialog* open) {
        auto* line = static_cast<VelorRecipeDialog*>(open);
        line->notesField()->setPlainText(QStringLiteral("Standard portion"));
        line->saveButton()->click();
    });
    ASSERT_TRUE(waitUntil([&] {
        // The list shows the quantity in its short form. The stored line is compared with 0.125
        // below, so the rounding must stay on screen.
        return labelTexts(dialog).contains(QStringLiteral("Paneer • ") + kobuCompactQuantity(0.125) + QStringLiteral(" kg • Ingredient"));
    }));

    QPointer<QDialog> shown(dialog);
    actOn(dialog, [](QDialog* open) { open->findChild<QPushButton*>(QStringLiteral("menu-form-add"))->click(); });
    ASSERT_TRUE(waitUntil([&] { return !shown || !shown->isVisible(); }));
    ASSERT_TRUE(settle());
    const Row item = await(service(QStringLiteral("menu_items")).eq(QStringLiteral("name"), QStringLiteral("Kadai Paneer")).single());
    EXPECT_DOUBLE_EQ(item.value("base_price").toDouble(), 260);
    EXPECT_EQ(item.value("stock_count").toLongLong(), 7);
    // No category was chosen in the form. The item lands in Mains and not in the fixed in-house
    // category, which is listed first.
    EXPECT_EQ(item.value("category_id").toString(), mains);
    const Rows lines = await(service(QStringLiteral("menu_inventory_recipes")).eq(QStringLiteral("menu_item_id"), item.value("id")).execute());
    // Asserted before first() is called on the rows, as that is undefined when there are none.
    ASSERT_EQ(lines.size(), 1);
    EXPECT_DOUBLE_EQ(lines.first().value("quantity").toDouble(), 0.125);
    EXPECT_EQ(lines.first().value("inventory_item_id").toString(), paneer);
    EXPECT_EQ(snacks.last(), QStringLiteral("Menu item added."));
}

TEST_F(MenuPagesTest, TheIngredientDialogOffersOnlyUnitsTheStoreConverts)
{
    seedMenu();
    seedStock();
    showTab(QStringLiteral("manager"));
    click(visibleCard<MenuActionCard>(QStringLiteral("Menu")));
    click(qobject_cast<MenuCategoriesPage*>(shownPage())->addItemCard());
    QDialog* dialog = waitForDialog(QStringLiteral("Add Menu Item"));
    ASSERT_NE(dialog, nullptr);
    QTest::keyClicks(dialog->findChild<QLineEdit*>(QStringLiteral("menu-form-name")), QStringLiteral("Paneer Meal"));
    QTest::keyClicks(dialog->findChild<QLineEdit*>(QStringLiteral("menu-form-price")), QStringLiteral("150"));
    QTest::keyClicks(dialog->findChild<QLineEdit*>(QStringLiteral("menu-form-stock")), QStringLiteral("5"));
    VelorRecipeDialog* line = openLineDialog(dialog->findChild<QWidget*>(QStringLiteral("velor-recipe-editor")));
    ASSERT_NE(line, nullptr);
    // Each list begins with the item's own base unit, followed by the units that can be turned
    // into it.
    EXPECT_EQ(unitsOffered(line, QStringLiteral("Paneer")), (QStringList{"kg", "mg", "g", "oz", "lb"}));
    EXPECT_EQ(unitsOffered(line, QStringLiteral("Milk")), (QStringList{"ml", "l", "litre"}));
    EXPECT_EQ(unitsOffered(line, QStringLiteral("Takeaway box")), (QStringList{"pcs", "dozen"}));
    // Takeaway box was the last item chosen above, which is why dozen is on offer. Half a dozen
    // makes the six boxes named in the note.
    saveLine(line, QStringLiteral("dozen"), QStringLiteral("0.5"), QStringLiteral("Six boxes a meal"));
    ASSERT_TRUE(waitUntil([&] { return labelTexts(dialog).contains(QStringLiteral("Takeaway box • 0.5 dozen • Ingredient")); }));
    QPointer<QDialog> shown(dialog);
    actOn(dialog, [](QDialog* open) { open->findChild<QPushButton*>(QStringLiteral("menu-form-add"))->click(); });
    ASSERT_TRUE(waitUntil([&] { return !shown || !shown->isVisible(); }));
    ASSERT_TRUE(settle());
    EXPECT_EQ(snacks.last(), QStringLiteral("Menu item added."));
    const Row item = await(service(QStringLiteral("menu_items")).eq(QStringLiteral("name"), QStringLiteral("Paneer Meal")).single());
    const Rows lines = recipeLines(item.value("id"));
    ASSERT_EQ(lines.size(), 1);
    // The line is stored in the unit picked, not converted to pieces on the way.
    EXPECT_EQ(lines.first().value("unit").toString(), QStringLiteral("dozen"));

    // The edit sheet's box offers the same, and the store takes what it offers.
    click(visibleCard<CategoryHeaderCard>(QStringLiteral("Starters")));
    // The categories page was waiting behind the dialog, so one click on a card leads on to the
    // items.
    ASSERT_EQ(active->currentView(), QStringLiteral("categoryItems"));
    clickAction(itemCard(samosa), QStringLiteral("Edit"));
    QDialog* sheet = waitForDialog(QStringLiteral("Edit Menu Item"));
    ASSERT_NE(sheet, nullptr);
    line = openLineDialog(sheet->findChild<QWidget*>(QStringLiteral("velor-recipe-editor")));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(unitsOffered(line, QStringLiteral("Milk")), (QStringList{"ml", "l", "litre"}));
    saveLine(line, QStringLiteral("l"), QStringLiteral("0.2"), QStringLiteral("Dip"));
    ASSERT_TRUE(waitUntil([&] { return labelTexts(sheet).contains(QStringLiteral("Milk • 0.2 l • Ingredient")); }));
    // The ingredient box has a Save of its own, which stores the lines while the sheet stays open.
    // The sheet is then closed without saving the item.
    click(sheet->findChild<QPushButton*>(QStringLiteral("velor-save")));
    ASSERT_TRUE(waitUntil([&] { return recipeLines(samosa).size() == 1; }));
    EXPECT_EQ(recipeLines(samosa).first().value("unit").toString(), QStringLiteral("l"));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('|').toStdString();
    QPointer<QDialog> open(sheet);
    actOn(sheet, [](QDialog* edit) { edit->reject(); });
    ASSERT_TRUE(waitUntil([&] { return !open || !open->isVisible(); }));
}

TEST_F(MenuPagesTest, TheEditSheetSavesPriceAndStockFromItsFields)
{
    QDialog* sheet = openSamosaSheet();
    ASSERT_NE(sheet, nullptr);
    // The sheet starts from the stored values. 30 is shown without decimals, as the user would
    // type it.
    EXPECT_EQ(sheet->findChild<QLineEdit*>(QStringLiteral("sheet-price"))->text(), QStringLiteral("30"));
    EXPECT_EQ(sheet->findChild<QLineEdit*>(QStringLiteral("sheet-stock"))->text(), QStringLiteral("20"));
    retype(sheet, QStringLiteral("sheet-price"), QStringLiteral("35"));
    retype(sheet, QStringLiteral("sheet-stock"), QStringLiteral("25"));
    ASSERT_TRUE(saveSheet(sheet));
    // Stock is awaited first, and settle() then lets the rest of the save finish before the price
    // is read.
    ASSERT_TRUE(waitUntil([&] { return storedItem(samosa).value("stock_count").toLongLong() == 25; }));
    ASSERT_TRUE(settle());
    EXPECT_DOUBLE_EQ(storedItem(samosa).value("base_price").toDouble(), 35);
    EXPECT_EQ(snacks.last(), QStringLiteral("Item saved."));
    // The audit entry can arrive after the item itself, so it is awaited and not expected at once.
    ASSERT_TRUE(waitUntil([&] {
        return !await(service(QStringLiteral("audit_logs")).eq(QStringLiteral("action"), QStringLiteral("menu.price.changed")).execute()).isEmpty();
    }));
}

TEST_F(MenuPagesTest, ASaleWhileTheSheetIsOpenKeepsTheOtherChangesButNotTheStock)
{
    QDialog* sheet = openSamosaSheet();
    ASSERT_NE(sheet, nullptr);
    // Sold after the sheet has read its 20, so the count it would write is based on a number that
    // no longer holds.
    sellOne(samosa); // 20 -> 19 at the counter
    retype(sheet, QStringLiteral("sheet-name"), QStringLiteral("Punjabi Samosa"));
    retype(sheet, QStringLiteral("sheet-stock"), QStringLiteral("30"));
    ASSERT_TRUE(saveSheet(sheet));
    // The sheet closes although part of the edit was refused, and the message comes after it, so
    // it is waited for separately.
    ASSERT_TRUE(waitUntil([&] { return !errors.isEmpty(); }));
    ASSERT_TRUE(settle());
    EXPECT_EQ(errors.last(),
              QStringLiteral("Stock changed by a sale since you opened this item; your other changes were saved, stock was not."));
    const Row stored = storedItem(samosa);
    EXPECT_EQ(stored.value("name").toString(), QStringLiteral("Punjabi Samosa"));
    // The sale's 19 stands. Writing the typed 30 would have lost the sale from the count.
    EXPECT_EQ(stored.value("stock_count").toLongLong(), 19);
    EXPECT_EQ(shownItem(samosa)->name, QStringLiteral("Punjabi Samosa"));
    EXPECT_EQ(shownItem(samosa)->stock_count, 19);
    // The record says what was saved: the new name, the stock as it was.
    Rows updated;
    ASSERT_TRUE(waitUntil([&] {
        updated = await(service(QStringLiteral("audit_logs")).eq(QStringLiteral("action"), QStringLiteral("menu.item.updated")).execute());
        return !updated.isEmpty();
    }));
    const QVariantMap newData = mapValue(updated.first().value("new_data"));
    EXPECT_EQ(newData.value("name").toString(), QStringLiteral("Punjabi Samosa"));
    // Both sides carry the 20 the sheet was opened with, so the entry shows no stock change. The
    // typed 30 was never stored and must not be recorded.
    EXPECT_EQ(newData.value("stock_count").toLongLong(), 20);
    EXPECT_EQ(mapValue(updated.first().value("old_data")).value("stock_count").toLongLong(), 20);
}

TEST_F(MenuPagesTest, AWebpPhotoIsTakenThroughTheSheetsPickButton)
{
    // The picker lives in this test, so it is taken out again below once the upload is done with
    // it.
    PathPicker picker;
    picker.path = QStringLiteral(KOBU_TEST_SOURCE_DIR "/fixtures/dish.webp"); // red left half, blue right half
    setFilePicker(&picker);
    QDialog* sheet = openSamosaSheet();
    ASSERT_NE(sheet, nullptr);
    click(sheet->findChild<QPushButton*>(QStringLiteral("sheet-pick-image")));
    // Waits for the upload to end and for either kind of message, so a failure is reported by the
    // next line and not by running out of time.
    ASSERT_TRUE(waitUntil([&] { return !active->isUploadingImage() && !(snacks.isEmpty() && errors.isEmpty()); }));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('|').toStdString();
    EXPECT_TRUE(snacks.last().startsWith(QLatin1String("Image compressed and uploaded. "))) << snacks.last().toStdString();
    ASSERT_TRUE(saveSheet(sheet));
    ASSERT_TRUE(waitUntil([&] { return !storedItem(samosa).value("image_url").toString().isEmpty(); }));
    setFilePicker(nullptr);

    // Fetched through the stored address, which shows that what was saved leads to a picture that
    // can really be loaded.
    HttpAnswer served = httpGet(storedItem(samosa).value("image_url").toString());
    EXPECT_EQ(served.status, 200);
    EXPECT_EQ(served.contentType, "image/jpeg");
    const QImage image = QImage::fromData(served.body, "JPEG");
    // 320 x 200 lies within the limits, so the picture keeps its size and only changes from WEBP
    // to JPEG.
    ASSERT_EQ(image.size(), QSize(320, 200));
    // The halves meet at column 160. Columns 40 and 280 are far from it, and the wide bounds leave
    // room for the colour loss of JPEG.
    EXPECT_GT(image.pixelColor(40, 100).red(), 150);
    EXPECT_LT(image.pixelColor(40, 100).blue(), 80);
    EXPECT_GT(image.pixelColor(280, 100).blue(), 150);
    EXPECT_LT(image.pixelColor(280, 100).red(), 80);
}

TEST_F(MenuPagesTest, TheEditSheetAddsAVariantThroughItsDialog)
{
    seedMenu();
    showTab(QStringLiteral("manager"));
    openCategory(QStringLiteral("Mains"));
    clickAction(itemCard(dal), QStringLiteral("Edit"));
    auto* sheet = static_cast<MenuItemEditSheet*>(waitForDialog(QStringLiteral("Edit Menu Item")));
    ASSERT_NE(sheet, nullptr);
    click(sheet->findChild<QPushButton*>(QStringLiteral("sheet-add-variant")));
    QDialog* add = waitForDialog(QStringLiteral("Add New Variant"));
    ASSERT_NE(add, nullptr);
    actOn(add, [](QDialog* open) {
        auto* variant = static_cast<AddVariantDialog*>(open);
        variant->nameField()->setText(QStringLiteral("Half"));
        variant->priceField()->setText(QStringLiteral("70"));
        dialogButton(open, QStringLiteral("Upload Variant"))->click();
    });
    // The sheet's data is checked for null first, as it can be missing while a load is on its way.
    ASSERT_TRUE(waitUntil([&] { return sheet->sheet() && sheet->sheet()->variants.size() == 1; }));
    // The dal had no variants and cost 120. Its first variant at 70 sets the item's price, since
    // an item takes the lowest price of its variants.
    ASSERT_TRUE(waitUntil([&] { return storedItem(dal).value("base_price").toDouble() == 70; }));
    processEvents();
    auto* price = sheet->findChild<QLineEdit*>(QStringLiteral("sheet-price"));
    EXPECT_EQ(price->text(), QStringLiteral("70"));
    // With variants the price is no longer typed by hand, so its field is locked.
    EXPECT_FALSE(price->isEnabled());
    EXPECT_EQ(snacks.last(), QStringLiteral("Variant added."));
    QPointer<QDialog> shown(sheet);
    actOn(sheet, [](QDialog* open) { open->reject(); });
    ASSERT_TRUE(waitUntil([&] { return !shown || !shown->isVisible(); }));
}

// A price that is not a number of 0 or more is refused, nothing is written
// and the typing stays (a blank price is 0): the new-item form.
TEST_F(MenuPagesTest, APriceThatIsNoNumberIsRefusedOnTheNewItemForm)
{
    seedMenu();
    const QString refused = QStringLiteral("Enter a valid price.");
    // Several of these would pass a plain conversion to a number: "1e3" is 1000, "nan" and "1e999"
    // give values that are no amount. "1.250,50" and "Rs. 99" must not be cut down to the part
    // that reads.
    const QStringList typed {QStringLiteral("abc"), QStringLiteral("-5"), QStringLiteral("1e999"), QStringLiteral("Rs. 99"),
                             QStringLiteral("nan"), QStringLiteral("1e3"), QStringLiteral("1.250,50")};
    showTab(QStringLiteral("admin"));
    click(visibleCard<MenuActionCard>(QStringLiteral("Menu")));
    click(qobject_cast<MenuCategoriesPage*>(shownPage())->addItemCard());
    QDialog* dialog = waitForDialog(QStringLiteral("Add Menu Item"));
    ASSERT_NE(dialog, nullptr);
    const auto field = [dialog](const QString& name) { return dialog->findChild<QLineEdit*>(name); };
    QTest::keyClicks(field(QStringLiteral("menu-form-name")), QStringLiteral("Kulfi"));
    // Pressed, the refusal shows under the field named; the dialog stays.
    const QPointer<QDialog> stays(dialog);
    const auto pressAdd = [&](const QString& refusedField) {
        errors.clear();
        actOn(dialog, [](QDialog* open) { open->findChild<QPushButton*>(QStringLiteral("menu-form-add"))->click(); });
        // Also stops waiting when the dialog is gone, so a form that wrongly saves is noticed at
        // once and not after the full wait.
        EXPECT_TRUE(waitUntil([&] { return !stays || refusalAt(dialog, refusedField) == refused; })) << refusedField.toStdString();
        ASSERT_TRUE(settle());
        // An ASSERT inside a lambda leaves only the lambda, so the loop below checks the dialog
        // again before touching it.
        ASSERT_TRUE(stays) << "saved";
        // The refusal belongs at the field alone: the same message among the tab's errors would
        // show it twice.
        EXPECT_TRUE(errors.isEmpty()) << errors.join('|').toStdString();
    };
    const auto noKulfi = [&] {
        return await(service(QStringLiteral("menu_items")).eq(QStringLiteral("name"), QStringLiteral("Kulfi")).execute()).isEmpty();
    };
    const auto shownField = [dialog](const QString& name) {
        // Picks the visible line, as the form may hold a hidden one with the same name and typing
        // into that would test nothing.
        for (QLineEdit* line : dialog->findChildren<QLineEdit*>(name)) {
            if (line->isVisible())
                return line;
        }
        return static_cast<QLineEdit*>(nullptr);
    };
    // The item's own price.
    for (const QString& text : typed) {
        SCOPED_TRACE(text.toStdString());
        shownField(QStringLiteral("menu-form-price"))->selectAll();
        QTest::keyClicks(shownField(QStringLiteral("menu-form-price")), text);
        pressAdd(QStringLiteral("menu-form-price"));
        if (!stays)
            return;
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(shownField(QStringLiteral("menu-form-price"))->text(), text);
        EXPECT_TRUE(noKulfi());
    }
    // A variant's price.
    shownField(QStringLiteral("menu-form-price"))->selectAll();
    // A blank price counts as 0, so the item's own price cannot be what is refused next. Only the
    // variant's "abc" is left to object to.
    QTest::keyClick(shownField(QStringLiteral("menu-form-price")), Qt::Key_Backspace);
    click(dialog->findChild<QPushButton*>(QStringLiteral("menu-form-add-variant")));
    QTest::keyClicks(shownField(QStringLiteral("menu-form-variant-name-new-variant-1")), QStringLiteral("Large"));
    QTest::keyClicks(shownField(QStringLiteral("menu-form-variant-price-new-variant-1")), QStringLiteral("abc"));
    pressAdd(QStringLiteral("menu-form-variant-price-new-variant-1"));
    EXPECT_EQ(shownField(QStringLiteral("menu-form-variant-price-new-variant-1"))->text(), QStringLiteral("abc"));
    EXPECT_TRUE(noKulfi());
    (void)field;
    QPointer<QDialog> form(dialog);
    actOn(dialog, [](QDialog* open) { static_cast<AddMenuItemDialog*>(open)->closeButton()->click(); });
    ASSERT_TRUE(waitUntil([&] { return !form || !form->isVisible(); }));
}

// The edit sheet likewise: the item's price, a variant's and a new variant's.
TEST_F(MenuPagesTest, APriceThatIsNoNumberIsRefusedOnTheEditSheet)
{
    seedMenu();
    const QString refused = QStringLiteral("Enter a valid price.");
    showTab(QStringLiteral("admin"));
    openCategory(QStringLiteral("Mains"));
    clickAction(itemCard(thali), QStringLiteral("Edit"));
    auto* sheet = static_cast<MenuItemEditSheet*>(waitForDialog(QStringLiteral("Edit Menu Item")));
    ASSERT_NE(sheet, nullptr);
    // Mini was seeded first and so stands first. Its id is part of the names of its price field
    // and its Save button.
    const QString mini = sheet->sheet()->variants.value(0).id;
    auto* variantPrice = sheet->findChild<QLineEdit*>(QStringLiteral("sheet-variant-price-") + mini);
    ASSERT_NE(variantPrice, nullptr);
    variantPrice->selectAll();
    QTest::keyClicks(variantPrice, QStringLiteral("abc"));
    errors.clear();
    click(sheet->findChild<QPushButton*>(QStringLiteral("sheet-variant-save-") + mini));
    // On the sheet, under the variant's price: nothing in the window behind.
    ASSERT_TRUE(waitUntil([&] { return refusalAt(sheet, QStringLiteral("sheet-variant-price-") + mini) == refused; }));
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_TRUE(noticeOnlyOn(sheet));
    ASSERT_TRUE(settle());
    // The stored 150 is read directly, because the field on the sheet still holds the rejected
    // typing.
    EXPECT_DOUBLE_EQ(await(service(QStringLiteral("menu_variants")).eq(QStringLiteral("id"), mini).single()).value("price").toDouble(), 150);

    click(sheet->findChild<QPushButton*>(QStringLiteral("sheet-add-variant")));
    QDialog* add = waitForDialog(QStringLiteral("Add New Variant"));
    ASSERT_NE(add, nullptr);
    actOn(add, [](QDialog* open) {
        auto* variant = static_cast<AddVariantDialog*>(open);
        variant->nameField()->setText(QStringLiteral("Jumbo"));
        // "1e999" is larger than a double can hold, so it reads as infinity or as a failure.
        // Neither is a price.
        variant->priceField()->setText(QStringLiteral("1e999"));
        dialogButton(open, QStringLiteral("Upload Variant"))->click();
    });
    auto* variantDialog = static_cast<AddVariantDialog*>(add);
    ASSERT_TRUE(waitUntil([&] { return shownFieldRefusal(variantDialog->priceField()) == refused; }));
    EXPECT_TRUE(add->isVisible());
    EXPECT_EQ(variantDialog->priceField()->text(), QStringLiteral("1e999"));
    QPointer<QDialog> adding(add);
    actOn(add, [](QDialog* open) { open->reject(); });
    ASSERT_TRUE(waitUntil([&] { return !adding || !adding->isVisible(); }));
    // Still just Mini and Full, so the refused Jumbo left no row behind.
    EXPECT_EQ(await(service(QStringLiteral("menu_variants")).eq(QStringLiteral("menu_item_id"), thali).execute()).size(), 2);
    QPointer<QDialog> shownSheet(sheet);
    actOn(sheet, [](QDialog* open) { open->reject(); });
    ASSERT_TRUE(waitUntil([&] { return !shownSheet || !shownSheet->isVisible(); }));

    // The dal has no variants, so its own price field can be typed in. On the thali it would be
    // locked.
    clickAction(itemCard(dal), QStringLiteral("Edit"));
    QDialog* plain = waitForDialog(QStringLiteral("Edit Menu Item"));
    ASSERT_NE(plain, nullptr);
    auto* price = plain->findChild<QLineEdit*>(QStringLiteral("sheet-price"));
    const QPointer<QDialog> stays(plain);
    for (const char* typed : {"abc", "1e3", "1.250,50"}) {
        SCOPED_TRACE(typed);
        price->selectAll();
        QTest::keyClicks(price, QLatin1String(typed));
        errors.clear();
        actOn(plain, [](QDialog* open) { open->findChild<QPushButton*>(QStringLiteral("sheet-save"))->click(); });
        // Three ways out of the wait: the refusal shows, the sheet is hidden or it is deleted. The
        // lines after it tell them apart, so a price that got saved is reported as "saved".
        ASSERT_TRUE(waitUntil([&] { return !stays || !stays->isVisible() || refusalAt(plain, QStringLiteral("sheet-price")) == refused; }));
        ASSERT_TRUE(stays && stays->isVisible()) << "saved";
        ASSERT_EQ(refusalAt(plain, QStringLiteral("sheet-price")), refused);
        EXPECT_TRUE(errors.isEmpty());
        EXPECT_TRUE(noticeOnlyOn(plain));
        EXPECT_TRUE(plain->isVisible());
        EXPECT_EQ(price->text(), QLatin1String(typed));
    }
    ASSERT_TRUE(settle());
    // Read after all three attempts have settled, so a late write by any of them would be seen.
    EXPECT_DOUBLE_EQ(storedItem(dal).value("base_price").toDouble(), 120);
    QPointer<QDialog> shownPlain(plain);
    actOn(plain, [](QDialog* open) { open->reject(); });
    ASSERT_TRUE(waitUntil([&] { return !shownPlain || !shownPlain->isVisible(); }));
}

// Every number of the new-item form is read or refused: a GST % that is no
// number or lies outside 0 to 100, a stock that is no whole number of 0 or
// more, a price that is no amount. Nothing is written and the typing stays;
// blank fields keep their defaults (5 % GST, no stock).
TEST_F(MenuPagesTest, EveryNumberOfTheNewItemFormIsReadOrRefused)
{
    seedMenu();
    const QString gst = QStringLiteral("Enter a valid GST percentage between 0 and 100.");
    const QString stock = QStringLiteral("Enter a valid stock count: a whole number, 0 or more.");
    const QString price = QStringLiteral("Enter a valid price.");
    // The messages are held by reference, so the three strings above must outlive the table. "1e1"
    // would be 10, a valid percent, and is refused for how it is written. "1e20" is a whole number
    // but too large for a 64-bit count.
    const struct {
        const char* field;
        const char* text;
        const QString& message;
    } cases[] = {
        {"menu-form-gst", "abc", gst},   {"menu-form-gst", "120", gst},     {"menu-form-gst", "-1", gst},
        {"menu-form-gst", "nan", gst},   {"menu-form-gst", "1e999", gst},   {"menu-form-gst", "5%", gst},
        {"menu-form-price", "abc", price}, {"menu-form-price", "-5", price},
        {"menu-form-stock", "abc", stock}, {"menu-form-stock", "-3", stock}, {"menu-form-stock", "2.5", stock},
        {"menu-form-stock", "1e999", stock}, {"menu-form-stock", "1e20", stock}, {"menu-form-gst", "1e1", gst},
        {"menu-form-price", "1e3", price},
    };
    QDialog* dialog = openAddItemDialog(QStringLiteral("admin"));
    ASSERT_NE(dialog, nullptr);
    const auto field = [dialog](const char* name) { return dialog->findChild<QLineEdit*>(QLatin1String(name)); };
    const auto retypeField = [&](const char* name, const QString& text) {
        QLineEdit* line = field(name);
        ASSERT_NE(line, nullptr) << name;
        line->selectAll();
        // Typing an empty text does nothing, so the selected text is removed with Backspace. The
        // last part needs this to blank its fields.
        QTest::keyClick(line, Qt::Key_Backspace);
        QTest::keyClicks(line, text);
    };
    const QPointer<QDialog> stays(dialog);
    const auto pressAdd = [&](const char* refusedField, const QString& message) {
        errors.clear();
        snacks.clear();
        actOn(dialog, [](QDialog* open) { open->findChild<QPushButton*>(QStringLiteral("menu-form-add"))->click(); });
        EXPECT_TRUE(waitUntil([&] { return !stays || refusalAt(dialog, QLatin1String(refusedField)) == message; }));
        ASSERT_TRUE(settle());
    };
    const auto stored = [&] {
        return await(service(QStringLiteral("menu_items")).eq(QStringLiteral("name"), QStringLiteral("Kulfi")).execute());
    };
    retypeField("menu-form-name", QStringLiteral("Kulfi"));
    // All three numbers are set to valid ones before one is spoilt. Otherwise the bad value of the
    // case before could be refused first, under another field.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.text);
        retypeField("menu-form-gst", QStringLiteral("5"));
        retypeField("menu-form-price", QStringLiteral("80"));
        retypeField("menu-form-stock", QStringLiteral("10"));
        retypeField(c.field, QLatin1String(c.text));
        pressAdd(c.field, c.message);
        ASSERT_TRUE(stays) << "saved";
        EXPECT_TRUE(errors.isEmpty()) << errors.join('|').toStdString();
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(field(c.field)->text(), QLatin1String(c.text));
        // Nothing may be stored under the name after any refusal, which is also why a single row
        // is expected at the end.
        EXPECT_TRUE(stored().isEmpty());
    }
    // Blank GST and stock keep their defaults.
    retypeField("menu-form-gst", QString());
    retypeField("menu-form-stock", QString());
    retypeField("menu-form-price", QStringLiteral("80"));
    QPointer<QDialog> form(dialog);
    actOn(dialog, [](QDialog* open) { open->findChild<QPushButton*>(QStringLiteral("menu-form-add"))->click(); });
    ASSERT_TRUE(waitUntil([&] { return !form || !form->isVisible(); }));
    ASSERT_TRUE(settle());
    const Rows rows = stored();
    ASSERT_EQ(rows.size(), 1);
    // The field was emptied, so this 5 is the form's default and not the 5 typed during the cases.
    EXPECT_DOUBLE_EQ(rows.first().value("gst_percent").toDouble(), 5);
    EXPECT_EQ(rows.first().value("stock_count").toLongLong(), 0);
    EXPECT_DOUBLE_EQ(rows.first().value("base_price").toDouble(), 80);
}

// The edit sheet likewise refuses its GST % and stock, and keeps the item as
// stored; a blank GST % saves the default 5 %.
TEST_F(MenuPagesTest, TheEditSheetRefusesAGstOrStockThatDoesNotRead)
{
    QDialog* sheet = openSamosaSheet();
    ASSERT_NE(sheet, nullptr);
    const QString gst = QStringLiteral("Enter a valid GST percentage between 0 and 100.");
    const QString stock = QStringLiteral("Enter a valid stock count: a whole number, 0 or more.");
    // "-0.5" and "infinity" both read as numbers and are refused only by the range. "7.5" is
    // refused because a count has to be whole.
    const struct {
        const char* field;
        const char* text;
        const QString& message;
    } cases[] = {
        {"sheet-gst", "abc", gst},   {"sheet-gst", "120", gst},   {"sheet-gst", "-0.5", gst}, {"sheet-gst", "infinity", gst},
        {"sheet-stock", "abc", stock}, {"sheet-stock", "-1", stock}, {"sheet-stock", "7.5", stock},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.text);
        // Puts back the stored values, 5 and 20, before spoiling one field, so each refusal has a
        // single cause.
        retype(sheet, QStringLiteral("sheet-gst"), QStringLiteral("5"));
        retype(sheet, QStringLiteral("sheet-stock"), QStringLiteral("20"));
        retype(sheet, QLatin1String(c.field), QLatin1String(c.text));
        errors.clear();
        actOn(sheet, [](QDialog* open) { open->findChild<QPushButton*>(QStringLiteral("sheet-save"))->click(); });
        // On the sheet, at the field: nothing in the main window behind it.
        ASSERT_TRUE(waitUntil([&] { return refusalAt(sheet, QLatin1String(c.field)) == c.message; }));
        EXPECT_TRUE(errors.isEmpty()) << errors.join('|').toStdString();
        EXPECT_TRUE(noticeOnlyOn(sheet));
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_EQ(sheet->findChild<QLineEdit*>(QLatin1String(c.field))->text(), QLatin1String(c.text));
        // Under the field's hint, never over it, and inside the sheet's form.
        FieldRefusalNote* note = sheet->findChild<FieldRefusalNote*>();
        ASSERT_NE(note, nullptr);
        auto* field = sheet->findChild<QLineEdit*>(QLatin1String(c.field));
        // The field carries its hint in a property. A field without one gives null, and the
        // position check is skipped.
        const auto* hint = qobject_cast<QWidget*>(field->property("kobuFieldHelp").value<QObject*>());
        // The hint's lower edge is turned into the sheet's coordinates, where the note's top must
        // not lie above it.
        if (hint)
            EXPECT_GE(note->y(), hint->mapTo(sheet, QPoint(0, hint->height())).y()) << "over the hint";
        // Climbs from the field to the scroll area around it. If there is none, the whole sheet is
        // taken as the area the note must stay in.
        const auto* form = field->parentWidget();
        while (form && !qobject_cast<const QScrollArea*>(form))
            form = form->parentWidget();
        // The visible part of the form is its viewport, narrower than the sheet when there are
        // margins or a scroll bar. A note reaching past it would be cut off or cover something
        // else.
        const QRect shown = form ? QRect(static_cast<const QScrollArea*>(form)->viewport()->mapTo(sheet, QPoint()),
                                         static_cast<const QScrollArea*>(form)->viewport()->size())
                                 : sheet->rect();
        EXPECT_LE(note->geometry().right(), shown.right()) << "past the sheet's edge";
        EXPECT_GE(note->geometry().left(), shown.left());
    }
    ASSERT_TRUE(settle());
    // Read after all the refused saves have settled: the item still has the stock and percent it
    // was seeded with.
    const Row kept = storedItem(samosa);
    EXPECT_EQ(kept.value("stock_count").toLongLong(), 20);
    EXPECT_DOUBLE_EQ(kept.value("gst_percent").toDouble(), 5);
    // The samosa already has the default of 5 %, so a blank field saved now would prove nothing.
    // Storing 18 first makes the return to 5 visible.
    retype(sheet, QStringLiteral("sheet-gst"), QStringLiteral("18"));
    // The last refused case left "7.5" in the stock field, which would block this save as well.
    retype(sheet, QStringLiteral("sheet-stock"), QStringLiteral("20"));
    ASSERT_TRUE(saveSheet(sheet));
    ASSERT_TRUE(waitUntil([&] { return std::abs(storedItem(samosa).value("gst_percent").toDouble() - 18) < 1e-9; }));
    ASSERT_TRUE(settle());

    // A new sheet is opened so that it starts from the stored 18. The old one has closed.
    clickAction(itemCard(samosa), QStringLiteral("Edit"));
    sheet = waitForDialog(QStringLiteral("Edit Menu Item"));
    ASSERT_NE(sheet, nullptr);
    auto* blankGst = sheet->findChild<QLineEdit*>(QStringLiteral("sheet-gst"));
    blankGst->selectAll();
    // retype() with an empty text would leave the 18 in place, so the field is emptied by key.
    QTest::keyClick(blankGst, Qt::Key_Backspace);
    ASSERT_TRUE(saveSheet(sheet));
    ASSERT_TRUE(waitUntil([&] { return std::abs(storedItem(samosa).value("gst_percent").toDouble() - 5) < 1e-9; }));
}

// The ingredient line's quantity: what is not a number above 0 keeps the
// dialog open with a message naming the field.
TEST_F(MenuPagesTest, TheIngredientQuantityIsRefusedUnlessItIsANumberAboveZero)
{
    seedMenu();
    seedStock();
    QDialog* dialog = openAddItemDialog(QStringLiteral("manager"));
    ASSERT_NE(dialog, nullptr);
    VelorRecipeDialog* line = openLineDialog(dialog->findChild<QWidget*>(QStringLiteral("velor-recipe-editor")));
    ASSERT_NE(line, nullptr);
    for (const char* typed : {"abc", "0", "-1", "", "nan", "1e999", "0.5 kg"}) {
        SCOPED_TRACE(typed);
        // Hides the message of the attempt before. Otherwise the wait below would end at once on
        // the old text.
        line->errorLabel()->hide();
        actOn(line, [typed](QDialog* open) {
            auto* velor = static_cast<VelorRecipeDialog*>(open);
            velor->quantityField()->setText(QLatin1String(typed));
            // The notes are filled in each time so that the quantity is the only thing left to
            // refuse.
            velor->notesField()->setPlainText(QStringLiteral("Portion"));
            velor->saveButton()->click();
        });
        ASSERT_TRUE(waitUntil([&] { return line->errorLabel()->isVisible(); }));
        EXPECT_EQ(line->errorLabel()->text(), QStringLiteral("Enter a quantity used per sale above 0."));
        EXPECT_TRUE(line->isVisible());
    }
    // Picks Paneer so that grams are on offer. The accepted line shows that the refusals have not
    // left the dialog stuck.
    choose(line->stockCombo(), QStringLiteral("Paneer ("));
    saveLine(line, QStringLiteral("g"), QStringLiteral("150"), QStringLiteral("Portion"));
    ASSERT_TRUE(waitUntil([&] { return labelTexts(dialog).contains(QStringLiteral("Paneer • 150 g • Ingredient")); }));
    QPointer<QDialog> form(dialog);
    // The form is closed without adding an item, so the ingredient line is dropped with it.
    actOn(dialog, [](QDialog* open) { static_cast<AddMenuItemDialog*>(open)->closeButton()->click(); });
    ASSERT_TRUE(waitUntil([&] { return !form || !form->isVisible(); }));
}

} // namespace
} // namespace kobu::test
