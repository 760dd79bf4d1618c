#pragma once

#include "app/features/pos/pos_tab_state.h"
#include "app/features/pos/ui/pos_tab.h"
#include "tests/support/menu_tab_fixture.h"

#include <QStringList>

class QAbstractButton;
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

// The POS tab's state over the menu tables' fixture.
class PosFixture : public MenuTabFixture {
protected:
    void TearDown() override;

    // A started state for the role; returns once its first load ended.
    POSTabState& openTab(const QString& role = QStringLiteral("waiter"), bool visible = true);

    void setGst(bool enabled, double cgst = 50, double sgst = 50);
    void updateItem(const QString& itemId, const Row& patch);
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
    void type(QWidget* field, const QString& text);
    // Presses a button from inside the running event loop.
    void press(QAbstractButton* button);

    std::unique_ptr<POSTab> tab;
};

} // namespace kobu::test
