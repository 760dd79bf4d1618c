#pragma once

#include "app/shared/bill/order_bill.h"
#include "app/features/ledgers/workforce/workforce_values.h"
#include "app/shared/models/restaurant_branding_settings.h"
#include "backend/client/query.h"

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <memory>

namespace kobu {

// The GST-ready report for an accountant: the period's rows, the SAC/HSN
// rates the user confirms, one row table and the files written from it.

enum class TavinGstReportExportFormat { Csv, Xlsx, Pdf };
// "csv", "xlsx", "pdf".
QString tavinGstFormatExtension(TavinGstReportExportFormat format);

// One code whose rate the user confirms; its key is "SAC:996331".
struct TavinGstRateCandidate {
    QString codeType;
    QString code;
    double gstPercent = 0;
    QString sourceNote;
    QStringList examples;

    QString key() const { return codeType + QLatin1Char(':') + code; }
};

// Each order's bill by order id, decided as every other surface decides it.
using TavinGstSalesBills = QHash<QString, OrderBill>;

struct TavinGstCalculatorData {
    QDate from;
    QDate to;
    RestaurantBrandingSettings branding;
    Rows menuItems;
    Rows stockItems;
    // The period's orders that are not cancelled, and their lines.
    RowTable orders;
    RowTable orderItems;
    Rows stockMovements;
    double cgstSplitPercent = 50;
    double sgstSplitPercent = 50;
    QList<TavinGstRateCandidate> rateCandidates;
    QString rateBasisNote;
    // The sales lines' tax is the tax these bills charged; an order without
    // one has untaxed lines.
    TavinGstSalesBills bills;
};

using TavinGstConfirmedRates = QHash<QString, double>;
// A cell is a text or a whole number (qint64); a row without cells separates.
using TavinGstTable = QList<QVariantList>;

// The orders' bills; `prepared` holds each order's lines prepared for the
// setting (`billLinesForMany`), else the stored lines stand.
TavinGstSalesBills buildTavinGstSalesBills(const QList<OrderSummary>& orders, const KobuOrderBillGstSetting& setting,
                                           const QList<QList<OrderItemSummary>>& prepared = {});

// The orders with their own lines as their bills read them (`orderBill`);
// the rest of an order (times, names, customer) is not read.
QList<OrderSummary> tavinGstBillOrders(const RowTable& orders, const RowTable& orderItems);

// The same, built as the rows come: the lines read by read, then the
// orders of those rows once all their lines are in. Each order takes its
// lines.
class TavinGstBillInputs {
public:
    TavinGstBillInputs();
    ~TavinGstBillInputs();
    void addLines(const RowTable& orderItems);
    QList<OrderSummary> orders(const RowTable& orders, const QList<qsizetype>& rows);

private:
    struct Lines;
    std::unique_ptr<Lines> m_lines;
};

// One bill line in the report. Of a bill that charged GST: its subtotal is
// the taxable value, its GST its share of the bill's tax, its rate and code
// the bill's for it (those stored with the line). Of a bill that charged
// none: its subtotal is the gross, its rate the line's own, and the report
// splits it as tax-inclusive.
struct TavinGstSalesLineTax {
    QString sacCode;
    double gstPercent = 0;
    double taxable = 0;
    double gst = 0;
    bool fromBill = false;
};
// The GST a bill charged: its tax, or the GST lines its order stored when
// the bill adds none (GST turned off after it was placed); 0 for none.
double tavinGstBillCharged(const OrderBill& bill);
// The bill's lines in bill order. Each tax group's share of the bill's tax
// goes to its lines by subtotal, the remainder on the last, so an order's
// lines add up to the bill's tax to the paisa.
QList<TavinGstSalesLineTax> tavinGstSalesLineTaxes(const OrderBill& bill);

QString tavinGstRateBasisNote();

// Where the period's sales lines take their rates: from bills that charged
// GST, from the confirmed rates (bills that charged none), or both.
struct TavinGstSalesRateSources {
    bool bills = false;
    bool confirmation = false;
};
TavinGstSalesRateSources tavinGstSalesRateSources(const TavinGstCalculatorData& data);
// The review dialog's lead for the period, saying which rates the report uses.
QString tavinGstReviewLead(const TavinGstCalculatorData& data);
// The PDF's note on the rates used and the CA's review.
QString tavinGstPdfRateNote(const TavinGstCalculatorData& data);
QList<TavinGstRateCandidate> buildTavinGstRateCandidates(const Rows& menuItems, const RowTable& orderItems, const Rows& stockMovements,
                                                         const Rows& stockItems);

struct TavinTaxBreakup {
    double taxable = 0;
    double gst = 0;
    double cgst = 0;
    double sgst = 0;
};
// The gross is GST-inclusive; CGST is its split of the unrounded GST and
// SGST the rest of the GST, so the two add up to it.
TavinTaxBreakup tavinTaxBreakupFromInclusiveGross(double gross, double gstPercent, double cgstSplit, double sgstSplit);
// 5 gives "5", 12.5 "12.50", 0.25 "0.25".
QString tavinGstPercentText(double percent);
// Two decimals, halves away from zero, minus sign kept.
QString tavinCsvMoney(double amount);
// "supplier_invoice" gives "Supplier Invoice".
QString tavinTitleCase(const QString& text);
// A confirmed rate in the review: a number from 0 to 100, 2 decimals.
std::optional<double> tavinParseGstRate(const QString& text);

// The report as one table; the restaurant name falls back to the workspace's.
TavinGstTable buildTavinGstCalculatorCsvRows(const TavinGstCalculatorData& data, const TavinGstConfirmedRates& rates,
                                             const QString& workspaceName, const QDateTime& generatedAt);

// The branding's name and GSTIN, with the workspace name and "Not Provided" as fallbacks.
QString tavinGstReportRestaurantName(const TavinGstCalculatorData& data, const QString& workspaceName);
QString tavinGstReportGstin(const TavinGstCalculatorData& data);

QString tavinSpreadsheetCellText(const QVariant& value);
QByteArray buildTavinGstReportCsvBytes(const TavinGstTable& rows);
// Throws when the workbook cannot be written.
QByteArray buildTavinGstReportXlsxBytes(const TavinGstTable& rows);

// The file name: "<slug>_gst_ready_report_<from>_<to>.<ext>".
QString tavinGstReportFileName(const QString& restaurantName, const QDate& from, const QDate& to, TavinGstReportExportFormat format);

} // namespace kobu
