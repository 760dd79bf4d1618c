#pragma once

#include "app/shared/bill/bill_tax.h"
#include "app/shared/bill/order_bill.h"
#include "app/shared/models/order_summary.h"
#include "app/shared/models/restaurant_branding_settings.h"
#include "app/shared/pdf/pdf_layout.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

// An order's kitchen ticket and customer receipt as shareable PDFs, and the
// bill helpers the printed documents use as well.
namespace kobu {

enum class OrderPdfDocumentType { kot, receipt };

// "KOT" or "Receipt".
QString orderPdfDocumentTypeLabel(OrderPdfDocumentType kind);

struct GeneratedOrderPdf {
    QByteArray bytes;
    QString fileName;
};

// Kitchen tickets carry no money, so they never read the restaurant's GST.
inline constexpr KobuOrderBillGstSetting kobuKotBillGstSetting {};

// The restaurant's bill identity; the empty branding when missing or unreadable.
QCoro::Task<RestaurantBrandingSettings> loadBillBranding(QString restaurantId);

// upi://pay?... for the exact amount; empty without a UPI id or amount.
// fallbackName names the payee when the branding has no name.
QString upiPaymentUri(const RestaurantBrandingSettings& branding, const QString& fallbackName, const QString& note,
                      double amount);

QString thermalBillDate(const QDateTime& date);
QString thermalBillTime(const QDateTime& date);
// "dd MMM yyyy, h:mm AM"; "-" without a time.
QString formatDateTime(const std::optional<QDateTime>& date);

QList<QStringList> orderBillItemRows(const QList<OrderItemSummary>& lines);
QList<QStringList> orderBillTaxGroupRows(const KobuBillTaxGroup& group);
QString orderBillSacGroupTitle(const KobuBillTaxGroup& group, const QString& title);
// "Main Subtotal" to "Grand Total", each line with its amount.
QList<QStringList> orderBillTotalRows(const OrderBill& bill);
// "10" for a whole percent, "12.5" otherwise (one decimal).
QString discountPercentText(double percent);

PdfElements orderBillItemPdfSections(const QString& emptyMessage, const QList<OrderItemSummary>& lines,
                                     const KobuBillTaxBreakdown& breakdown, const QString& title);
// Null elements stand for "nothing to show".
PdfElement billInfoBlock(const RestaurantBrandingSettings& branding, std::optional<double> fixedHeight = std::nullopt);
PdfElement upiPaymentQrBlock(const RestaurantBrandingSettings& branding, const QString& fallbackName,
                             const QString& note, double amount);
// What a receipt's payment code asks: nothing once the bill is settled
// (paid, or no longer owed).
double unpaidAmount(bool settled, double grandTotal);
PdfElement billInfoWithPaymentQrBlock(const RestaurantBrandingSettings& branding, const QString& fallbackName,
                                      const QString& note, double amount);

double thermalSharePdfWidth(const QString& paperSize);
PdfElement thermalPdfCenteredText(const QString& text, double size);
PdfElement thermalPdfTwoColumn(const QString& left, const QString& right, bool bold = false);
PdfElement thermalPdfDivider(const QString& character = QStringLiteral("-"));
PdfElement thermalPdfKotItem(const OrderItemSummary& line);

// The restaurant's id and own name come from the tab.
QCoro::Task<GeneratedOrderPdf> buildOrderReceiptPdf(OrderSummary order, QString restaurantId, QString restaurantName);
QCoro::Task<GeneratedOrderPdf> buildThermalStyleOrderKotPdf(OrderSummary order, QString restaurantId,
                                                            QString restaurantName);
QCoro::Task<GeneratedOrderPdf> buildOrderPdf(OrderSummary order, OrderPdfDocumentType kind, QString restaurantId,
                                             QString restaurantName);

} // namespace kobu
