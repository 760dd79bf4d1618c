#pragma once

#include "app/features/pos/pos_cart.h"
#include "app/shared/models/menu_records.h"
#include "app/shared/models/order_summary.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <QCoro/QCoroTask>

// Creating a counter order in the store: the procedure that prices it,
// lowers stock and numbers it in one transaction, and the direct writes used
// only when a store has no such procedure.
namespace kobu {

struct PosOrderRequest {
    QString restaurantId;
    QString orderType; // as shown: "Dine In", "Delivery", "Pickup"
    QString name; // trimmed
    QString phone; // trimmed
    QString address; // trimmed
    QList<PosCartItem> cart;
    QList<OrderChargeLine> charges; // the automatic GST line included
    double discountPercent = 0;
    double discountPercentAmount = 0;
    QString discountPercentLabel; // trimmed, or "Discount"
    double flatDiscount = 0;
    QString flatDiscountLabel;
    bool gstEnabled = false;
    double subtotal = 0;
    double grandTotal = 0;
    // The menu as last read, for the direct writes' stock.
    QList<MenuItemSummary> menuItems;
};

// "dine_in", "takeaway" or "delivery".
QString posStoredOrderType(const QString& shownType);
// The procedure's parameters.
QVariantMap posOrderParams(const PosOrderRequest& request);

// The store's answer as a map: the first row of a list, or the map itself.
QVariantMap posOrderResult(const QVariant& answer);

// The order's id and number. A refusal of the store is thrown as it came;
// only a store without the procedure gets the direct writes.
QCoro::Task<QVariantMap> createPosOrderWithRpcOrFallback(PosOrderRequest request);

// The direct writes: the order under the next free number, its lines, and
// each tracked item's stock lowered from its current value. Once the order
// is stored nothing reports it as failed: what did not follow it (its lines,
// its stock) is said under kPosStoredNote beside its id and number.
QCoro::Task<QVariantMap> writePosOrderDirectly(PosOrderRequest request);
inline constexpr const char* kPosStoredNote = "stored_note";

} // namespace kobu
