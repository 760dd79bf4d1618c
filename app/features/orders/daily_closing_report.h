#pragma once

#include "app/shared/bill/bill_tax.h"
#include "app/shared/bill/order_bill.h"
#include "app/shared/models/merged_order_summary.h"
#include "app/shared/models/order_summary.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

#include <QCoro/QCoroTask>

// One day's closing figures of a restaurant, read afresh from the store, and
// the printed and shared documents made of them.
namespace kobu {

struct GeneratedOrderPdf;

enum class DailyClosingReportAction { print, share };

struct DailyClosingTopItemRow {
    QString itemLabel;
    qint64 itemQuantity = 0;
    double itemRevenue = 0;
};

struct DailyClosingChannelRow {
    QString channelLabel;
    int channelOrderCount = 0;
    double channelTotal = 0;
};

struct DailyClosingReportSummary {
    QDateTime reportDate;
    QDateTime generatedAt;
    int activeOrderCount = 0;
    int completedOrderCount = 0;
    int paidOrderCount = 0;
    int unpaidOrderCount = 0;
    int cancelledOrderCount = 0;
    qint64 itemsSold = 0;
    double itemSubtotal = 0;
    bool gstEnabled = false;
    double gstTotal = 0;
    double cgstTotal = 0;
    double sgstTotal = 0;
    // The charges the receipts list past their main subtotal.
    double chargesTotal = 0;
    double deductionsTotal = 0;
    // What the receipts show as "Adjustment", so the breakdown adds up.
    double adjustmentTotal = 0;
    double netSales = 0;
    double cancelledValue = 0;
    double unpaidValue = 0;
    double upiCollected = 0;
    double cashCollected = 0;
    double otherCollected = 0;
    // Merged bills still asking for payment: none of their sources was
    // paid, cancelled, tabbed or edited after the merge.
    int mergedBillCount = 0;
    double mergedBillTotal = 0;
    // Per order type, in the order the types were first met.
    QList<QPair<QString, int>> channelOrderCounts;
    QList<QPair<QString, double>> channelTotals;
    QList<DailyClosingTopItemRow> topItems;
    QList<OrderSummary> unpaidOrders;
    QList<OrderSummary> cancelledOrders;

    bool showsGst() const { return gstEnabled && gstTotal > 0; }
    bool showsAdjustment() const { return adjustmentTotal <= -0.005 || adjustmentTotal >= 0.005; }
    double mainSubtotal() const;
    double totalCollected() const { return upiCollected + cashCollected + otherCollected; }
    // Largest total first.
    QList<DailyClosingChannelRow> channelRows() const;
};

// Orders on an owner tab count nowhere; merged bills are reported beside
// the orders, not inside any other figure. Every amount is what the order's
// bill asks (its lines prepared for the setting), so the sales breakdown
// adds up to the net sales. mergedSourcesGst: `mergedSourcesAutoGst`.
DailyClosingReportSummary createDailyClosingReportSummary(const KobuOrderBillGstSetting& setting,
                                                          const QList<MergedOrderSummary>& mergedBills,
                                                          const QList<OrderSummary>& orders, const QDateTime& day,
                                                          const QHash<QString, double>& mergedSourcesGst = {});

// Fails when the store cannot be read.
QCoro::Task<DailyClosingReportSummary> loadDailyClosingReportSummary(QString restaurantId, QDate day);

// restaurantName stands in when the branding names no restaurant.
QCoro::Task<GeneratedOrderPdf> buildDailyClosingReportPdf(QString restaurantId, QString restaurantName, QDate day);
// For the paper size the printer-settings notifier holds.
QCoro::Task<QByteArray> buildDailyClosingReportPrintBytes(QString restaurantId, QString restaurantName, QDate day);

} // namespace kobu
