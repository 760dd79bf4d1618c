#pragma once

#include "app/shared/bill/order_bill.h"
#include "app/shared/pdf/pdf_layout.h"
#include "app/shared/utils/local_time_cache.h"
#include "backend/client/query.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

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

// Everything the report reads. The orders and their lines come as tables:
// ninety busy days are a hundred thousand rows, and a map per row cost more
// than the figures.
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

// The loaded rows with the order sets, totals and tallies every section shares.
class SalesReport {
public:
    SalesReport(SalesReportRows rows, const SalesReportBills& bills);

    const SalesReportRows& rows() const { return m_rows; }
    // Every order read, oldest first.
    const QList<SalesReportOrder>& orders() const { return m_orders; }
    double orderTotal(const SalesReportOrder& order) const { return order.total; }
    // The line's name as the menu sections show it; row is one of rows().orderItems.
    QString menuItemName(qsizetype row) const;
    // The row of rows().orderItems with that id, or -1.
    qsizetype lineRow(const QString& id) const;
    // The report's time label of an order, a day's and an hour's label.
    QString dateTimeLabel(const SalesReportOrder& order) const;
    QString dateTimeLabel(const Row& row) const;
    QString dayLabel(const SalesReportOrder& order) const;
    QString hourLabel(const SalesReportOrder& order) const;
    // An amount as the tables show it.
    QString money(double amount) const;

    // Indexes into orders().
    QList<qsizetype> revenueOrders, cancelledOrders, activeOrders, completedOrders, paidOrders, unpaidOrders;
    double netSales = 0, paidSales = 0, pendingCollection = 0, cancelledValue = 0;
    double highestBill = 0, lowestBill = 0, averageOrder = 0;
    ReportTally<PdfSalesAggregate> items, variants, categories, foodTypes;
    // The first sold line of each item's name, a row of rows().orderItems.
    QHash<QString, qsizetype> firstLineOfItem;

    QHash<QString, Row> menuItemsById, variantsById, stockItemsById;
    QHash<QString, SalesReportOrder> ordersById;
    QHash<QString, QString> categoryNamesById;

    // The stock sections' names, quantities and costs.
    QString ingredientName(const Row& movement) const;
    static double baseQuantity(const Row& movement);
    static double unitCost(const Row& stockItem);
    std::optional<Row> stockItemNamed(const QString& name) const;

private:
    // The line's own name, or the menu's names for it.
    QString menuItemName(const QString& lineName, const QString& menuItemId, const QString& variantId) const;
    QString timeLabel(const std::optional<QDateTime>& time) const;
    // Local times as labels, each text made once.
    QString cachedLabel(QHash<qint64, QString>& cache, qint64 key, const QDateTime& time, const QString& format) const;

    SalesReportRows m_rows;
    QList<SalesReportOrder> m_orders;
    mutable LocalTimeCache m_times;
    mutable QHash<qint64, QString> m_dayLabels, m_clockLabels, m_hourLabels;
    mutable QHash<quint64, QString> m_moneyTexts;
    mutable std::optional<QHash<QString, qsizetype>> m_lineRows;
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
