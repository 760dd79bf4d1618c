#pragma once

#include "app/features/pos/pos_bill.h"
#include "app/features/pos/pos_cart.h"
#include "app/features/pos/pos_menu.h"
#include "app/shared/models/user_access.h"
#include "app/shared/menu/live_menu.h"

#include <QHash>
#include <QObject>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace kobu {

class OneShotTimer;
class RealtimeChannel;

// What the counter asks of the screen: the variant sheet of an item, which
// adds and removes through the state while it is open.
class PosTabPrompts {
public:
    virtual ~PosTabPrompts() = default;
    // Returns once the sheet has closed.
    virtual QCoro::Task<> showVariantSheet(MenuItemSummary item) = 0;
};

// The POS tab without widgets: the live menu, the cart, checkout's fields
// and bill, and placing the order. Views "menu" and "checkout". Emits
// changed() after every change; the message on screen is snackMessage().
class POSTabState : public QObject, private LiveMenuTab {
    Q_OBJECT
public:
    static constexpr int kSnackMs = 3000;

    POSTabState(RestaurantSummary restaurant, UserAccess access, bool visible, QObject* parent = nullptr);
    ~POSTabState() override;

    void setViewChangedCallback(std::function<void()> callback) { m_viewChanged = std::move(callback); }
    void setPrompts(PosTabPrompts* prompts) { m_prompts = prompts; }
    // The first show: the channel (while visible), then a full load.
    void start();
    // Inputs from the shell: visibility first, then the restaurant.
    void setInputs(const RestaurantSummary& restaurant, const UserAccess& access, bool visible);

    const RestaurantSummary& restaurant() const { return m_live.restaurant(); }
    const UserAccess& access() const { return m_access; }
    bool isVisible() const { return m_live.isVisible(); }
    QString displayRestaurantName() const;
    const QList<MenuItemSummary>& menuItems() const { return m_menuItems; }
    const QList<PosCartItem>& cartItems() const { return m_cartItems; }
    const QList<OrderChargeLine>& chargeLines() const { return m_chargeLines; }
    bool isLoading() const { return m_live.isLoading(); }
    bool isPlacingOrder() const { return m_placingOrder; }
    bool isLightRefreshRunning() const { return m_live.isLightRefreshRunning(); }
    bool isRefreshPending() const { return m_live.isStale(); }
    const QString& statusMessage() const { return m_live.statusText(); }
    const QString& selectedCategory() const { return m_selectedCategory; }
    const QString& currentView() const { return m_currentView; }
    int viewDirection() const { return m_viewDirection; }
    const QString& orderType() const { return m_orderType; }
    const QString& inHouseCategoryName() const { return m_inHouseCategoryName; }
    bool gstEnabled() const { return m_gst.enabled; }
    double cgstSplitPercent() const { return m_gst.cgstSplitPercent; }
    double sgstSplitPercent() const { return m_gst.sgstSplitPercent; }
    RealtimeChannel* realtimeChannel() const { return m_live.channel(); }
    quint64 loadCount() const { return m_live.loads().count(); }
    bool isLoadRunning() const { return m_live.loads().isRunning(); }

    // The message on screen; empty when none.
    const QString& snackMessage() const { return m_snackMessage; }
    bool snackIsError() const { return m_snackIsError; }

    // Text fields.
    const QString& searchText() const { return m_searchText; }
    const QString& orderName() const { return m_orderName; }
    const QString& phone() const { return m_phone; }
    const QString& address() const { return m_address; }
    const QString& discountLabel() const { return m_discountLabel; }
    const QString& discountPercentText() const { return m_discountPercentText; }
    const QString& flatDiscountLabel() const { return m_flatDiscountLabel; }
    const QString& flatDiscountText() const { return m_flatDiscountText; }
    void setSearchText(const QString& text);
    void setOrderName(const QString& text);
    void setPhone(const QString& text);
    void setAddress(const QString& text);
    void setDiscountLabel(const QString& text);
    void setDiscountPercentText(const QString& text);
    void setFlatDiscountLabel(const QString& text);
    void setFlatDiscountText(const QString& text);
    // Bumped whenever the fields are cleared, so views refill theirs.
    int fieldsGeneration() const { return m_fieldsGeneration; }

    // Browsing.
    QStringList categoryNames() const;
    QList<MenuItemSummary> filteredItems() const;
    bool isInHouseItem(const MenuItemSummary& item) const;
    bool isItemBlocked(const MenuItemSummary& item) const;
    qint64 cartQuantityForMenuItem(const QString& menuItemId) const;
    qint64 cartQuantityForKey(const QString& key) const;
    void selectCategory(const QString& name);
    void setOrderType(const QString& type);

    // The cart bar's figures, kept while it slides away empty.
    qint64 cartBarItemCount() const;
    double cartBarSubtotal() const;

    // The cart.
    QCoro::Task<> addMenuItemToCart(MenuItemSummary item);
    // Whether one more may go in (the item's stock as last loaded, shared
    // by its variants); a refusal is shown as an error message.
    bool validateCanAdd(const MenuItemSummary& item, const std::optional<QString>& itemName = std::nullopt);
    QCoro::Task<> openVariantSheet(MenuItemSummary item);
    void addVariantToCart(const MenuItemSummary& item, const MenuVariantSummary& variant);
    void increaseCartItem(const QString& key);
    void decreaseCartItem(const QString& key);
    double cgstPercentFor(double gstPercent) const;
    double sgstPercentFor(double gstPercent) const;

    // Charges and the bill.
    OrderChargeLine newChargeLine();
    void addChargeLine();
    void removeChargeLine(const QString& id);
    void updateChargeLine(const QString& id, std::optional<QString> label, std::optional<double> amount);
    // The charge amount as typed, kept so that placing can refuse it; the
    // line's amount follows it as the bill reads it.
    void setChargeAmountText(const QString& id, const QString& text);
    QString chargeAmountText(const OrderChargeLine& line) const;
    PosBill bill() const;

    // Views and the shell's side.
    void goToCheckout();
    void goBackToMenu();
    QCoro::Task<> refreshFromShell();
    void resetToMainPageFromFooter();
    void handleShellBackButton();
    bool hasInnerPage() const { return m_currentView != QLatin1String("menu"); }

    // Loading. A quiet load reports nothing unless announceFailure (the user
    // asked for it). A load applies unless a newer one was applied first.
    QCoro::Task<> loadMenu(bool quiet = false, bool announceFailure = false);
    QCoro::Task<> runLightRefresh(bool announceFailure = false);
    QCoro::Task<> refreshPos();
    void resetPosState(bool keepStatus);
    void syncRealtimeSubscription();
    void handleRealtimeChange();

    // Placing the order.
    QCoro::Task<> submitOrder();
    bool validateCartAgainstLatestStock(const QList<MenuItemSummary>& latest);

    void showSnack(const QString& message, bool isError = false);
    void hideSnack();

signals:
    void changed();
    // The message on screen changed.
    void snackChanged();
    // A typed number placing refused: the checkout field (by its object
    // name) and why.
    void fieldRefused(const QString& field, const QString& message);

private:
    // LiveMenuTab
    MenuSnapshotReads menuReads() const override { return posMenuReads(); }
    void applyMenu(MenuSnapshot snapshot, bool fullLoad) override;
    bool holdsMenu() const override { return !m_menuItems.isEmpty(); }
    void forgetRestaurant() override;
    bool busyWithOwnWork() const override { return m_placingOrder; }
    void showLoadFailure(const QString& message) override { showSnack(message, true); }
    void menuStateChanged() override { emit changed(); }

    void notifyViewChanged();
    void clearFields();
    void cartChanged();
    void addCartLine(const MenuItemSummary& item, const std::optional<MenuVariantSummary>& variant);
    const MenuItemSummary* latestItem(const QString& id) const;
    QCoro::Task<> placeOrder();
    // The cart's items read again and put in place of the held ones; a
    // failed read leaves the held ones. Gives the items as now known.
    QCoro::Task<QList<MenuItemSummary>> reloadItems(QStringList itemIds);
    void replaceItems(const QStringList& itemIds, const PosMenu& read);

    UserAccess m_access;
    std::function<void()> m_viewChanged;
    PosTabPrompts* m_prompts = nullptr;

    QString m_searchText;
    QString m_orderName;
    QString m_phone;
    QString m_address;
    QString m_discountLabel;
    QString m_discountPercentText;
    QString m_flatDiscountLabel;
    QString m_flatDiscountText;
    int m_fieldsGeneration = 0;

    QList<MenuItemSummary> m_menuItems;
    QList<PosCartItem> m_cartItems;
    QList<OrderChargeLine> m_chargeLines;
    QHash<QString, QString> m_chargeAmountTexts;
    bool m_placingOrder = false;
    QString m_brandingName;
    QString m_selectedCategory = QStringLiteral("All");
    QString m_currentView = QStringLiteral("menu");
    int m_viewDirection = 1;
    QString m_orderType = QStringLiteral("Dine In");
    QString m_inHouseCategoryName;
    qint64 m_chargeSequence = 1;
    QString m_snackMessage;
    bool m_snackIsError = false;
    OneShotTimer* m_snackTimer;
    qint64 m_lastCartItemCount = 0;
    double m_lastCartSubtotal = 0;
    KobuOrderBillGstSetting m_gst;
    // The restaurant, its loads, their status and the menu channel.
    LiveMenu m_live;
};

} // namespace kobu
