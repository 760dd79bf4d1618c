#pragma once

#include "app/shared/bill/order_bill.h"
#include "app/shared/pdf/pdf_layout.h"
#include "app/shared/utils/local_time_cache.h"
#include "app/shared/utils/row_columns.h"
#include "backend/client/query.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The custom sales report: its section options, the 90-day limit, the rows
// it reads, the figures it derives and the PDF it writes.
namespace kobu {

struct SettingsReportSectionOption {
    QString key;
    QString label;
    QString description;
};

// The seventeen options in form order.
const QList<SettingsReportSectionOption>& settingsReportSectionOptions();
QStringList settingsReportSectionKeys();
// The option's label; an unknown key reads label-cased.
QString settingsReportSectionLabel(const QString& key);
// The latest end a report starting then may have: its day plus 89 days.
QDateTime kobuReportRangeMaxEnd(const QDateTime& start);
// More than 89 whole days between the two dates.
bool rangeExceedsKobuReportLimit(const QDateTime& start, const QDateTime& end);

// Row helpers of the report.
QString reportOrderNumber(const Row& order);
QString reportOrderStatus(const Row& order);
QString reportOrderType(const Row& order);
bool reportOrderIsCancelled(const Row& order);
QString reportPaymentMode(const Row& order);
int reportItemQuantity(const Row& line);
QString reportItemName(const Row& line);
// The stored amount of an order: the first of grand_total, total_amount and
// total that is set, never below 0.
double reportStoredOrderTotal(const Row& order);
// A figure that can be a loss or a shortfall keeps its minus sign.
QString reportSignedMoney(double amount);

// Everything the report reads, as one batch (the form reads and folds it
// page by page instead).
struct SalesReportRows {
    RowTable orders;
    RowTable orderItems;
    Rows menuItems;
    Rows menuVariants;
    Rows menuCategories;
    Rows inventoryItems;
    Rows movements;
    Rows recipes;
    Rows auditRows; // visible entries only
    Rows members;
};

// Each order's bill, decided by the one bill function; keyed by order id.
using SalesReportBills = QHash<QString, OrderBill>;
// Each order as the bill function reads it, in the orders' order: the stored
// amount standing in for a missing grand total, the subtotal from the lines
// when none is stored. Only the orders whose bills tax their lines under the
// setting carry their lines; no other bill reads them.
QList<OrderSummary> salesReportBillOrders(const SalesReportRows& rows, const KobuOrderBillGstSetting& setting);
// The bills of those orders. preparedLines: each order's lines prepared for
// the GST setting, in the orders' order; empty uses the orders' own lines.
SalesReportBills salesReportBills(const QList<OrderSummary>& orders, const KobuOrderBillGstSetting& setting,
                                  const QList<QList<OrderItemSummary>>& preparedLines = {});
// The same straight from the rows, with the lines as stored.
SalesReportBills salesReportBills(const SalesReportRows& rows, const KobuOrderBillGstSetting& setting);

// The bills of orders read page by page: an order whose bill needs no lines
// is billed as soon as it is read; the others wait for their lines.
class SalesReportBilling {
public:
    explicit SalesReportBilling(const KobuOrderBillGstSetting& setting);
    ~SalesReportBilling();
    SalesReportBilling(const SalesReportBilling&) = delete;
    SalesReportBilling& operator=(const SalesReportBilling&) = delete;
    // Bills of the page's orders known without their lines (none: the
    // lines say whether an order was placed with GST).
    SalesReportBills addOrders(const RowTable& orders);
    // Lines of the orders read; only those of waiting orders are kept.
    void addLines(const RowTable& lines);
    bool hasWaiting() const;
    const KobuOrderBillGstSetting& setting() const { return m_setting; }
    // The waiting orders' lines, list by list, to be prepared for the setting.
    QList<QList<OrderItemSummary>> waitingLines() const;
    // The waiting orders' bills; preparedLines as waitingLines() gave them.
    SalesReportBills waitingBills(const QList<QList<OrderItemSummary>>& preparedLines = {}) const;

private:
    struct Waiting;
    KobuOrderBillGstSetting m_setting;
    std::unique_ptr<Waiting> m_waiting;
};

// One order as the report shows it, read once.
struct SalesReportOrder {
    QString id;
    QString number; // reportOrderNumber
    QString status; // reportOrderStatus
    QString type; // reportOrderType
    QString paymentMode; // reportPaymentMode
    bool cancelled = false;
    bool completed = false;
    bool paid = false;
    // The bill's grand total, never below 0; the stored amount without a bill.
    double total = 0;
    // The bill's charge lines above 0; the stored ones without a bill.
    QList<OrderChargeLine> chargeLines;
    double chargesTotal = 0;
    double deductions = 0;
    double cashAmount = 0;
    double upiAmount = 0;
    std::optional<QDateTime> time; // created_at, local
};

} // namespace kobu

// Moved as bytes when the order list grows, so a long period's list is not
// copied and held twice while it grows.
Q_DECLARE_TYPEINFO(kobu::SalesReportOrder, Q_RELOCATABLE_TYPE);

namespace kobu {

struct PdfCountAmount {
    int count = 0;
    double amount = 0;
};

struct PdfSalesAggregate {
    QString name;
    qint64 quantity = 0;
    double revenue = 0;
};

// A map that keeps its keys in the order they were first met.
template <typename T>
struct ReportTally {
    QStringList keys;
    QHash<QString, T> values;
    T& operator[](const QString& key)
    {
        auto found = values.find(key);
        if (found == values.end()) {
            keys << key;
            found = values.insert(key, T());
        }
        return *found;
    }
    bool isEmpty() const { return keys.isEmpty(); }
};

// The small tables the report keeps whole.
struct SalesReportTables {
    Rows menuItems;
    Rows menuVariants;
    Rows menuCategories;
    Rows inventoryItems;
    Rows recipes;
    Rows members;
};

// The stock movement columns the report reads.
enum class SalesMovementColumn {
    inventoryItemId,
    movementType,
    sourceType,
    enteredQuantity,
    enteredUnit,
    totalCost,
    reason,
    nameSnapshot,
    unitSnapshot,
    orderId,
    orderItemId,
    createdAt,
    quantityDeltaBase,
    baseQuantityAbs,
    id,
    correctsMovementId,
    previousQuantity,
    newQuantity,
    unitCost,
    count
};
using SalesMovementColumns = ColumnPicker<SalesMovementColumn, int(SalesMovementColumn::count)>;
// One stock movement of a table, read by column.
using SalesMovementRow = SalesMovementColumns::PickedRow;

// How many rows the detail tables of the stock and audit sections list.
inline constexpr int kSalesReportDetailRows = 80;

// One recipe deduction listed in the Velor section.
struct SalesReportVelorDetail {
    QString orderNumber; // "-" without a report order
    QString orderItemId;
    QString reason;
    QString ingredient;
    QString deducted;
};

// The order sets, totals and tallies every section shares. The rows are
// folded in as they are read, so that a long period holds one compact
// record per order and per sold line, not the rows: first the small
// tables, then the orders (with their bills), their lines, the stock
// movements, the lines the recipe deductions name and the audit rows, and
// finish() at the end.
class SalesReport {
public:
    SalesReport() = default;
    // The whole report from rows already read.
    SalesReport(SalesReportRows rows, const SalesReportBills& bills);

    // ---- folding ----
    // Replaces the small tables (before the orders and movements that name them).
    void setTables(SalesReportTables tables);
    // A page of orders, oldest first; an order without a bill keeps its
    // stored amount until setBills() gives it one.
    void addOrders(const RowTable& orders, const SalesReportBills& bills);
    void setBills(const SalesReportBills& bills);
    void addLines(const RowTable& lines);
    // A page of stock movements, read by column. A correction is listed
    // under the kind of entry it corrects, with the part of that entry's
    // value it takes out (negative) or adds, and takes its part out of the
    // entry's usage.
    void addMovements(const RowTable& movements);
    // Corrections entered after the range, of the range's entries.
    void addLaterCorrections(const Rows& corrections);
    // The entries the range's corrections name that the range does not
    // hold, and those entries once read.
    QStringList correctedEntriesMissing() const;
    void addCorrectedEntries(const Rows& entries);
    // The order lines the listed recipe deductions name.
    QStringList velorLineIds() const;
    // Lines of the report's orders, by id (later rows win).
    void addNamedLines(const RowTable& lines);
    void addAuditRow(const Row& row);
    void finish();

    const SalesReportTables& tables() const { return m_tables; }
    // Every order read, oldest first.
    const QList<SalesReportOrder>& orders() const { return m_orders; }
    // The last order read with that id; an empty one when none.
    SalesReportOrder orderWithId(const QString& id) const;
    double orderTotal(const SalesReportOrder& order) const { return order.total; }
    // The report's time label of an order, a day's and an hour's label.
    QString dateTimeLabel(const SalesReportOrder& order) const;
    QString dateTimeLabel(const Row& row) const;
    QString dayLabel(const SalesReportOrder& order) const;
    QString hourLabel(const SalesReportOrder& order) const;
    // An amount as the tables show it.
    QString money(double amount) const;
    // What the orders list shows of its orders (every order when indexes
    // is null, or the indexed ones), a chunk at a time on any thread.
    std::function<QList<QStringList>(qsizetype, qsizetype)> orderRowSource(const QList<qsizetype>* indexes, bool outstanding) const;

    // Indexes into orders().
    QList<qsizetype> revenueOrders, cancelledOrders, activeOrders, completedOrders, paidOrders, unpaidOrders;
    double netSales = 0, paidSales = 0, pendingCollection = 0, cancelledValue = 0;
    double highestBill = 0, lowestBill = 0, averageOrder = 0;
    ReportTally<PdfSalesAggregate> items, variants, categories, foodTypes;
    // The menu item and variant of each item name's first sold line.
    QHash<QString, std::pair<QString, QString>> firstLineOfItem;

    QHash<QString, Row> menuItemsById, variantsById, stockItemsById;
    QHash<QString, QString> categoryNamesById;

    // ---- the stock movements, folded ----
    ReportTally<PdfCountAmount> movementKinds;
    QList<QStringList> movementDetails; // the first ones
    int velorDeductions = 0;
    double velorExpectedCost = 0;
    ReportTally<double> velorUsed;
    // What the deductions of each ingredient stored as their cost.
    QHash<QString, double> velorUsedCost;
    QList<SalesReportVelorDetail> velorDetails; // the first ones
    QMap<QString, double> actualUsage, expectedUsage;
    // The line's name as the menu sections show it; empty when the line is
    // not one of the report's.
    QString namedLine(const QString& lineId) const { return m_lineNames.value(lineId); }

    // ---- the audit rows, folded ----
    qsizetype auditCount = 0;
    Rows auditRows; // the first ones

    // The stock sections' names, quantities and costs.
    QString ingredientName(const SalesMovementRow& movement) const;
    static double baseQuantity(const SalesMovementRow& movement);
    static double unitCost(const Row& stockItem);
    std::optional<Row> stockItemNamed(const QString& name) const;

private:
    void addMovement(const SalesMovementRow& movement);
    // A hand-made entry a correction may name.
    struct StockEntryFacts {
        QString type;
        double effect = 0;
        double value = 0;
        QString time;
        // Of the range, counted in the usage comparison under this name.
        bool inRange = false;
        QString ingredient;
        double usage = 0;
        // Its corrections so far: their effect and the last one's unit cost.
        double corrected = 0;
        double correctionUnitCost = 0;
    };
    struct StockCorrection {
        QString correctedId;
        double effect = 0;
        double unitCost = 0;
        bool afterRange = false;
        qsizetype detailRow = -1;
        double storedCost = 0;
    };
    void addCorrection(const StockCorrection& correction);
    // Tallies a correction against its entry; false when the entry is unknown.
    bool tallyCorrection(const StockCorrection& correction);
    QHash<QString, StockEntryFacts> m_stockEntries;
    QList<StockCorrection> m_waitingCorrections;
    // The line's own name, or the menu's names for it.
    QString menuItemName(const QString& lineName, const QString& menuItemId, const QString& variantId) const;
    QString timeLabel(const std::optional<QDateTime>& time) const;
    // Local times as labels, each text made once.
    QString cachedLabel(QHash<qint64, QString>& cache, qint64 key, const QDateTime& time, const QString& format) const;

    // The texts many orders share (statuses, types, payment modes), kept once.
    QString sharedText(const QString& text);

    SalesReportTables m_tables;
    QSet<QString> m_texts;
    QList<SalesReportOrder> m_orders;
    QHash<QString, qsizetype> m_orderIndex;
    // A sold line's name parts, each kind kept once.
    struct LineKind {
        QString name;
        QString variant;
        QString menuItemId;
        QString variantId;
        bool operator==(const LineKind&) const = default;
    };
    friend size_t qHash(const LineKind& kind, size_t seed);
    QList<LineKind> m_lineKinds;
    QHash<LineKind, qint32> m_lineKindIndex;
    // Each line of an order that is not cancelled, in reading order.
    struct SoldLine {
        qint32 kind = 0;
        qint32 quantity = 0;
        double revenue = 0;
    };
    std::vector<SoldLine> m_soldLines;
    QHash<QString, QString> m_lineNames;
    QSet<QString> m_velorLineIds;
    mutable LocalTimeCache m_times;
    mutable QHash<qint64, QString> m_dayLabels, m_clockLabels, m_hourLabels;
    mutable QHash<quint64, QString> m_moneyTexts;
};

// The selected sections' elements in document order, whatever the order
// of the keys.
PdfElements salesReportSections(const SalesReport& report, const QStringList& selected);

struct SalesReportDocument {
    QString restaurantName;
    QDateTime start; // local
    QDateTime end; // local
    QStringList sections; // selection order
    QDateTime generatedAt; // local
    QImage logo;
    QImage appLogo;
};

// Fails when the fonts cannot be loaded.
QCoro::Task<QByteArray> buildSalesReportPdf(PdfElements sections, SalesReportDocument document);
QString salesReportFileName(const QString& restaurantName, const QDateTime& now);

} // namespace kobu
