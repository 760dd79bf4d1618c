#pragma once

#include "app/shared/bill/bill_tax.h"
#include "app/shared/models/menu_records.h"
#include "app/shared/models/order_summary.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

// The counter's cart: its lines and the quantities they ask of each menu
// item. A line keeps the price and tax rates it was made with.
namespace kobu {

struct PosCartItem {
    QString key;
    QString menuItemId;
    QString variantId; // empty without a variant
    QString itemName; // "Item - Variant" for a variant
    QString variantName;
    double unitPrice = 0;
    qint64 quantity = 1;
    QString sacCode;
    double gstPercent = 0;
    double cgstPercent = 0;
    double sgstPercent = 0;

    PosCartItem copyWith(qint64 newQuantity) const;
    // The line as a bill line; its id is the cart key.
    OrderItemSummary toOrderItem() const;

    bool operator==(const PosCartItem&) const = default;
};

// "item-<id>", or "item-<id>-variant-<variant id>".
QString posCartKey(const QString& menuItemId, const QString& variantId = {});

// All lines of the item, its variants included.
qint64 cartQuantityForMenuItem(const QList<PosCartItem>& cart, const QString& menuItemId);
qint64 cartTotalItems(const QList<PosCartItem>& cart);
double cartSubtotal(const QList<PosCartItem>& cart);
// Menu item id to summed quantity, in the order items first appear.
QList<std::pair<QString, qint64>> requiredQuantities(const QList<PosCartItem>& cart);
// Lines whose item (or variant) now sells at another price, to the paisa,
// take that price; gives their names in cart order. Lines whose item or
// variant is gone are left as they are.
QStringList takeLatestPrices(QList<PosCartItem>& cart, const QList<MenuItemSummary>& latest);
// Lines take their item's latest SAC code, GST rate and its shares under
// gst; gives, in cart order, the names of those whose rate changed while
// the bill charges GST (the only change that moves its total).
QStringList takeLatestTaxes(QList<PosCartItem>& cart, const QList<MenuItemSummary>& latest, const KobuOrderBillGstSetting& gst);

} // namespace kobu
