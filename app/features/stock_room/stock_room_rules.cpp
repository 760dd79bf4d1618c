/*
 * Turns stock items and their ledger movements into the labels, totals, usage comparisons and
 * table rows that a stock room screen works with. Typed text passes first through the read and
 * refusal functions, and the accepted values then go to the row builders, which only assemble
 * columns and report no errors. Signed stock change is derived throughout as new quantity minus
 * previous quantity, so stock going out is negative. Usage reporting runs in two stages: a tally
 * takes movements one at a time, then lays corrections over copies of its sums when rows are asked
 * for.
 */
#include "app/features/stock_room/stock_room_rules.h"

#include "app/shared/utils/row_values.h"
#include "app/shared/utils/typed_number.h"
#include "backend/client/money.h"

#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace kobu {

namespace {

// Dates formatted through this locale keep English month names and AM/PM whatever language the
// system is set to. The object is built on the first call and shared afterwards.
const QLocale& usLocale()
{
    static const QLocale locale(QLocale::English, QLocale::UnitedStates);
    return locale;
}

QString titleCase(const QString& word)
{
    if (word.isEmpty())
        return word;
    return word.left(1).toUpper() + word.mid(1).toLower();
}

// Empty words are dropped before joining, so a doubled separator in the source text does not leave
// two spaces in the label.
QString titleCaseWords(const QStringList& words)
{
    QStringList out;
    for (const QString& word : words) {
        if (!word.isEmpty())
            out << titleCase(word);
    }
    return out.join(QLatin1Char(' '));
}

// Rounds by printing four decimals and reading them back, which gives the double closest to that
// decimal: 0.30000000000000004 becomes 0.3. This keeps binary noise from subtractions out of
// stored deltas.
double rounded4(double value)
{
    return QString::number(value, 'f', 4).toDouble();
}

// Stored numbers as the form shows them: exactly, so saving an untouched
// field writes back the same value.
QString exactNumberText(double value)
{
    // Fifteen significant digits bring back a decimal that was typed with up to fifteen, without
    // showing binary noise: a stored 0.1 prints as 0.1.
    return QString::number(value, 'g', 15);
}

// Zero, negative and NaN values all become an invalid QVariant, used here as null. A cost column
// then says "no cost known" instead of claiming that the stock was free.
QVariant positiveOrNull(double value)
{
    return value > 0 ? QVariant(value) : QVariant();
}

// A text of the entry's item as loaded, trimmed; empty when it is not loaded.
QString loadedItemText(const InventoryMovementSummary& movement, const StockItemsById& items, QString InventoryItemSummary::*field)
{
    // The member pointer lets one lookup serve both the name and the unit. A missing item yields
    // an empty text, which firstFilled() then passes over.
    const auto item = items.constFind(movement.inventory_item_id);
    return item == items.constEnd() ? QString() : ((*item).*field).trimmed();
}

// The order of the list is the order of preference. A text of blanks counts as empty, and the
// fallback is returned as given, without trimming.
QString firstFilled(std::initializer_list<QString> texts, const QString& fallback)
{
    for (const QString& text : texts) {
        if (!text.trimmed().isEmpty())
            return text.trimmed();
    }
    return fallback;
}

} // namespace

// If two items share an id, the later one in the list replaces the earlier one.
StockItemsById stockRoomInventoryItemsById(const QList<InventoryItemSummary>& items)
{
    StockItemsById byId;
    for (const InventoryItemSummary& item : items)
        byId.insert(item.id, item);
    return byId;
}

// The order here is also the order in which stockMovementUnitChoices() offers the units. The list
// is static, so the returned reference stays valid after the call.
const QStringList& inventoryUnits()
{
    static const QStringList units{QStringLiteral("mg"),     QStringLiteral("g"),      QStringLiteral("kg"),   QStringLiteral("oz"),
                                   QStringLiteral("lb"),     QStringLiteral("ml"),     QStringLiteral("l"),    QStringLiteral("litre"),
                                   QStringLiteral("pcs"),    QStringLiteral("dozen"),  QStringLiteral("packet"), QStringLiteral("box"),
                                   QStringLiteral("bag"),    QStringLiteral("bottle"), QStringLiteral("tin"),  QStringLiteral("roll"),
                                   QStringLiteral("crate"),  QStringLiteral("cylinder")};
    return units;
}

const QStringList& inventoryCategories()
{
    static const QStringList categories{QStringLiteral("ingredients"), QStringLiteral("dry_ration"),  QStringLiteral("meat_fish"),
                                        QStringLiteral("vegetables"),  QStringLiteral("beverages"),   QStringLiteral("packaging"),
                                        QStringLiteral("fuel_utility"), QStringLiteral("cleaning_supplies"), QStringLiteral("other")};
    return categories;
}

const QStringList& inventoryUnitTypes()
{
    static const QStringList types{QStringLiteral("weight"), QStringLiteral("volume"), QStringLiteral("count"),
                                   QStringLiteral("package"), QStringLiteral("fuel"), QStringLiteral("other")};
    return types;
}

// The item's own unit comes first and is not repeated: "kg" gives kg, mg, g, oz and so on. A base
// unit that is not in the shared list is still offered.
QStringList stockMovementUnitChoices(const QString& baseUnit)
{
    QStringList choices{baseUnit};
    for (const QString& unit : inventoryUnits()) {
        if (unit != baseUnit)
            choices << unit;
    }
    return choices;
}

// A threshold of 0 switches the alert off, since otherwise an item with no threshold would be
// reported as soon as it ran out. Reaching the threshold already counts: 10 left with a threshold
// of 10 is low.
bool isLowStockItem(const InventoryItemSummary& item)
{
    return item.is_active && item.low_stock_quantity > 0 && item.current_quantity <= item.low_stock_quantity;
}

// The average wins when it is positive, and otherwise the last purchase cost is returned as it is.
// That can be 0 when neither cost is known, so callers test the result before they price anything
// with it.
double stockItemUnitCost(const InventoryItemSummary& item)
{
    return item.average_unit_cost > 0 ? item.average_unit_cost : item.last_purchase_unit_cost;
}

// Items with a negative estimate are left out so that they do not eat into the value of the
// others. Rounding happens once, on the total, so that per-item rounding errors do not add up.
double stockRoomInventoryValue(const QList<InventoryItemSummary>& items)
{
    double total = 0;
    for (const InventoryItemSummary& item : items) {
        const double value = item.estimatedValue();
        if (value > 0)
            total += value;
    }
    return roundToPaisa(total);
}

int stockRoomLowCount(const QList<InventoryItemSummary>& items)
{
    return int(std::count_if(items.begin(), items.end(), isLowStockItem));
}

// Each wastage entry counts at the value that remains after its corrections, which is why its id,
// signed stock change and original cost are handed over. Correction entries are not summed
// themselves, because their own type is not "wastage"; their effect arrives only through the
// corrections argument.
double stockRoomWastageValue(const QList<InventoryMovementSummary>& movements, const StockEntryCorrections& corrections)
{
    double total = 0;
    for (const InventoryMovementSummary& movement : movements) {
        if (movement.movement_type == QLatin1String("wastage") && movement.total_cost > 0)
            total += corrections.standingValue(movement.id, movement.movement_type, movement.new_quantity - movement.previous_quantity,
                                               movement.total_cost);
    }
    return roundToPaisa(total);
}

QString stockItemDeletionWriteOffText(const InventoryItemSummary& item)
{
    // Written as a negated comparison so that NaN also ends here, together with zero and negative
    // stock. An empty text means there is nothing to write off.
    if (!(item.current_quantity > 0))
        return {};
    const double value = roundToPaisa(item.current_quantity * stockItemUnitCost(item));
    const QString stock = kobuCompactQuantity(item.current_quantity) + QLatin1Char(' ') + item.base_unit;
    // The worth is mentioned only when it rounds to at least one paisa: 2.5 kg at 40 is worth 100,
    // while an item without a known cost gets the shorter sentence. Passing both texts to one
    // arg() call fills them in a single pass, so a percent sign inside the unit is not taken for a
    // placeholder.
    return value > 0 ? QStringLiteral("Its remaining %1 (worth %2) is counted to 0 in the Stock Ledger, so its value leaves the books on "
                                      "record.")
                           .arg(stock, formatCurrency(value))
                     : QStringLiteral("Its remaining %1 is counted to 0 in the Stock Ledger, so the stock leaves the books on record.").arg(stock);
}

// Width matters only on desktop: 980 and up gives four columns, 680 up to 980 gives three, and
// anything narrower two. The count is then capped by the entries, so three entries at width 1000
// use three columns, and it stays at 1 or more even with no entries.
int stockRoomSummaryGridColumns(bool desktop, double width, int entries)
{
    int columns = 2;
    if (desktop)
        columns = width >= 980 ? 4 : width >= 680 ? 3 : 2;
    return std::max(1, std::min(columns, entries));
}

// The second part is either the unit type or the quantity on hand, so a caller that asks for the
// unit type does not get the quantity in this line.
QString stockRoomItemSubtitle(const InventoryItemSummary& item, bool includeUnitType, bool withComplianceCodes)
{
    QStringList parts{kobuInventoryCategoryLabel(item.category), includeUnitType ? item.unitTypeLabel() : item.displayQuantity()};
    if (withComplianceCodes) {
        parts << kobuHsnDisplayText(item.hsn_code);
        parts << QStringLiteral("GST ") + kobuPercentDisplayText(item.gst_percent);
    }
    return parts.join(QStringLiteral(" \u2022 "));
}

// The role decides which actions are listed and in what wording, while the permission flags only
// travel along as the third value. An action without permission therefore stays in the list. Roles
// are matched exactly, including case.
QList<StockLedgerAction> stockLedgerActionsForRole(const QString& role, bool canManage, bool canOperate, bool canReport)
{
    if (role == QLatin1String("admin") || role == QLatin1String("manager"))
        return {{QStringLiteral("purchase"), QStringLiteral("Add Stock"), canManage},
                {QStringLiteral("reduce"), QStringLiteral("Reduce"), canOperate},
                {QStringLiteral("wastage"), QStringLiteral("Wastage"), canOperate},
                {QStringLiteral("adjustment"), QStringLiteral("Adjust"), canOperate},
                {QStringLiteral("lowStock"), QStringLiteral("Report Low"), canReport},
                {QStringLiteral("edit"), QStringLiteral("Edit"), canManage},
                {QStringLiteral("correct"), QStringLiteral("Correct Entry"), canManage},
                {QStringLiteral("delete"), QStringLiteral("Delete"), canManage}};
    if (role == QLatin1String("cook"))
        return {{QStringLiteral("reduce"), QStringLiteral("Reduce"), canOperate},
                {QStringLiteral("wastage"), QStringLiteral("Wastage"), canOperate},
                {QStringLiteral("adjustment"), QStringLiteral("Update Count"), canOperate},
                {QStringLiteral("lowStock"), QStringLiteral("Report Low"), canReport}};
    if (role == QLatin1String("waiter"))
        return {{QStringLiteral("lowStock"), QStringLiteral("Report Low Stock"), canReport}};
    // An unknown role still gets one entry, marked false, so the list is not empty for any role.
    return {{QStringLiteral("none"), QStringLiteral("No access"), false}};
}

// Known types are looked up in trimmed lower case, so "Purchase " still gives "Add Stock". The
// label for serve_deduction and the others comes from the table, and only types outside it go on
// to the word-splitting fallback.
QString stockLedgerMovementTypeLabel(const InventoryMovementSummary& movement)
{
    const QString type = movement.movement_type.trimmed().toLower();
    static const QHash<QString, QString> labels{{QStringLiteral("purchase"), QStringLiteral("Add Stock")},
                                                {QStringLiteral("reduce"), QStringLiteral("Reduce Stock")},
                                                {QStringLiteral("wastage"), QStringLiteral("Wastage")},
                                                {QStringLiteral("adjustment"), QStringLiteral("Adjustment")},
                                                {QStringLiteral("serve_deduction"), QStringLiteral("Velor Deduction")},
                                                {QStringLiteral("correction"), QStringLiteral("Corrected Entry")}};
    if (type.isEmpty())
        return QStringLiteral("Stock Movement");
    if (labels.contains(type))
        return labels.value(type);
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    // Builds a readable label for a type not in the table: "stock_take" becomes "Stock Take". The
    // replacement works on a trimmed temporary, so the movement itself is not changed.
    return titleCaseWords(movement.movement_type.trimmed().replace(QLatin1Char('_'), QLatin1Char(' ')).split(blanks, Qt::SkipEmptyParts));
}

// A blank source is treated as manual. Other sources are split at blanks and underscores, so
// "bulk_import" reads "Bulk Import".
QString stockLedgerMovementSourceLabel(const InventoryMovementSummary& movement)
{
    const QString source = movement.source_type.trimmed().toLower();
    if (source == QLatin1String("velor"))
        return QStringLiteral("Velor");
    if (source.isEmpty() || source == QLatin1String("manual"))
        return QStringLiteral("Manual");
    static const QRegularExpression separators(QStringLiteral("[\\s_]+"));
    return titleCaseWords(source.split(separators, Qt::SkipEmptyParts));
}

// Prefers the unit the user typed. For 500 g entered against an item kept in kg this returns g,
// while stockLedgerMovementBaseUnit() returns kg. The snapshot comes before the loaded item, so a
// later change of the item's unit does not relabel old entries.
QString stockLedgerMovementUnit(const InventoryMovementSummary& movement, const StockItemsById& items)
{
    return firstFilled({movement.entered_unit, movement.inventory_item_unit_snapshot,
                        loadedItemText(movement, items, &InventoryItemSummary::base_unit)},
                       QStringLiteral("unit"));
}

// Same sources as stockLedgerMovementUnit() but with the entered unit last, because it may differ
// from the unit the stock levels are kept in.
QString stockLedgerMovementBaseUnit(const InventoryMovementSummary& movement, const StockItemsById& items)
{
    return firstFilled({movement.inventory_item_unit_snapshot, loadedItemText(movement, items, &InventoryItemSummary::base_unit),
                        movement.entered_unit},
                       QStringLiteral("unit"));
}

// The name recorded with the entry beats the item's present name, so history keeps reading as it
// was written after a rename. The fallback appears when neither the entry nor a loaded item
// supplies a name.
QString stockLedgerMovementItemName(const InventoryMovementSummary& movement, const StockItemsById& items)
{
    return firstFilled({movement.inventory_item_name_snapshot, loadedItemText(movement, items, &InventoryItemSummary::name)},
                       QStringLiteral("Deleted stock item"));
}

QString stockLedgerMovementDateTimeLabel(const InventoryMovementSummary& movement)
{
    if (!movement.created_at)
        return QStringLiteral("-");
    // The AP marker also switches h to the 12-hour clock, giving texts such as "05 Mar 2024, 2:30
    // PM" in the viewer's local time.
    return usLocale().toString(movement.created_at->toLocalTime(), QStringLiteral("dd MMM yyyy, h:mm AP"));
}

// Only the first reference found is shown, in the order tested: an entry with both an order and a
// menu variant shows just the order. An empty result means the entry refers to nothing.
QString stockLedgerMovementReferenceLabel(const InventoryMovementSummary& movement)
{
    if (!movement.order_id.trimmed().isEmpty())
        return QStringLiteral("Order ") + movement.order_id.trimmed();
    if (!movement.menu_variant_id.trimmed().isEmpty())
        return QStringLiteral("Variant ") + movement.menu_variant_id.trimmed();
    if (!movement.menu_item_id.trimmed().isEmpty())
        return QStringLiteral("Menu item ") + movement.menu_item_id.trimmed();
    if (const QString corrected = stockEntryCorrectedId(movement); !corrected.isEmpty())
        return QStringLiteral("Corrects ") + corrected;
    return {};
}

// Each group takes its sign from a different source. Purchases are forced positive and outgoing
// types negative, whatever sign was stored. Adjustments and corrections need the two stock levels,
// since the entered figure of an adjustment is a count: counting 8 where 10 were recorded gives
// -2, not 8.
double stockLedgerSignedMovementQuantity(const InventoryMovementSummary& movement)
{
    const QString type = movement.movement_type.trimmed().toLower();
    if (type == QLatin1String("purchase"))
        return std::abs(movement.entered_quantity);
    if (type == QLatin1String("reduce") || type == QLatin1String("wastage") || type == QLatin1String("serve_deduction"))
        return -std::abs(stockRoomMovementUsageQuantity(movement));
    if (type == QLatin1String("adjustment") || type == QLatin1String("correction"))
        return movement.new_quantity - movement.previous_quantity;
    return movement.entered_quantity;
}

QString stockLedgerSignedQuantityLabel(const InventoryMovementSummary& movement, const StockItemsById& items)
{
    const double signedQuantity = stockLedgerSignedMovementQuantity(movement);
    // Only the plus is added here; a minus comes from the number's own text. Zero gets no sign,
    // unlike in formatSignedStockDelta(), where it gets a plus.
    return (signedQuantity > 0 ? QStringLiteral("+") : QString()) + kobuCompactQuantity(signedQuantity) + QLatin1Char(' ')
        + stockLedgerMovementUnit(movement, items);
}

// A recorded fall in stock is preferred over what was typed: from 10 to 7 the usage is 3. An
// adjustment without a fall used nothing, because its entered quantity is the new count. Other
// types fall back to the entered quantity, purchases included, so callers choose the types for
// which usage makes sense.
double stockRoomMovementUsageQuantity(const InventoryMovementSummary& movement)
{
    if (movement.previous_quantity > movement.new_quantity)
        return movement.previous_quantity - movement.new_quantity;
    if (movement.movement_type == QLatin1String("adjustment"))
        return 0;
    return movement.entered_quantity;
}

// Goes from the most to the least specific price: the entry's total, its unit cost times the
// quantity, then the item's cost. With no total, a unit cost of 40 and a quantity of 2.5, the
// value is 100. The item may be null, and 0 means no price was found.
double stockRoomMovementValue(const InventoryMovementSummary& movement, const InventoryItemSummary* item, double quantity)
{
    if (std::abs(movement.total_cost) > 0)
        return std::abs(movement.total_cost);
    // Priced here only for rows that stored no cost, to the paisa as the store would.
    const double byUnit = std::abs(roundToPaisa(movement.unit_cost * quantity));
    if (byUnit > 0)
        return byUnit;
    if (item) {
        const double cost = stockItemUnitCost(*item);
        if (cost > 0)
            return roundToPaisa(cost * quantity);
    }
    return 0;
}

// Either mark is enough, so a serve_deduction counts as expected usage even when its source is not
// "velor".
bool isVelorExpectedUsageMovement(const InventoryMovementSummary& movement)
{
    return movement.source_type == QLatin1String("velor") || movement.movement_type == QLatin1String("serve_deduction");
}

// Items are indexed once here because add() and rows() both look them up by id for each entry or
// row.
StockUsageTally::StockUsageTally(const QList<InventoryItemSummary>& items)
    : m_items(stockRoomInventoryItemsById(items))
{
}

// Finds the item's row or creates a zeroed one. The separate order list records first appearance,
// because a QHash has no dependable order. Order and rows are parameters so that add() can work on
// the members and rows() on its own copies. Use the returned reference before the next call, since
// an insertion may move the rows.
StockRoomUsageComparisonRow& StockUsageTally::rowOf(QStringList& order, QHash<QString, StockRoomUsageComparisonRow>& rows,
                                                    const QString& itemId)
{
    auto row = rows.find(itemId);
    if (row == rows.end()) {
        order << itemId;
        row = rows.insert(itemId, StockRoomUsageComparisonRow());
    }
    return *row;
}

void StockUsageTally::add(const InventoryMovementSummary& movement)
{
    // Names and units are remembered only for items that are not loaded. Each is taken from the
    // first entry that has it, so the two may come from different entries.
    if (!m_items.contains(movement.inventory_item_id)) {
        // Any entry of the item counts for its name, whatever its kind.
        auto& [name, unit] = m_snapshots[movement.inventory_item_id];
        if (name.isEmpty())
            name = movement.inventory_item_name_snapshot.trimmed();
        if (unit.isEmpty())
            unit = movement.inventory_item_unit_snapshot.trimmed();
    }
    const QString source = movement.source_type.trimmed();
    const QString type = movement.movement_type.trimmed();
    // Anything sourced from "velor" is kept off the actual side, even with type "reduce" or
    // "wastage", so the same usage is not counted on both sides. Manual purchases and corrections
    // belong to neither side and leave at the return below.
    const bool actual = source != QLatin1String("velor")
        && (type == QLatin1String("reduce") || type == QLatin1String("wastage") || type == QLatin1String("adjustment"));
    const bool expected = !actual && isVelorExpectedUsageMovement(movement);
    if (!actual && !expected)
        return;
    const double quantity = stockRoomMovementUsageQuantity(movement);
    const auto item = m_items.constFind(movement.inventory_item_id);
    // An entry that used nothing gets no value, so a count that raised the stock does not add its
    // cost to usage.
    const double value =
        quantity > 0 ? stockRoomMovementValue(movement, item == m_items.constEnd() ? nullptr : &*item, quantity) : 0;
    // A count that raised the stock used nothing, unless a correction says
    // it lowered it.
    if (actual)
        m_actual.append({movement.id, movement.inventory_item_id, type, movement.new_quantity - movement.previous_quantity,
                         std::max(0.0, quantity), value});
    // Actual entries have been remembered before this point even when they used nothing, because a
    // later correction may turn them into usage. Only the running sums and the creation of a row
    // are skipped.
    if (!(quantity > 0))
        return;
    StockRoomUsageComparisonRow& row = rowOf(m_order, m_rows, movement.inventory_item_id);
    if (expected) {
        row.expectedQty += quantity;
        row.expectedValue += value;
    } else {
        row.actualQty += quantity;
        row.actualValue += value;
    }
}

// Works on copies of the sums, so it can be called again with other corrections, or after further
// calls to add(), without counting a correction twice.
QList<StockRoomUsageComparisonRow> StockUsageTally::rows(const StockEntryCorrections& corrections) const
{
    QStringList order = m_order;
    QHash<QString, StockRoomUsageComparisonRow> rows = m_rows;
    if (!corrections.isEmpty()) {
        // Only actual entries are revisited. Instead of summing again, the loop adds the
        // difference between what stands now and what add() already counted.
        for (const ActualEntry& entry : m_actual) {
            if (!corrections.corrects(entry.id))
                continue;
            // The entry's quantity is its stock taken out, in the base unit
            // (or as entered where the ledger gives no more).
            const StockEntryStanding standing = corrections.standing(entry.id, entry.type, entry.effect, entry.value);
            const double taken = std::max(0.0, -entry.effect);
            // Scales the counted quantity by the share that still stands. An entry from 10 to 7
            // counted 3; if 2 still stands, 3 * 2 / 3 gives 2 and the row changes by -1. Where the
            // stock levels show nothing taken, there is nothing to divide by and the standing
            // quantity is used directly.
            const double quantity = taken > 0.0001 ? entry.quantity * standing.quantity / taken : standing.quantity;
            // Leaving here before rowOf() matters: that call would create an empty row for an item
            // whose entries did not really change.
            if (std::abs(quantity - entry.quantity) <= 0.0001 && std::abs(standing.value - entry.value) < 0.005)
                continue;
            // May add an item that had no row so far, for example one whose only count raised the
            // stock until a correction made it a loss.
            StockRoomUsageComparisonRow& row = rowOf(order, rows, entry.itemId);
            row.actualQty += quantity - entry.quantity;
            row.actualValue += standing.value - entry.value;
        }
    }
    QList<StockRoomUsageComparisonRow> result;
    for (const QString& id : order) {
        StockRoomUsageComparisonRow row = rows.value(id);
        const auto item = m_items.constFind(id);
        QString name;
        QString unit;
        // Here the loaded item's present name and unit win, unlike in the ledger labels, because
        // one row sums many entries. Remembered snapshots serve only items that are not loaded.
        if (item != m_items.constEnd()) {
            name = item->name;
            unit = item->base_unit;
        } else {
            std::tie(name, unit) = m_snapshots.value(id);
        }
        row.name = name.isEmpty() ? QStringLiteral("Deleted stock item") : name;
        row.unit = unit.isEmpty() ? QStringLiteral("unit") : unit;
        // Sums of what stands: no -0.0000001 left of an undone entry.
        if (std::abs(row.actualQty) <= 0.0001)
            row.actualQty = 0;
        // Values are rounded before sorting, so the order follows the amounts in the rows and not
        // fractions of a paisa.
        row.actualValue = roundToPaisa(row.actualValue);
        row.expectedValue = roundToPaisa(row.expectedValue);
        result << row;
    }
    // The largest gap between actual and expected value comes first: 500 against 300 stands before
    // 100 against 150. Equal gaps go by name, ignoring case, and full ties keep the order of first
    // appearance. The gaps are compared exactly because a tolerance would not give the consistent
    // ordering that sorting requires.
    std::stable_sort(result.begin(), result.end(), [](const StockRoomUsageComparisonRow& a, const StockRoomUsageComparisonRow& b) {
        const double gapA = std::abs(a.actualValue - a.expectedValue);
        const double gapB = std::abs(b.actualValue - b.expectedValue);
        if (gapA != gapB)
            return gapA > gapB;
        return a.name.toLower() < b.name.toLower();
    });
    return result;
}

QList<StockRoomUsageComparisonRow> stockRoomUsageComparisonRowsFor(const QList<InventoryMovementSummary>& movements,
                                                                   const QList<InventoryItemSummary>& items,
                                                                   const StockEntryCorrections& corrections)
{
    // All movements are added before the rows are built, since a correction can only adjust an
    // entry the tally already holds.
    StockUsageTally tally(items);
    for (const InventoryMovementSummary& movement : movements)
        tally.add(movement);
    return tally.rows(corrections);
}

QList<StockRoomUsageComparisonRow> velorExpectedUsageRowsFor(const QList<InventoryMovementSummary>& movements,
                                                             const QList<InventoryItemSummary>& items)
{
    // Expected figures do not depend on corrections, as StockUsageTally::rows() changes only the
    // actual side.
    return usageRowsWithExpected(stockRoomUsageComparisonRowsFor(movements, items));
}

namespace {

QList<StockRoomUsageComparisonRow> usageRowsWith(const QList<StockRoomUsageComparisonRow>& rows, bool expected)
{
    QList<StockRoomUsageComparisonRow> kept;
    for (const StockRoomUsageComparisonRow& row : rows) {
        const double quantity = expected ? row.expectedQty : row.actualQty;
        const double value = expected ? row.expectedValue : row.actualValue;
        // Either figure is enough to keep a row, so usage without a known price is not lost.
        // Absolute values also keep negative sums visible.
        if (std::abs(quantity) > 0.0001 || std::abs(value) > 0.0001)
            kept << row;
    }
    return kept;
}

} // namespace

QList<StockRoomUsageComparisonRow> usageRowsWithExpected(const QList<StockRoomUsageComparisonRow>& rows)
{
    return usageRowsWith(rows, true);
}

QList<StockRoomUsageComparisonRow> usageRowsWithActual(const QList<StockRoomUsageComparisonRow>& rows)
{
    return usageRowsWith(rows, false);
}

// Keys are matched exactly against movement types, not the action keys from
// stockLedgerActionsForRole(): "low_stock_report" has a title here, while the action key
// "lowStock" would get the default.
QString stockMovementTitle(const QString& movementType)
{
    static const QHash<QString, QString> titles{{QStringLiteral("purchase"), QStringLiteral("Add Stock / Purchase")},
                                                {QStringLiteral("reduce"), QStringLiteral("Reduce Stock")},
                                                {QStringLiteral("wastage"), QStringLiteral("Record Wastage")},
                                                {QStringLiteral("adjustment"), QStringLiteral("Update Count")},
                                                {QStringLiteral("correction"), QStringLiteral("Correct Entry")},
                                                {QStringLiteral("low_stock_report"), QStringLiteral("Report Low Stock")}};
    return titles.value(movementType, QStringLiteral("Stock Movement"));
}

QString formatSignedStockDelta(const QString& unit, double value)
{
    // The sign is written separately from the absolute number, so that zero shows a plus and a
    // negative value does not show two minus signs.
    return (value >= 0 ? QStringLiteral("+") : QStringLiteral("-")) + kobuCompactQuantity(std::abs(value)) + QLatin1Char(' ') + unit;
}

QString formatStockRoomDateTime(const QDateTime& moment)
{
    return moment.toLocalTime().toString(QStringLiteral("dd/MM HH:mm"));
}

bool isValidStockRoomReportRange(const QDate& start, const QDate& end, const QDate& today)
{
    // Both end days count, so a difference below 90 allows at most 90 days: 1 January to 31 March
    // in a common year differs by 89 and passes. A single day is valid, and an end after today is
    // not.
    return start.isValid() && end.isValid() && end >= start && end <= today && start.daysTo(end) < 90;
}

QString stockRoomReportRangeLabel(const QDate& start, const QDate& end)
{
    const QString first = usLocale().toString(start, QStringLiteral("dd MMM yyyy"));
    const QString last = usLocale().toString(end, QStringLiteral("dd MMM yyyy"));
    return first == last ? first : first + QStringLiteral(" \u2013 ") + last;
}

int stockRoomReportSelectedDays(const QDate& start, const QDate& end)
{
    // Adds one because both ends are included: 1 May to 3 May is three days.
    return int(start.daysTo(end)) + 1;
}

// The range begins at local midnight, expressed in UTC. At UTC+05:30 the start 2024-03-10 becomes
// 2024-03-09T18:30:00.000Z.
QString stockRoomReportRangeStartUtcIso(const QDate& start)
{
    return QDateTime(start, QTime(0, 0), QTimeZone::systemTimeZone()).toUTC().toString(Qt::ISODateWithMs);
}

// This bound lies just past the last day, so it must be compared with "less than"; including it
// would let in an entry made exactly at the next midnight.
QString stockRoomReportRangeEndExclusiveUtcIso(const QDate& end)
{
    // The next local midnight, not 24 hours on: a day with a clock change stays whole.
    return QDateTime(end.addDays(1), QTime(0, 0), QTimeZone::systemTimeZone()).toUTC().toString(Qt::ISODateWithMs);
}

// The date just picked is kept and the other field gives way, so the result is ordered and no
// longer than 90 days. Whether the end lies after today is not looked at here;
// isValidStockRoomReportRange() tests that.
StockReportFieldTexts stockReportFieldsAfterPick(bool pickingStart, const QDate& picked, const StockReportFieldTexts& fields)
{
    const QString text = picked.toString(QStringLiteral("yyyy-MM-dd"));
    const auto parse = [](const QString& value) { return QDate::fromString(value.trimmed(), QStringLiteral("yyyy-MM-dd")); };
    StockReportFieldTexts next = fields;
    // A missing or earlier end collapses to the picked day. An end too far away is pulled in:
    // picking 1 June with an end of 30 September moves the end to 29 August, 89 days later and so
    // 90 days inclusive.
    if (pickingStart) {
        next.start = text;
        const QDate end = parse(fields.end);
        if (!end.isValid() || end < picked)
            next.end = text;
        else if (picked.daysTo(end) >= 90)
            next.end = picked.addDays(89).toString(QStringLiteral("yyyy-MM-dd"));
    } else {
        // Mirror case: picking 30 June as the end with a start of 1 January moves the start to 2
        // April.
        next.end = text;
        const QDate start = parse(fields.start);
        if (!start.isValid() || start > picked)
            next.start = text;
        else if (start.daysTo(picked) >= 90)
            next.start = picked.addDays(-89).toString(QStringLiteral("yyyy-MM-dd"));
    }
    return next;
}

// Blank, unreadable or future text gives today, and dates before 2020 are raised to 1 January
// 2020, so a date picker opens on a usable day.
QDate safeStockRoomReportInitialDate(const QString& fieldText, const QDate& today)
{
    const QDate date = QDate::fromString(fieldText.trimmed(), QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid() || date > today)
        return today;
    const QDate first(2020, 1, 1);
    return date < first ? first : date;
}

// Corrections cannot themselves be corrected, and low stock reports are not offered either.
// Entries tied to an order are refused even when their type is on the list. A blank source passes,
// since only "velor" is excluded.
bool isCorrectableManualMovement(const InventoryMovementSummary& movement)
{
    if (movement.source_type == QLatin1String("velor"))
        return false;
    if (movement.movement_type == QLatin1String("correction") || movement.movement_type == QLatin1String("low_stock_report"))
        return false;
    if (!movement.order_id.isEmpty() || !movement.order_item_id.isEmpty())
        return false;
    static const QStringList correctable{QStringLiteral("purchase"), QStringLiteral("reduce"), QStringLiteral("wastage"),
                                         QStringLiteral("adjustment")};
    return correctable.contains(movement.movement_type);
}

QList<InventoryMovementSummary> stockCorrectionCandidates(const QList<InventoryMovementSummary>& movements, const QString& itemId)
{
    // The corrected ids are collected in a pass of their own because a correction may stand before
    // or after its target in the list. Only corrections present in the given movements are
    // noticed, so the caller's list has to include them.
    QSet<QString> corrected;
    for (const InventoryMovementSummary& movement : movements) {
        if (!movement.corrects_movement_id.isEmpty())
            corrected.insert(movement.corrects_movement_id);
    }
    QList<InventoryMovementSummary> candidates;
    for (const InventoryMovementSummary& movement : movements) {
        if (movement.inventory_item_id == itemId && isCorrectableManualMovement(movement) && movement.corrects_movement_id.isEmpty()
            && !corrected.contains(movement.id))
            candidates << movement;
    }
    // Newest first, with undated entries at the end. After the first test both dates are either
    // present or absent, so the second dereference is reached only when both exist; two undated
    // entries keep their order.
    std::stable_sort(candidates.begin(), candidates.end(), [](const InventoryMovementSummary& a, const InventoryMovementSummary& b) {
        if (a.created_at.has_value() != b.created_at.has_value())
            return a.created_at.has_value();
        return a.created_at && *a.created_at > *b.created_at;
    });
    return candidates;
}

double stockCorrectionDelta(const InventoryMovementSummary& entry, bool fullReversal, double correctedQuantity)
{
    const double d = entry.new_quantity - entry.previous_quantity;
    // Negative, infinite and NaN input counts as 0. For purchases, reductions and wastage, 0 gives
    // the same delta as a full reversal; for an adjustment it means a count of zero instead.
    const double q = std::isfinite(correctedQuantity) && correctedQuantity > 0 ? correctedQuantity : 0;
    double delta = -d;
    // The delta replaces the entry's effect d with the intended one, in the unit of the stock
    // levels. A purchase from 10 to 15 that should have been 3 gives 3 - 5 = -2. A reduction from
    // 10 to 7 that should have been 2 gives -2 + 3 = +1. An adjustment is an absolute count, so 8
    // corrected to 9 gives +1 regardless of the level before it.
    if (!fullReversal) {
        if (entry.movement_type == QLatin1String("adjustment"))
            delta = q - entry.new_quantity;
        else if (entry.movement_type == QLatin1String("purchase"))
            delta = q - d;
        else
            delta = -q - d;
    }
    return rounded4(delta);
}

double stockCorrectionUnitCost(const InventoryMovementSummary& entry, const InventoryItemSummary& item)
{
    // The entry's own cost comes first, so a correction moves value at the price the original was
    // booked at, even if the item's average has changed since.
    if (entry.unit_cost > 0)
        return entry.unit_cost;
    return stockItemUnitCost(item);
}

// A count may be 0 because a shelf can be empty, but moving 0 makes no sense for the other types.
// Success is an empty message; test that and not the number, since a refusal also carries 0.
StockQuantityReading readStockMovementQuantity(const QString& movementType, const QString& text)
{
    if (movementType == QLatin1String("adjustment")) {
        if (const std::optional<double> counted = readTypedNumber(text, TypedNumberField::amount()))
            return {*counted, {}};
        return {0, QStringLiteral("Enter the counted quantity (0 or more).")};
    }
    if (const std::optional<double> quantity = readTypedNumber(text, TypedNumberField::aboveZero()))
        return {*quantity, {}};
    return {0, QStringLiteral("Enter a quantity above 0.")};
}

// A cost of 0 is accepted here and later stored as null by stockMovementRow().
StockQuantityReading readStockPurchaseCost(const QString& text)
{
    if (const std::optional<double> cost = readTypedNumber(text, TypedNumberField::money(0)))
        return {*cost, {}};
    return {0, QStringLiteral("Enter a valid total cost (0 or more).")};
}

StockQuantityReading readStockCorrectedQuantity(const QString& text)
{
    if (const std::optional<double> quantity = readTypedNumber(text, TypedNumberField::amount()))
        return {*quantity, {}};
    return {0, QStringLiteral("Enter the corrected quantity (0 or more).")};
}

// One row shape serves all manual movement types, with columns that do not apply set to null. For
// an adjustment the quantity is the counted total, written both as entered and as target quantity,
// and its unit is forced to the item's base unit whatever the entry says. Cost and supplier are
// kept for purchases only.
Row stockMovementRow(const QString& restaurantId, const InventoryItemSummary& item, const StockMovementEntry& entry)
{
    const bool purchase = entry.movementType == QLatin1String("purchase");
    const bool adjustment = entry.movementType == QLatin1String("adjustment");
    Row row{{QStringLiteral("restaurant_id"), restaurantId},
            {QStringLiteral("inventory_item_id"), item.id},
            {QStringLiteral("source_type"), QStringLiteral("manual")},
            {QStringLiteral("movement_type"), entry.movementType},
            {QStringLiteral("entered_quantity"), entry.quantity},
            {QStringLiteral("entered_unit"), adjustment ? item.base_unit : entry.unit},
            {QStringLiteral("adjustment_target_quantity"), adjustment ? QVariant(entry.quantity) : QVariant()},
            {QStringLiteral("total_cost"), purchase ? positiveOrNull(entry.totalCost) : QVariant()},
            {QStringLiteral("currency_code"), QStringLiteral("INR")},
            {QStringLiteral("reason"), entry.reason.trimmed()},
            {QStringLiteral("supplier_name"), purchase ? textOrNull(entry.supplier.trimmed()) : QVariant()}};
    // Without the flag these two columns are left out of the row altogether instead of being sent
    // as null.
    if (entry.withComplianceCodes) {
        row.insert(QStringLiteral("hsn_code_snapshot"), textOrNull(kobuCleanHsnCode(entry.hsnCode)));
        row.insert(QStringLiteral("gst_percent_snapshot"), item.gst_percent);
    }
    return row;
}

// The direction is carried only by quantity_delta_base; the other quantities and the cost are
// sizes. A delta of -2 at a unit cost of 40 gives quantities of 2 and a total cost of 80. The
// metadata keeps the original type and stock change, so the correction can be read without
// fetching the entry it refers to.
Row stockCorrectionRow(const QString& restaurantId, const InventoryItemSummary& item, const StockCorrectionEntry& entry)
{
    const double size = std::abs(entry.delta);
    const double unitCost = stockCorrectionUnitCost(entry.corrected, item);
    const QString mode = entry.fullReversal ? QStringLiteral("reverse_full_entry") : QStringLiteral("corrected_quantity");
    return Row{{QStringLiteral("restaurant_id"), restaurantId},
               {QStringLiteral("inventory_item_id"), item.id},
               {QStringLiteral("source_type"), QStringLiteral("manual")},
               {QStringLiteral("movement_type"), QStringLiteral("correction")},
               {QStringLiteral("entered_quantity"), size},
               {QStringLiteral("entered_unit"), item.base_unit},
               {QStringLiteral("base_quantity_abs"), size},
               {QStringLiteral("base_unit"), item.base_unit},
               {QStringLiteral("quantity_delta_base"), entry.delta},
               {QStringLiteral("unit_cost"), positiveOrNull(unitCost)},
               {QStringLiteral("total_cost"), unitCost > 0 ? QVariant(unitCost * size) : QVariant()},
               {QStringLiteral("currency_code"), item.currency_code.isEmpty() ? QStringLiteral("INR") : item.currency_code},
               {QStringLiteral("hsn_code_snapshot"), textOrNull(kobuCleanHsnCode(entry.hsnCode))},
               {QStringLiteral("gst_percent_snapshot"), item.gst_percent},
               {QStringLiteral("reason"), entry.reason.trimmed()},
               {QStringLiteral("corrects_movement_id"), entry.corrected.id},
               {QStringLiteral("metadata"),
                QVariantMap{{QStringLiteral("correction_for_movement_type"), entry.corrected.movement_type},
                            {QStringLiteral("correction_for_delta"), entry.corrected.new_quantity - entry.corrected.previous_quantity},
                            {QStringLiteral("correction_mode"), mode}}}};
}

// Returns the first problem found, or nothing when the numbers are acceptable. New items are
// checked for opening quantity and value, existing ones for their two costs, matching what
// stockItemRow() takes from the form in each case. Text fields such as the name are not checked
// here.
std::optional<QString> stockItemFormRefusal(const StockItemForm& form, bool existing)
{
    const TypedNumberField amount = TypedNumberField::amount(0);
    const auto refused = [&](const QString& text) { return !readTypedNumber(text, amount); };
    if (!existing && refused(form.quantity))
        return QStringLiteral("Enter a valid opening quantity (0 or more).");
    if (!existing && refused(form.openingValue))
        return QStringLiteral("Enter a valid opening stock value (0 or more).");
    if (existing && refused(form.averageCost))
        return QStringLiteral("Enter a valid average unit cost (0 or more).");
    if (existing && refused(form.lastCost))
        return QStringLiteral("Enter a valid last purchase unit cost (0 or more).");
    if (refused(form.lowStock))
        return QStringLiteral("Enter a valid low stock alert quantity (0 or more).");
    if (!readTypedNumber(form.gstPercent, TypedNumberField::percent(5)))
        return QStringLiteral("Enter a valid GST percentage between 0 and 100.");
    return std::nullopt;
}

// A null item means a form for a new item, which starts blank except for the GST percentage.
StockItemForm stockItemFormFor(const InventoryItemSummary* item)
{
    StockItemForm form;
    if (!item) {
        form.gstPercent = kobuPercentInputText(5);
        return form;
    }
    form.name = item->name;
    form.category = item->category;
    form.unitType = item->unit_type;
    form.baseUnit = item->base_unit;
    // The compact text may be used here because stockItemRow() does not write the quantity back
    // for an existing item. The costs, threshold and percentage are written back and so use the
    // exact text.
    form.quantity = kobuCompactQuantity(item->current_quantity);
    // An unknown cost shows as a blank field and not as 0.
    form.averageCost = item->average_unit_cost > 0 ? exactNumberText(item->average_unit_cost) : QString();
    form.lastCost = item->last_purchase_unit_cost > 0 ? exactNumberText(item->last_purchase_unit_cost) : QString();
    form.lowStock = exactNumberText(item->low_stock_quantity);
    form.hsnCode = item->hsn_code;
    form.gstPercent = exactNumberText(item->gst_percent);
    form.supplier = item->supplier_name;
    form.reason = item->notes;
    return form;
}

// Spreads the opening value over the opening quantity: 1200 for 8 units is 150 each. The quantity
// test prevents a division by zero, and a result of 0 is stored as null.
double stockOpeningUnitCost(const StockItemForm& form)
{
    const double quantity = doubleValue(form.quantity);
    const double value = doubleValue(form.openingValue);
    return quantity > 0 && value > 0 ? value / quantity : 0;
}

// Run stockItemFormRefusal() first, because the texts are converted here without any message to
// the user. A new item takes the opening unit cost as both its average and its last purchase cost,
// while an existing one keeps the two figures from the form. Each save also marks the item active
// and not deleted.
Row stockItemRow(const QString& restaurantId, const StockItemForm& form, bool existing, const QString& nowUtcIso)
{
    const double openingCost = stockOpeningUnitCost(form);
    Row row{{QStringLiteral("restaurant_id"), restaurantId},
            {QStringLiteral("name"), form.name.trimmed()},
            {QStringLiteral("category"), form.category},
            {QStringLiteral("unit_type"), form.unitType},
            {QStringLiteral("base_unit"), form.baseUnit},
            {QStringLiteral("low_stock_quantity"), doubleValue(form.lowStock)},
            {QStringLiteral("hsn_code"), textOrNull(kobuCleanHsnCode(form.hsnCode))},
            {QStringLiteral("gst_percent"), kobuCleanGstPercent(form.gstPercent)},
            {QStringLiteral("currency_code"), QStringLiteral("INR")},
            {QStringLiteral("last_purchase_unit_cost"), positiveOrNull(existing ? doubleValue(form.lastCost) : openingCost)},
            {QStringLiteral("average_unit_cost"), positiveOrNull(existing ? doubleValue(form.averageCost) : openingCost)},
            {QStringLiteral("supplier_name"), textOrNull(form.supplier.trimmed())},
            {QStringLiteral("notes"), form.reason.trimmed()},
            {QStringLiteral("is_active"), true},
            {QStringLiteral("is_deleted"), false}};
    // An existing item's quantity is deliberately absent from the row: writing the form's figure
    // would overwrite stock changes made since the form was loaded. A new item has no such history
    // and takes its opening quantity directly.
    if (existing)
        row.insert(QStringLiteral("updated_at"), nowUtcIso);
    else
        row.insert(QStringLiteral("current_quantity"), doubleValue(form.quantity));
    return row;
}

} // namespace kobu
