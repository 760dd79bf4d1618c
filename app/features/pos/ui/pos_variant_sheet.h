#pragma once

#include "app/shared/models/menu_records.h"

#include <QDialog>
#include <QPointer>

class QVBoxLayout;

namespace kobu {

class POSTabState;
class PosCartBar;

// Choosing variants of one item: each add or remove changes the tab's cart
// at once; the bar at the foot shows the whole cart and leads to checkout.
class PosVariantSheet : public QDialog {
    Q_OBJECT
public:
    PosVariantSheet(POSTabState* state, MenuItemSummary item, QWidget* parent);

    const MenuItemSummary& item() const { return m_item; }
    PosCartBar* cartBar() const { return m_cartBar; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();

    QPointer<POSTabState> m_state;
    MenuItemSummary m_item;
    QWidget* m_list;
    QVBoxLayout* m_listLayout;
    PosCartBar* m_cartBar;
};

} // namespace kobu
