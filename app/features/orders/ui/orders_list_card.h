#pragma once

#include "app/shared/models/order_summary.h"
#include "app/shared/widgets/card_frame.h"

#include <functional>

namespace kobu {

enum class OrderPdfDocumentType;
class OrderDocumentMenuButton;
class KobuDrawnButtonRow;
class KobuKeptHeightLayout;

struct OrdersListCardActions {
    bool busy = false;
    bool canOwnerTab = false;
    // Call and chat buttons beside the customer's phone.
    bool canContact = false;
    // What the order's bill asks (`OrdersTabState::billFor`).
    double total = 0;
    std::function<void()> onOpen;
    std::function<bool(const QString&)> canUseStatusAction;
    std::function<bool(const OrderSummary&, const QString&)> canPressStatusAction;
    std::function<void(const OrderSummary&, const QString&)> onStatus;
    std::function<void(const OrderSummary&)> onOwnerTab;
    // ---- document menus ----
    bool canPrint = false;
    bool canShare = false;
    std::function<bool(OrderPdfDocumentType)> canPrintDocumentType;
    std::function<void(OrderPdfDocumentType)> onPrint;
    std::function<void(OrderPdfDocumentType)> onShare;
    // ---- end of document menus ----
};

// One order of the list: its number, stage, customer and total, and the
// buttons that move it on. A click anywhere but a button opens the order.
class OrdersListCard : public KobuCardFrame {
    Q_OBJECT
public:
    OrdersListCard(const OrderSummary& order, OrdersListCardActions actions, QWidget* parent = nullptr);

    const OrderSummary& order() const { return m_order; }
    // While another action runs every button and menu is shut.
    void setBusy(bool busy);
    // The status and owner-tab buttons.
    KobuDrawnButtonRow* statusButtons() const { return m_statusButtons; }
    // The "Print" or "Share" document menu, or null when not shown.
    OrderDocumentMenuButton* documentMenu(const QString& label) const;

protected:
    void applyTheme() override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    OrderSummary m_order;
    OrdersListCardActions m_actions;
    KobuKeptHeightLayout* m_layout = nullptr;
    KobuDrawnButtonRow* m_statusButtons = nullptr;
    QList<OrderDocumentMenuButton*> m_documentMenus;
};

} // namespace kobu
