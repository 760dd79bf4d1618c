#pragma once

#include "backend/client/types.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace kobu {

// One extra charge of an order or of the cart, stored in `orders.charges`.
struct OrderChargeLine {
    QString id;
    QString label;
    double amount = 0;

    static OrderChargeLine fromValue(const QVariant& value, int index);
    QVariantMap toJson() const;

    struct Changes {
        std::optional<double> amount {};
        std::optional<QString> id {};
        std::optional<QString> label {};
    };
    OrderChargeLine copyWith(const Changes& changes) const;

    bool operator==(const OrderChargeLine&) const = default;
};

// The stored charge lines with an amount above 0.
QList<OrderChargeLine> decodeOrderCharges(const QVariant& stored);

// One order line (`order_items` row).
struct OrderItemSummary {
    QString id;
    QString order_id;
    QString menu_item_id;
    QString variant_id;
    QString item_name;
    QString variant_name;
    double unit_price = 0;
    qint64 quantity = 1;
    QString sac_code;
    double gst_percent = 5;
    double cgst_percent = 0;
    double sgst_percent = 0;
    // The line's GST rate, SAC code and shares were stored when it was
    // placed: its bills use them whatever the menu says now.
    bool tax_stored = false;

    static OrderItemSummary fromRow(const Row& row);
    Row toInsertRow(const QString& restaurantId, const QString& orderId) const;

    struct Changes {
        std::optional<double> cgstPercent {};
        std::optional<double> gstPercent {};
        std::optional<QString> id {};
        std::optional<qint64> quantity {};
        std::optional<QString> sacCode {};
        std::optional<double> sgstPercent {};
    };
    OrderItemSummary copyWith(const Changes& changes) const;

    bool operator==(const OrderItemSummary&) const = default;
};

qint64 totalQuantity(const QList<OrderItemSummary>& items);

// One order with its lines and charges, in shown form ("ORD-" number,
// shown status and type).
struct OrderSummary {
    QString id;
    QString order_number;
    QString status;
    std::optional<QDateTime> created_at;
    double grand_total = 0;
    double subtotal = 0;
    double charges_total = 0;
    double discount_percent = 0;
    double discount_percent_amount = 0;
    QString discount_percent_label;
    double flat_discount = 0;
    QString flat_discount_label;
    QString order_type;
    QString customer_name;
    QString customer_phone;
    QString delivery_address;
    QString customer_request;
    QString reference;
    bool order_completed = false;
    bool payment_completed = false;
    QString payment_method;
    double payment_upi_amount = 0;
    double payment_cash_amount = 0;
    std::optional<QDateTime> completed_at;
    QList<OrderItemSummary> items;
    QList<OrderChargeLine> charges;

    // lineRows may hold the lines of many orders; only this order's are kept.
    static OrderSummary fromRow(const Row& row, const QList<Row>& lineRows);
    // Each order row with its own lines out of lineRows, in the rows' order.
    static QList<OrderSummary> listFromRows(const QList<Row>& orderRows, const QList<Row>& lineRows);
    static OrderSummary fromRowWithItems(const Row& row, QList<OrderItemSummary> items);

    struct Changes {
        std::optional<QDateTime> completedAt {};
        std::optional<QList<OrderItemSummary>> items {};
        std::optional<bool> orderCompleted {};
        std::optional<QString> status {};
    };
    OrderSummary copyWith(const Changes& changes) const;

    qint64 totalItems() const;
    bool canCancel() const;
    bool isCancelled() const;
    bool isOwnerTabbed() const;

    bool operator==(const OrderSummary&) const = default;
};

} // namespace kobu
