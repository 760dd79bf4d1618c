/*
 * Keeps the Menu tab's loaded menu, inner view and busy flags, and turns user requests into
 * detached tasks run by the helper objects. Loading and realtime refreshes belong to m_live, which
 * calls back through the LiveMenuTab overrides: menuReads() chooses what to fetch, applyMenu()
 * stores the result, forgetRestaurant() empties it. The busy flags feed busyWithOwnWork(), so work
 * that ends clears its flag before asking m_live to settle a waiting refresh. Views read the lists
 * through the getters and redraw on changed(). Category grouping, stock markers and CSV contents
 * all depend on the current in-house category name.
 */
#include "app/features/menu/admin_menu_tab_state.h"

#include "app/features/menu/in_house_facility_editor.h"
#include "app/features/menu/menu_category_editor.h"
#include "app/features/menu/menu_image_uploader.h"
#include "app/features/menu/menu_item_editor.h"
#include "app/features/menu/menu_item_quick_actions.h"
#include "app/features/menu/menu_variant_editor.h"
#include "app/features/menu/new_menu_item_form.h"
#include "app/features/menu/menu_csv_export.h"
#include "app/shared/menu/menu_shown_items.h"
#include "app/features/menu/smart_csv_importer.h"
#include "app/shared/utils/detached.h"
#include "app/shared/utils/restaurant_action.h"
#include "app/shared/utils/row_values.h"
#include "platform/clock.h"
#include "platform/file_saver.h"

namespace kobu {

namespace {

const QString kMenuTag = QStringLiteral("[Kobu Menu]");

} // namespace

// Unless a prompts class overrides this, the sheet counts as dismissed at once, so a class that
// implements just the pure virtual prompts still compiles and edits nothing.
QCoro::Task<std::optional<MenuItemEditResult>> MenuTabPrompts::showEditSheet(MenuItemEditSheetState*)
{
    co_return std::nullopt;
}

// The default answer is a cancelled import; an override has to choose a mode for the import to be
// confirmed.
QCoro::Task<std::optional<SmartMenuCsvImportMode>> MenuTabPrompts::confirmSmartCsvImport(SmartMenuCsvParseResult,
                                                                                          SmartMenuCsvParseResult)
{
    co_return std::nullopt;
}

// Member order matters here: the access and the default in-house name are set before m_live, whose
// callbacks read them, and the helpers come last because they reach the rest of the state through
// the reference they are given. The prompts pointer is still null at this point and is supplied
// later by setPrompts().
AdminMenuTabState::AdminMenuTabState(RestaurantSummary restaurant, UserAccess access, bool visible, QObject* parent)
    : QObject(parent)
    , m_access(std::move(access))
    , m_inHouseCategoryName(kDefaultInHouseCategoryName)
    , m_scrollIdleTimer(new OneShotTimer(this))
    , m_live(*this, this, std::move(restaurant), visible,
             {QStringLiteral("kobu-menu-realtime-"),
              {QStringLiteral("menu_categories"), QStringLiteral("menu_items"), QStringLiteral("menu_variants"),
               QStringLiteral("menu_inventory_recipes"), QStringLiteral("inventory_items"),
               QStringLiteral("restaurant_branding")},
              kMenuTag, QStringLiteral("Loading menu..."), QStringLiteral("Loading menu..."),
              QStringLiteral("Menu loaded."), QStringLiteral("Could not load menu: ")})
    , m_itemActions(new MenuItemQuickActions(*this))
    , m_categoryEditor(new MenuCategoryEditor(*this))
    , m_inHouseFacility(new InHouseFacilityEditor(*this))
    , m_newItemForm(new NewMenuItemForm(*this))
    , m_imageUploader(new MenuImageUploader(*this))
    , m_variantEditor(new MenuVariantEditor(*this))
    , m_itemEditor(new MenuItemEditor(*this))
    , m_csvImporter(new SmartCsvImporter(*this))
{
    connect(m_scrollIdleTimer, &OneShotTimer::timeout, this, &AdminMenuTabState::onScrollIdle);
}

AdminMenuTabState::~AdminMenuTabState()
{
    // The timer is a child object and is deleted in the QObject base destructor, after m_live is
    // gone. Stopping it first keeps a late timeout from reaching onScrollIdle().
    m_scrollIdleTimer->stop();
}

void AdminMenuTabState::start()
{
    m_live.start();
}

void AdminMenuTabState::setInputs(const RestaurantSummary& restaurant, const UserAccess& access, bool visible)
{
    // Access goes in before m_live is updated, so a menuReads() call made during that update
    // already judges canEditMenu() by the new rights.
    m_access = access;
    m_live.setInputs(restaurant, visible);
    emit changed();
}

void AdminMenuTabState::forgetRestaurant()
{
    // Another restaurant's menu is never shown under this one's name, and
    // its actions still under way hold nothing here.
    m_brandingName.clear();
    m_brandingLogo.clear();
    m_categories.clear();
    m_menuItems.clear();
    m_inventoryItems.clear();
    m_velorRecipes.clear();
    m_velorLines = MenuVelorLines({});
    m_inHouseCategoryName = kDefaultInHouseCategoryName;
    m_inHouseFacility->setCategoryNameInput(kDefaultInHouseCategoryName);
    // The flags are dropped here because an action begun for the former restaurant leaves without
    // clearing them; see the early returns in runExportMenuCsv(). Left set, they would keep the
    // new restaurant's tab busy.
    m_saving = false;
    m_uploadingImage = false;
    m_exportingCsv = false;
    m_importingCsv = false;
}

bool AdminMenuTabState::canEditMenu() const
{
    return m_access.canEditMenu(restaurant());
}

// Wider than canEditMenu(): a cook of this restaurant may work on items that exist, while
// exporting and the recipe reads stay with menu editors.
bool AdminMenuTabState::canManageExistingMenuItems() const
{
    return canEditMenu() || m_access.isCookForRestaurant(restaurant().id);
}

bool AdminMenuTabState::hideMenuPrices() const
{
    return m_access.isCookForRestaurant(restaurant().id);
}

bool AdminMenuTabState::canConfigureVelor() const
{
    return m_access.canManageStockLedger(restaurant());
}

QString AdminMenuTabState::displayRestaurantName() const
{
    // A branding name made of blanks counts as none: "  " trims to empty and the restaurant's own
    // name is used.
    const QString branding = m_brandingName.trimmed();
    return branding.isEmpty() ? restaurant().name : branding;
}

QStringList AdminMenuTabState::categoryNames() const
{
    return menuCategoryNames(m_categories, m_menuItems, m_inHouseCategoryName);
}

QStringList AdminMenuTabState::regularCategoryNames() const
{
    return regularMenuCategoryNames(categoryNames(), m_inHouseCategoryName);
}

QList<MenuCategoryGroup> AdminMenuTabState::categoryGroups() const
{
    return menuCategoryGroups(categoryNames(), m_menuItems);
}

bool AdminMenuTabState::showStockMarkerForMenuItem(const MenuItemSummary& item) const
{
    return kobu::showStockMarkerForMenuItem(item, m_inHouseCategoryName);
}

QString AdminMenuTabState::velorStatusFor(const MenuItemSummary& item) const
{
    // Recipes are fetched only for menu editors (see menuReads()), so for anyone else the mapping
    // is unknown and no status is given. Items without stock tracking have none either.
    if (!canEditMenu() || !item.stock_enabled)
        return {};
    return m_velorLines.mapped(item) ? QStringLiteral("Velor mapped") : QStringLiteral("Velor unmapped");
}

// ---- shell ----

QCoro::Task<> AdminMenuTabState::refreshFromShell()
{
    // A hidden tab is only marked stale and loads nothing now. A visible one does a light load
    // that reports its failure, since the user asked for it.
    if (m_live.markStaleIfHidden())
        co_return;
    co_await loadMenu(true, true);
}

void AdminMenuTabState::resetToMainPageFromFooter()
{
    // Returning early on the main page avoids a needless view switch, which would raise the switch
    // count and notify the view.
    if (m_currentView == QLatin1String("list"))
        return;
    showView(QStringLiteral("list"), -1, QString());
}

void AdminMenuTabState::handleShellBackButton()
{
    if (m_currentView != QLatin1String("list"))
        handleMenuInternalBack();
}

// ---- inner views ----

void AdminMenuTabState::showView(const QString& view, int direction, const QString& openCategory)
{
    // All four fields are set before anyone is told, so listeners see a consistent view. Direction
    // is 1 when going deeper and -1 when going back. The count rises on each call, even when the
    // view key stays the same, as when one category is opened after another.
    m_viewDirection = direction;
    ++m_viewSwitchCount;
    m_currentView = view;
    m_openCategoryName = openCategory;
    emit changed();
    if (m_viewChanged)
        m_viewChanged();
}

void AdminMenuTabState::openExistingMenuCategoriesView()
{
    showView(QStringLiteral("categories"), 1, QString());
}

void AdminMenuTabState::openExistingMenuCategoryItemsView(const QString& categoryName)
{
    showView(QStringLiteral("categoryItems"), 1, categoryName);
}

void AdminMenuTabState::openMenuToolView()
{
    showView(QStringLiteral("inHouseFacility"), 1, QString());
}

void AdminMenuTabState::closeExistingMenuCategoryItemsView()
{
    // The open category's name is kept on the way back to the category list; the other ways back
    // clear it.
    showView(QStringLiteral("categories"), -1, m_openCategoryName);
}

void AdminMenuTabState::closeExistingMenuCategoriesView()
{
    showView(QStringLiteral("list"), -1, QString());
}

void AdminMenuTabState::closeMenuToolView()
{
    showView(QStringLiteral("list"), -1, QString());
}

void AdminMenuTabState::handleMenuInternalBack()
{
    // Goes up one level at a time: "categoryItems" leads to "categories", and that to "list". On
    // "list" nothing matches and nothing happens.
    if (m_currentView == QLatin1String("categoryItems"))
        closeExistingMenuCategoryItemsView();
    else if (m_currentView == QLatin1String("categories"))
        closeExistingMenuCategoriesView();
    else if (m_currentView == QLatin1String("inHouseFacility"))
        closeMenuToolView();
}

// ---- loading ----

QCoro::Task<> AdminMenuTabState::loadMenu(bool lightRefresh, bool announceFailure)
{
    return m_live.load(lightRefresh, announceFailure);
}

MenuSnapshotReads AdminMenuTabState::menuReads() const
{
    MenuSnapshotReads reads;
    // Asking for recipes only with edit rights matches velorStatusFor(), the reader that needs
    // them for its status.
    reads.recipes = canEditMenu();
    return reads;
}

void AdminMenuTabState::applyMenu(MenuSnapshot snapshot, bool fullLoad)
{
    m_brandingLogo = std::move(snapshot.brandingLogo);
    m_brandingName = std::move(snapshot.brandingName);
    m_categories = std::move(snapshot.categories);
    m_menuItems = std::move(snapshot.items);
    m_inventoryItems = std::move(snapshot.inventoryItems);
    m_velorRecipes = std::move(snapshot.velorRecipes);
    // The lookup is derived from the recipes, so it is rebuilt whenever they are replaced;
    // otherwise the mapped status would describe the previous load.
    m_velorLines = MenuVelorLines(m_velorRecipes);
    m_inHouseCategoryName = std::move(snapshot.inHouseCategoryName);
    // A light refresh updates the name but leaves the in-house tool's input field alone, so text
    // being typed there is not overwritten in the background.
    if (fullLoad)
        m_inHouseFacility->setCategoryNameInput(m_inHouseCategoryName);
}

bool AdminMenuTabState::busyWithOwnWork() const
{
    // A running load counts as busy too, as do saving, uploading, exporting and importing.
    return m_live.loads().isRunning() || m_saving || m_uploadingImage || m_exportingCsv || m_importingCsv;
}

void AdminMenuTabState::lightRefreshMenu()
{
    runDetached(m_live.lightRefresh(), kMenuTag);
}

void AdminMenuTabState::syncMenuRealtimeSubscription()
{
    m_live.syncChannel();
}

void AdminMenuTabState::handleMenuRealtimeChange()
{
    m_live.handleChange();
}

void AdminMenuTabState::handleMenuScrollActivity()
{
    // Each movement holds refreshes and starts the idle wait again. With movements at 0, 100 and
    // 200 ms, the hold is released at about 460 ms, 260 ms after the last one.
    m_live.holdRefreshes();
    m_scrollIdleTimer->start(kScrollIdleMs);
}

void AdminMenuTabState::onScrollIdle()
{
    m_live.releaseRefreshes();
}

// ---- category cards ----

void AdminMenuTabState::requestRenameCategory(const QString& name)
{
    // Both names are normalized before comparing, so a differently written form of the in-house
    // name is caught as well. The refusal comes before the editor is started.
    if (normalizeCategoryName(name) == normalizeCategoryName(m_inHouseCategoryName)) {
        showSnack(QStringLiteral("Use Add In House Facility to rename the fixed in-house category."), true);
        return;
    }
    runDetached(m_categoryEditor->renameCategory(name), kMenuTag);
}

void AdminMenuTabState::requestDeleteCategory(const QString& name)
{
    if (normalizeCategoryName(name) == normalizeCategoryName(m_inHouseCategoryName)) {
        showSnack(QStringLiteral("The fixed in-house category cannot be deleted."), true);
        return;
    }
    runDetached(m_categoryEditor->deleteCategory(name), kMenuTag);
}

void AdminMenuTabState::requestToggleAvailability(const MenuItemSummary& item)
{
    runDetached(m_itemActions->toggleAvailability(item), kMenuTag);
}

void AdminMenuTabState::requestDeleteItem(const MenuItemSummary& item)
{
    runDetached(m_itemActions->deleteItem(item), kMenuTag);
}

void AdminMenuTabState::requestAddMenuItem()
{
    runDetached(m_itemActions->openAddMenuItemDialog(), kMenuTag);
}

// ---- the CSV tools and the item edit sheet ----

void AdminMenuTabState::exportMenuCsv()
{
    if (!canEditMenu() || m_exportingCsv || m_importingCsv)
        return;
    // Set before the task starts, so a second press is refused by the check above while the save
    // dialog is open.
    m_exportingCsv = true;
    emit changed();
    runDetached(runExportMenuCsv(), kMenuTag);
}

QCoro::Task<> AdminMenuTabState::runExportMenuCsv()
{
    // Remembers which restaurant the export began for. The save dialog may stay open for long, and
    // after each wait current() tells whether the result still concerns this tab.
    const RestaurantAction action(*this);
    try {
        const QList<QStringList> rows = menuCsvRows(m_menuItems, m_inHouseCategoryName);
        // The first row is the header, so a single row means that no regular item was left to
        // export.
        if (rows.size() <= 1) {
            showSnack(QStringLiteral("No regular menu items available to export."), true);
        } else {
            const QByteArray bytes = menuCsvBytes(rows);
            const QString name = menuCsvFileName(displayRestaurantName(), clock().nowLocal());
            auto saving = fileSaver().saveFile(QStringLiteral("Export Kobu Menu CSV"), name, QStringLiteral("csv"), bytes);
            const std::optional<QString> path = co_await std::move(saving);
            // Leaves without touching m_exportingCsv: forgetRestaurant() has already cleared it,
            // and by now it may belong to an export of the new restaurant.
            if (!action.current())
                co_return;
            showSnack(path ? QStringLiteral("Menu CSV exported.") : QStringLiteral("CSV export cancelled."));
        }
    } catch (const std::exception& error) {
        if (action.current())
            showSnack(QStringLiteral("Could not export CSV: ") + cleanSupabaseErrorText(error), true);
    }
    if (!action.current())
        co_return;
    // Reached after success, cancellation, an empty menu and failure alike. The flag must fall
    // before the pending refresh is settled, because busyWithOwnWork() would still answer true
    // otherwise.
    m_exportingCsv = false;
    emit changed();
    m_live.settlePendingRefresh();
}

void AdminMenuTabState::startSmartCsvImport()
{
    runDetached(m_csvImporter->startSmartCsvImport(), kMenuTag);
}

SmartMenuCsvContext AdminMenuTabState::smartCsvContext() const
{
    SmartMenuCsvContext context;
    context.inHouseCategoryName = m_inHouseCategoryName;
    for (const MenuItemSummary& item : m_menuItems) {
        // In-house items are left out, so an imported row is never matched against one of them.
        // The key joins category and name, which lets the same item name exist in two categories.
        if (!isInHouseMenuItem(item, m_inHouseCategoryName))
            context.existingKeys.insert(csvItemKey(item.category, item.name));
    }
    return context;
}

void AdminMenuTabState::openEditSheet(const MenuItemSummary& item)
{
    if (canManageExistingMenuItems())
        runDetached(m_itemEditor->openEditSheet(item), kMenuTag);
}

// ---- for the helpers ----

void AdminMenuTabState::setSaving(bool saving)
{
    // Clearing the flag comes first, then the signal, then the refresh that waited for the save;
    // turning it on settles nothing.
    m_saving = saving;
    emit changed();
    if (!saving)
        m_live.settlePendingRefresh();
}

void AdminMenuTabState::setUploadingImage(bool uploading)
{
    m_uploadingImage = uploading;
    emit changed();
}

void AdminMenuTabState::setImportingCsv(bool importing)
{
    m_importingCsv = importing;
    emit changed();
    if (!importing)
        m_live.settlePendingRefresh();
}

void AdminMenuTabState::setStatusText(const QString& text)
{
    m_live.setStatusText(text);
    emit changed();
}

void AdminMenuTabState::replaceMenuItems(QList<MenuItemSummary> items)
{
    m_menuItems = std::move(items);
    emit changed();
}

void AdminMenuTabState::replaceCategories(QList<MenuCategorySummary> categories)
{
    m_categories = std::move(categories);
    emit changed();
}

void AdminMenuTabState::setInHouseCategoryName(const QString& name)
{
    // Also overwrites the in-house tool's input, unlike a light refresh. No changed() is emitted
    // here, so the caller announces the new name, for example through notifyChanged().
    m_inHouseCategoryName = name;
    m_inHouseFacility->setCategoryNameInput(name);
}

void AdminMenuTabState::showSnack(const QString& message, bool isError)
{
    emit snackRequested(message, isError);
}

} // namespace kobu
