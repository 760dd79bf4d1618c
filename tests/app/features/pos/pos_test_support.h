#pragma once

#include "app/features/pos/pos_tab_state.h"
#include "app/features/pos/ui/pos_tab.h"
#include "platform/preferences.h"
#include "tests/support/backend_fixture.h"

#include <QStringList>

class QDialog;

#include <deque>
#include <functional>
#include <memory>

namespace kobu::test {

// Answers the variant sheet with a script run while it is "open".
class ScriptedPosPrompts : public PosTabPrompts {
public:
    std::function<void(const MenuItemSummary&)> onSheet;
    int sheets = 0;
    QCoro::Task<> showVariantSheet(MenuItemSummary item) override;
};

// One restaurant with a signed-in member, a manual clock, in-memory
// preferences and seeding helpers for the menu tables.
class PosFixture : public BackendFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    UserAccess signInAs(const QString& role);
    RestaurantSummary restaurantSummary(const QString& id = {});
    // A started state for the role; returns once its first load ended.
    POSTabState& openTab(const QString& role = QStringLiteral("waiter"), bool visible = true);

    QString seedCategory(const QString& name, qint64 sortOrder = 1, bool active = true);
    QString seedItem(const QString& name, const QString& categoryId, double price = 100, qint64 stock = 10, const Row& extra = {});
    QString seedVariant(const QString& itemId, const QString& name, double price, bool available = true);
    void setGst(bool enabled, double cgst = 50, double sgst = 50);
    void updateItem(const QString& itemId, const Row& patch);
    Row storedItem(const QString& itemId);
    Rows storedOrders();
    Rows storedLines(const QString& orderId);
    Rows audits(const QString& action);
    const MenuItemSummary* shownItem(const QString& itemId) const;
    // Adds the item (or its variant) to the cart the way a card's button does.
    void add(const QString& itemId, const QString& variantId = {});
    void place();
    // Ends the open state's work and closes it.
    void closeTab();

    bool settle();
    bool waitUntil(const std::function<bool()>& condition);

    ManualClock* manualClock = nullptr;
    MemoryPreferences prefs;
    QString restaurantId;
    QString userId;
    // The state under test: the one openTab made, or the shown tab's.
    POSTabState* state = nullptr;
    std::unique_ptr<POSTabState> ownedState;
    ScriptedPosPrompts prompts;
    // Every message shown, in order; errors also in errors.
    QStringList snacks;
    QStringList errors;
};

// The whole POS tab shown offscreen and active, worked through its widgets.
class PosPageFixture : public PosFixture {
protected:
    void TearDown() override;

    POSTabState& showTab(const QString& role = QStringLiteral("waiter"), int width = 1200, int height = 900);
    // The visible widget of this type under the tab (or any window) named so.
    template <typename W>
    W* visible(const QString& objectName, QWidget* within = nullptr) const
    {
        for (W* widget : (within ? within : static_cast<QWidget*>(tab.get()))->template findChildren<W*>(objectName)) {
            if (widget->isVisible())
                return widget;
        }
        return nullptr;
    }
    void click(QWidget* widget);
    void type(QWidget* field, const QString& text);
    QDialog* waitForDialog(const QString& title);

    std::unique_ptr<POSTab> tab;
};

} // namespace kobu::test
