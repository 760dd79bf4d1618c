/*
 * Turns stock events into ledger rows and item updates, all within the transaction the caller
 * passes in. Each path loads the item as a StockItem, works out the stock before and after, and
 * fills the movement's shared columns through withItemColumns. An entry made by a user goes
 * through applyEnteredMovement, which updates the item and hands the row back for its caller to
 * insert; the write-off uses that same path for a count of 0. Opening entries write only the
 * ledger, because the item already holds its new stock. Order deductions insert their rows and
 * move the stock themselves, one recipe line at a time.
 */
#include "backend/embedded/stock_effects.h"

#include "backend/client/money.h"
#include "backend/client/stock_costs.h"
#include "backend/client/stock_units.h"
#include "backend/embedded/procedure_support.h"
#include "backend/embedded/store.h"

#include <cmath>

namespace kobu {

namespace {

// A copy of the item's row as it stood when loaded. moveStock does not refresh it, so code that
// moves the same item twice must load it again in between.
struct StockItem {
    QString id;
    QString restaurantId;
    QString name;
    QString category;
    QString baseUnit;
    double quantity = 0;
    QVariant hsnCode;
    double gstPercent = 0;
    QString currency;
    double lastUnitCost = 0;
    double averageUnitCost = 0;

    // What a unit taken out of stock is worth: the average cost, else the
    // last purchase cost; 0 when neither is known.
    double unitCost() const { return averageUnitCost > 0 ? averageUnitCost : lastUnitCost; }
};

// Gives nothing for an unknown id, an item of another restaurant or a deleted item; callers cannot
// tell these apart. Anything that needs the item must therefore run while is_deleted is 0.
std::optional<StockItem> loadItem(StoreTransaction& transaction, const QString& itemId, const QString& restaurantId)
{
    StoreStatement query = transaction.sql(
        QStringLiteral("SELECT id, restaurant_id, name, category, base_unit, current_quantity, hsn_code, gst_percent, "
                       "currency_code, last_purchase_unit_cost, average_unit_cost FROM inventory_items "
                       "WHERE id = ? AND restaurant_id = ? AND is_deleted = 0"),
        {itemId, restaurantId});
    if (!query.next())
        return std::nullopt;
    StockItem item;
    item.id = query.value(0).toString();
    item.restaurantId = query.value(1).toString();
    item.name = query.value(2).toString();
    item.category = query.value(3).toString();
    item.baseUnit = query.value(4).toString();
    item.quantity = query.value(5).toDouble();
    // Kept as a QVariant so that a missing code stays null in the movement's snapshot instead of
    // turning into an empty text.
    item.hsnCode = query.value(6);
    item.gstPercent = query.value(7).toDouble();
    item.currency = query.value(8).toString();
    // A null cost reads as 0 here, which unitCost() takes as not known.
    item.lastUnitCost = query.value(9).toDouble();
    item.averageUnitCost = query.value(10).toDouble();
    return item;
}

QString quantityText(double value)
{
    // Twelve significant digits without trailing zeros: 2.50 reads as "2.5" in a message.
    return QString::number(value, 'g', 12);
}

// Stored quantities keep six decimals, so sums of entries never carry
// binary noise such as -0.3000000000000007 into the ledger.
double storedQuantity(double value)
{
    // For example 0.1 + 0.2 gives 0.30000000000000004, which becomes 300000 after scaling and
    // rounding, and then 0.3.
    const double rounded = std::round(value * 1e6) / 1e6;
    // A tiny negative such as -0.0000001 rounds to -0.0, which equals 0 but can print as "-0";
    // this turns it into a plain 0.
    return rounded == 0 ? 0.0 : rounded;
}

double number(const Row& row, const char* column)
{
    // A column that is missing, null or not a number reads as 0, so callers test for null first
    // where 0 would be a real value.
    return row.value(QLatin1String(column)).toDouble();
}

// A cost the store works out is kept to the paisa, so every report adds
// the same amounts; none when there is nothing to price.
QVariant computedCost(double unitCost, double quantity)
{
    // The product is rounded before it is tested, so an amount too small to show counts as no
    // cost: 2 units at 0.001 come to 0.002, which rounds to 0 and is stored as null.
    const double cost = roundToPaisa(unitCost * quantity);
    return unitCost > 0 && cost > 0 ? QVariant(cost) : QVariant();
}

QVariant positiveOrNull(double value)
{
    // Null stands for "no price known", which keeps it apart from a price of 0 in the ledger.
    return value > 0 ? QVariant(value) : QVariant();
}

// The snapshot columns every movement carries, and the item's new stock.
Row withItemColumns(Row movement, const StockItem& item, double previous, double next)
{
    // Both ends are rounded before the difference is taken, so the stored delta agrees with the
    // stored quantities.
    previous = storedQuantity(previous);
    next = storedQuantity(next);
    movement.insert(QStringLiteral("previous_quantity"), previous);
    movement.insert(QStringLiteral("new_quantity"), next);
    // Each column is filled on its own: a value the caller sent is kept, otherwise it comes from
    // next - previous. Going from 10 to 7 with nothing sent gives a delta of -3 and an absolute
    // quantity of 3. An order deduction sends both, because its delta may be larger than the
    // change in stock.
    for (const QString& column : {QStringLiteral("quantity_delta_base"), QStringLiteral("base_quantity_abs")}) {
        const QVariant sent = movement.value(column);
        const double delta = sent.isNull() ? next - previous : sent.toDouble();
        movement.insert(column, storedQuantity(column == QLatin1String("base_quantity_abs") ? std::abs(delta) : delta));
    }
    // A unit or HSN code already on the movement wins over the item's; the name, category, unit
    // and GST snapshots are always the item's own.
    if (movement.value(QStringLiteral("base_unit")).toString().isEmpty())
        movement.insert(QStringLiteral("base_unit"), item.baseUnit);
    movement.insert(QStringLiteral("inventory_item_name_snapshot"), item.name);
    movement.insert(QStringLiteral("inventory_item_category_snapshot"), item.category);
    movement.insert(QStringLiteral("inventory_item_unit_snapshot"), item.baseUnit);
    if (movement.value(QStringLiteral("hsn_code_snapshot")).isNull())
        movement.insert(QStringLiteral("hsn_code_snapshot"), item.hsnCode);
    movement.insert(QStringLiteral("gst_percent_snapshot"), item.gstPercent);
    return movement;
}

void moveStock(StoreTransaction& transaction, const StockItem& item, double next, const Row& costs = {})
{
    // costs holds only the cost columns that change, and a null in it clears the stored cost. The
    // quantity goes in last, so nothing in costs can replace it.
    Row patch = costs;
    patch.insert(QStringLiteral("current_quantity"), storedQuantity(next));
    updateRows(transaction, QStringLiteral("inventory_items"), patch, {{QStringLiteral("id"), item.id}});
}

// The entry a correction sets right, as stored.
struct CorrectedEntry {
    QString id;
    QString type;
    // Both costs are 0 when the entry was stored without them.
    double unitCost = 0;
    double totalCost = 0;
    // What the entry did to the stock, and the count it set.
    double effect = 0;
    // Needed for counts, where the limit is the corrected count itself and not the amount moved.
    double newQuantity = 0;
};

// Half the last place of the four decimals the correction dialog rounds to.
constexpr double kDialogRounding = 0.00005 + 1e-9;

// The dialog's corrected quantity is 0 or more: a correction takes back at
// most what its entry moved, and a count is never corrected below 0.
void checkCorrectionSize(const CorrectedEntry& entry, double delta)
{
    // A count of 10 corrected by -10 gives 0 and passes; by -11 it gives -1 and is refused. The
    // correction applies to the count that was set, whatever has happened to the stock since.
    if (entry.type == QLatin1String("adjustment")) {
        if (entry.newQuantity + delta < -kDialogRounding)
            throw refusal(QStringLiteral("A count cannot be corrected below 0."));
        return;
    }
    // Brings both directions to a positive size. A purchase of 5 corrected by -5 leaves 0. A
    // wastage of 3 has the effect -3: a correction of +3 leaves 0, while +4 leaves -1 and is
    // refused.
    const double corrected = entry.type == QLatin1String("purchase") ? entry.effect + delta : -(entry.effect + delta);
    if (corrected < -kDialogRounding)
        throw refusal(QStringLiteral("A correction cannot take back more than its entry moved."));
}

// A correction names the entry it sets right: a manual entry of the same
// item, not tied to an order, that no other correction has taken yet. One
// mistake can then be reversed only once.
CorrectedEntry checkCorrectedEntry(StoreTransaction& transaction, const Row& movement, const StockItem& item)
{
    const QString target = movement.value(QStringLiteral("corrects_movement_id")).toString().trimmed();
    if (target.isEmpty())
        throw refusal(QStringLiteral("A correction must name the entry it corrects."));
    // The entry's effect is read as new minus previous quantity, the change the stock really went
    // through. The item and restaurant in the filter make an entry of another item look like one
    // that does not exist.
    StoreStatement entry = transaction.sql(
        QStringLiteral("SELECT source_type, movement_type, COALESCE(order_id, ''), COALESCE(order_item_id, ''), COALESCE(unit_cost, 0), "
                       "COALESCE(new_quantity, 0) - COALESCE(previous_quantity, 0), COALESCE(total_cost, 0), COALESCE(new_quantity, 0) "
                       "FROM inventory_movements "
                       "WHERE id = ? AND inventory_item_id = ? AND restaurant_id = ?"),
        {target, item.id, item.restaurantId});
    // Openings, plain additions and corrections are left out, so a correction cannot itself be
    // corrected.
    static const QStringList correctable{QStringLiteral("purchase"), QStringLiteral("reduce"), QStringLiteral("wastage"),
                                         QStringLiteral("adjustment")};
    // next() has to come first: it moves to the row that the value() calls after it read, and the
    // || stops there when no row was found.
    if (!entry.next() || entry.value(0).toString() != QLatin1String("manual") || !correctable.contains(entry.value(1).toString())
        || !entry.value(2).toString().isEmpty() || !entry.value(3).toString().isEmpty())
        throw refusal(QStringLiteral("That entry cannot be corrected."));
    // Filled by position in the order of the struct's fields, not of the query's columns: total
    // cost is column 6 and effect column 5. A change to either list must keep the two in step.
    const CorrectedEntry corrected{target,
                                   entry.value(1).toString(),
                                   entry.value(4).toDouble(),
                                   roundToPaisa(entry.value(6).toDouble()),
                                   entry.value(5).toDouble(),
                                   entry.value(7).toDouble()};
    // Even a partial correction uses up the entry's one chance, so the amount is not compared
    // here.
    StoreStatement earlier = transaction.sql(
        QStringLiteral("SELECT 1 FROM inventory_movements WHERE corrects_movement_id = ? AND movement_type = 'correction' LIMIT 1"),
        {target});
    if (earlier.next())
        throw refusal(QStringLiteral("That entry was already corrected."));
    const QVariant delta = movement.value(QStringLiteral("quantity_delta_base"));
    // The finite test matters because a NaN would pass the size comparison after it. A change of
    // 0.0001 or less counts as none, the same margin that decides elsewhere in this file whether a
    // purchase was fully undone.
    if (delta.isNull() || !std::isfinite(delta.toDouble()) || std::abs(delta.toDouble()) <= 0.0001)
        throw refusal(QStringLiteral("No correction is needed for that quantity."));
    checkCorrectionSize(corrected, delta.toDouble());
    return corrected;
}

// The unit cost of the newest purchase or opening of the item that still
// stands (no correction undid all of it), and of the one before it.
QList<std::pair<QString, double>> standingCostedEntries(StoreTransaction& transaction, const StockItem& item)
{
    // An entry is dropped when a correction's delta cancels its effect: +5 and -5 add up to 0,
    // within 0.0001. After a correction of only -2 the entry still stands. The highest rowid comes
    // first, so "newest" means the order of writing, and two rows are enough for the newest price
    // and the one before it.
    StoreStatement query = transaction.sql(
        QStringLiteral("SELECT p.id, p.unit_cost FROM inventory_movements p WHERE p.inventory_item_id = ? AND p.restaurant_id = ? "
                       "AND p.movement_type IN ('purchase', 'opening') AND p.unit_cost > 0 AND NOT EXISTS (SELECT 1 FROM "
                       "inventory_movements c WHERE c.corrects_movement_id = p.id AND c.movement_type = 'correction' "
                       "AND ABS(c.quantity_delta_base + (p.new_quantity - p.previous_quantity)) <= 0.0001) ORDER BY p.rowid DESC LIMIT 2"),
        {item.id, item.restaurantId});
    QList<std::pair<QString, double>> entries;
    while (query.next())
        entries.append({query.value(0).toString(), query.value(1).toDouble()});
    return entries;
}

// A correction of a purchase takes back the part of its price that it
// takes back in stock: the average without those units, and, when nothing
// of the purchase is left and it was the newest, the price before it.
Row correctedPurchaseCosts(StoreTransaction& transaction, const StockItem& item, const CorrectedEntry& corrected, double previous,
                           double next)
{
    Row costs;
    // A purchase entered without a price never changed the item's costs, so there is nothing to
    // take back. An empty result leaves both cost columns as they are.
    if (corrected.type != QLatin1String("purchase") || !(corrected.unitCost > 0))
        return costs;
    const double delta = next - previous;
    // Undoes the weighted average of the purchase. Say 10 units at 10 were joined by 10 units
    // bought at 14, giving 20 at 12; a correction of -10 gives (20 * 12 - 10 * 14) / 10 = 10
    // again. With no stock left there is nothing to divide by, so the average stays. The floor at
    // 0 covers stock that was used up or repriced in the meantime.
    if (next > 0)
        costs.insert(QStringLiteral("average_unit_cost"),
                     std::max(0.0, (previous * item.averageUnitCost + delta * corrected.unitCost) / next));
    // Past this point the purchase is undone completely; after a partial correction its price
    // remains the last purchase price.
    if (std::abs(delta + corrected.effect) > 0.0001)
        return costs;
    // The correction being entered is not in the ledger yet, so the purchase it undoes still
    // counts as standing here and comes first if it is the newest. Inserting the correction before
    // this call would hide it and leave the old price in place.
    const QList<std::pair<QString, double>> standing = standingCostedEntries(transaction, item);
    // Without an earlier priced entry the last cost is cleared to null.
    if (!standing.isEmpty() && standing.first().first == corrected.id)
        costs.insert(QStringLiteral("last_purchase_unit_cost"), standing.size() > 1 ? QVariant(standing[1].second) : QVariant());
    return costs;
}

// A correction is priced as its entry was: at the entry's unit cost (else
// the item's, as the correction dialog chooses it), and its cost is the
// part of the entry's value it takes out or adds, as every report reads it.
void priceCorrection(Row& filled, const StockItem& item, const CorrectedEntry& corrected, double effect)
{
    // The entry's own price comes first because the item's costs may have changed since it was
    // made.
    const double unitCost = corrected.unitCost > 0 ? corrected.unitCost : item.unitCost();
    const double part = stockCorrectionValue(corrected.type, corrected.totalCost, corrected.effect, effect, unitCost);
    filled.insert(QStringLiteral("unit_cost"), positiveOrNull(unitCost));
    // Stored without its sign; the direction is in quantity_delta_base.
    filled.insert(QStringLiteral("total_cost"), positiveOrNull(std::abs(part)));
}

} // namespace

Row applyEnteredMovement(StoreTransaction& transaction, const Row& movement)
{
    // Deductions and low-stock reports are not in this list: they are written by their own code,
    // with their own rules.
    static const QStringList enterable{QStringLiteral("purchase"), QStringLiteral("add"), QStringLiteral("opening"),
                                       QStringLiteral("reduce"), QStringLiteral("wastage"), QStringLiteral("adjustment"),
                                       QStringLiteral("correction")};
    const QString type = movement.value(QStringLiteral("movement_type")).toString();
    const QString source = movement.value(QStringLiteral("source_type")).toString();
    // An empty source is accepted, since the row is stamped "manual" further down.
    if (!source.isEmpty() && source != QLatin1String("manual"))
        throw refusal(QStringLiteral("Only manual stock movements can be entered."));
    if (!enterable.contains(type))
        throw refusal(QStringLiteral("Stock movements of type \"%1\" cannot be entered.").arg(type));
    const std::optional<StockItem> item = loadItem(transaction, movement.value(QStringLiteral("inventory_item_id")).toString(),
                                                   movement.value(QStringLiteral("restaurant_id")).toString());
    if (!item)
        throw refusal(QStringLiteral("Stock item not found."));
    const double previous = item->quantity;
    // Each branch below sets next, the stock after the entry; only the branch for entered
    // quantities sets baseQuantity, the amount in the item's base unit.
    double next = previous;
    double baseQuantity = 0;
    std::optional<CorrectedEntry> corrected;
    if (type == QLatin1String("adjustment")) {
        const QVariant target = movement.value(QStringLiteral("adjustment_target_quantity"));
        if (target.isNull())
            throw refusal(QStringLiteral("An adjustment needs the counted quantity."));
        // A negative count is not caught here but by the shared test on next.
        next = target.toDouble();
    } else if (type == QLatin1String("correction")) {
        // Must come before the sum below, since it makes sure that the delta is present and
        // finite.
        corrected = checkCorrectedEntry(transaction, movement, *item);
        next = previous + number(movement, "quantity_delta_base");
    } else {
        const double entered = number(movement, "entered_quantity");
        // Written as a negation so that NaN is refused too.
        if (!(entered > 0))
            throw refusal(QStringLiteral("Enter a quantity above zero."));
        const QString unit = movement.value(QStringLiteral("entered_unit")).toString();
        // An entry without a unit is taken to be in the item's base unit.
        const std::optional<double> converted = convertStockUnit(entered, unit.isEmpty() ? item->baseUnit : unit, item->baseUnit);
        if (!converted)
            throw refusal(QStringLiteral("Unit %1 cannot be converted to %2.").arg(unit, item->baseUnit));
        baseQuantity = *converted;
        const bool adds = type == QLatin1String("purchase") || type == QLatin1String("add") || type == QLatin1String("opening");
        next = adds ? previous + baseQuantity : previous - baseQuantity;
    }
    // Has to precede the test for negative stock, because NaN < 0 is false and would let the entry
    // through.
    if (!std::isfinite(next))
        throw refusal(QStringLiteral("Enter a valid quantity."));
    // Rounding before the comparison lets an item be emptied exactly: 0.3 - (0.1 + 0.2) gives
    // about -0.00000000000000006, which becomes 0 instead of a refusal.
    next = storedQuantity(next);
    if (next < 0)
        throw refusal(QStringLiteral("Not enough stock: only %1 %2 available.").arg(quantityText(previous), item->baseUnit));
    // The quantities the entry moved and every cost but a purchase's price
    // are the store's, whatever the client sent.
    Row entered = movement;
    // With the two quantity columns gone, withItemColumns works them out from the stock before and
    // after.
    for (const char* column : {"quantity_delta_base", "base_quantity_abs", "unit_cost", "total_cost"})
        entered.remove(QLatin1String(column));
    // A correction's entered amount is the size of its stock change in base units: a delta of -2.5
    // is stored as 2.5, with the sign in quantity_delta_base.
    if (corrected) {
        entered.insert(QStringLiteral("entered_quantity"), storedQuantity(std::abs(next - previous)));
        entered.insert(QStringLiteral("entered_unit"), item->baseUnit);
        entered.insert(QStringLiteral("base_unit"), item->baseUnit);
    }
    Row filled = withItemColumns(entered, *item, previous, next);
    filled.insert(QStringLiteral("source_type"), QStringLiteral("manual"));
    Row costs;
    if (type == QLatin1String("purchase")) {
        // Read from movement, because the copy in entered has just lost its total_cost. This is
        // the one cost taken from the client.
        const double totalCost = number(movement, "total_cost");
        filled.insert(QStringLiteral("total_cost"), movement.value(QStringLiteral("total_cost")));
        if (totalCost > 0 && baseQuantity > 0) {
            // The price per base unit, whatever unit was entered: 2 kg for 300 with grams as the
            // base is 300 / 2000 = 0.15 a gram.
            const double unitCost = totalCost / baseQuantity;
            filled.insert(QStringLiteral("unit_cost"), unitCost);
            costs.insert(QStringLiteral("last_purchase_unit_cost"), unitCost);
            // Old stock with no known cost would count as free and pull the average down, so the
            // new price is taken as it is. Otherwise the average is weighted: 10 units at 4 plus 5
            // units for 35 give (40 + 35) / 15 = 5.
            const bool fresh = previous <= 0 || item->averageUnitCost <= 0;
            costs.insert(QStringLiteral("average_unit_cost"), fresh ? unitCost : (previous * item->averageUnitCost + totalCost) / next);
        }
    } else if (type == QLatin1String("add") || type == QLatin1String("opening")) {
        // Priced as the store prices an item's opening stock.
        filled.insert(QStringLiteral("unit_cost"), positiveOrNull(item->unitCost()));
        filled.insert(QStringLiteral("total_cost"), computedCost(item->unitCost(), baseQuantity));
    } else if (corrected) {
        // Uses the rounded delta that the row will store, so amount and price belong to the same
        // quantity.
        priceCorrection(filled, *item, *corrected, filled.value(QStringLiteral("quantity_delta_base")).toDouble());
        costs = correctedPurchaseCosts(transaction, *item, *corrected, previous, next);
    } else if (next < previous) {
        // What left the shelf by hand is worth what a recipe deduction of it
        // would be; a count that raised the stock took nothing out.
        filled.insert(QStringLiteral("unit_cost"), positiveOrNull(item->unitCost()));
        filled.insert(QStringLiteral("total_cost"), computedCost(item->unitCost(), storedQuantity(previous - next)));
    }
    // The first write of this method, after each check that can refuse the entry. From here on the
    // stock has moved, so the caller must insert the returned row in the same transaction or the
    // ledger will not explain the change.
    moveStock(transaction, *item, next, costs);
    return filled;
}

void recordOpeningStock(StoreTransaction& transaction, const QString& itemId, double previous, const QString& reason)
{
    // The caller gives only the item, so its restaurant is looked up first to satisfy loadItem.
    StoreStatement owner = transaction.sql(QStringLiteral("SELECT restaurant_id FROM inventory_items WHERE id = ?"), {itemId});
    if (!owner.next())
        return;
    const std::optional<StockItem> item = loadItem(transaction, itemId, owner.value(0).toString());
    // A deleted item gets no entry and no error, so a reconnection has to clear is_deleted before
    // it calls this.
    if (!item)
        return;
    if (!std::isfinite(item->quantity) || item->quantity < 0)
        throw refusal(QStringLiteral("Enter an opening quantity of 0 or more."));
    const double cost = item->unitCost();
    Row movement{{QStringLiteral("restaurant_id"), item->restaurantId},
                 {QStringLiteral("inventory_item_id"), item->id},
                 {QStringLiteral("source_type"), QStringLiteral("manual")},
                 {QStringLiteral("movement_type"), QStringLiteral("opening")},
                 {QStringLiteral("entered_quantity"), item->quantity},
                 {QStringLiteral("entered_unit"), item->baseUnit},
                 {QStringLiteral("unit_cost"), positiveOrNull(cost)},
                 {QStringLiteral("total_cost"), computedCost(cost, item->quantity)},
                 {QStringLiteral("currency_code"), item->currency},
                 {QStringLiteral("reason"), reason}};
    // item->quantity is already the new stock and previous is what the caller saw before setting
    // it. An item going from 0 to 8 gets a delta of 8, and the stock is not moved again.
    insertRow(transaction, QStringLiteral("inventory_movements"), withItemColumns(movement, *item, previous, item->quantity));
}

void writeOffItemStock(StoreTransaction& transaction, const QString& itemId, const QString& restaurantId, const QString& reason)
{
    const std::optional<StockItem> item = loadItem(transaction, itemId, restaurantId);
    // Compared after rounding, so a remainder below half a millionth counts as empty and leaves no
    // entry.
    if (!item || !(storedQuantity(item->quantity) > 0))
        return;
    // A target of 0 lies below the current stock, so applyEnteredMovement prices it as stock taken
    // out: 4 units at an average of 2.5 leave with a delta of -4 and a cost of 10.
    const Row count{{QStringLiteral("restaurant_id"), item->restaurantId},
                    {QStringLiteral("inventory_item_id"), item->id},
                    {QStringLiteral("source_type"), QStringLiteral("manual")},
                    {QStringLiteral("movement_type"), QStringLiteral("adjustment")},
                    {QStringLiteral("entered_quantity"), 0.0},
                    {QStringLiteral("entered_unit"), item->baseUnit},
                    {QStringLiteral("adjustment_target_quantity"), 0.0},
                    {QStringLiteral("currency_code"), item->currency},
                    {QStringLiteral("reason"), reason}};
    insertRow(transaction, QStringLiteral("inventory_movements"), applyEnteredMovement(transaction, count));
}

void deductCompletedOrder(StoreTransaction& transaction, const QString& orderId)
{
    // Claims the order before doing anything else. A second call meets the existing row, changes
    // nothing and returns, so repeated completion cannot deduct twice. If the transaction is
    // rolled back, the claim goes with it.
    StoreStatement guard = transaction.sql(QStringLiteral("INSERT INTO velor_applied_orders (order_id, applied_at) VALUES (?, ?) ON CONFLICT DO NOTHING"),
                                      {orderId, transaction.now()});
    if (guard.numRowsAffected() != 1)
        return;
    StoreStatement order = transaction.sql(QStringLiteral("SELECT restaurant_id, order_type FROM orders WHERE id = ?"), {orderId});
    if (!order.next())
        return;
    const QString restaurantId = order.value(0).toString();
    const QString orderType = order.value(1).toString();
    // Recipe lines call this channel "pickup" where orders say "takeaway"; other order types are
    // compared as they are.
    const QString channel = orderType == QLatin1String("takeaway") ? QStringLiteral("pickup") : orderType;

    // Every read is held to the order's restaurant, whatever the rows point at.
    StoreStatement lines = transaction.sql(QStringLiteral("SELECT id, menu_item_id, variant_id, quantity FROM order_items "
                                                          "WHERE order_id = ? AND restaurant_id = ? ORDER BY rowid"),
                                           {orderId, restaurantId});
    struct Line {
        QString id, menuItemId, variantId;
        qint64 quantity;
    };
    QList<Line> orderLines;
    // The order's lines are read out in full before the first stock change is written.
    while (lines.next())
        orderLines.append({lines.value(0).toString(), lines.value(1).toString(), lines.value(2).toString(), lines.value(3).toLongLong()});

    for (const Line& line : orderLines) {
        // A line that is not tied to a menu item has no recipe to follow.
        if (line.menuItemId.isEmpty() || line.quantity <= 0)
            continue;
        StoreStatement variants = transaction.sql(
            QStringLiteral("SELECT 1 FROM menu_variants WHERE menu_item_id = ? AND restaurant_id = ? LIMIT 1"),
            {line.menuItemId, restaurantId});
        // With variants only the variant's own lines count, so a sale is never deducted twice.
        const bool hasVariants = variants.next();
        // The item is sold by variant but the line names none, so there is no telling which recipe
        // applies.
        if (hasVariants && line.variantId.isEmpty())
            continue;
        // The null test keeps out recipe lines that belong to a variant. Only this fixed piece of
        // text is put into the query; the ids are bound as values.
        const QString recipeFilter = hasVariants ? QStringLiteral("menu_variant_id = ?") : QStringLiteral("menu_item_id = ? AND menu_variant_id IS NULL");
        StoreStatement recipes = transaction.sql(
            QStringLiteral("SELECT inventory_item_id, applies_to, quantity, unit, base_quantity FROM menu_inventory_recipes "
                           "WHERE restaurant_id = ? AND is_active = 1 AND %1 ORDER BY rowid")
                .arg(recipeFilter),
            {restaurantId, hasVariants ? line.variantId : line.menuItemId});
        struct Use {
            QString itemId;
            QString appliesTo;
            double quantity;
            QString unit;
            QVariant baseQuantity;
        };
        QList<Use> uses;
        while (recipes.next())
            uses.append({recipes.value(0).toString(), recipes.value(1).toString(), recipes.value(2).toDouble(),
                         recipes.value(3).toString(), recipes.value(4)});
        for (const Use& use : uses) {
            // An empty value or "all" applies to every channel. A "pickup" line counts for a
            // takeaway order and is skipped for the rest.
            if (!use.appliesTo.isEmpty() && use.appliesTo != QLatin1String("all") && use.appliesTo != channel)
                continue;
            // Loaded anew for each recipe line, because an earlier one may have used the same
            // item: two uses of 3 from a stock of 5 go 5 to 2, then 2 to 0.
            const std::optional<StockItem> item = loadItem(transaction, use.itemId, restaurantId);
            if (!item)
                continue;
            // A stored base quantity is used directly; only without one is the recipe's own unit
            // converted.
            const std::optional<double> perSale = use.baseQuantity.isNull()
                ? convertStockUnit(use.quantity, use.unit.isEmpty() ? item->baseUnit : use.unit, item->baseUnit)
                : std::optional<double>(use.baseQuantity.toDouble());
            // A unit that cannot be converted skips this ingredient instead of refusing, so the
            // order can still be completed.
            if (!perSale || !(*perSale > 0))
                continue;
            // Amount per sale times units sold: 0.15 for each of 3 sales is 0.45.
            const double quantity = storedQuantity(*perSale * double(line.quantity));
            // Completing an order never fails for want of stock: it stops at zero.
            const double next = std::max(0.0, item->quantity - quantity);
            const double unitCost = item->unitCost();
            // Quantity and cost are those the recipe calls for, even when less was in stock. With
            // 2 left and 3 needed the row has a delta of -3, a previous quantity of 2 and a new
            // quantity of 0, so its delta need not equal new minus previous.
            Row movement{{QStringLiteral("restaurant_id"), restaurantId},
                         {QStringLiteral("inventory_item_id"), item->id},
                         {QStringLiteral("source_type"), QStringLiteral("velor")},
                         {QStringLiteral("movement_type"), QStringLiteral("serve_deduction")},
                         {QStringLiteral("entered_quantity"), quantity},
                         {QStringLiteral("entered_unit"), item->baseUnit},
                         {QStringLiteral("base_quantity_abs"), quantity},
                         {QStringLiteral("quantity_delta_base"), -quantity},
                         {QStringLiteral("unit_cost"), positiveOrNull(unitCost)},
                         {QStringLiteral("total_cost"), computedCost(unitCost, quantity)},
                         {QStringLiteral("currency_code"), item->currency},
                         {QStringLiteral("reason"), QStringLiteral("Order Complete triggered Velor deduction.")},
                         {QStringLiteral("order_id"), orderId},
                         {QStringLiteral("order_item_id"), line.id},
                         {QStringLiteral("menu_item_id"), line.menuItemId},
                         {QStringLiteral("menu_variant_id"), line.variantId.isEmpty() ? QVariant() : QVariant(line.variantId)}};
            insertRow(transaction, QStringLiteral("inventory_movements"), withItemColumns(movement, *item, item->quantity, next));
            moveStock(transaction, *item, next);
        }
    }
}

} // namespace kobu
