#pragma once

#include "app/shared/bill/order_bill.h"
#include "app/features/ledgers/workforce/workforce_values.h"
#include "app/shared/models/restaurant_branding_settings.h"
#include "backend/client/query.h"

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <memory>
#include <optional>
#include <vector>

namespace kobu {

// The GST-ready report for an accountant: the period's rows, the SAC/HSN
// rates the user confirms, one row table and the files written from it.

enum class TavinGstReportExportFormat { Csv, Xlsx, Pdf };
// "csv", "xlsx", "pdf".
QString tavinGstFormatExtension(TavinGstReportExportFormat format);

// One code whose rate the user confirms; its key is "SAC:996331". The
// items of one SAC code may keep different rates (an exempt water beside a
// 12 % dish): such a code has a candidate per saved rate, keyed
// "SAC:996331:12".
struct TavinGstRateCandidate {
    QString codeType;
    QString code;
    double gstPercent = 0;
    QString sourceNote;
    QStringList examples;
    // The saved rate the candidate stands for, when its code has several.
    std::optional<double> itemRate;

    QString key() const;
    // "SAC 996331", or "SAC 996331 (items saved at 12%)".
    QString label() const;
};
// The key of the candidate a line of a code and saved rate falls under.
QString tavinGstRateKey(const QString& codeType, const QString& code, std::optional<double> itemRate = std::nullopt);

// Each order's bill by order id, decided as every other surface decides it.
using TavinGstSalesBills = QHash<QString, OrderBill>;

// Where the period's sales lines take their rates: from bills placed with
// GST (their stored rates and tax, none for an exempt line), from the
// confirmed rates (bills placed without GST: prices include tax), or both.
struct TavinGstSalesRateSources {
    bool bills = false;
    bool confirmation = false;
};

// The period's sales lines as the report shows them, one small record a
// line once its bill's treatment is decided; texts that repeat (names,
// codes, an order's cells) are kept once and named by their place.
struct TavinGstSalesOrder {
    QString date;
    QString number;
    QString status;
    QString payment;
};
struct TavinGstSalesRecord {
    qint32 order = 0; // in orders
    qint32 name = 0; // in texts
    qint32 variant = 0;
    qint32 sacCode = 0;
    qint64 quantity = 1;
    // The rate the bill used; of a line billed without GST its own saved
    // rate, which names the confirmed rate it is split at.
    double gstPercent = 0;
    // Of a bill placed with GST the taxable value and its share of the
    // tax; else the gross, GST included.
    double taxable = 0;
    double gst = 0;
    bool fromBill = false;
    // Of a bill placed with GST the line's part of the bill's own CGST
    // (its SGST is the rest of its GST).
    double cgst = 0;
};
// Records kept in blocks of a fixed size: a quarter's grow a read at a
// time without moving (and for a while doubling) those already made.
// Copies share the blocks.
template <typename T>
class TavinGstBlocks {
public:
    static constexpr qsizetype kBlock = 4096;

    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    const T& operator[](qsizetype i) const { return m_blocks[i / kBlock][i % kBlock]; }
    const T& at(qsizetype i) const { return (*this)[i]; }
    void append(T value)
    {
        if (m_size % kBlock == 0) {
            m_blocks.append(QList<T>());
            m_blocks.last().reserve(kBlock);
        }
        m_blocks.last().append(std::move(value));
        ++m_size;
    }

    class const_iterator {
    public:
        const_iterator(const TavinGstBlocks* blocks, qsizetype at)
            : m_blocks(blocks)
            , m_at(at)
        {
        }
        const T& operator*() const { return (*m_blocks)[m_at]; }
        const_iterator& operator++()
        {
            ++m_at;
            return *this;
        }
        bool operator==(const const_iterator& other) const { return m_at == other.m_at; }
        bool operator!=(const const_iterator& other) const { return m_at != other.m_at; }

    private:
        const TavinGstBlocks* m_blocks;
        qsizetype m_at;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, m_size}; }

private:
    QList<QList<T>> m_blocks;
    qsizetype m_size = 0;
};

struct TavinGstSales {
    TavinGstBlocks<TavinGstSalesOrder> orders;
    TavinGstBlocks<TavinGstSalesRecord> lines;
    QStringList texts;
    TavinGstSalesRateSources sources;
};

struct TavinGstCalculatorData {
    QDate from;
    QDate to;
    RestaurantBrandingSettings branding;
    Rows menuItems;
    Rows stockItems;
    // The period's sales lines; read periods hold only these. Data made
    // from rows instead (orders, lines and their bills) gets them from
    // those when the report is made.
    TavinGstSales sales;
    // The period's orders that are not cancelled, and their lines.
    RowTable orders;
    RowTable orderItems;
    Rows stockMovements;
    // Corrections entered after the period: those of its purchases take
    // their part out of them.
    Rows laterStockCorrections;
    double cgstSplitPercent = 50;
    double sgstSplitPercent = 50;
    // The restaurant bills GST on orders placed now. A bill's own basis is
    // its lines' (a line that stored its rate was placed with GST).
    bool gstEnabled = false;
    QList<TavinGstRateCandidate> rateCandidates;
    QString rateBasisNote;
    // The sales lines' tax is the tax these bills charged; an order without
    // one has untaxed lines.
    TavinGstSalesBills bills;
};

using TavinGstConfirmedRates = QHash<QString, double>;
// A cell is a text, a whole number (qint64) or a number as written
// (TavinGstNumber); a row without cells separates.
using TavinGstTable = QList<QVariantList>;

// The sales records of orders, their lines (in the report's order) and
// their bills, added a read at a time.
class TavinGstSalesBuilder {
public:
    TavinGstSalesBuilder();
    ~TavinGstSalesBuilder();
    // The menu's current rates, for lines stored without one
    // (tavinGstSalesLineTaxes).
    void setBilling(BillMenuRatesById menuRates);
    // The lines are visited in `lineOrder` (row numbers) when it is given,
    // else as stored.
    void add(const RowTable& orders, const RowTable& orderItems, const TavinGstSalesBills& bills,
             const std::vector<qsizetype>& lineOrder = {});
    TavinGstSales take();

private:
    struct State;
    std::unique_ptr<State> m_state;
};
// The data's sales records: those read, else made from its rows and bills.
TavinGstSales tavinGstSalesOf(const TavinGstCalculatorData& data);

// The report's rows, made when asked for: the sales details from their
// records (a quarter's table is never held), the rest kept as rows. A copy
// shares everything; rows may be asked for on any thread.
class TavinGstReportRows {
public:
    TavinGstReportRows() = default;
    // A table as it is.
    TavinGstReportRows(TavinGstTable table);

    qsizetype size() const;
    QVariantList at(qsizetype row) const;
    // The row's cells as the files write them (tavinSpreadsheetCellText of
    // each), into `cells`, whose strings are reused: a quarter's detail
    // rows are written without a cell list or a new amount text each.
    // `numbers`, when given, gets a bit per cell that is a number.
    void texts(qsizetype row, QStringList& cells, quint64* numbers = nullptr) const;
    // A row made from a sales record: never empty, never a title.
    bool isDetail(qsizetype row) const;
    TavinGstTable toTable() const;

    struct Details;

private:
    friend TavinGstReportRows buildTavinGstReportRows(const TavinGstCalculatorData&, const TavinGstConfirmedRates&, const QString&,
                                                      const QDateTime&);
    TavinGstTable m_head;
    std::shared_ptr<const Details> m_details;
    TavinGstTable m_tail;
};

// The orders' bills; `prepared` holds the lines of the orders placed with
// GST prepared for their tax (`billLinesForMany`; empty for the others),
// else the stored lines stand.
TavinGstSalesBills buildTavinGstSalesBills(const QList<OrderSummary>& orders, const QList<QList<OrderItemSummary>>& prepared = {});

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

// One bill line in the report. Of a bill placed with GST (it charged GST,
// or GST is on and its lines stored their rates): its subtotal is the
// taxable value, its GST its share of the bill's tax (none on an exempt
// bill), its rate and code the bill's for it (those stored with the line).
// Of a bill placed without GST (GST off, or no rate stored): its subtotal
// is the gross, its rate and code the stored ones, else its menu item's
// (`menuRates`), else the line's own, and the report splits it as
// tax-inclusive. A zero tax alone never makes a bill one of prices
// including tax.
struct TavinGstSalesLineTax {
    QString sacCode;
    double gstPercent = 0;
    double taxable = 0;
    double gst = 0;
    bool fromBill = false;
    double cgst = 0; // of gst
};
// The GST a bill charged: its tax, or the GST lines its order stored when
// the bill adds none (GST turned off after it was placed); 0 for none.
double tavinGstBillCharged(const OrderBill& bill);
// The bill's lines in bill order. A line that stored its rate was placed
// with GST and keeps it (an exempt one no tax); the others are split as
// prices that include tax. Each tax group's share of the bill's CGST and
// SGST goes to its lines by subtotal, the remainder on the last, so an
// order's lines add up to the bill's own halves to the paisa.
QList<TavinGstSalesLineTax> tavinGstSalesLineTaxes(const OrderBill& bill, const BillMenuRatesById& menuRates = {});
// The menu's rates by item id, from `menu_items` rows.
BillMenuRatesById tavinGstMenuRates(const Rows& menuItems);

// The sentence that says where the report's rates come from: the CSV's rate
// basis row, the review and the audit entry; the PDF's note starts with it.
QString tavinGstRateBasisNote(const TavinGstSalesRateSources& sources);

TavinGstSalesRateSources tavinGstSalesRateSources(const TavinGstCalculatorData& data);
// The review dialog's lead for the period, saying which rates the report uses.
QString tavinGstReviewLead(const TavinGstCalculatorData& data);
// The PDF's note on the rates used and the CA's review.
QString tavinGstPdfRateNote(const TavinGstCalculatorData& data);
QList<TavinGstRateCandidate> buildTavinGstRateCandidates(const Rows& menuItems, const RowTable& orderItems, const Rows& stockMovements,
                                                         const Rows& stockItems);
// The same, with the order lines added a read at a time (after the menu and
// stock items, before the movements).
class TavinGstRateCandidateBuilder {
public:
    TavinGstRateCandidateBuilder();
    ~TavinGstRateCandidateBuilder();
    void addMenuItems(const Rows& menuItems);
    void addStockItems(const Rows& stockItems);
    void addOrderItems(const RowTable& orderItems, const std::vector<qsizetype>& rowOrder = {});
    void addStockMovements(const Rows& stockMovements);
    QList<TavinGstRateCandidate> candidates() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

struct TavinTaxBreakup {
    double taxable = 0;
    double gst = 0;
    double cgst = 0;
    double sgst = 0;
};
// A spreadsheet cell that is a number (an amount, a quantity), with the
// digits the CSV writes.
struct TavinGstNumber {
    QString text;
    bool operator==(const TavinGstNumber&) const = default;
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

// The report's rows; the restaurant name falls back to the workspace's.
TavinGstReportRows buildTavinGstReportRows(const TavinGstCalculatorData& data, const TavinGstConfirmedRates& rates,
                                           const QString& workspaceName, const QDateTime& generatedAt);
// The same rows as one table.
TavinGstTable buildTavinGstCalculatorCsvRows(const TavinGstCalculatorData& data, const TavinGstConfirmedRates& rates,
                                             const QString& workspaceName, const QDateTime& generatedAt);

// The branding's name and GSTIN, with the workspace name and "Not Provided" as fallbacks.
QString tavinGstReportRestaurantName(const TavinGstCalculatorData& data, const QString& workspaceName);
QString tavinGstReportGstin(const TavinGstCalculatorData& data);

QString tavinSpreadsheetCellText(const QVariant& value);
// Writes the CSV to `out` as its rows are made; throws when it cannot.
void writeTavinGstReportCsv(const TavinGstReportRows& rows, QIODevice& out);
QByteArray buildTavinGstReportCsvBytes(const TavinGstReportRows& rows);
// Throws when the workbook cannot be written.
void writeTavinGstReportXlsx(const TavinGstReportRows& rows, QIODevice& out);
QByteArray buildTavinGstReportXlsxBytes(const TavinGstReportRows& rows);

// The file name: "<slug>_gst_ready_report_<from>_<to>.<ext>".
QString tavinGstReportFileName(const QString& restaurantName, const QDate& from, const QDate& to, TavinGstReportExportFormat format);

} // namespace kobu
