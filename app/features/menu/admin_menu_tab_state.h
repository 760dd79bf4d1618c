#pragma once

#include "app/features/menu/menu_item_edit_changes.h"
#include "app/features/menu/menu_lists.h"
#include "app/shared/menu/live_menu.h"
#include "app/shared/menu/menu_snapshot.h"
#include "app/features/menu/smart_menu_csv.h"
#include "app/shared/models/user_access.h"

#include <QObject>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace kobu {

class InHouseFacilityEditor;
class MenuCategoryEditor;
class MenuImageUploader;
class MenuItemEditSheetState;
class MenuItemEditor;
class MenuItemQuickActions;
class MenuVariantEditor;
class NewMenuItemForm;
class OneShotTimer;
class RealtimeChannel;
class SmartCsvImporter;

// What the Menu tab asks of the person at the screen. The view answers with
// dialogs; tests may answer directly.
class MenuTabPrompts {
public:
    virtual ~MenuTabPrompts() = default;
    // True only when the user pressed "Delete".
    virtual QCoro::Task<bool> confirmDelete(QString title, QString message) = 0;
    // The new name as typed; nullopt when cancelled.
    virtual QCoro::Task<std::optional<QString>> askCategoryName(QString currentName) = 0;
    // Opens the add-item dialog and returns once it has closed.
    virtual QCoro::Task<> showAddMenuItemDialog() = 0;
    // Shows the item edit sheet over the sheet state; nullopt when dismissed.
    virtual QCoro::Task<std::optional<MenuItemEditResult>> showEditSheet(MenuItemEditSheetState* sheet);
    // The Smart CSV import's confirmation; nullopt when cancelled.
    virtual QCoro::Task<std::optional<SmartMenuCsvImportMode>> confirmSmartCsvImport(SmartMenuCsvParseResult keep,
                                                                                     SmartMenuCsvParseResult replace);
};

// The Menu tab without widgets: the loaded menu kept live through the
// restaurant's menu channel while the tab is visible, the inner view shown,
// and the tab's busy flags. Item actions, category management and the
// in-house tool are its three helpers. Emits changed() after every change.
class AdminMenuTabState : public QObject, private LiveMenuTab {
    Q_OBJECT
public:
    static constexpr int kScrollIdleMs = 260;

    AdminMenuTabState(RestaurantSummary restaurant, UserAccess access, bool visible, QObject* parent = nullptr);
    ~AdminMenuTabState() override;

    void setViewChangedCallback(std::function<void()> callback) { m_viewChanged = std::move(callback); }
    void setPrompts(MenuTabPrompts* prompts) { m_prompts = prompts; }
    MenuTabPrompts* prompts() const { return m_prompts; }
    // The first show: the live channel (while visible), then a full load.
    void start();
    // Inputs from the shell: visibility first, then the restaurant.
    void setInputs(const RestaurantSummary& restaurant, const UserAccess& access, bool visible);

    const RestaurantSummary& restaurant() const { return m_live.restaurant(); }
    const UserAccess& access() const { return m_access; }
    bool isVisible() const { return m_live.isVisible(); }
    const QList<MenuCategorySummary>& categories() const { return m_categories; }
    const QList<MenuItemSummary>& menuItems() const { return m_menuItems; }
    const QList<InventoryItemSummary>& inventoryItems() const { return m_inventoryItems; }
    const QList<MenuInventoryRecipeSummary>& velorRecipes() const { return m_velorRecipes; }
    const QString& brandingLogo() const { return m_brandingLogo; }
    const QString& brandingName() const { return m_brandingName; }
    const QString& inHouseCategoryName() const { return m_inHouseCategoryName; }
    const QString& currentView() const { return m_currentView; }
    const QString& openCategoryName() const { return m_openCategoryName; }
    int viewDirection() const { return m_viewDirection; }
    int viewSwitchCount() const { return m_viewSwitchCount; }
    const QString& statusText() const { return m_live.statusText(); }
    bool isLoading() const { return m_live.isLoading(); }
    bool isSaving() const { return m_saving; }
    bool isUploadingImage() const { return m_uploadingImage; }
    bool isExportingCsv() const { return m_exportingCsv; }
    bool isImportingCsv() const { return m_importingCsv; }
    bool isRefreshingMenu() const { return m_live.isLightRefreshRunning(); }
    bool isScrollActive() const { return m_live.isHeld(); }
    bool isRefreshAfterScroll() const { return m_live.isRefreshAfterHold(); }
    bool isMenuStale() const { return m_live.isStale(); }
    RealtimeChannel* menuChannel() const { return m_live.channel(); }
    // Loads started so far; each carries its number as its tag.
    quint64 loadCount() const { return m_live.loads().count(); }
    bool isLoadRunning() const { return m_live.loads().isRunning(); }

    bool canEditMenu() const;
    bool canManageExistingMenuItems() const;
    bool hideMenuPrices() const;
    bool canConfigureVelor() const;
    QString displayRestaurantName() const;

    // The lists every view reads, from the loaded menu.
    QStringList categoryNames() const;
    QStringList regularCategoryNames() const;
    QList<MenuCategoryGroup> categoryGroups() const;
    bool showStockMarkerForMenuItem(const MenuItemSummary& item) const;
    // "Velor mapped", "Velor unmapped", or empty where no status applies.
    QString velorStatusFor(const MenuItemSummary& item) const;

    // The shell's side.
    QCoro::Task<> refreshFromShell();
    void resetToMainPageFromFooter();
    void handleShellBackButton();
    bool hasInnerPage() const { return m_currentView != QLatin1String("list"); }

    // Inner views.
    void openExistingMenuCategoriesView();
    void openExistingMenuCategoryItemsView(const QString& categoryName);
    void openMenuToolView();
    void closeExistingMenuCategoryItemsView();
    void closeExistingMenuCategoriesView();
    void closeMenuToolView();
    void handleMenuInternalBack();

    // Loading and the live refresh. A load never fails its caller; it
    // applies unless a newer one was applied first. A light load fails
    // quietly unless announceFailure (the user asked for it).
    QCoro::Task<> loadMenu(bool lightRefresh = false, bool announceFailure = false);
    void lightRefreshMenu();
    void syncMenuRealtimeSubscription();
    void handleMenuRealtimeChange();
    // Every movement of the main list; changes wait for it to rest.
    void handleMenuScrollActivity();

    MenuItemQuickActions& itemActions() const { return *m_itemActions; }
    MenuCategoryEditor& categoryEditor() const { return *m_categoryEditor; }
    InHouseFacilityEditor& inHouseFacility() const { return *m_inHouseFacility; }
    NewMenuItemForm& newItemForm() const { return *m_newItemForm; }
    MenuImageUploader& imageUploader() const { return *m_imageUploader; }
    MenuVariantEditor& variantEditor() const { return *m_variantEditor; }
    MenuItemEditor& itemEditor() const { return *m_itemEditor; }
    SmartCsvImporter& csvImporter() const { return *m_csvImporter; }
    // What a menu file is compared with: the regular items' keys.
    SmartMenuCsvContext smartCsvContext() const;

    // What the cards start without waiting. The in-house category is
    // renamed only by its own tool and never deleted.
    void requestRenameCategory(const QString& name);
    void requestDeleteCategory(const QString& name);
    void requestToggleAvailability(const MenuItemSummary& item);
    void requestDeleteItem(const MenuItemSummary& item);
    void requestAddMenuItem();

    // The Menu Manager card's CSV tools and the item edit sheet.
    void exportMenuCsv();
    void startSmartCsvImport();
    void openEditSheet(const MenuItemSummary& item);

    // For the helpers: the shared busy flag and whole-list replacements.
    void setSaving(bool saving);
    void setUploadingImage(bool uploading);
    void setImportingCsv(bool importing);
    void setStatusText(const QString& text);
    void replaceMenuItems(QList<MenuItemSummary> items);
    void replaceCategories(QList<MenuCategorySummary> categories);
    void setInHouseCategoryName(const QString& name);
    void showSnack(const QString& message, bool isError = false);
    void notifyChanged() { emit changed(); }

signals:
    void changed();
    void snackRequested(const QString& message, bool isError);

private:
    // LiveMenuTab
    MenuSnapshotReads menuReads() const override;
    void applyMenu(MenuSnapshot snapshot, bool fullLoad) override;
    bool holdsMenu() const override { return !m_menuItems.isEmpty(); }
    void forgetRestaurant() override;
    bool busyWithOwnWork() const override;
    void showLoadFailure(const QString& message) override { showSnack(message, true); }
    void menuStateChanged() override { emit changed(); }

    void showView(const QString& view, int direction, const QString& openCategory);
    void onScrollIdle();
    QCoro::Task<> runExportMenuCsv();

    UserAccess m_access;
    std::function<void()> m_viewChanged;
    MenuTabPrompts* m_prompts = nullptr;

    QList<MenuCategorySummary> m_categories;
    QList<MenuItemSummary> m_menuItems;
    QList<InventoryItemSummary> m_inventoryItems;
    QList<MenuInventoryRecipeSummary> m_velorRecipes;
    MenuVelorLines m_velorLines{{}};
    QString m_brandingLogo;
    QString m_brandingName;
    QString m_inHouseCategoryName;
    QString m_currentView = QStringLiteral("list");
    QString m_openCategoryName;
    int m_viewDirection = 1;
    int m_viewSwitchCount = 0;
    bool m_saving = false;
    bool m_uploadingImage = false;
    bool m_exportingCsv = false;
    bool m_importingCsv = false;
    OneShotTimer* m_scrollIdleTimer;
    // The restaurant, its loads, their status and the menu channel.
    LiveMenu m_live;

    MenuItemQuickActions* m_itemActions;
    MenuCategoryEditor* m_categoryEditor;
    InHouseFacilityEditor* m_inHouseFacility;
    NewMenuItemForm* m_newItemForm;
    MenuImageUploader* m_imageUploader;
    MenuVariantEditor* m_variantEditor;
    MenuItemEditor* m_itemEditor;
    SmartCsvImporter* m_csvImporter;
};

} // namespace kobu
