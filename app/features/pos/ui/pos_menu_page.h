#pragma once

#include "app/shared/models/menu_records.h"
#include "app/shared/models/restaurant_summary.h"
#include "app/features/pos/ui/pos_page.h"
#include "app/shared/widgets/card_frame.h"

#include <QWidget>

#include <functional>

class QLineEdit;
class QScrollArea;

namespace kobu {

class POSTabState;
class PosCartBar;

// One item of the counter's menu: picture, name, price, pills and the add
// button (the variant sheet for an item with variants).
class PosMenuItemCard : public KobuCardFrame {
    Q_OBJECT
public:
    PosMenuItemCard(const MenuItemSummary& item, bool inHouse, bool blocked, qint64 cartQuantity, bool desktop,
                    std::function<void()> onAdd, std::function<void()> onRemoveOne, QWidget* parent = nullptr);
    const MenuItemSummary& item() const { return m_item; }

protected:
    void applyTheme() override;
    void paintEvent(QPaintEvent* event) override;

private:
    MenuItemSummary m_item;
    bool m_inCart;
};

// The "menu" view: header, status, search, chips, the items and the cart bar.
class PosMenuPage : public PosPage {
    Q_OBJECT
public:
    using SelectRestaurant = std::function<void(const RestaurantSummary&)>;

    PosMenuPage(POSTabState* state, SelectRestaurant selectRestaurant, QWidget* parent = nullptr);

    QLineEdit* searchField() const { return m_search; }
    PosCartBar* cartBar() const { return m_cartBar; }

protected:
    QWidget* buildContent() override;
    void afterRebuild() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    SelectRestaurant m_selectRestaurant;
    QLineEdit* m_search = nullptr;
    PosCartBar* m_cartBar;
};

} // namespace kobu
