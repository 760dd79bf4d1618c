#pragma once

#include "app/shared/bill/order_bill.h"
#include "app/shared/models/order_summary.h"
#include "backend/client/query.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

// The rows the Analytics tab loads, read once and kept as they were read.
namespace kobu {

class LocalTimeCache;

enum class AnalyticsReportMode { daily, weekly, monthly };

// "Daily", "Weekly", "Monthly / Custom".
QString analyticsReportModeLabel(AnalyticsReportMode mode);

// One report period: whole local days from start to end, both included.
struct AnalyticsRangeInfo {
    QDate start;
    QDate end;
    QString label;

    bool operator==(const AnalyticsRangeInfo&) const = default;
};

// What an order's bill asks (order_bill.h), so that every amount Analytics
// shows is the one the order's receipt and the closing report show.
struct AnalyticsOrderBill {
    double subtotal = 0;
    double grandTotal = 0;
    // The charge lines the bill shows: the stored ones and its GST line.
    QList<OrderChargeLine> charges;

    bool operator==(const AnalyticsOrderBill&) const = default;
};

// The shown names of stored statuses and order types, each worked out
// once: a period's orders repeat a few of them.
class AnalyticsUiNames {
public:
    QString status(const QString& stored);
    QString orderType(const QString& stored);

private:
    using Seen = QList<std::pair<QString, QString>>;
    static QString named(Seen& seen, const QString& stored, QString (*name)(const QString&));

    Seen m_statuses;
    Seen m_orderTypes;
};

// One `orders` row.
struct AnalyticsOrderRow {
    QString id;
    QString order_number;
    QString order_type;
    QString status;
    double subtotal = 0;
    QList<OrderChargeLine> charges;
    double charges_total = 0;
    double discount_percent_amount = 0;
    QString discount_percent_label;
    double flat_discount = 0;
    QString flat_discount_label;
    double grand_total = 0;
    bool payment_completed = false;
    QString payment_method;
    double payment_upi_amount = 0;
    double payment_cash_amount = 0;
    bool order_completed = false;
    std::optional<QDateTime> created_at;
    // From the stored figures alone until the load adds the restaurant's
    // GST setting and the order's lines.
    AnalyticsOrderBill bill;

    // The bill from the stored figures alone.
    static AnalyticsOrderRow fromRow(const Row& row);
    // Every row of a table as fromRow reads it; without withBills each
    // bill is left for the caller to decide.
    static QList<AnalyticsOrderRow> fromTable(const ColumnTable& table, bool withBills = true);
    // The same rows appended to orders; times reads the stored times of
    // every page of one load.
    static void appendFromTable(const ColumnTable& table, QList<AnalyticsOrderRow>& orders, LocalTimeCache& times,
                                bool withBills = true);
    // The order as orderBill() reads it, from the same stored values.
    OrderSummary billOrder(AnalyticsUiNames& names) const;

    bool isCancelled() const;
    // Every order not cancelled, whatever its stage or payment; an owner's
    // tab included.
    bool isRevenueOrder() const;
    QString uiStatus() const;
    QString displayNumber() const;

    bool operator==(const AnalyticsOrderRow&) const = default;
};

// The bill figures of an order as its receipt decides them.
AnalyticsOrderBill analyticsOrderBill(const OrderBill& bill);

// The select lists of the load: only the columns the records read.
QString analyticsOrderColumns();
QString analyticsOrderItemColumns();

// One `order_items` row.
struct AnalyticsOrderItemRow {
    QString order_id;
    QString menu_item_id;
    QString item_name;
    double unit_price = 0;
    qint64 quantity = 1;
    double line_total = 0;
    // Which variant of the menu item the line sold (its id, else its name).
    QString variant_id;
    QString variant_name;

    // billLine, when given, gets the line as a bill's tax reads it.
    static AnalyticsOrderItemRow fromRow(const Row& row, OrderItemSummary* billLine = nullptr);
    // Every row of a table as fromRow reads it, onto lines; billLineFor
    // gives, for a line's order id and whether the line stored its GST
    // rate, where its bill line goes, or null.
    static void appendFromTable(const ColumnTable& table, QList<AnalyticsOrderItemRow>& lines,
                                const std::function<OrderItemSummary*(const QString& orderId, bool taxStored)>& billLineFor = {});

    bool operator==(const AnalyticsOrderItemRow&) const = default;
};

struct AnalyticsMenuItemRow {
    QString id;
    QString category_id;
    // Names an item row that holds several of its variants.
    QString name;

    static AnalyticsMenuItemRow fromRow(const Row& row);
    static QList<AnalyticsMenuItemRow> fromTable(const RowTable& table);
};

struct AnalyticsMenuCategoryRow {
    QString id;
    QString name;

    static AnalyticsMenuCategoryRow fromRow(const Row& row);
    static QList<AnalyticsMenuCategoryRow> fromTable(const RowTable& table);
};

} // namespace kobu

// Moved as bytes: a month's rows then grow their lists without a move of
// each row.
Q_DECLARE_TYPEINFO(kobu::AnalyticsOrderRow, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(kobu::AnalyticsOrderItemRow, Q_RELOCATABLE_TYPE);
