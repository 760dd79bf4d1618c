#pragma once

#include "app/shared/bill/order_bill.h"
#include "app/shared/models/order_summary.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace kobu {

class KobuScrollPlace;
class OrdersTabState;

// The QR code of a text drawn locally, black on white with a quiet zone,
// scaled to about `side` pixels; a null image when it cannot be encoded.
QImage drawLocalQrCode(const QString& text, int side);

// One order in full: header, lines, stored bill, the payable UPI QR, and
// the actions the role may take. Redrawn from the state on every change.
class OrderDetailView : public QWidget {
    Q_OBJECT
public:
    OrderDetailView(OrdersTabState* state, QWidget* parent = nullptr);

    void rebuild();
    // The split payment's UPI part; nullopt when dismissed.
    QCoro::Task<std::optional<double>> askUpiAmount(QString initialText, double billTotal);

private:
    QWidget* buildContent();
    QWidget* buildHeaderCard(const OrderSummary& order, QWidget* parent);
    QWidget* buildDocumentButtons(const OrderSummary& order, QWidget* parent);
    QWidget* buildItemsPanel(const OrderSummary& order, QWidget* parent);
    QWidget* buildTotalsPanel(const OrderSummary& order, const OrderBill& bill, QWidget* parent);
    QWidget* buildUpiQrPanel(const OrderSummary& order, double amount, QWidget* parent);
    QWidget* buildOrderActions(const OrderSummary& order, QWidget* parent);
    QWidget* buildCompletionAndPayment(const OrderSummary& order, const QString& blockReason, QWidget* parent);
    QWidget* buildContactActions(const QString& phone, QWidget* parent);

    QCoro::Task<> fillUpiQrPanel(QPointer<QWidget> panel, QString restaurantId, QString payeeFallback, QString note,
                                 double amount);

    OrdersTabState* m_state;
    QScrollArea* m_scroll;
    KobuScrollPlace* m_place;
    QString m_scrollKey;
};

} // namespace kobu
