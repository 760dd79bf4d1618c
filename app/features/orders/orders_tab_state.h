#pragma once

#include "app/features/orders/merged_source_changes.h"
#include "app/shared/bill/order_bill.h"
#include "app/shared/models/merged_order_summary.h"
#include "app/shared/models/order_summary.h"
#include "app/shared/models/restaurant_summary.h"
#include "app/shared/models/user_access.h"
#include "app/shared/utils/restaurant_action.h"
#include "backend/client/types.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace kobu {

class OneShotTimer;
struct GeneratedOrderPdf;
enum class OrderPdfDocumentType;
enum class DailyClosingReportAction;
class RealtimeChannel;

// What the tab asks of the person at the screen. The view answers with
// dialogs; tests answer directly.
class OrdersTabPrompts {
public:
    virtual ~OrdersTabPrompts() = default;
    virtual QCoro::Task<std::optional<QDate>> pickOrdersDate(QDate initial, QDate first, QDate last) = 0;
    // The typed text, unfiltered; nullopt when dismissed.
    virtual QCoro::Task<std::optional<QString>> askCancelPasscode() = 0;
    virtual QCoro::Task<std::optional<Row>> pickOwner(Rows owners) = 0;
    // Whether to print or share a merged bill whose sources changed after
    // the merge; confirmText names the action ("Print Anyway").
    virtual QCoro::Task<bool> confirmChangedMergedBill(QString message, QString confirmText) = 0;
};

// The editor's text fields, kept by the state so they survive view changes.
struct OrderEditFields {
    QString chargeLabel;
    QString chargeAmount;
    QString percentDiscountLabel;
    QString percentDiscount;
    QString flatDiscountLabel;
    QString flatDiscount;

    bool operator==(const OrderEditFields&) const = default;
};

struct OrdersDayCounts {
    int active = 0;
    int pending = 0;
    int ready = 0;
};

// The first loaded order an alert names, by id or by number (with or
// without its "ORD-" prefix).
std::optional<OrderSummary> findOrderForNotification(const QList<OrderSummary>& orders, const QString& orderId,
                                                     const QString& orderNumber);
// "ORD-42" -> "42"; any other text trimmed as it is.
QString orderNumberWithoutPrefix(const QString& orderNumber);

// Everything the Orders tab loaded and does, without widgets: the day's
// orders kept live through the restaurant's change channel, the inner view
// shown, and the order actions. Emits changed() after every change.
class OrdersTabState : public QObject {
    Q_OBJECT
public:
    static constexpr int kRefreshDelayMs = 850;
    static constexpr int kQuietWindowMs = 2000;

    OrdersTabState(RestaurantSummary restaurant, UserAccess access, QObject* parent = nullptr);
    ~OrdersTabState() override;

    // Inputs from the shell. A restaurant with another id empties the tab
    // and loads that restaurant's today.
    void setRestaurant(const RestaurantSummary& restaurant);
    void setAccess(const UserAccess& access);
    void setViewChangedCallback(std::function<void()> callback) { m_viewChanged = std::move(callback); }
    void setPrompts(OrdersTabPrompts* prompts) { m_prompts = prompts; }
    // The first load of today, then the live channel.
    void start();

    const RestaurantSummary& restaurant() const { return m_restaurant; }
    const UserAccess& access() const { return m_access; }
    const QList<OrderSummary>& orders() const { return m_orders; }
    const QList<MergedOrderSummary>& mergedOrders() const { return m_mergedOrders; }
    const QList<OrderItemSummary>& editItems() const { return m_editItems; }
    const QList<OrderChargeLine>& editCharges() const { return m_editCharges; }
    const QStringList& selectedMergeOrderIds() const { return m_selectedMergeOrderIds; }
    const OrderEditFields& editFields() const { return m_editFields; }
    bool isLoading() const { return m_isLoading; }
    bool isSaving() const { return m_isSaving; }
    // A document job runs or waits its turn.
    bool isDocumentBusy() const { return m_documentJobs > 0; }
    std::optional<QDate> historyDate() const { return m_historyDate; }
    const QString& loadError() const { return m_loadError; }
    const QString& statusFilter() const { return m_statusFilter; }
    const QString& brandingName() const { return m_brandingName; }
    const QString& currentView() const { return m_currentView; }
    int viewOpenCount() const { return m_viewOpenCount; }
    int viewDirection() const { return m_viewDirection; }
    int editOpenCount() const { return m_editOpenCount; }
    std::optional<QString> selectedOrderId() const { return m_selectedOrderId; }
    std::optional<QString> editingOrderId() const { return m_editingOrderId; }
    std::optional<QDateTime> ignoreRealtimeUntil() const { return m_ignoreRealtimeUntil; }
    bool isRefreshPending() const;
    RealtimeChannel* ordersChannel() const;

    QString currentRole() const;
    bool isAdminOrManager() const;
    bool isWaiter() const;
    bool isCook() const;
    bool canUseOrderHistoryPicker() const;
    bool canUseOwnerTabs() const;
    QString displayRestaurantName() const;
    QDate activeOrdersDate() const;

    // A loaded order's bill as every surface of the tab shows it: the GST
    // setting and menu rates of the last load.
    OrderBill billFor(const OrderSummary& order) const;
    // The same for a loaded merged bill.
    OrderBill mergedBillFor(const MergedOrderSummary& bill) const;
    // A loaded merged bill's sources that changed after the merge, as the
    // last load found them.
    QList<MergedSourceChange> mergedSourceChangesOf(const QString& billId) const { return m_mergedSourceChanges.value(billId); }
    // The order editor may take the automatic GST line off only while the
    // bill adds no GST: otherwise the bill puts it back.
    bool canRemoveEditCharge(const OrderChargeLine& charge) const;

    QList<OrderSummary> filteredOrders() const;
    OrdersDayCounts dayCounts() const;
    void setStatusFilter(const QString& filter);

    // The shell's side.
    QCoro::Task<> refreshFromShell();
    void resetToMainPageFromFooter();
    void handleShellBackButton();
    QCoro::Task<> openOrderFromNotification(QString orderId, QString orderNumber);

    // Loading and the live refresh.
    QCoro::Task<> loadOrders(std::optional<QDate> overrideDate = std::nullopt, bool resetToToday = false);
    QCoro::Task<> loadOrdersAndSubscribe();
    QCoro::Task<> resetOrdersToToday();
    void subscribeToOrders();
    void scheduleOrdersRefresh();
    QCoro::Task<> openOrdersDatePicker();

    // Inner views.
    void openDetail(const OrderSummary& order);
    void closeDetail();
    void openEdit(const OrderSummary& order);
    void closeEdit();
    void openMergeView();
    void closeMergeView();
    void openMergedOrdersView();
    void closeMergedOrdersView();

    // The status workflow.
    bool canUseOrderStatusAction(const QString& target) const;
    bool canPressOrderStatusAction(const OrderSummary& order, const QString& target) const;
    QCoro::Task<> updateOrderStatus(OrderSummary order, QString target);
    QCoro::Task<> cancelOrderWithPasscode(OrderSummary order);

    // The owner tab.
    QCoro::Task<> openOwnerTabDialog(OrderSummary order);
    QCoro::Task<> markOrderAsOwnerTab(OrderSummary order, Row owner);

    void showSnack(const QString& message, bool isError = false);
    // At the field while a page shows it, else as the tab's message.
    void refuseField(const QString& field, const QString& message);

signals:
    void changed();
    void snackRequested(const QString& message, bool isError);
    // A typed value the editor refused: its field (by the object name the
    // edit page gives it) and why.
    void fieldRefused(const QString& field, const QString& message);

protected:
    // The KOT of an order just accepted while this device's auto-print
    // switch is on; printing itself belongs to the print flow.
    virtual QCoro::Task<> printKotOnAccept(OrderSummary acceptedOrder);

private:
    void notifyInternalViewChanged();
    void showView(const QString& view, int direction);
    // Drops what the tab holds of its restaurant: its day, bills and views.
    void forgetRestaurantFigures();
    void replaceOrder(const OrderSummary& updated);
    void beginQuietWindow();
    void endQuietWindow();
    void onQuietWindowEnded();
    void removeOrdersChannel();
    QCoro::Task<> refuseStaleWrite(QList<OrderSummary> previous);
    // A failed optimistic write: the list as it was before, and the message.
    void rollbackOptimisticWrite(const QList<OrderSummary>& previous, const QString& message);
    // The end of a write the tab was busy with: its failure said (unless
    // null) and the tab free again, while its restaurant is still shown.
    void endSaving(const RestaurantAction& action, const QString& failure);
    // The orders read again after a write; false when the action's
    // restaurant is no longer shown, before the reading or after it.
    QCoro::Task<bool> reloadWhileCurrent(RestaurantAction action);
    QCoro::Task<> autoPrintKotAfterAccept(OrderSummary acceptedOrder, RestaurantAction action);
    // Each entry names the restaurant its action started with.
    void recordStatusAudit(const RestaurantSummary& restaurant, const OrderSummary& order, const QString& previousStatus,
                           const QString& target) const;
    void recordCancelAudit(const RestaurantSummary& restaurant, const OrderSummary& order) const;
    void recordOwnerTabAudit(const RestaurantSummary& restaurant, const OrderSummary& order, const Row& owner, qint64 itemCount,
                             double tabTotal) const;

    RestaurantSummary m_restaurant;
    UserAccess m_access;
    std::function<void()> m_viewChanged;
    OrdersTabPrompts* m_prompts = nullptr;

    OrderEditFields m_editFields;
    QList<OrderSummary> m_orders;
    QList<MergedOrderSummary> m_mergedOrders;
    KobuOrderBillGstSetting m_billGstSetting;
    // The loaded orders' lines prepared for their bills, by order id.
    QHash<QString, QList<OrderItemSummary>> m_billLines;
    // The same for the merged bills, with the GST their sources stored.
    QHash<QString, QList<OrderItemSummary>> m_mergedBillLines;
    QHash<QString, double> m_mergedSourcesGst;
    QHash<QString, QList<MergedSourceChange>> m_mergedSourceChanges;
    QList<OrderItemSummary> m_editItems;
    QList<OrderChargeLine> m_editCharges;
    QStringList m_selectedMergeOrderIds;
    QPointer<RealtimeChannel> m_ordersChannel;
    OneShotTimer* m_ordersRefreshTimer;
    OneShotTimer* m_quietWindowTimer;
    std::optional<QDateTime> m_ignoreRealtimeUntil;
    bool m_droppedDuringQuietWindow = false;
    bool m_isLoading = true;
    bool m_isSaving = false;
    std::optional<QDate> m_historyDate;
    QString m_loadError;
    QString m_statusFilter = QStringLiteral("All");
    QString m_brandingName;
    QString m_currentView = QStringLiteral("list");
    int m_viewOpenCount = 0;
    int m_viewDirection = 1;
    int m_editOpenCount = 0;
    std::optional<QString> m_selectedOrderId;
    std::optional<QString> m_editingOrderId;
    // Only the newest load for the current restaurant is applied.
    quint64 m_loadSequence = 0;

    // ---- order detail: completion, payment and document requests ----
public:
    // Asks the UPI part of a split payment from its initial text; nullopt
    // when dismissed. Unset, the split is never written.
    using AmountPrompt = std::function<QCoro::Task<std::optional<double>>(QString initialText, double billTotal)>;
    void setAmountPrompt(AmountPrompt prompt) { m_amountPrompt = std::move(prompt); }
    // The selected order as last loaded, or none when it is gone.
    std::optional<OrderSummary> detailOrder() const;
    QCoro::Task<> completeOrder(OrderSummary order);
    QCoro::Task<> setPaymentMethod(OrderSummary order, QString method);
    QCoro::Task<std::optional<double>> askAmount(QString initialText, double billTotal);
    QCoro::Task<> markPaymentComplete(OrderSummary order);
    // The detail view's print/share menus ("kot" or "receipt", "print" or
    // "share"); the document flow overrides it.
    virtual void requestOrderDocument(const OrderSummary& order, const QString& kind, const QString& action);

private:
    // Marks the tab busy and reads the bill a payment is for, with the
    // restaurant the action started with; none when that is no longer shown.
    QCoro::Task<std::optional<OrderBill>> billWhileSaving(OrderSummary order, RestaurantAction action);
    void recordCompletionAudit(const RestaurantSummary& restaurant, const OrderSummary& order) const;
    void recordPaymentMethodAudit(const RestaurantSummary& restaurant, const OrderSummary& order, const QString& method,
                                  double upi, double cash) const;
    void recordPaymentCompletedAudit(const RestaurantSummary& restaurant, const OrderSummary& order, double total) const;
    AmountPrompt m_amountPrompt;
    // ---- end of order detail block ----

    // ---- Order documents: PDF share and thermal print (orders_tab_state_documents.cpp) ----
public:
    // Document jobs run one at a time, in the order asked: a request while
    // one runs waits its turn. Neither flow fails its caller; each reports
    // in the snack. A job whose restaurant is no longer shown when it gets
    // its turn does nothing.
    QCoro::Task<> shareOrderDocument(OrderSummary order, OrderPdfDocumentType kind);
    QCoro::Task<> printOrderDocument(OrderSummary order, OrderPdfDocumentType kind);
    bool canPrintOrderDocumentType(OrderPdfDocumentType kind) const;

private:
    // A document is made for the restaurant shown when it is asked for (the
    // builder gets that restaurant), and its audit entry is written under
    // that restaurant only once the document went out, while the tab exists.
    using PdfBuilder = std::function<QCoro::Task<GeneratedOrderPdf>(const RestaurantSummary&)>;
    using PrintBuilder = std::function<QCoro::Task<QByteArray>(const RestaurantSummary&)>;
    using DocumentAudit = std::function<void(const RestaurantSummary&)>;
    QCoro::Task<> shareGeneratedOrderPdf(PdfBuilder builder, DocumentAudit shared);
    QCoro::Task<> printEscPosOrderBytes(PrintBuilder builder, DocumentAudit printed);
    // inTurn tells whether the document went out.
    QCoro::Task<> sendDocument(std::function<QCoro::Task<bool>(RestaurantAction)> inTurn, DocumentAudit sent);
    // Runs the job once every document job asked before it has ended, and
    // only while its restaurant is still the one shown.
    QCoro::Task<bool> runDocumentJob(RestaurantAction action, std::function<QCoro::Task<bool>()> job);
    QCoro::Task<bool> sharePdfInTurn(RestaurantAction action, PdfBuilder builder);
    QCoro::Task<bool> printBytesInTurn(RestaurantAction action, PrintBuilder builder);
    // How a job ended, said while its restaurant is shown (sentText may be
    // empty); true when the document went out.
    bool sayDocumentOutcome(const RestaurantAction& action, const QString& failure, const QString& failedPrefix,
                            const QString& sentText);
    void recordDocumentAudit(const RestaurantSummary& restaurant, const OrderSummary& order, OrderPdfDocumentType kind,
                             bool printed) const;
    QFuture<void> m_documentJobsDone;
    int m_documentJobs = 0;

    // ---- Daily closing report and merged bills (orders_tab_state_merged.cpp) ----
public:
    // Admin and manager only; starts the print or share without waiting.
    void handleDailyClosingReportAction(DailyClosingReportAction action);
    QCoro::Task<> printDailyClosingReport();
    QCoro::Task<> shareDailyClosingReport();
    // Either flow reports its own outcome; the audit entry follows only a
    // document that went out.
    QCoro::Task<> printMergedOrderDocument(MergedOrderSummary bill, OrderPdfDocumentType kind);
    QCoro::Task<> shareMergedOrderDocument(MergedOrderSummary bill, OrderPdfDocumentType kind);

private:
    // The bill's sources that changed since the merge, read again now (the
    // last load's finding when they cannot be), and whether to go on: a
    // changed bill goes out only once the user said so.
    QCoro::Task<std::optional<QList<MergedSourceChange>>> mergedBillGoAhead(MergedOrderSummary bill, bool printing);
    void recordDailyClosingAudit(const RestaurantSummary& restaurant, QDate day, bool printed) const;
    void recordMergedDocumentAudit(const RestaurantSummary& restaurant, const MergedOrderSummary& bill, OrderPdfDocumentType kind,
                                   bool printed) const;
    // ---- end of daily closing report and merged bills block ----

    // ---- order editing and merging (orders_tab_state_editing.cpp, orders_tab_state_merging.cpp) ----
public:
    // The loaded order being edited, looked up afresh at every use.
    std::optional<OrderSummary> editingOrder() const;
    // redraw: the discount fields redraw the totals as they are typed.
    void setEditFields(const OrderEditFields& fields, bool redraw);
    void increaseEditItem(const QString& lineId);
    void decreaseEditItem(const QString& lineId);
    void removeEditItem(const QString& lineId);
    void addChargeLine();
    void removeChargeLine(const QString& chargeId);
    QCoro::Task<> saveEditedOrder();
    void requestSaveEditedOrder();

    QList<OrderSummary> mergeEligibleOrders() const;
    void toggleMergeOrder(const QString& orderId);
    QCoro::Task<> mergeSelectedOrdersIntoOne();
    void requestMergeSelectedOrders();

private:
    // The order's money columns and lines in one store step; false when the
    // order was changed elsewhere since it was loaded.
    QCoro::Task<bool> replaceOrderItems(QString restaurantId, OrderSummary loaded, QList<OrderItemSummary> lines, Row columns);
    // ---- end of order editing and merging ----
};

} // namespace kobu
