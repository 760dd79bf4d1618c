#include "backend/embedded/embedded_backend.h"
#include "backend/embedded/procedure_support.h"
#include "backend/embedded/store.h"

#include <cmath>

namespace kobu {

namespace {

constexpr qint64 stockCeiling = 999999;

// Refusals of this procedure never name it nor say "function": the client
// takes such words for a missing procedure and writes the order itself.
struct CartLine {
    QString menuItemId;
    QVariant variantId;
    QString itemName;
    QVariant variantName;
    double unitPrice = 0;
    qint64 quantity = 0;
    QVariantMap taxes;
};

struct StockedItem {
    QString name;
    bool tracked = false;
    qint64 stockCount = 0;
    qint64 required = 0;
};

qint64 wholeQuantity(const QVariant& value)
{
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok || !std::isfinite(number) || number < 1 || number != std::floor(number) || number > 1e9)
        throw refusal(QStringLiteral("Each cart line needs a whole quantity of at least 1."));
    return qint64(number);
}

double finiteNumber(const QVariant& value)
{
    bool ok = false;
    const double number = value.toString().trimmed().toDouble(&ok);
    return ok && std::isfinite(number) ? number : 0;
}

QVariant textOrNull(const QVariant& value)
{
    return value.isNull() ? QVariant() : QVariant(value.toString().trimmed());
}

CartLine priceLine(StoreTransaction& transaction, const QString& restaurantId, const QVariantMap& entry,
                   QHash<QString, StockedItem>& stock)
{
    CartLine line;
    line.menuItemId = entry.value(QStringLiteral("menu_item_id")).toString().trimmed();
    line.quantity = wholeQuantity(entry.value(QStringLiteral("quantity")));
    StoreStatement item = transaction.sql(
        QStringLiteral("SELECT m.name, m.base_price, m.is_available, m.stock_enabled, m.stock_count, c.sort_order, c.is_in_house "
                       "FROM menu_items m LEFT JOIN menu_categories c ON c.id = m.category_id "
                       "WHERE m.id = ? AND m.restaurant_id = ? AND m.is_active = 1"),
        {line.menuItemId, restaurantId});
    if (!item.next())
        throw refusal(QStringLiteral("A cart item no longer exists in the menu."));
    const QString name = item.value(0).toString();
    const bool inHouse = (!item.value(5).isNull() && item.value(5).toLongLong() < 0) || item.value(6).toLongLong() == 1;
    const bool tracked = item.value(3).toLongLong() == 1 && !inHouse;
    if (item.value(2).toLongLong() != 1) {
        // Sold out reads as the stock it is, the way the till words it.
        if (tracked && item.value(4).toLongLong() <= 0)
            throw refusal(QStringLiteral("Only 0 stock available for %1.").arg(name));
        throw refusal(QStringLiteral("%1 is unavailable.").arg(name));
    }
    line.itemName = name;
    line.unitPrice = item.value(1).toDouble();
    StockedItem& stocked = stock[line.menuItemId];
    stocked.name = name;
    stocked.tracked = tracked;
    stocked.stockCount = item.value(4).toLongLong();
    stocked.required += line.quantity;

    const QString variantId = entry.value(QStringLiteral("variant_id")).toString().trimmed();
    if (!variantId.isEmpty()) {
        StoreStatement variant = transaction.sql(
            QStringLiteral("SELECT name, price, is_available FROM menu_variants WHERE id = ? AND menu_item_id = ?"),
            {variantId, line.menuItemId});
        if (!variant.next())
            throw refusal(QStringLiteral("A cart item no longer exists in the menu."));
        const QString variantName = variant.value(0).toString();
        if (variant.value(2).toLongLong() == 0)
            throw refusal(QStringLiteral("%1 - %2 is unavailable.").arg(name, variantName));
        line.variantId = variantId;
        line.variantName = variantName;
        line.itemName = name + QStringLiteral(" - ") + variantName;
        line.unitPrice = variant.value(1).toDouble();
    }
    static const QList<std::pair<QString, QString>> taxColumns{
        {QStringLiteral("sac_code"), QStringLiteral("sac_code_snapshot")},
        {QStringLiteral("gst_percent"), QStringLiteral("gst_percent_snapshot")},
        {QStringLiteral("cgst_percent"), QStringLiteral("cgst_percent_snapshot")},
        {QStringLiteral("sgst_percent"), QStringLiteral("sgst_percent_snapshot")}};
    for (const auto& [sent, stored] : taxColumns) {
        if (entry.contains(sent))
            line.taxes.insert(stored, sent == QLatin1String("sac_code") ? textOrNull(entry.value(sent)) : QVariant(finiteNumber(entry.value(sent))));
    }
    return line;
}

QVariant createPosOrder(StoreTransaction& transaction, const QVariantMap& params)
{
    checkParameters(QStringLiteral("POS order"), params, {QStringLiteral("p_restaurant_id"), QStringLiteral("p_order_type"), QStringLiteral("p_items")},
                    {QStringLiteral("p_customer_note"), QStringLiteral("p_customer_name"), QStringLiteral("p_customer_phone"),
                     QStringLiteral("p_delivery_address"), QStringLiteral("p_charges"), QStringLiteral("p_discount_percent"),
                     QStringLiteral("p_discount_percent_label"), QStringLiteral("p_flat_discount"),
                     QStringLiteral("p_flat_discount_label")});
    const QString restaurantId = params.value(QStringLiteral("p_restaurant_id")).toString().trimmed();
    if (!callerHolds(transaction.caller(), restaurantId, role::admin | role::manager | role::waiter))
        throw refusal(QStringLiteral("Your role cannot place POS orders."));
    const QString orderType = params.value(QStringLiteral("p_order_type")).toString().trimmed();
    if (orderType != QLatin1String("dine_in") && orderType != QLatin1String("takeaway") && orderType != QLatin1String("delivery"))
        throw refusal(QStringLiteral("Choose Dine In, Pickup or Delivery."));
    const QVariantList items = params.value(QStringLiteral("p_items")).toList();
    if (items.isEmpty())
        throw refusal(QStringLiteral("Cart is empty."));
    const QVariant address = textOrNull(params.value(QStringLiteral("p_delivery_address")));
    if (orderType == QLatin1String("delivery") && address.toString().isEmpty())
        throw refusal(QStringLiteral("Enter delivery address."));

    QHash<QString, StockedItem> stock;
    QList<CartLine> lines;
    QStringList itemOrder;
    for (const QVariant& entry : items) {
        lines.append(priceLine(transaction, restaurantId, entry.toMap(), stock));
        if (!itemOrder.contains(lines.last().menuItemId))
            itemOrder.append(lines.last().menuItemId);
    }
    // Checked in cart order, so the item named is the first one short.
    for (const QString& itemId : itemOrder) {
        const StockedItem& item = stock[itemId];
        if (item.tracked && item.required > item.stockCount)
            throw refusal(QStringLiteral("Only %1 stock available for %2.").arg(std::max<qint64>(0, item.stockCount)).arg(item.name));
    }
    for (auto it = stock.constBegin(); it != stock.constEnd(); ++it) {
        if (!it->tracked)
            continue;
        const qint64 left = std::clamp<qint64>(it->stockCount - it->required, 0, stockCeiling);
        updateRows(transaction, QStringLiteral("menu_items"),
                   {{QStringLiteral("stock_count"), left}, {QStringLiteral("is_available"), left > 0}},
                   {{QStringLiteral("id"), it.key()}});
    }

    double subtotal = 0;
    for (const CartLine& line : lines)
        subtotal += line.unitPrice * double(line.quantity);
    QVariantList charges;
    double chargesTotal = 0;
    for (const QVariant& value : params.value(QStringLiteral("p_charges")).toList()) {
        QVariantMap charge = value.toMap();
        const double amount = std::max(0.0, finiteNumber(charge.value(QStringLiteral("amount"))));
        charge.insert(QStringLiteral("amount"), amount);
        chargesTotal += amount;
        charges.append(charge);
    }
    const double discountPercent = std::clamp(finiteNumber(params.value(QStringLiteral("p_discount_percent"))), 0.0, 100.0);
    const double discountAmount = subtotal * discountPercent / 100.0;
    // A flat discount larger than the rest of the bill takes it to exactly 0;
    // the discount stored is what was actually taken off.
    const double beforeFlat = subtotal + chargesTotal - discountAmount;
    const double flatDiscount =
        std::min(std::max(0.0, finiteNumber(params.value(QStringLiteral("p_flat_discount")))), std::max(0.0, beforeFlat));
    const double grandTotal = std::max(0.0, beforeFlat - flatDiscount);

    StoreStatement highest = transaction.sql(QStringLiteral("SELECT COALESCE(MAX(order_number), 0) + 1 FROM orders WHERE restaurant_id = ?"),
                                        {restaurantId});
    const qint64 orderNumber = highest.next() ? highest.value(0).toLongLong() : 1;
    const Row order = insertRow(
        transaction, QStringLiteral("orders"),
        {{QStringLiteral("restaurant_id"), restaurantId},
         {QStringLiteral("order_number"), orderNumber},
         {QStringLiteral("order_type"), orderType},
         {QStringLiteral("customer_note"), textOrNull(params.value(QStringLiteral("p_customer_note")))},
         {QStringLiteral("customer_name"), textOrNull(params.value(QStringLiteral("p_customer_name")))},
         {QStringLiteral("customer_phone"), textOrNull(params.value(QStringLiteral("p_customer_phone")))},
         {QStringLiteral("delivery_address"), address},
         {QStringLiteral("status"), QStringLiteral("pending")},
         {QStringLiteral("subtotal"), subtotal},
         {QStringLiteral("charges"), charges},
         {QStringLiteral("charges_total"), chargesTotal},
         {QStringLiteral("discount_percent"), discountPercent},
         {QStringLiteral("discount_percent_amount"), discountAmount},
         {QStringLiteral("discount_percent_label"), textOrNull(params.value(QStringLiteral("p_discount_percent_label")))},
         {QStringLiteral("flat_discount"), flatDiscount},
         {QStringLiteral("flat_discount_label"), textOrNull(params.value(QStringLiteral("p_flat_discount_label")))},
         {QStringLiteral("grand_total"), grandTotal},
         {QStringLiteral("payment_completed"), false},
         {QStringLiteral("order_completed"), false}});
    const QString orderId = order.value(QStringLiteral("id")).toString();
    for (const CartLine& line : lines) {
        Row row{{QStringLiteral("order_id"), orderId},
                {QStringLiteral("restaurant_id"), restaurantId},
                {QStringLiteral("menu_item_id"), line.menuItemId},
                {QStringLiteral("variant_id"), line.variantId},
                {QStringLiteral("item_name"), line.itemName},
                {QStringLiteral("variant_name"), line.variantName},
                {QStringLiteral("unit_price"), line.unitPrice},
                {QStringLiteral("quantity"), line.quantity},
                {QStringLiteral("line_total"), line.unitPrice * double(line.quantity)}};
        row.insert(line.taxes);
        insertRow(transaction, QStringLiteral("order_items"), row);
    }
    return QVariantList{QVariantMap{{QStringLiteral("id"), orderId}, {QStringLiteral("order_number"), orderNumber}}};
}

} // namespace

void registerOrderProcedures(EmbeddedBackend& backend)
{
    backend.registerProcedure(QStringLiteral("create_pos_order_with_stock"), createPosOrder);
}

} // namespace kobu
