#pragma once

#include "app/shared/bill/bill_tax.h"
#include "app/shared/bill/order_bill.h"
#include "app/features/orders/order_documents.h"
#include "app/shared/printer/escpos_generator.h"

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

// An order's kitchen ticket and customer receipt as ESC/POS bytes for the
// paper size the printer-settings notifier holds.
namespace kobu {

QByteArray escPosReceiptItemsSectionBytes(int width, EscPosGenerator& generator, const QList<OrderItemSummary>& lines,
                                          const KobuBillTaxBreakdown& breakdown);
// The KOT's item table: header, one row per line (or the empty note), feed and cut.
QByteArray escPosKotItemsBlockBytes(EscPosGenerator& generator, const QList<OrderItemSummary>& items, int width);
// The foot every printed document ends with: "Powered by Kobu", our logo, feed and cut.
QCoro::Task<QByteArray> escPosKobuFooterBytes(EscPosGenerator& generator, QString paperSize);

// The bill's rows from "Main Subtotal" to "Grand Total"; a part of a larger
// bill (a merged receipt's source) ends with partTotalLabel instead, unruled.
QByteArray escPosBillTotalRowsBytes(EscPosGenerator& generator, int width, const OrderBill& bill,
                                    const QString& partTotalLabel = {});

QByteArray escPosReceiptTaxGroupSectionBytes(int width, EscPosGenerator& generator, const KobuBillTaxGroup& group);

// The restaurant's id and own name come from the tab.
QCoro::Task<QByteArray> buildEscPosOrderPrintBytes(OrderSummary order, OrderPdfDocumentType kind, QString restaurantId,
                                                   QString restaurantName);

} // namespace kobu
