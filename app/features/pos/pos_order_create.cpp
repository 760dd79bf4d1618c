/*
 * Stores a counter order, by one procedure call where the store has it and by separate writes
 * otherwise. Both ways start from the same request and the same parameter map. The separate writes
 * have no transaction around them, so their order matters: the order row comes first because the
 * lines need its id, then the lines, then the stock. A failure at the order row is thrown, one at
 * the lines leads to an attempt to delete the order, and one at the stock only adds a note to the
 * answer.
 */
#include "app/features/pos/pos_order_create.h"

#include "app/shared/menu/menu_shown_items.h"
#include "app/shared/utils/row_values.h"
#include "backend/client/backend.h"
#include "platform/clock.h"
#include "backend/client/bill_rule.h"

#include <QDateTime>

#include <optional>

namespace kobu {

namespace {

// The highest count lowerStock writes. A stored 1000005 less 2 would be 1000003 and is written as
// 999999.
constexpr qint64 kStockCeiling = 999999;
// Tries before a number or a stock count that keeps moving is given up.
constexpr int kWriteTries = 5;

QVariantList chargeMaps(const QList<OrderChargeLine>& charges)
{
    QVariantList maps;
    for (const OrderChargeLine& charge : charges)
        maps.append(charge.toJson());
    return maps;
}

// An invalid QVariant marks a value that does not apply to the order type. A text that applies but
// is empty is still passed as text.
QVariant nullUnless(bool condition, const QString& text)
{
    return condition ? QVariant(text) : QVariant();
}

bool isUniqueConflict(const BackendError& error)
{
    // 23505 is PostgreSQL's code for a broken unique constraint.
    return error.code() == QLatin1String("23505");
}

// A highest stored number of 41 gives 42, and a restaurant without orders starts at 1. Nothing
// reserves the number, so two terminals can be given the same one; the retry loop in
// writePosOrderDirectly settles that.
QCoro::Task<qint64> nextOrderNumber(QString restaurantId)
{
    auto read = backend().from(QStringLiteral("orders"))
                    .select(QStringLiteral("order_number"))
                    .eq(QStringLiteral("restaurant_id"), restaurantId)
                    .order(QStringLiteral("order_number"), false)
                    .limit(1)
                    .execute();
    const Rows rows = co_await std::move(read);
    co_return rows.isEmpty() ? 1 : intValue(rows.first().value(QStringLiteral("order_number"))) + 1;
}

// Lowers one item's stock from the value the store holds now, never from
// the copy this terminal read; a count changed meanwhile is read again. A
// count that stayed as read was not this till's to write.
QCoro::Task<> lowerStock(QString restaurantId, QString itemId, qint64 required)
{
    // The count the previous try failed to replace. It is empty on the first pass, and an empty
    // optional equals no number, so the first read cannot be mistaken for a refused write.
    std::optional<qint64> unwritten;
    for (int attempt = 0; attempt < kWriteTries; ++attempt) {
        auto read = backend().from(QStringLiteral("menu_items"))
                        .select(QStringLiteral("stock_count"))
                        .eq(QStringLiteral("id"), itemId)
                        .eq(QStringLiteral("restaurant_id"), restaurantId)
                        .maybeSingle();
        // Without a matching row there is no count to lower, and the function returns without an
        // error.
        const std::optional<Row> row = co_await std::move(read);
        if (!row)
            co_return;
        const qint64 current = intValue(row->value(QStringLiteral("stock_count")));
        // If the last try read 8 and changed no row, reading 8 again means no other till got in
        // between, so trying further is pointless. Reading 7 means a sale elsewhere, and the loop
        // goes on from 7.
        if (unwritten == current)
            throw BackendError(QStringLiteral("this role cannot change stock counts"));
        // An order for more than is left stops at 0: with 3 in stock and 5 required, 0 is written
        // and not -2. At 0 the item also becomes unavailable.
        const qint64 left = std::clamp<qint64>(current - required, 0, kStockCeiling);
        // The filter on stock_count lets the update match only while the count is still the one
        // just read, so a sale made in between is not overwritten. The ids asked for in return
        // show whether a row was changed.
        auto write = backend().from(QStringLiteral("menu_items"))
                         .select(QStringLiteral("id"))
                         .eq(QStringLiteral("id"), itemId)
                         .eq(QStringLiteral("restaurant_id"), restaurantId)
                         .eq(QStringLiteral("stock_count"), current)
                         .update({{QStringLiteral("stock_count"), left}, {QStringLiteral("is_available"), left > 0}});
        const Rows written = co_await std::move(write);
        if (!written.isEmpty())
            co_return;
        unwritten = current;
    }
    // Reached only when every read differed from the one before it, through all kWriteTries
    // passes.
    throw BackendError(QStringLiteral("The stock count kept changing on another device."));
}

} // namespace

QString posStoredOrderType(const QString& shownType)
{
    if (shownType == QLatin1String("Delivery"))
        return QStringLiteral("delivery");
    if (shownType == QLatin1String("Pickup"))
        return QStringLiteral("takeaway");
    // Every other text lands here, not just "Dine In". posOrderParams works out dineIn by the same
    // rule, so a new order type has to be added in both.
    return QStringLiteral("dine_in");
}

QVariantMap posOrderParams(const PosOrderRequest& request)
{
    const bool dineIn = request.orderType != QLatin1String("Delivery") && request.orderType != QLatin1String("Pickup");
    QVariantList items;
    for (const PosCartItem& line : request.cart) {
        // No price is sent with a line, because the procedure prices the order itself.
        QVariantMap item{{QStringLiteral("menu_item_id"), line.menuItemId},
                         {QStringLiteral("variant_id"), line.variantId.isEmpty() ? QVariant() : QVariant(line.variantId)},
                         {QStringLiteral("quantity"), line.quantity}};
        // With GST off the tax keys are left out altogether and not sent as 0.
        if (request.gstEnabled) {
            item.insert(QStringLiteral("sac_code"), line.sacCode);
            item.insert(QStringLiteral("gst_percent"), line.gstPercent);
            item.insert(QStringLiteral("cgst_percent"), line.cgstPercent);
            item.insert(QStringLiteral("sgst_percent"), line.sgstPercent);
        }
        items.append(item);
    }
    // The note carries the name for every order type. A dine-in order has null for customer name,
    // phone and address, so its name is found only in the note; a pickup order has name and phone
    // but a null address.
    return {{QStringLiteral("p_restaurant_id"), request.restaurantId},
            {QStringLiteral("p_order_type"), posStoredOrderType(request.orderType)},
            {QStringLiteral("p_customer_note"), request.name},
            {QStringLiteral("p_customer_name"), nullUnless(!dineIn, request.name)},
            {QStringLiteral("p_customer_phone"), nullUnless(!dineIn, request.phone)},
            {QStringLiteral("p_delivery_address"), nullUnless(request.orderType == QLatin1String("Delivery"), request.address)},
            {QStringLiteral("p_items"), items},
            {QStringLiteral("p_charges"), chargeMaps(request.charges)},
            {QStringLiteral("p_discount_percent"), request.discountPercent},
            {QStringLiteral("p_discount_percent_label"), request.discountPercentLabel},
            {QStringLiteral("p_flat_discount"), request.flatDiscount},
            {QStringLiteral("p_flat_discount_label"), request.flatDiscountLabel}};
}

QVariantMap posOrderResult(const QVariant& answer)
{
    // An empty list, a first entry that is not a map or a plain value gives an empty map and no
    // error, so callers must be ready for an answer without an id.
    if (answer.typeId() == QMetaType::QVariantList) {
        const QVariantList list = answer.toList();
        if (!list.isEmpty() && isMapValue(list.first()))
            return mapValue(list.first());
        return {};
    }
    return isMapValue(answer) ? mapValue(answer) : QVariantMap();
}

QCoro::Task<QVariantMap> createPosOrderWithRpcOrFallback(PosOrderRequest request)
{
    // C++ does not allow co_await inside a catch handler. The handler therefore only sets this
    // flag, and the direct writes are awaited after the block.
    bool missing = false;
    try {
        // The request is only read here and must stay whole, since the fallback below still needs
        // it.
        auto call = backend().rpc(QStringLiteral("create_pos_order_with_stock"), posOrderParams(request));
        const QVariant answer = co_await std::move(call);
        co_return posOrderResult(answer);
    } catch (const BackendError& error) {
        // Only the store's own code for an unknown procedure: a refusal whose
        // words happen to name a function is still a refusal.
        if (error.code() != QLatin1String(errorcode::unknownProcedure) && error.code() != QLatin1String("42883"))
            throw;
        missing = true;
    }
    // Success has returned by now and every other error has left the function, so only the unknown
    // procedure leads here.
    Q_ASSERT(missing);
    auto direct = writePosOrderDirectly(std::move(request));
    co_return co_await std::move(direct);
}

QCoro::Task<QVariantMap> writePosOrderDirectly(PosOrderRequest request)
{
    // Taking the shared values from the procedure's parameters keeps the order type, the nulls and
    // the charges the same on both paths.
    const QVariantMap params = posOrderParams(request);
    const QString now = clock().nowUtc().toString(Qt::ISODateWithMs);
    double chargesTotal = 0;
    // Only amounts above 0 count. The automatic GST line is among the charges, so a charge of 50
    // with 18 GST gives 68.
    for (const OrderChargeLine& charge : request.charges)
        chargesTotal += charge.amount > 0 ? charge.amount : 0;
    // No procedure prices the order on this path, so subtotal, discounts and grand total are
    // stored as the request gives them.
    Row order{{QStringLiteral("restaurant_id"), request.restaurantId},
              {QStringLiteral("order_type"), params.value(QStringLiteral("p_order_type"))},
              {QStringLiteral("customer_note"), params.value(QStringLiteral("p_customer_note"))},
              {QStringLiteral("customer_name"), params.value(QStringLiteral("p_customer_name"))},
              {QStringLiteral("customer_phone"), params.value(QStringLiteral("p_customer_phone"))},
              {QStringLiteral("delivery_address"), params.value(QStringLiteral("p_delivery_address"))},
              {QStringLiteral("status"), QStringLiteral("pending")},
              {QStringLiteral("subtotal"), request.subtotal},
              {QStringLiteral("charges"), params.value(QStringLiteral("p_charges"))},
              {QStringLiteral("charges_total"), chargesTotal},
              {QStringLiteral("discount_percent"), request.discountPercent},
              {QStringLiteral("discount_percent_amount"), request.discountPercentAmount},
              {QStringLiteral("discount_percent_label"), request.discountPercentLabel},
              {QStringLiteral("flat_discount"), request.flatDiscount},
              {QStringLiteral("flat_discount_label"), request.flatDiscountLabel},
              {QStringLiteral("grand_total"), request.grandTotal},
              {QStringLiteral("payment_completed"), false},
              {QStringLiteral("order_completed"), false},
              {QStringLiteral("created_at"), now},
              {QStringLiteral("updated_at"), now}};

    // The store's unique key on the number turns a race with another
    // terminal into a retry with the next number, never a duplicate.
    Row created;
    for (int attempt = 0; created.isEmpty(); ++attempt) {
        auto numberRead = nextOrderNumber(request.restaurantId);
        // Read afresh on every try, and it replaces the number that the last try left in the row.
        order.insert(QStringLiteral("order_number"), co_await std::move(numberRead));
        try {
            auto insert = backend().from(QStringLiteral("orders")).select(QStringLiteral("id, order_number")).insert(order);
            const Rows rows = co_await std::move(insert);
            // This error is not a number conflict, so the catch below passes it on and does not
            // try again.
            if (rows.size() != 1)
                throw BackendError(QStringLiteral("The order was not stored."));
            created = rows.first();
        } catch (const BackendError& error) {
            // attempt starts at 0: with five tries, a conflict at attempts 0 to 3 goes round again
            // and one at attempt 4 is thrown.
            if (!isUniqueConflict(error) || attempt + 1 >= kWriteTries)
                throw;
        }
    }
    const QString orderId = stringValue(created.value(QStringLiteral("id")));
    if (orderId.isEmpty())
        co_return created;

    Rows lines;
    for (const PosCartItem& line : request.cart) {
        // Name, price and line total are written into the row itself, so the stored line keeps
        // what it was sold as and for.
        Row row{{QStringLiteral("restaurant_id"), request.restaurantId},
                {QStringLiteral("order_id"), orderId},
                {QStringLiteral("menu_item_id"), line.menuItemId},
                {QStringLiteral("variant_id"), textOrNull(line.variantId)},
                {QStringLiteral("item_name"), line.itemName},
                {QStringLiteral("variant_name"), textOrNull(line.variantName)},
                {QStringLiteral("unit_price"), line.unitPrice},
                {QStringLiteral("quantity"), line.quantity},
                {QStringLiteral("line_total"), billLineTotal(line.unitPrice, line.quantity)}};
        if (request.gstEnabled) {
            row.insert(QStringLiteral("sac_code_snapshot"), line.sacCode);
            row.insert(QStringLiteral("gst_percent_snapshot"), line.gstPercent);
            row.insert(QStringLiteral("cgst_percent_snapshot"), line.cgstPercent);
            row.insert(QStringLiteral("sgst_percent_snapshot"), line.sgstPercent);
        }
        lines.append(row);
    }
    // Copied out of the handler because the undo below has to be awaited, which a catch block does
    // not allow.
    std::optional<BackendError> lineFailure;
    try {
        // All lines go in one insert, so a single failure stands for the whole set.
        auto insertLines = backend().from(QStringLiteral("order_items")).select(QStringLiteral("id")).insert(lines);
        co_await std::move(insertLines);
    } catch (const BackendError& error) {
        lineFailure = error;
    }
    if (lineFailure) {
        // An order without its lines is taken back rather than left
        // half-written; one that stays stored is said to be so, never failed.
        bool takenBack = false;
        try {
            // The delete asks for the ids it removed. An empty answer means the order is still
            // there, and an error in the delete itself leaves takenBack false as well.
            auto undo = backend().from(QStringLiteral("orders")).select(QStringLiteral("id")).eq(QStringLiteral("id"), orderId).remove();
            takenBack = !(co_await std::move(undo)).isEmpty();
        } catch (const BackendError&) {
        }
        // The failure may be thrown only once the order is known to be gone. Otherwise the cashier
        // would place it again and the store would hold it twice.
        if (takenBack)
            throw *lineFailure;
        created.insert(QLatin1String(kPosStoredNote), QStringLiteral("Its items were not stored (%1). Check it in the Orders tab before placing it again.")
                                                          .arg(lineFailure->message()));
        // Returns ahead of the stock step, so an order without its lines lowers no stock.
        co_return created;
    }

    // The order is stored from here on: stock that cannot be lowered is said,
    // and the order stands.
    QStringList notLowered;
    // Keeps the latest message only: after several failures the note names each item but gives one
    // reason.
    QString stockFailure;
    // Goes by menu item and not by cart line, so two variants of one item with 2 and 3 lower its
    // count once, by 5.
    for (const auto& [itemId, required] : requiredQuantities(request.cart)) {
        const auto item = std::find_if(request.menuItems.cbegin(), request.menuItems.cend(),
                                       [&](const MenuItemSummary& entry) { return entry.id == itemId; });
        // Items that are not in the given menu or not tracked keep their stored count.
        if (item == request.menuItems.cend() || !item->stock_enabled)
            continue;
        // The try sits inside the loop so that one item's failure does not keep the others from
        // being lowered.
        try {
            auto lower = lowerStock(request.restaurantId, itemId, required);
            co_await std::move(lower);
        } catch (const BackendError& error) {
            notLowered << item->name;
            stockFailure = error.message();
        }
    }
    if (!notLowered.isEmpty())
        created.insert(QLatin1String(kPosStoredNote), QStringLiteral("Stock was not lowered for %1 (%2).")
                                                          .arg(notLowered.join(QStringLiteral(", ")), stockFailure));
    co_return created;
}

} // namespace kobu
