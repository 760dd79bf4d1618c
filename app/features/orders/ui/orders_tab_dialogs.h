/*
 * Implements the prompt interface the state asks through, which keeps the state free of any widget
 * code.
 */
#pragma once

#include "app/features/orders/orders_tab_state.h"

#include <QPointer>
#include <QWidget>

namespace kobu {

// The tab's questions answered with modal dialogs over the tab.
class OrdersTabDialogs : public OrdersTabPrompts {
public:
    explicit OrdersTabDialogs(QWidget* parent)
        : m_parent(parent)
    {
    }
    QCoro::Task<std::optional<QDate>> pickOrdersDate(QDate initial, QDate first, QDate last) override;
    QCoro::Task<std::optional<QString>> askCancelPasscode() override;
    QCoro::Task<std::optional<Row>> pickOwner(Rows owners) override;
    QCoro::Task<bool> confirmChangedMergedBill(QString message, QString confirmText) override;

private:
    // A guarded pointer that turns null once the widget is destroyed, so a later question gets a
    // null parent and not a dangling one.
    QPointer<QWidget> m_parent;
};

} // namespace kobu
