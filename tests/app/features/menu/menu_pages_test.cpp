// The Menu tab worked through its own widgets: cards, buttons and dialogs,
// offscreen, against the real store.
#include "app/features/menu/in_house_facility_editor.h"
#include "app/features/menu/ui/in_house_facility_page.h"
#include "app/features/menu/ui/in_house_facility_panel.h"
#include "app/features/menu/ui/menu_cards.h"
#include "app/features/menu/ui/menu_categories_page.h"
#include "app/features/menu/ui/menu_category_cards.h"
#include "app/features/menu/ui/menu_category_items_page.h"
#include "app/features/menu/ui/menu_dialogs.h"
#include "app/features/menu/ui/menu_item_card.h"
#include "app/features/menu/ui/menu_item_edit_sheet.h"
#include "app/features/menu/ui/menu_item_form_parts.h"
#include "app/features/menu/ui/menu_main_page.h"
#include "app/shared/utils/row_values.h"
#include "app/shared/widgets/dropdown_form_field.h"
#include "app/shared/widgets/mobile_section.h"
#include "app/shared/widgets/state_cards.h"
#include "tests/app/features/menu/menu_test_support.h"
#include "tests/support/test_support.h"

#include <QComboBox>
#include <QDialog>
#include <QPlainTextEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

namespace kobu::test {
namespace {

class MenuPagesTest : public MenuPageFixture {
protected:
    // A small menu: the in-house category with a facility, Mains with a
    // sold-out dish and a dish with variants, and Starters.
    void seedMenu()
    {
        house = seedInHouseCategory();
        mains = seedCategory(QStringLiteral("Mains"), 1);
        starters = seedCategory(QStringLiteral("Starters"), 2);
        wifi = seedItem(QStringLiteral("Wifi"), house, 0, 999, {{"stock_enabled", false}});
        dal = seedItem(QStringLiteral("Dal"), mains, 120, 0);
        thali = seedItem(QStringLiteral("Thali"), mains, 200, 8);
        seedVariant(thali, QStringLiteral("Mini"), 150);
        seedVariant(thali, QStringLiteral("Full"), 250, false);
        samosa = seedItem(QStringLiteral("Samosa"), starters, 30, 20);
    }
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
        QTimer::singleShot(0, dialog, [dialog, act] { act(dialog); });
    }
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
        auto* page = qobject_cast<MenuCategoryItemsPage*>(shownPage());
        return page ? page->cardFor(itemId) : nullptr;
    }

    QString house, mains, starters, wifi, dal, thali, samosa;
};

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
    EXPECT_EQ(thaliCard->pillLabels(),
              (QStringList{"From INR 150", "Available", "Stock 8", "Velor unmapped", "Mini - INR 150", "Full - INR 250"}));
    EXPECT_EQ(itemCard(dal)->pillLabels(), (QStringList{"INR 120", "Unavailable", "Stock 0", "Velor unmapped"}));
    EXPECT_NE(itemCard(dal)->findChild<OutOfStockMarkerDot*>(), nullptr);
    EXPECT_EQ(thaliCard->findChild<OutOfStockMarkerDot*>(), nullptr);
    EXPECT_TRUE(labelTexts(shownPage()).contains(QStringLiteral("2 items in this category.")));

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
    EXPECT_EQ(shownPage(), main);
}

TEST_F(MenuPagesTest, CookSeesNoPricesAndNoCategoryControls)
{
    seedMenu();
    showTab(QStringLiteral("cook"));
    auto* main = qobject_cast<MenuMainPage*>(shownPage());
    // Desktop: no way into the lists for a cook.
    EXPECT_EQ(main->navigationCard(), nullptr);
    EXPECT_EQ(main->heroCard()->exportButton(), nullptr);

    tab->resize(800, 900);
    processEvents();
    main = qobject_cast<MenuMainPage*>(shownPage());
    ASSERT_NE(main->navigationCard(), nullptr);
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
    EXPECT_EQ(thaliCard->pillLabels(), (QStringList{"Available", "Stock 8", "Mini", "Full"}));
    EXPECT_NE(thaliCard->toggleButton(), nullptr);
    EXPECT_NE(thaliCard->deleteButton(), nullptr);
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
        waitUntil([&] { return (card = visibleCard<CategoryHeaderCard>(name)) != nullptr; });
        return card;
    };
    CategoryHeaderCard* mains = header(QStringLiteral("Mains"));
    ASSERT_NE(mains, nullptr);
    click(mains->deleteButton());
    QDialog* confirm = waitForDialog(QStringLiteral("Delete category?"));
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(static_cast<MenuConfirmDialog*>(confirm)->message(),
              QStringLiteral("Delete \"Mains\" permanently from the system? 2 item(s) in this category will also be permanently deleted."));
    actOn(confirm, [](QDialog* dialog) { dialogButton(dialog, QStringLiteral("Delete"))->click(); });
    ASSERT_TRUE(waitUntil([&] { return storedItem(thali).isEmpty() && !active->isSaving(); }));
    ASSERT_TRUE(settle());
    processEvents();
    EXPECT_EQ(visibleCard<CategoryHeaderCard>(QStringLiteral("Mains")), nullptr);
    EXPECT_EQ(shownNotice(), QStringLiteral("Category permanently deleted."));

    // The in-house card refuses both.
    CategoryHeaderCard* house = header(QStringLiteral("In house facilities"));
    ASSERT_NE(house, nullptr);
    click(house->deleteButton());
    EXPECT_EQ(errors.last(), QStringLiteral("The fixed in-house category cannot be deleted."));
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

    click(itemCard(dal)->toggleButton());
    EXPECT_EQ(errors.last(), QStringLiteral("This item has zero stock. Restock before making it available."));
    ASSERT_EQ(itemCard(thali)->toggleButton()->text(), QStringLiteral("Disable"));
    click(itemCard(thali)->toggleButton());
    ASSERT_TRUE(settle());
    processEvents();
    EXPECT_FALSE(storedItem(thali).value("is_available").toBool());
    EXPECT_EQ(itemCard(thali)->toggleButton()->text(), QStringLiteral("Enable"));
    EXPECT_TRUE(itemCard(thali)->pillLabels().contains(QStringLiteral("Unavailable")));
    click(itemCard(thali)->toggleButton());
    ASSERT_TRUE(settle());
    EXPECT_TRUE(storedItem(thali).value("is_available").toBool());

    click(itemCard(thali)->deleteButton());
    QDialog* cancelled = waitForDialog(QStringLiteral("Delete menu item?"));
    actOn(cancelled, [](QDialog* dialog) { dialogButton(dialog, QStringLiteral("Cancel"))->click(); });
    ASSERT_TRUE(waitUntil([&] { return !cancelled->isVisible(); }));
    processEvents();
    EXPECT_TRUE(storedItem(thali).value("is_active").toBool());

    click(itemCard(thali)->deleteButton());
    QDialog* confirm = waitForDialog(QStringLiteral("Delete menu item?"));
    actOn(confirm, [](QDialog* dialog) { dialogButton(dialog, QStringLiteral("Delete"))->click(); });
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
    EXPECT_EQ(panel->categoryNameField()->text(), QStringLiteral("In house facilities"));

    QTest::keyClicks(panel->facilityNameField(), QStringLiteral("Parking"));
    click(panel->addFacilityButton());
    ASSERT_TRUE(waitUntil([&] {
        return !await(service(QStringLiteral("menu_items")).eq(QStringLiteral("name"), QStringLiteral("Parking")).execute()).isEmpty();
    }));
    ASSERT_TRUE(settle());
    processEvents();
    EXPECT_TRUE(panel->facilityNameField()->text().isEmpty());

    panel->categoryNameField()->clear();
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

TEST_F(MenuPagesTest, CompactInHouseSectionKeepsWhatIsTypedAcrossRedraws)
{
    showTab(QStringLiteral("manager"), 800);
    auto* main = qobject_cast<MenuMainPage*>(shownPage());
    ASSERT_NE(main->inHouseSection(), nullptr);
    EXPECT_FALSE(main->inHouseSection()->isOpen());
    click(main->inHouseSection()->header());
    EXPECT_TRUE(main->inHouseSection()->isOpen());
    auto* field = main->inHouseSection()->findChild<QLineEdit*>(QStringLiteral("menu-in-house-facility-name"));
    ASSERT_NE(field, nullptr);
    QTest::keyClicks(field, QStringLiteral("Valet"));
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
        const QVariant before = field->value();
        // Down a notch, then up a notch: a combo box would step its entry both ways.
        for (const int notch : {-120, 120, -120}) {
            KobuDropdownComboBox* combo = dialog->findChild<KobuDropdownFormField*>(name)->comboBox();
            const QPointF at(combo->width() / 2.0, combo->height() / 2.0);
            QWheelEvent wheel(at, combo->mapToGlobal(at), QPoint(), QPoint(0, notch), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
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
    QLineEdit* variantName = field(QStringLiteral("menu-form-variant-name-new-variant-1"));
    ASSERT_NE(variantName, nullptr);
    QTest::keyClicks(variantName, QStringLiteral("Full"));
    QTest::keyClicks(field(QStringLiteral("menu-form-variant-price-new-variant-1")), QStringLiteral("260"));
    EXPECT_EQ(field(QStringLiteral("menu-form-price"))->text(), QStringLiteral("260"));

    // The variant's ingredient: Add opens the line dialog; a blank note keeps it open.
    auto* variantCard = dialog->findChild<QWidget*>(QStringLiteral("menu-form-variant-new-variant-1"));
    QPushButton* addLine = nullptr;
    for (QPushButton* button : variantCard->findChildren<QPushButton*>()) {
        if (button->text() == QStringLiteral("Add"))
            addLine = button;
    }
    click(addLine);
    QDialog* lineDialog = waitForDialog(QStringLiteral("Velor Ingredient"));
    ASSERT_NE(lineDialog, nullptr);
    auto* velor = static_cast<VelorRecipeDialog*>(lineDialog);
    actOn(lineDialog, [](QDialog* open) {
        auto* line = static_cast<VelorRecipeDialog*>(open);
        line->quantityField()->setText(QStringLiteral("0.125"));
        line->saveButton()->click();
    });
    ASSERT_TRUE(waitUntil([&] { return velor->errorLabel()->isVisible(); }));
    EXPECT_EQ(velor->errorLabel()->text(), QStringLiteral("Notes / reason is required for Velor ingredient changes."));
    actOn(lineDialog, [](QDialog* open) {
        auto* line = static_cast<VelorRecipeDialog*>(open);
        line->notesField()->setPlainText(QStringLiteral("Standard portion"));
        line->saveButton()->click();
    });
    ASSERT_TRUE(waitUntil([&] {
        return labelTexts(dialog).contains(QStringLiteral("Paneer • ") + kobuCompactQuantity(0.125) + QStringLiteral(" kg • Ingredient"));
    }));

    QPointer<QDialog> shown(dialog);
    actOn(dialog, [](QDialog* open) { open->findChild<QPushButton*>(QStringLiteral("menu-form-add"))->click(); });
    ASSERT_TRUE(waitUntil([&] { return !shown || !shown->isVisible(); }));
    ASSERT_TRUE(settle());
    const Row item = await(service(QStringLiteral("menu_items")).eq(QStringLiteral("name"), QStringLiteral("Kadai Paneer")).single());
    EXPECT_DOUBLE_EQ(item.value("base_price").toDouble(), 260);
    EXPECT_EQ(item.value("stock_count").toLongLong(), 7);
    EXPECT_EQ(item.value("category_id").toString(), mains);
    const Rows lines = await(service(QStringLiteral("menu_inventory_recipes")).eq(QStringLiteral("menu_item_id"), item.value("id")).execute());
    ASSERT_EQ(lines.size(), 1);
    EXPECT_DOUBLE_EQ(lines.first().value("quantity").toDouble(), 0.125);
    EXPECT_EQ(lines.first().value("inventory_item_id").toString(), paneer);
    EXPECT_EQ(snacks.last(), QStringLiteral("Menu item added."));
}

TEST_F(MenuPagesTest, TheEditSheetSavesPriceAndStockFromItsFields)
{
    seedMenu();
    showTab(QStringLiteral("admin"));
    openCategory(QStringLiteral("Starters"));
    click(itemCard(samosa)->editButton());
    QDialog* sheet = waitForDialog(QStringLiteral("Edit Menu Item"));
    ASSERT_NE(sheet, nullptr);
    auto* price = sheet->findChild<QLineEdit*>(QStringLiteral("sheet-price"));
    auto* stock = sheet->findChild<QLineEdit*>(QStringLiteral("sheet-stock"));
    ASSERT_NE(price, nullptr);
    EXPECT_EQ(price->text(), QStringLiteral("30"));
    EXPECT_EQ(stock->text(), QStringLiteral("20"));
    price->selectAll();
    QTest::keyClicks(price, QStringLiteral("35"));
    stock->selectAll();
    QTest::keyClicks(stock, QStringLiteral("25"));
    QPointer<QDialog> shown(sheet);
    actOn(sheet, [](QDialog* open) { open->findChild<QPushButton*>(QStringLiteral("sheet-save"))->click(); });
    ASSERT_TRUE(waitUntil([&] { return !shown || !shown->isVisible(); }));
    ASSERT_TRUE(waitUntil([&] { return storedItem(samosa).value("stock_count").toLongLong() == 25; }));
    ASSERT_TRUE(settle());
    EXPECT_DOUBLE_EQ(storedItem(samosa).value("base_price").toDouble(), 35);
    EXPECT_EQ(snacks.last(), QStringLiteral("Item saved."));
    ASSERT_TRUE(waitUntil([&] {
        return !await(service(QStringLiteral("audit_logs")).eq(QStringLiteral("action"), QStringLiteral("menu.price.changed")).execute()).isEmpty();
    }));
}

TEST_F(MenuPagesTest, TheEditSheetAddsAVariantThroughItsDialog)
{
    seedMenu();
    showTab(QStringLiteral("manager"));
    openCategory(QStringLiteral("Mains"));
    click(itemCard(dal)->editButton());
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
    ASSERT_TRUE(waitUntil([&] { return sheet->sheet() && sheet->sheet()->variants.size() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return storedItem(dal).value("base_price").toDouble() == 70; }));
    processEvents();
    auto* price = sheet->findChild<QLineEdit*>(QStringLiteral("sheet-price"));
    EXPECT_EQ(price->text(), QStringLiteral("70"));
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
    const QStringList typed {QStringLiteral("abc"), QStringLiteral("-5"), QStringLiteral("1e999"), QStringLiteral("Rs. 99"),
                             QStringLiteral("nan")};
    showTab(QStringLiteral("admin"));
    click(visibleCard<MenuActionCard>(QStringLiteral("Menu")));
    click(qobject_cast<MenuCategoriesPage*>(shownPage())->addItemCard());
    QDialog* dialog = waitForDialog(QStringLiteral("Add Menu Item"));
    ASSERT_NE(dialog, nullptr);
    const auto field = [dialog](const QString& name) { return dialog->findChild<QLineEdit*>(name); };
    QTest::keyClicks(field(QStringLiteral("menu-form-name")), QStringLiteral("Kulfi"));
    const auto pressAdd = [&] {
        errors.clear();
        actOn(dialog, [](QDialog* open) { open->findChild<QPushButton*>(QStringLiteral("menu-form-add"))->click(); });
        EXPECT_TRUE(waitUntil([&] { return !errors.isEmpty() || !snacks.isEmpty(); }));
        ASSERT_TRUE(settle());
    };
    const auto noKulfi = [&] {
        return await(service(QStringLiteral("menu_items")).eq(QStringLiteral("name"), QStringLiteral("Kulfi")).execute()).isEmpty();
    };
    // The item's own price.
    for (const QString& text : typed) {
        SCOPED_TRACE(text.toStdString());
        field(QStringLiteral("menu-form-price"))->selectAll();
        QTest::keyClicks(field(QStringLiteral("menu-form-price")), text);
        pressAdd();
        EXPECT_EQ(errors.value(0), refused);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(field(QStringLiteral("menu-form-price"))->text(), text);
        EXPECT_TRUE(noKulfi());
    }
    // A variant's price.
    field(QStringLiteral("menu-form-price"))->selectAll();
    QTest::keyClick(field(QStringLiteral("menu-form-price")), Qt::Key_Backspace);
    click(dialog->findChild<QPushButton*>(QStringLiteral("menu-form-add-variant")));
    QTest::keyClicks(field(QStringLiteral("menu-form-variant-name-new-variant-1")), QStringLiteral("Large"));
    QTest::keyClicks(field(QStringLiteral("menu-form-variant-price-new-variant-1")), QStringLiteral("abc"));
    pressAdd();
    EXPECT_EQ(errors.value(0), refused);
    EXPECT_EQ(field(QStringLiteral("menu-form-variant-price-new-variant-1"))->text(), QStringLiteral("abc"));
    EXPECT_TRUE(noKulfi());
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
    click(itemCard(thali)->editButton());
    auto* sheet = static_cast<MenuItemEditSheet*>(waitForDialog(QStringLiteral("Edit Menu Item")));
    ASSERT_NE(sheet, nullptr);
    const QString mini = sheet->sheet()->variants.value(0).id;
    auto* variantPrice = sheet->findChild<QLineEdit*>(QStringLiteral("sheet-variant-price-") + mini);
    ASSERT_NE(variantPrice, nullptr);
    variantPrice->selectAll();
    QTest::keyClicks(variantPrice, QStringLiteral("abc"));
    errors.clear();
    click(sheet->findChild<QPushButton*>(QStringLiteral("sheet-variant-save-") + mini));
    ASSERT_TRUE(waitUntil([&] { return !errors.isEmpty(); }));
    EXPECT_EQ(errors.value(0), refused);
    ASSERT_TRUE(settle());
    EXPECT_DOUBLE_EQ(await(service(QStringLiteral("menu_variants")).eq(QStringLiteral("id"), mini).single()).value("price").toDouble(), 150);

    click(sheet->findChild<QPushButton*>(QStringLiteral("sheet-add-variant")));
    QDialog* add = waitForDialog(QStringLiteral("Add New Variant"));
    ASSERT_NE(add, nullptr);
    actOn(add, [](QDialog* open) {
        auto* variant = static_cast<AddVariantDialog*>(open);
        variant->nameField()->setText(QStringLiteral("Jumbo"));
        variant->priceField()->setText(QStringLiteral("1e999"));
        dialogButton(open, QStringLiteral("Upload Variant"))->click();
    });
    auto* variantDialog = static_cast<AddVariantDialog*>(add);
    ASSERT_TRUE(waitUntil([&] { return variantDialog->errorLabel()->isVisible(); }));
    EXPECT_EQ(variantDialog->errorLabel()->text(), refused);
    EXPECT_TRUE(add->isVisible());
    EXPECT_EQ(variantDialog->priceField()->text(), QStringLiteral("1e999"));
    QPointer<QDialog> adding(add);
    actOn(add, [](QDialog* open) { open->reject(); });
    ASSERT_TRUE(waitUntil([&] { return !adding || !adding->isVisible(); }));
    EXPECT_EQ(await(service(QStringLiteral("menu_variants")).eq(QStringLiteral("menu_item_id"), thali).execute()).size(), 2);
    QPointer<QDialog> shownSheet(sheet);
    actOn(sheet, [](QDialog* open) { open->reject(); });
    ASSERT_TRUE(waitUntil([&] { return !shownSheet || !shownSheet->isVisible(); }));

    click(itemCard(dal)->editButton());
    QDialog* plain = waitForDialog(QStringLiteral("Edit Menu Item"));
    ASSERT_NE(plain, nullptr);
    auto* price = plain->findChild<QLineEdit*>(QStringLiteral("sheet-price"));
    price->selectAll();
    QTest::keyClicks(price, QStringLiteral("abc"));
    errors.clear();
    actOn(plain, [](QDialog* open) { open->findChild<QPushButton*>(QStringLiteral("sheet-save"))->click(); });
    ASSERT_TRUE(waitUntil([&] { return !errors.isEmpty(); }));
    EXPECT_EQ(errors.value(0), refused);
    EXPECT_TRUE(plain->isVisible());
    EXPECT_EQ(price->text(), QStringLiteral("abc"));
    ASSERT_TRUE(settle());
    EXPECT_DOUBLE_EQ(storedItem(dal).value("base_price").toDouble(), 120);
    QPointer<QDialog> shownPlain(plain);
    actOn(plain, [](QDialog* open) { open->reject(); });
    ASSERT_TRUE(waitUntil([&] { return !shownPlain || !shownPlain->isVisible(); }));
}

} // namespace
} // namespace kobu::test
