/*
 * Supplies the menu tests with scripted answers to the tab's prompts, with seeding and store
 * reads, and with two ways to run the tab: its state alone or inside the real widget. A test
 * queues its answers, opens the tab for a role and then reads the snacks and errors gathered from
 * the state's signal. Both ways point active at the state in use, and shownItem() and settle()
 * work through it. It must therefore be set before they are of use and cleared before that state
 * is destroyed.
 */
#include "tests/app/features/menu/menu_test_support.h"

#include "app/shared/menu/menu_shown_items.h"
#include "app/shared/utils/row_values.h"
#include "backend/client/backend.h"
#include "tests/backend/remote/pos_order.h"
#include "tests/support/menu_seeding.h"
#include "tests/support/test_support.h"

#include "app/features/menu/ui/menu_item_card.h"
#include "app/features/menu/ui/menu_page.h"
#include "app/shared/widgets/drawn_button_row.h"
#include "app/shared/widgets/top_activity_snack.h"

#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace kobu::test {

// The message is recorded even when the answer is no. An empty queue answers no, so a test that
// forgets to queue one deletes nothing.
QCoro::Task<bool> ScriptedMenuPrompts::confirmDelete(QString, QString message)
{
    confirmMessages << message;
    bool answer = false;
    if (!confirmations.empty()) {
        answer = confirmations.front();
        confirmations.pop_front();
    }
    co_return answer;
}

// A queued nullopt and an empty queue both read as a cancelled prompt.
QCoro::Task<std::optional<QString>> ScriptedMenuPrompts::askCategoryName(QString)
{
    std::optional<QString> answer;
    if (!names.empty()) {
        answer = names.front();
        names.pop_front();
    }
    co_return answer;
}

QCoro::Task<> ScriptedMenuPrompts::showAddMenuItemDialog()
{
    ++addDialogs;
    co_return;
}

// The test's own function plays the user and may change the sheet before it returns a result;
// without one the sheet counts as cancelled.
QCoro::Task<std::optional<MenuItemEditResult>> ScriptedMenuPrompts::showEditSheet(MenuItemEditSheetState* sheet)
{
    if (!editSheet)
        co_return std::nullopt;
    co_return co_await editSheet(sheet);
}

// Both parse results are kept, so a test can check what each import mode would have done whichever
// one it picks.
QCoro::Task<std::optional<SmartMenuCsvImportMode>> ScriptedMenuPrompts::confirmSmartCsvImport(SmartMenuCsvParseResult keep,
                                                                                               SmartMenuCsvParseResult replace)
{
    importResults.append({keep, replace});
    std::optional<SmartMenuCsvImportMode> answer;
    if (!importModes.empty()) {
        answer = importModes.front();
        importModes.pop_front();
    }
    co_return answer;
}

void MenuFixture::TearDown()
{
    // Loads the tab started by itself end against this test's store.
    settle();
    // Cleared before the state goes, since it points at it. The base class comes last because the
    // state must not outlive the store it was working against.
    active = nullptr;
    state.reset();
    MenuTabFixture::TearDown();
}

// Prompts and the snack connection are in place before start(), so messages from the very first
// load are caught. Opening a second tab in one test destroys the first.
AdminMenuTabState& MenuFixture::openTab(const QString& role, bool visible)
{
    const UserAccess access = signInAs(role);
    state = std::make_unique<AdminMenuTabState>(restaurantSummary(), access, visible);
    state->setPrompts(&prompts);
    QObject::connect(state.get(), &AdminMenuTabState::snackRequested, [this](const QString& message, bool isError) {
        (isError ? errors : snacks) << message;
    });
    active = state.get();
    state->start();
    EXPECT_TRUE(settle());
    return *state;
}

// The sort order, not the name, is what marks a category as the in-house one.
QString MenuFixture::seedInHouseCategory(const QString& name)
{
    return seedCategory(name, kInHouseCategorySortOrder);
}

// Each call also stores a new Rice row, so two recipes mean two inventory items. An empty
// variantId is written as null, which ties the recipe to the item itself.
QString MenuFixture::seedRecipe(const QString& itemId, const QString& variantId)
{
    const QString rice = stringValue(seedOne(QStringLiteral("inventory_items"), {{QStringLiteral("restaurant_id"), restaurantId},
                                                                                  {QStringLiteral("name"), QStringLiteral("Rice")}})
                                         .value(QStringLiteral("id")));
    return stringValue(seedOne(QStringLiteral("menu_inventory_recipes"),
                               {{QStringLiteral("restaurant_id"), restaurantId},
                                {QStringLiteral("menu_item_id"), itemId},
                                {QStringLiteral("menu_variant_id"), variantId.isEmpty() ? QVariant() : QVariant(variantId)},
                                {QStringLiteral("inventory_item_id"), rice},
                                {QStringLiteral("quantity"), 0.2},
                                {QStringLiteral("unit"), QStringLiteral("kg")}})
                           .value(QStringLiteral("id")));
}

void MenuFixture::sellOne(const QString& itemId)
{
    await(backend().rpc(QStringLiteral("create_pos_order_with_stock"), posOrderParams(restaurantId, itemId, QStringLiteral("Table 2"))));
}

// Inactive categories are included; callers that want the live ones filter on is_active.
Rows MenuFixture::storedCategories()
{
    return await(service(QStringLiteral("menu_categories"))
                     .eq(QStringLiteral("restaurant_id"), restaurantId)
                     .order(QStringLiteral("sort_order"))
                     .execute());
}

// Gives null for an item that is not listed. The pointer leads into the tab's list, so copy the
// item if it is needed past a reload.
const MenuItemSummary* MenuFixture::shownItem(const QString& itemId) const
{
    return itemIn(active->menuItems(), itemId);
}

// Saving and refreshing count as well as loading, because either can be followed by another load.
// Without an active state there is nothing to wait for.
bool MenuFixture::settle()
{
    return settleWhile([this] {
        return active && (active->isLoading() || active->isLoadRunning() || active->isSaving() || active->isRefreshingMenu());
    });
}

void MenuPageFixture::TearDown()
{
    hideKobuTopActivitySnack();
    settle();
    active = nullptr;
    // The widget goes before the base teardown, whose own settle() then finds no active state and
    // has nothing to wait for.
    tab.reset();
    MenuFixture::TearDown();
}

AdminMenuTabState& MenuPageFixture::showTab(const QString& role, int width, int height)
{
    const UserAccess access = signInAs(role);
    tab = std::make_unique<AdminMenuTab>(restaurantSummary(), access, [](const RestaurantSummary&) {}, true, [] {});
    active = tab->state();
    // The widget is the context object, so the connection ends with it.
    QObject::connect(active, &AdminMenuTabState::snackRequested, tab.get(), [this](const QString& message, bool isError) {
        (isError ? errors : snacks) << message;
    });
    showActive(tab.get(), width, height);
    EXPECT_TRUE(settle());
    processEvents();
    return *active;
}

MenuPage* MenuPageFixture::shownPage() const
{
    return tab->currentPage();
}

// Matches the tooltip as well as the text. Visibility is judged relative to the tab, so buttons on
// pages that are hidden inside it are passed over.
QPushButton* MenuPageFixture::visibleButton(const QString& text) const
{
    for (QPushButton* button : tab->findChildren<QPushButton*>()) {
        if ((button->text() == text || button->toolTip() == text) && button->isVisibleTo(tab.get()))
            return button;
    }
    return nullptr;
}

// The row draws its buttons itself, so there is no child widget to click and the mouse goes to the
// middle of the drawn rectangle. A failed ASSERT leaves this helper only; the calling test runs
// on.
void MenuPageFixture::clickAction(MenuItemCard* card, const QString& name)
{
    ASSERT_NE(card, nullptr);
    KobuDrawnButtonRow* actions = card->actions();
    ASSERT_NE(actions, nullptr);
    const int index = actions->indexOf(name);
    ASSERT_GE(index, 0) << name.toStdString();
    QTest::mouseClick(actions, Qt::LeftButton, {}, actions->buttonRect(index).center());
    processEvents();
}

QStringList MenuPageFixture::labelTexts(const QWidget* within)
{
    QStringList texts;
    for (const QLabel* label : within->findChildren<QLabel*>()) {
        if (!label->text().isEmpty() && label->isVisibleTo(within))
            texts << label->text();
    }
    return texts;
}

QString MenuPageFixture::shownNotice()
{
    const KobuTopActivityNotice* notice = currentKobuTopActivityNotice();
    return notice ? notice->message() : QString();
}

} // namespace kobu::test
