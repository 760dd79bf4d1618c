#pragma once

#include "app/shared/bill/bill_tax.h"
#include "app/shared/bill/order_bill.h"
#include "app/shared/models/merged_order_summary.h"
#include "app/shared/models/order_summary.h"
#include "app/shared/printer/escpos_generator.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

// A merged bill's kitchen ticket and receipt, printed and as PDFs. Receipts
// go source order by source order, then one merged total that counts the
// tax, charges and discount once.
namespace kobu {

struct GeneratedOrderPdf;
enum class OrderPdfDocumentType;

// The stored charges total as a "Charges" line; the part of it that was the
// sources' automatic GST becomes a GST line, so the tax is counted once.
// None when the total is not above 0.
QList<OrderChargeLine> mergedChargeLines(const MergedOrderSummary& bill, double autoGstInCharges = 0);
// The restaurant's setting with `enabled` saying whether the merged bill's
// lines were placed with GST (they stored their rates), whatever GST is
// today: the basis every merged document bills it on.
KobuOrderBillGstSetting mergedBillBasis(const MergedOrderSummary& bill, KobuOrderBillGstSetting setting);
// The merged bill as one order's bill: its subtotal, its charges (the
// sources' GST apart when the bill adds the lines' tax), its discount total
// and its stored grand total. The setting is its basis (mergedBillBasis; a
// kitchen ticket's adds no tax); billLines are its lines prepared for it.
OrderBill mergedOrderBill(const MergedOrderSummary& bill, const KobuOrderBillGstSetting& setting,
                          const QList<OrderItemSummary>& billLines, double sourcesAutoGst);
// The automatic GST lines each bill's source orders carried into its stored
// charges total, by merged bill id: as kept at the merge, or for bills
// merged before that, as the sources hold them now (read in one go; a
// failed read counts none).
QCoro::Task<QHash<QString, double>> mergedSourcesAutoGst(QString restaurantId, QList<MergedOrderSummary> bills);
// The same with the sources as read (by id) for the older bills.
QHash<QString, double> mergedSourcesAutoGstIn(const QList<MergedOrderSummary>& bills, const QHash<QString, OrderSummary>& sources);
// The source order numbers joined by ", ", or "-".
QString mergedSourceText(const MergedOrderSummary& bill);
// The sources to print: the stored ones, or the bill itself standing in.
QList<MergedSourceOrderSummary> mergedReceiptSources(const MergedOrderSummary& bill);
// The regular charges of the loaded order the source came from; none when
// that order is not loaded.
QList<OrderChargeLine> chargesForMergedSource(const MergedSourceOrderSummary& source,
                                              const QList<OrderSummary>& loadedOrders);

// One source's section of the printed merged receipt: its lines and what it
// charged at the merge (sourceBill), and its payment state now when known.
QByteArray escPosMergedSourceReceiptSectionBytes(int width, EscPosGenerator& generator, const MergedSourceOrderSummary& source,
                                                 const OrderBill& sourceBill, const QString& paymentText);
// For the paper size the printer-settings notifier holds. changedSources
// names the sources that changed after the merge (mergedSourceChangesText):
// a receipt then says so where its payment code would be, and carries none.
QCoro::Task<QByteArray> buildEscPosMergedOrderPrintBytes(MergedOrderSummary bill, OrderPdfDocumentType kind,
                                                         QString restaurantId, QString restaurantName,
                                                         QString changedSources = {});

QCoro::Task<GeneratedOrderPdf> buildThermalStyleMergedKotPdf(MergedOrderSummary bill, QString restaurantId,
                                                             QString restaurantName);
QCoro::Task<GeneratedOrderPdf> buildMergedOrderReceiptPdf(MergedOrderSummary bill, QList<OrderSummary> loadedOrders,
                                                          QString restaurantId, QString restaurantName,
                                                          QString changedSources = {});
QCoro::Task<GeneratedOrderPdf> buildMergedOrderPdf(MergedOrderSummary bill, OrderPdfDocumentType kind,
                                                   QList<OrderSummary> loadedOrders, QString restaurantId,
                                                   QString restaurantName, QString changedSources = {});

// The line a merged receipt carries in place of its payment code.
QString mergedChangedNotice(const QString& changedSources);

} // namespace kobu
