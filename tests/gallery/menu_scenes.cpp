/*
 * Pictures the Menu tab: its views for managers and cooks, its dialogs, the item forms with
 * refused input, and the pull-to-refresh ring. A scene seeds the menu, shows the tab under a role,
 * and changes view through the tab's state object, active, instead of clicking its way there. It
 * then waits for the slide to end and shoots the tab, or opens a dialog, shoots it at its own size
 * and rejects it. Rejecting keeps the seeded menu unchanged, so one test can go through several
 * dialogs in turn.
 */
#include "app/features/menu/admin_menu_tab_state.h"
#include "app/features/menu/ui/menu_categories_page.h"
#include "app/shared/widgets/menu/menu_category_cards.h"
#include "app/features/menu/ui/menu_category_items_page.h"
#include "app/features/menu/new_menu_item_form.h"
#include "app/features/menu/ui/menu_item_card.h"
#include "app/features/menu/ui/menu_item_edit_sheet.h"
#include "app/features/menu/ui/add_menu_item_form.h"
#include "app/features/menu/ui/menu_item_form_parts.h"
#include "app/features/menu/ui/menu_main_page.h"
#include "app/shared/widgets/mobile_section.h"
#include "tests/app/features/menu/menu_test_support.h"
#include "tests/gallery/gallery_camera.h"
#include "tests/support/test_support.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QPushButton>
#include <QTest>

namespace kobu::gallery {
namespace {

// The Menu tab over a small restaurant menu: the in-house facilities,
// mains with variants and a sold-out dish, starters with Velor lines,
// drinks and a switched-off dessert.
class MenuScenes : public test::MenuPageFixture {
protected:
    // The names matter beyond the pictures: scenes open categories and find cards by these texts,
    // so a renamed category must be renamed there too.
    void seedGalleryMenu()
    {
        seedOne(QStringLiteral("restaurant_branding"), {{"restaurant_id", restaurantId}, {"restaurant_name", "Lotus Kitchen"}});
        const QString house = seedInHouseCategory();
        const QString mains = seedCategory(QStringLiteral("Main Course"), 1);
        const QString starters = seedCategory(QStringLiteral("Starters"), 2);
        const QString drinks = seedCategory(QStringLiteral("Beverages"), 3);
        const QString desserts = seedCategory(QStringLiteral("Desserts"), 4);
        seedItem(QStringLiteral("Wi-Fi Access"), house, 0, 999, {{"stock_enabled", false}, {"description", "Guest network, ask at the counter."}});
        seedItem(QStringLiteral("Parking"), house, 0, 999, {{"stock_enabled", false}});
        // The id is kept because the edit and delete scenes find this item's card by it.
        paneer = seedItem(QStringLiteral("Paneer Butter Masala"), mains, 240, 18,
                          {{"description", "Cottage cheese in a rich tomato and butter gravy, finished with cream."}, {"vavu_type", "veg"}});
        seedVariant(paneer, QStringLiteral("Half"), 180);
        seedVariant(paneer, QStringLiteral("Full"), 320);
        seedVariant(paneer, QStringLiteral("Family Pack"), 560, false);
        // A stock of 0 makes this the sold-out dish, in contrast to the dessert below, which has
        // stock but is switched off.
        seedItem(QStringLiteral("Dal Makhani"), mains, 210, 0, {{"description", "Slow-cooked black lentils."}});
        seedItem(QStringLiteral("Veg Biryani"), mains, 260, 12);
        const QString tikka = seedItem(QStringLiteral("Paneer Tikka"), starters, 280, 9, {{"description", "Char-grilled in the tandoor."}});
        seedRecipe(tikka);
        seedItem(QStringLiteral("Samosa"), starters, 40, 35);
        seedItem(QStringLiteral("Masala Chai"), drinks, 30, 80);
        seedItem(QStringLiteral("Sweet Lassi"), drinks, 90, 14);
        seedItem(QStringLiteral("Gulab Jamun"), desserts, 70, 6, {{"is_available", false}});
    }

    void showMenu(const QString& role = QStringLiteral("manager"))
    {
        // Seeds before the tab is shown, so that its first load already finds the menu. Rows added
        // after this call need another load to appear.
        seedGalleryMenu();
        showTab(role, 1440, 900);
        settle();
    }

    // After a view change the new page slides in; the picture waits for it.
    void letTheSlideEnd()
    {
        // The first round of events lets the view change begin, the wait gives the animation real
        // time to run, and the last round handles what its end has queued.
        test::processEvents();
        QTest::qWait(400);
        test::processEvents();
    }

    // Hides the camera's function of the same name inside these scenes. That one takes a dialog
    // and shows it; this one clicks the widget that opens the dialog and finds it by its title. A
    // failed check leaves only this helper, and the test goes on.
    void shootDialog(QWidget* opener, const QString& title, const QString& name)
    {
        ASSERT_NE(opener, nullptr) << name.toStdString();
        click(opener);
        shootOpenDialog(title, name);
    }
    void shootOpenDialog(const QString& title, const QString& name)
    {
        QDialog* dialog = waitForDialog(title);
        ASSERT_NE(dialog, nullptr) << title.toStdString();
        // Shot while open, then rejected, so that the action it asks about is not carried out and
        // the next dialog starts from the same menu.
        shoot(dialog, name, {.atBothWidths = false});
        dialog->reject();
        test::processEvents();
    }

    // Empty until seedGalleryMenu has run.
    QString paneer;
};

TEST_F(MenuScenes, MainPage)
{
    showMenu();
    shoot(tab.get(), QStringLiteral("menu/list"), {.height = 1000});
}

TEST_F(MenuScenes, MainPageForACook)
{
    showMenu(QStringLiteral("cook"));
    shoot(tab.get(), QStringLiteral("menu/list-cook"), {.height = 900});
}

TEST_F(MenuScenes, EmptyMenu)
{
    // Calls showTab directly, as showMenu would seed the menu first.
    showTab(QStringLiteral("admin"), 1440, 900);
    settle();
    shoot(tab.get(), QStringLiteral("menu/list-empty"), {.height = 900});
    active->openExistingMenuCategoriesView();
    letTheSlideEnd();
    shoot(tab.get(), QStringLiteral("menu/categories-empty"), {.height = 700});
}

TEST_F(MenuScenes, Categories)
{
    showMenu();
    active->openExistingMenuCategoriesView();
    letTheSlideEnd();
    shoot(tab.get(), QStringLiteral("menu/categories"), {.height = 900});
}

TEST_F(MenuScenes, CategoryItems)
{
    showMenu();
    active->openExistingMenuCategoriesView();
    // Two view changes in a row need one wait, because only the page they end on is shot.
    active->openExistingMenuCategoryItemsView(QStringLiteral("Main Course"));
    letTheSlideEnd();
    shoot(tab.get(), QStringLiteral("menu/category-items"), {.height = 1300});
    // Steps back from the items to the category list before the next category is opened from
    // there.
    active->handleShellBackButton();
    active->openExistingMenuCategoryItemsView(QStringLiteral("In house facilities"));
    letTheSlideEnd();
    shoot(tab.get(), QStringLiteral("menu/category-items-in-house"), {.height = 800});
}

TEST_F(MenuScenes, CategoryItemsForACook)
{
    showMenu(QStringLiteral("cook"));
    active->openExistingMenuCategoriesView();
    active->openExistingMenuCategoryItemsView(QStringLiteral("Main Course"));
    letTheSlideEnd();
    shoot(tab.get(), QStringLiteral("menu/category-items-cook"), {.height = 1200});
}

TEST_F(MenuScenes, InHouseTool)
{
    showMenu();
    active->openMenuToolView();
    letTheSlideEnd();
    shoot(tab.get(), QStringLiteral("menu/in-house-tool"), {.height = 800});
}

TEST_F(MenuScenes, CompactInHouseSectionOpen)
{
    showMenu();
    // Narrowed before the section is looked up, as the section belongs to the compact layout. The
    // page is read after the layout has settled for the same reason.
    tab->resize(800, 1200);
    settle();
    test::processEvents();
    auto* main = qobject_cast<MenuMainPage*>(shownPage());
    ASSERT_NE(main->inHouseSection(), nullptr);
    click(main->inHouseSection()->header());
    QTest::qWait(400);
    // Takes both widths like the other page pictures, so the wide layout is saved under this name
    // as well.
    shoot(tab.get(), QStringLiteral("menu/list-compact-in-house-open"), {.height = 1300});
}

TEST_F(MenuScenes, Dialogs)
{
    showMenu();
    active->openExistingMenuCategoriesView();
    letTheSlideEnd();
    auto* mains = visibleCard<CategoryHeaderCard>(QStringLiteral("Main Course"));
    ASSERT_NE(mains, nullptr);
    // The card is used again after this dialog and the next, which works because both are rejected
    // and the category stays.
    shootDialog(mains->renameButton(), QStringLiteral("Rename category"), QStringLiteral("menu/dialog-rename-category"));
    shootDialog(mains->deleteButton(), QStringLiteral("Delete category?"), QStringLiteral("menu/dialog-delete-category"));
    auto* categories = qobject_cast<MenuCategoriesPage*>(shownPage());
    shootDialog(categories->addItemCard(), QStringLiteral("Add Menu Item"), QStringLiteral("menu/dialog-add-item"));
    click(mains);
    letTheSlideEnd();
    // Read again after the slide: the click on the card has replaced the categories page with the
    // items page.
    auto* items = qobject_cast<MenuCategoryItemsPage*>(shownPage());
    ASSERT_NE(items, nullptr);
    clickAction(items->cardFor(paneer), QStringLiteral("Delete item"));
    shootOpenDialog(QStringLiteral("Delete menu item?"), QStringLiteral("menu/dialog-delete-item"));
}

// A dialog whose content scrolls is drawn at the height of its content.
void showWhole(QDialog* dialog, int width)
{
    // Takes the first scroll area found in the dialog. Without one the content counts as 0 and the
    // dialog keeps its height, unless that is below 140.
    auto* scroll = dialog->findChild<QScrollArea*>();
    const int content = scroll && scroll->widget() ? scroll->widget()->sizeHint().height() : 0;
    // Grows the dialog but does not shrink it. With 1000 of content, a dialog 900 high becomes
    // 1140; with 600 of content the sum is 740 and it stays at 900.
    dialog->resize(width, std::max(dialog->height(), content + 140));
    test::processEvents();
}

TEST_F(MenuScenes, ItemForms)
{
    showMenu(QStringLiteral("admin"));
    const QString paneerStock = seedOne(QStringLiteral("inventory_items"),
                                        {{"restaurant_id", restaurantId}, {"name", "Paneer"}, {"base_unit", "kg"}})
                                    .value("id")
                                    .toString();
    seedOne(QStringLiteral("inventory_items"), {{"restaurant_id", restaurantId}, {"name", "Takeaway box"}, {"base_unit", "pcs"}});
    // The stock rows were seeded after the tab had loaded, so the menu is loaded again before a
    // form can offer them.
    test::await(active->loadMenu());
    active->openExistingMenuCategoriesView();
    letTheSlideEnd();
    // Dialogs are shot at their own size, so the two widths are made here by resizing the tab
    // before the dialog opens, and the width goes into the picture's name.
    for (int width : {1440, 800}) {
        tab->resize(width, 900);
        test::processEvents();
        auto* categories = qobject_cast<MenuCategoriesPage*>(shownPage());
        click(categories->addItemCard());
        QDialog* add = waitForDialog(QStringLiteral("Add Menu Item"));
        ASSERT_NE(add, nullptr);
        // A reference to the form the tab's state holds, so these writes change what the open
        // dialog edits, without typing into its fields.
        NewMenuItemForm& form = active->newItemForm();
        form.name = QStringLiteral("Kadai Paneer");
        // Two drafts must exist before they are filled by index below.
        form.addVariantDraft();
        form.addVariantDraft();
        form.variantDrafts[0].name = QStringLiteral("Half");
        form.variantDrafts[0].price = QStringLiteral("180");
        // Names the stock row seeded above by its id and uses 0.15 kg of it, so the first variant
        // shows a filled recipe line while the second has none.
        form.variantDrafts[0].velorDrafts = {{paneerStock, 0.15, QStringLiteral("kg"), QStringLiteral("ingredient"), QStringLiteral("all"), QStringLiteral("Portion")}};
        form.variantDrafts[1].name = QStringLiteral("Full");
        form.variantDrafts[1].available = false;
        // Runs after the drafts have their prices, since it takes the form's price from them.
        form.syncPriceFromVariantDrafts();
        // The widgets do not follow direct writes to the form, so they are built anew from it
        // before the picture.
        add->findChild<AddMenuItemForm*>()->rebuild();
        showWhole(add, add->width());
        // Passes the height showWhole has just given the dialog, in place of the default 900.
        shoot(add, QStringLiteral("menu/dialog-add-item-filled-%1").arg(width), {.height = add->height(), .atBothWidths = false});
        auto* scroll = add->findChild<QScrollArea*>();
        // A second picture from the bottom of the form, for what may still lie below the visible
        // part. If it all fits, the maximum is 0 and nothing moves.
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        test::processEvents();
        shoot(add, QStringLiteral("menu/dialog-add-item-filled-%1-end").arg(width), {.height = add->height(), .atBothWidths = false});
        add->reject();
        test::processEvents();
    }
    // Back to the wide layout, as the loop ends at 800.
    tab->resize(1440, 900);
    active->openExistingMenuCategoryItemsView(QStringLiteral("Main Course"));
    letTheSlideEnd();
    auto* items = qobject_cast<MenuCategoryItemsPage*>(shownPage());
    clickAction(items->cardFor(paneer), QStringLiteral("Edit"));
    // The cast is unchecked, so the title must belong to this class of dialog. A dialog that did
    // not appear stays null through the cast and is caught by the assert.
    auto* sheet = static_cast<MenuItemEditSheet*>(waitForDialog(QStringLiteral("Edit Menu Item")));
    ASSERT_NE(sheet, nullptr);
    showWhole(sheet, 430);
    shoot(sheet, QStringLiteral("menu/edit-sheet"), {.height = sheet->height(), .atBothWidths = false});
    // A GST % that does not read, refused under its field on the sheet.
    if (auto* gst = sheet->findChild<QLineEdit*>(QStringLiteral("sheet-gst"))) {
        const QString kept = gst->text();
        // Selecting first makes the typed letters replace the value: the field then reads "abc",
        // not the old number with "abc" after it.
        gst->selectAll();
        QTest::keyClicks(gst, QStringLiteral("abc"));
        // The save is refused, so the sheet stays open for its picture and for the steps that
        // follow.
        click(sheet->findChild<QPushButton*>(QStringLiteral("sheet-save")));
        test::processEvents();
        shoot(sheet, QStringLiteral("menu/edit-sheet-refused"), {.height = sheet->height(), .atBothWidths = false});
        gst->selectAll();
        QTest::keyClicks(gst, kept);
    }
    click(sheet->findChild<QPushButton*>(QStringLiteral("sheet-add-variant")));
    QDialog* variant = waitForDialog(QStringLiteral("Add New Variant"));
    ASSERT_NE(variant, nullptr);
    shoot(variant, QStringLiteral("menu/dialog-add-variant"), {.atBothWidths = false});
    variant->reject();
    test::processEvents();
    QPushButton* addLine = nullptr;
    for (QPushButton* button : sheet->findChildren<QPushButton*>()) {
        // Picked by its text, with no break, so the last enabled "Add" button in the sheet is the
        // one clicked. Disabled ones are passed over, as a click on them would open nothing.
        if (button->text() == QStringLiteral("Add") && button->isEnabled())
            addLine = button;
    }
    ASSERT_NE(addLine, nullptr);
    click(addLine);
    QDialog* line = waitForDialog(QStringLiteral("Velor Ingredient"));
    ASSERT_NE(line, nullptr);
    shoot(line, QStringLiteral("menu/dialog-velor-ingredient"), {.atBothWidths = false});
    // A quantity that does not read, refused with its message.
    auto* velor = static_cast<VelorRecipeDialog*>(line);
    // Only the quantity is unreadable; the notes get ordinary text, so the message in the picture
    // is about the quantity.
    velor->quantityField()->setText(QStringLiteral("abc"));
    velor->notesField()->setPlainText(QStringLiteral("Portion"));
    velor->saveButton()->click();
    test::processEvents();
    shoot(line, QStringLiteral("menu/dialog-velor-ingredient-refused"), {.atBothWidths = false});
    // Closed from the inside out: this dialog was opened from the sheet, so it goes before the
    // sheet does.
    line->reject();
    sheet->reject();
    test::processEvents();
}

TEST_F(MenuScenes, EditSheetForACook)
{
    // Same path as the admin's edit scene but under the cook role, so the two sheets can be
    // compared side by side.
    showMenu(QStringLiteral("cook"));
    active->openExistingMenuCategoriesView();
    active->openExistingMenuCategoryItemsView(QStringLiteral("Main Course"));
    letTheSlideEnd();
    auto* items = qobject_cast<MenuCategoryItemsPage*>(shownPage());
    clickAction(items->cardFor(paneer), QStringLiteral("Edit"));
    auto* sheet = static_cast<MenuItemEditSheet*>(waitForDialog(QStringLiteral("Edit Menu Item")));
    ASSERT_NE(sheet, nullptr);
    showWhole(sheet, 430);
    shoot(sheet, QStringLiteral("menu/edit-sheet-cook"), {.height = sheet->height(), .atBothWidths = false});
    sheet->reject();
    test::processEvents();
}

TEST_F(MenuScenes, PullToRefreshOnEachView)
{
    showMenu();
    // The scroll area belongs to the page on show, so it is asked for again after each change of
    // view and not kept.
    shootPulled(tab.get(), shownPage()->scrollArea(), QStringLiteral("menu/pull-list"), {.height = 700});
    active->openExistingMenuCategoriesView();
    letTheSlideEnd();
    shootPulled(tab.get(), shownPage()->scrollArea(), QStringLiteral("menu/pull-categories"), {.height = 700});
    active->openExistingMenuCategoryItemsView(QStringLiteral("Main Course"));
    letTheSlideEnd();
    shootPulled(tab.get(), shownPage()->scrollArea(), QStringLiteral("menu/pull-category-items"), {.height = 700});
    // The in-house tool is opened from the main page, so the tab returns there first instead of
    // stepping back through the categories.
    active->resetToMainPageFromFooter();
    active->openMenuToolView();
    letTheSlideEnd();
    shootPulled(tab.get(), shownPage()->scrollArea(), QStringLiteral("menu/pull-in-house-tool"), {.height = 700});
}

} // namespace
} // namespace kobu::gallery
