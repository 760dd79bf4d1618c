#pragma once

#include "app/features/pos/pos_tab_state.h"
#include "app/shared/widgets/themed_widget.h"

#include <functional>

namespace kobu {

class KobuDirectionalViewSwitcher;
class PosCheckoutPage;
class PosMenuPage;
class PosSnackOverlay;

// The POS tab as the shell hosts it: one state for the tab's life, the
// menu and checkout pages slid in by the view switcher, and its message.
class POSTab : public KobuThemedWidget, public PosTabPrompts {
    Q_OBJECT
public:
    using SelectRestaurant = std::function<void(const RestaurantSummary&)>;

    POSTab(RestaurantSummary restaurant, UserAccess access, SelectRestaurant selectRestaurant, bool visibleInShell,
           std::function<void()> viewChanged, QWidget* parent = nullptr);
    ~POSTab() override;

    void setInputs(const RestaurantSummary& restaurant, const UserAccess& access, bool visibleInShell);

    POSTabState* state() const { return m_state; }
    PosMenuPage* menuPage() const { return m_menuPage; }
    PosCheckoutPage* checkoutPage() const { return m_checkoutPage; }
    KobuDirectionalViewSwitcher* switcher() const { return m_switcher; }
    PosSnackOverlay* snackOverlay() const { return m_snack; }

    QCoro::Task<> showVariantSheet(MenuItemSummary item) override;

protected:
    void applyTheme() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showCurrentView();
    void showSnack();

    POSTabState* m_state;
    KobuDirectionalViewSwitcher* m_switcher;
    PosMenuPage* m_menuPage;
    PosCheckoutPage* m_checkoutPage;
    PosSnackOverlay* m_snack;
    bool m_layoutDesktop = true;
};

} // namespace kobu
