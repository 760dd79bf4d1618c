/*
 * Places a point-of-sale order: checks the request, reads the menu and the next order number,
 * prices the cart, moves stock, figures the bill, then inserts the order and its lines. The cart
 * is first read ahead of the write lock, and read again under it when an item tracks stock.
 * CartFacts carries what was read, and its underLock flag chooses how the number is settled. Read
 * under the lock, the number is final at once; otherwise the insert computes it and the answer is
 * made from the stored row.
 */
#include "backend/client/bill_rule.h"
#include "backend/embedded/embedded_backend.h"
#include "backend/embedded/order_figures.h"
#include "backend/embedded/order_numbers.h"
#include "backend/embedded/order_stock.h"
#include "backend/embedded/procedure_support.h"
#include "backend/embedded/store.h"

#include <algorithm>
#include <cmath>

namespace kobu {

namespace {

// Refusals of this procedure never name it nor say "function": the client
// takes such words for a missing procedure and writes the order itself.
struct CartLine {
    // priceLine fills these. Only the ids and the quantity come from the cart entry; names, price
    // and tax values come from the menu as read.
    QString menuItemId;
    // Null when the entry names no variant, which createPosOrder tests before it looks a variant
    // up.
    QVariant variantId;
    QString itemName;
    QVariant variantName;
    double unitPrice = 0;
    qint64 quantity = 0;
    QVariant sacCode;
    QVariant gstPercent;
};

// An empty result from wholeUnits throws, so one bad quantity refuses the whole order instead of
// dropping its line.
qint64 wholeQuantity(const QVariant& value)
{
    if (const std::optional<qint64> units = wholeUnits(value))
        return *units;
    throw refusal(QStringLiteral("Each cart line needs a whole quantity of at least 1."));
}

// Goes through text, so a number and its written form read alike: " 12.5 " gives 12.5. Null,
// blank, unreadable, infinite and NaN input all give 0.
double finiteNumber(const QVariant& value)
{
    bool ok = false;
    const double number = value.toString().trimmed().toDouble(&ok);
    return ok && std::isfinite(number) ? number : 0;
}

// Null stays null, but blank text becomes an empty string, not null. A caller that requires a
// value must therefore test the text for emptiness, which catches both cases.
QVariant textOrNull(const QVariant& value)
{
    return value.isNull() ? QVariant() : QVariant(value.toString().trimmed());
}

struct MenuFacts {
    QString name;
    double basePrice = 0;
    QVariant sacCode;
    QVariant gstPercent;
    bool available = false;
    // Set only when the item has stock enabled and its category is not in house. A single such
    // item makes createPosOrder read the cart under the lock.
    bool tracked = false;
    qint64 stockCount = 0;
    // A tracked item's whole row, for its stock's update to start from.
    StoreTransaction::KnownRow row;
};

struct VariantFacts {
    QString menuItemId;
    QString name;
    double price = 0;
    bool available = false;
    // The variant query selects by id alone, so this records whether the row's restaurant_id
    // matched the ordering restaurant.
    bool inRestaurant = true;
};

// What the cart names, and the restaurant's next order number, read
// together. Where they were read before the write lock, the number is only
// a guess: the statement that stores the order decides it.
struct CartFacts {
    qint64 nextOrderNumber = 1;
    QHash<QString, MenuFacts> items;
    QHash<QString, VariantFacts> variants;
    // Holds for the facts as a whole: a single read made ahead of the lock makes it false.
    bool underLock = true;
    bool tracksStock() const
    {
        return std::any_of(items.cbegin(), items.cend(), [](const MenuFacts& item) { return item.tracked; });
    }
};

QString cartText(const QVariantMap& entry, const char* key)
{
    return entry.value(QLatin1String(key)).toString().trimmed();
}

// An empty list gives NULL, because IN (NULL) matches no row and keeps the statement well formed.
// Three values give "?,?,?".
QString bindMarks(const QVariantList& values)
{
    if (values.isEmpty())
        return QStringLiteral("NULL");
    QStringList marks;
    marks.fill(QStringLiteral("?"), values.size());
    return marks.join(QLatin1Char(','));
}

// Before the lock, a menu change meeting the order reads as one made just
// after it; stock is read under the lock only.
CartFacts readCart(StoreTransaction& transaction, const QString& restaurantId, const QVariantList& entries, bool beforeLock)
{
    // Both ways of reading report through underLock, which is overwritten on each call, so its
    // value has to be taken over before the next read.
    const auto read = [&](const QString& text, const QVariantList& binds, bool& underLock) {
        if (beforeLock)
            return transaction.sqlBeforeLock(text, binds, underLock);
        underLock = true;
        return transaction.sql(text, binds);
    };
    QVariantList itemIds;
    QVariantList variantIds;
    for (const QVariant& value : entries) {
        const QVariantMap entry = value.toMap();
        const QString itemId = cartText(entry, "menu_item_id");
        // An item on several lines, say with different variants, is bound once. The kept text
        // below depends on this count: two lines of one item use the text for one item.
        if (!itemIds.contains(itemId))
            itemIds.append(itemId);
        const QString variantId = cartText(entry, "variant_id");
        if (!variantId.isEmpty() && !variantIds.contains(variantId))
            variantIds.append(variantId);
    }
    CartFacts facts;
    bool underLock = true;
    // Kept per number of items: the text holds the whole row's long column list.
    const QString text = transaction.keptText(QStringLiteral("pos cart %1").arg(itemIds.size()), [&] {
        // Put together rather than filled in: arg() would scan the column list for its markers.
        QString built = QStringLiteral("SELECT n.next_number, m.id, m.name, m.base_price, m.is_available, m.stock_enabled, m.stock_count, "
                                       "c.sort_order, c.is_in_house, m.sac_code, m.gst_percent, ");
        // These columns follow the eleven named above, indexes 0 to 10, so they start at 11, the
        // offset given to knownRow below. A column added before them must move that offset too.
        built += transaction.wholeRowColumns(QStringLiteral("menu_items"), QStringLiteral("m"));
        // The one-row subquery on the left yields the next number even when no item matches. The
        // restaurant, active and id conditions stand in the join, since a WHERE on them would drop
        // that row.
        built += QLatin1String(" FROM (SELECT (");
        built += nextOrderNumberExpression();
        built += QLatin1String(") AS next_number) AS n LEFT JOIN menu_items AS m ON m.restaurant_id = ? AND m.is_active = 1 AND m.id IN (");
        built += bindMarks(itemIds);
        built += QLatin1String(") LEFT JOIN menu_categories AS c ON c.id = m.category_id");
        return built;
    });
    // Binds follow the order of the question marks: two for the number expression, one for the
    // join's restaurant, then the item ids. A cart of two different items binds five values.
    QVariantList binds = nextOrderNumberBinds(restaurantId);
    binds.reserve(3 + itemIds.size());
    binds << restaurantId;
    binds += itemIds;
    StoreStatement items = read(text, binds, underLock);
    facts.underLock = underLock;
    while (items.next()) {
        facts.nextOrderNumber = items.value(0).toLongLong();
        // A null id is the row that carries only the number. The item map then stays empty and
        // priceLine refuses the first line.
        if (items.value(1).isNull())
            continue;
        // In house means a category with a negative sort order or with its flag set. An item
        // without a category has nulls in both columns and counts as not in house.
        const bool inHouse = (!items.value(7).isNull() && items.value(7).toLongLong() < 0) || items.value(8).toLongLong() == 1;
        MenuFacts& item = facts.items[items.value(1).toString()];
        item.name = items.value(2).toString();
        item.basePrice = items.value(3).toDouble();
        item.available = items.value(4).toLongLong() == 1;
        item.tracked = items.value(5).toLongLong() == 1 && !inHouse;
        item.stockCount = items.value(6).toLongLong();
        item.sacCode = items.value(9);
        item.gstPercent = items.value(10);
        if (item.tracked)
            item.row = transaction.knownRow(QStringLiteral("menu_items"), items, 11, underLock);
    }
    if (!variantIds.isEmpty()) {
        // The CASE mark stands before the id list in the text, so the restaurant is bound ahead of
        // the variant ids.
        StoreStatement variants = read(
            QStringLiteral("SELECT id, menu_item_id, name, price, is_available, CASE WHEN restaurant_id = ? THEN 1 ELSE 0 END "
                           "FROM menu_variants WHERE id IN (%1)")
                .arg(bindMarks(variantIds)),
            QVariantList{restaurantId} + variantIds, underLock);
        // Combined with the item read's flag, so facts count as read under the lock only if both
        // reads were.
        facts.underLock = facts.underLock && underLock;
        while (variants.next()) {
            VariantFacts& variant = facts.variants[variants.value(0).toString()];
            variant.menuItemId = variants.value(1).toString();
            variant.name = variants.value(2).toString();
            variant.price = variants.value(3).toDouble();
            variant.available = variants.value(4).toLongLong() != 0;
            variant.inRestaurant = variants.value(5).toLongLong() != 0;
        }
    }
    return facts;
}

// Turns one cart entry into a priced line using only the facts already read, and throws on the
// first thing that does not fit. An item that is inactive, unknown or another restaurant's is
// absent from the facts, because readCart's join left it out, so all three get the same refusal.
CartLine priceLine(const CartFacts& facts, const QVariantMap& entry)
{
    CartLine line;
    line.menuItemId = cartText(entry, "menu_item_id");
    line.quantity = wholeQuantity(entry.value(QStringLiteral("quantity")));
    const auto item = facts.items.constFind(line.menuItemId);
    if (item == facts.items.constEnd())
        throw refusal(QStringLiteral("A cart item no longer exists in the menu."));
    const QString& name = item->name;
    // Only availability is judged here. The ordered quantity is not compared with the stock count;
    // it goes on to moveOrderStock.
    if (!item->available) {
        // Sold out reads as the stock it is, the way the till words it.
        if (item->tracked && item->stockCount <= 0)
            throw refusal(QStringLiteral("Only 0 stock available for %1.").arg(name));
        throw refusal(QStringLiteral("%1 is unavailable.").arg(name));
    }
    line.itemName = name;
    line.unitPrice = item->basePrice;

    const QString variantId = cartText(entry, "variant_id");
    if (!variantId.isEmpty()) {
        const auto variant = facts.variants.constFind(variantId);
        // A variant must belong to the item named beside it, or a line could take one item's name
        // with the price of another's variant.
        if (variant == facts.variants.constEnd() || variant->menuItemId != line.menuItemId)
            throw refusal(QStringLiteral("A cart item no longer exists in the menu."));
        if (!variant->available)
            throw refusal(QStringLiteral("%1 - %2 is unavailable.").arg(name, variant->name));
        line.variantId = variantId;
        line.variantName = variant->name;
        line.itemName = name + QStringLiteral(" - ") + variant->name;
        // The variant's price replaces the base price and is not added to it: a base of 100 with a
        // variant at 150 bills 150 a unit.
        line.unitPrice = variant->price;
    }
    // Tax values come from the item for variant lines too, since variants are read without any.
    line.sacCode = item->sacCode;
    line.gstPercent = item->gstPercent;
    return line;
}

// The checks and pricing all come before moveOrderStock, so a refusal from them is thrown before
// this procedure moves stock or inserts a row. The result is a list holding one map with the
// order's id and number.
QVariant createPosOrder(StoreTransaction& transaction, const QVariantMap& params)
{
    static const QStringList required{QStringLiteral("p_restaurant_id"), QStringLiteral("p_order_type"), QStringLiteral("p_items")};
    static const QStringList optional{QStringLiteral("p_customer_note"), QStringLiteral("p_customer_name"), QStringLiteral("p_customer_phone"),
                                      QStringLiteral("p_delivery_address"), QStringLiteral("p_charges"), QStringLiteral("p_discount_percent"),
                                      QStringLiteral("p_discount_percent_label"), QStringLiteral("p_flat_discount"),
                                      QStringLiteral("p_flat_discount_label")};
    // Given a plain label and not the registered name, because the client would read that name in
    // a refusal as a missing procedure.
    checkParameters(QStringLiteral("POS order"), params, required, optional);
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
    // A null address reads as empty text, so a missing address and a blank one are both refused
    // for delivery.
    if (orderType == QLatin1String("delivery") && address.toString().isEmpty())
        throw refusal(QStringLiteral("Enter delivery address."));
    // The store keeps at most this many charges on an order.
    constexpr qsizetype maxCharges = 200;
    if (params.value(QStringLiteral("p_charges")).toList().size() > maxCharges)
        throw refusal(QStringLiteral("An order can carry at most %1 charges.").arg(maxCharges));
    // Refused as the same values written straight are: a percentage outside
    // 0..100, a charge without an amount (negative amounts and discounts
    // meet the store's own checks as the row goes in).
    const QVariantList sentCharges = params.value(QStringLiteral("p_charges")).toList();
    Row entered{{QStringLiteral("charges"), sentCharges}};
    // A null or blank discount is left out of the check and becomes 0 through finiteNumber later,
    // so an empty field means no discount.
    for (const char* column : {"discount_percent", "flat_discount"}) {
        const QVariant sent = params.value(QStringLiteral("p_") + QLatin1String(column));
        if (!sent.isNull() && !(sent.typeId() == QMetaType::QString && sent.toString().trimmed().isEmpty()))
            entered.insert(QLatin1String(column), sent);
    }
    checkBillValues(QStringLiteral("orders"), entered);
    const double discountPercent = finiteNumber(params.value(QStringLiteral("p_discount_percent")));

    CartFacts facts = readCart(transaction, restaurantId, items, true);
    // A stock count must be read under the same lock it is changed under, so a cart with a tracked
    // item is read afresh. The facts are replaced whole, which keeps prices, stock and number from
    // one reading. From here on, tracked items in the facts imply underLock.
    if (!facts.underLock && facts.tracksStock())
        facts = readCart(transaction, restaurantId, items, false);
    QList<CartLine> lines;
    QList<MenuStockChange> taken;
    // Each line's item was read within the restaurant, and the order is
    // written here with it; a variant read from elsewhere leaves the check
    // to the store, which refuses it as it refuses any crossing.
    bool linesInScope = facts.underLock;
    // Lines keep the cart's order, and figured is later built in the same order, so one index
    // serves both.
    for (const QVariant& entry : items) {
        lines.append(priceLine(facts, entry.toMap()));
        // One entry per line, not per item: the same item on two lines with quantities 2 and 3
        // gives two entries, not one of 5.
        taken.append({lines.last().menuItemId, lines.last().quantity});
        if (!lines.last().variantId.isNull())
            linesInScope = linesInScope && facts.variants.value(lines.last().variantId.toString()).inRestaurant;
    }
    const qint64 orderNumber = facts.nextOrderNumber;
    // The order and its lines go in together: the order's id is made here.
    const QString orderId = newRowId();
    // Tracked stock was read under the lock, so the number is final when
    // stock moves, and the cart's facts are the stock's.
    QHash<QString, TrackedStock> tracked;
    for (auto item = facts.items.cbegin(); item != facts.items.cend(); ++item) {
        if (item->tracked)
            tracked.insert(item.key(), {item->name, item->stockCount, item->available, item->row});
    }
    // When the facts were read ahead of the lock, none of the items is tracked, so the null
    // pointer withholds no stock row that was read.
    moveOrderStock(transaction, restaurantId, orderId, orderNumber, OrderStockReason::placed, taken,
                   facts.underLock ? &tracked : nullptr);

    // Priced and taxed from the menu, and figured by the bill rule: the
    // client's tax values and GST line are not taken.
    const RestaurantGst gst = restaurantGst(transaction, restaurantId);
    QList<FiguredLine> figured;
    figured.reserve(lines.size());
    for (const CartLine& line : lines) {
        FiguredLine& taxed = figured.emplace_back();
        taxed.menuItemId = line.menuItemId;
        taxed.unitPrice = line.unitPrice;
        taxed.quantity = line.quantity;
        // With GST off, the tax values stay null and the lines are stored with null snapshots.
        if (gst.enabled)
            storeLineTax(taxed, line.sacCode, line.gstPercent, gst);
    }
    // The discounts go in as plain numbers, while the row below stores the flat discount that
    // comes back in the figures, not the one sent.
    const OrderFigures figures = orderFigures(transaction, restaurantId, figured, sentCharges, discountPercent,
                                              finiteNumber(params.value(QStringLiteral("p_flat_discount"))), true);

    // Subtotal, charges and totals are taken from the figures; the accepted parameters include no
    // totals. A new order starts pending, unpaid and not completed.
    std::vector<StoreTransaction::Values> order{{{QStringLiteral("id"), orderId},
         {QStringLiteral("restaurant_id"), restaurantId},
         {QStringLiteral("order_number"), orderNumber},
         {QStringLiteral("order_type"), orderType},
         {QStringLiteral("customer_note"), textOrNull(params.value(QStringLiteral("p_customer_note")))},
         {QStringLiteral("customer_name"), textOrNull(params.value(QStringLiteral("p_customer_name")))},
         {QStringLiteral("customer_phone"), textOrNull(params.value(QStringLiteral("p_customer_phone")))},
         {QStringLiteral("delivery_address"), address},
         {QStringLiteral("status"), QStringLiteral("pending")},
         {QStringLiteral("subtotal"), figures.subtotal},
         {QStringLiteral("charges"), figures.charges},
         {QStringLiteral("charges_total"), figures.chargesTotal},
         {QStringLiteral("discount_percent"), discountPercent},
         {QStringLiteral("discount_percent_amount"), figures.discountPercentAmount},
         {QStringLiteral("discount_percent_label"), textOrNull(params.value(QStringLiteral("p_discount_percent_label")))},
         {QStringLiteral("flat_discount"), figures.flatDiscount},
         {QStringLiteral("flat_discount_label"), textOrNull(params.value(QStringLiteral("p_flat_discount_label")))},
         {QStringLiteral("grand_total"), figures.grandTotal},
         {QStringLiteral("payment_completed"), false},
         {QStringLiteral("order_completed"), false}}};
    QList<StoreTransaction::ComputedColumn> decided;
    if (!facts.underLock) {
        // The insert computes the number itself, so an order stored since the read cannot lead to
        // a duplicate: if 42 was read and another order has taken it, this one gets 43.
        decided.append({QStringLiteral("order_number"), nextOrderNumberExpression(), nextOrderNumberBinds(restaurantId)});
    }
    // The order goes in ahead of its lines, which refer to it by orderId.
    transaction.insertValuesAhead(QStringLiteral("orders"), order, decided);
    std::vector<StoreTransaction::Values> orderLines;
    orderLines.reserve(size_t(lines.size()));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const CartLine& line = lines[i];
        // Name, price and tax rates are copied into the line as they were read for this order. The
        // line total uses the price and quantity that were also given to orderFigures.
        orderLines.emplace_back(StoreTransaction::Values{
            {QStringLiteral("order_id"), orderId},
            {QStringLiteral("restaurant_id"), restaurantId},
            {QStringLiteral("menu_item_id"), line.menuItemId},
            {QStringLiteral("variant_id"), line.variantId},
            {QStringLiteral("item_name"), line.itemName},
            {QStringLiteral("variant_name"), line.variantName},
            {QStringLiteral("unit_price"), line.unitPrice},
            {QStringLiteral("quantity"), line.quantity},
            {QStringLiteral("line_total"), billLineTotal(line.unitPrice, line.quantity)},
            {QStringLiteral("sac_code_snapshot"), figured[i].sacCode},
            {QStringLiteral("gst_percent_snapshot"), figured[i].gstPercent},
            {QStringLiteral("cgst_percent_snapshot"), figured[i].cgstPercent},
            {QStringLiteral("sgst_percent_snapshot"), figured[i].sgstPercent}});
    }
    // The last argument is true only when the facts were read under the lock and each variant used
    // is the restaurant's own. A cart read ahead of the lock passes false even if all its variants
    // match.
    transaction.insertValuesAhead(QStringLiteral("order_items"), orderLines, {}, linesInScope);
    // Both paths build their answer here, so the caller gets the same shape whichever way the
    // number was settled.
    const auto answer = [orderId](const QVariant& number) {
        return QVariantList{QVariantMap{{QStringLiteral("id"), orderId}, {QStringLiteral("order_number"), number}}};
    };
    if (!decided.isEmpty()) {
        // The number read earlier may differ from the one the insert chose, so the answer takes
        // order_number from the stored row. The id and the answer builder are captured by value,
        // so the callback does not depend on this call's locals.
        transaction.answerOnceStored([orderId, answer](StoreTransaction& stored) {
            return answer(stored.storedValue(QStringLiteral("orders"), orderId, QStringLiteral("order_number")));
        });
    }
    // Final when the cart was read under the lock; otherwise this number is provisional and the
    // callback above gives the stored one.
    return answer(orderNumber);
}

} // namespace

// Makes createPosOrder callable by name; everything else here has internal linkage and is reached
// through it.
void registerOrderProcedures(EmbeddedBackend& backend)
{
    backend.registerProcedure(QStringLiteral("create_pos_order_with_stock"), createPosOrder);
}

} // namespace kobu
