#pragma once

#include "app/features/orders/order_bill.h"
#include "app/shared/pdf/pdf_layout.h"
#include "app/shared/utils/local_time_cache.h"
#include "backend/client/types.h"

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

// Everything the report reads, as plain rows.
struct SalesReportRows {
    Rows orders;
    Rows orderItems;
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
// The bills of the orders read, the stored amount standing in for a
// missing grand total. preparedLines: each order's lines prepared for the
// GST setting, in the orders' order; empty uses the stored lines.
SalesReportBills salesReportBills(const SalesReportRows& rows, const KobuOrderBillGstSetting& setting,
                                  const QList<QList<OrderItemSummary>>& preparedLines = {});
// The same from the orders already summarised from rows.orders and rows.orderItems.
SalesReportBills salesReportBills(const SalesReportRows& rows, QList<OrderSummary> orders, const KobuOrderBillGstSetting& setting,
                                  const QList<QList<OrderItemSummary>>& preparedLines);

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
        if (!values.contains(key))
            keys << key;
        return values[key];
    }
    bool isEmpty() const { return keys.isEmpty(); }
};

// The loaded rows with the order sets, totals and tallies every section shares.
class SalesReport {
public:
    SalesReport(SalesReportRows rows, SalesReportBills bills);

    const SalesReportRows& rows() const { return m_rows; }
    double orderTotal(const Row& order) const;
    QList<OrderChargeLine> chargeLines(const Row& order) const;
    double itemRevenue(const Row& line) const;
    QString menuItemName(const Row& line) const;
    // created_at in local time, and as the report's time label.
    std::optional<QDateTime> localTime(const Row& row) const;
    QString dateTimeLabel(const Row& row) const;

    QList<Row> revenueOrders, cancelledOrders, activeOrders, completedOrders, paidOrders, unpaidOrders;
    QList<Row> revenueLines;
    double netSales = 0, paidSales = 0, pendingCollection = 0, cancelledValue = 0;
    double highestBill = 0, lowestBill = 0, averageOrder = 0;
    ReportTally<PdfSalesAggregate> items, variants, categories, foodTypes;

    QHash<QString, Row> menuItemsById, variantsById, stockItemsById, ordersById, linesById;
    QHash<QString, QString> categoryNamesById;

    // The stock sections' names, quantities and costs.
    QString ingredientName(const Row& movement) const;
    static double baseQuantity(const Row& movement);
    static double unitCost(const Row& stockItem);
    std::optional<Row> stockItemNamed(const QString& name) const;

private:
    // The line's own name, or the menu's names for it.
    QString menuItemName(const QString& lineName, const QString& menuItemId, const QString& variantId) const;

    SalesReportRows m_rows;
    SalesReportBills m_bills;
    mutable LocalTimeCache m_times;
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
