/*
 * Turns stock ledger entries, items and recipes into the numbers, labels and rows that reports and
 * screens show. The functions hold no state between calls: callers pass in the lists and the
 * lookups built from them, and get new values back. Corrections are met in two ways. Totals ask a
 * StockEntryCorrections what still stands of an entry, while single rows look up the entry they
 * correct in a StockEntriesById map. For the deduction list, velorTodayDeductionMovements picks
 * the day's entries, velorDeductionGroups gathers and orders them, and the title and subtitle
 * functions then word each group.
 */
#include "app/features/stock_room/stock_report_rules.h"

#include "app/shared/pdf/pdf_share.h"
#include "app/shared/utils/row_values.h"
#include "backend/client/money.h"

#include <QLocale>
#include <QSet>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace kobu {

namespace {

// Fixed to US English so that dates in exports and file names read the same whatever locale the
// machine is set to.
const QLocale& usLocale()
{
    static const QLocale locale(QLocale::English, QLocale::UnitedStates);
    return locale;
}

QString money2(double value)
{
    // Rounding can leave a negative zero, which would print as "-0.00"; it is turned into plain
    // zero.
    const QString text = QString::number(roundToPaisa(value), 'f', 2);
    return text == QLatin1String("-0.00") ? QStringLiteral("0.00") : text;
}

// Stands in for a missing time when sorting newest first, so undated entries sink below the dated
// ones.
QDateTime epochLocal()
{
    return QDateTime(QDate(1970, 1, 1), QTime(0, 0));
}

} // namespace

// Sums the stored cost of one type of entry, less what corrections have taken back. Each entry
// passes its signed stock effect, new minus previous quantity (10 down to 4 is -6), along with its
// cost, and standingValue returns the part that still counts. Rounding happens once, on the
// finished sum, so that rounding errors of single entries don't add up.
double stockLedgerManualValueSum(const QList<InventoryMovementSummary>& movements, const QString& movementType,
                                 const StockEntryCorrections& corrections)
{
    double sum = 0;
    const bool purchases = movementType == QLatin1String("purchase");
    for (const InventoryMovementSummary& movement : movements) {
        // Purchases are recognised by type and source together through isStockPurchaseMovement.
        // Any other type must match exactly after trimming, and entries whose source is velor are
        // left out because they are not made by hand.
        if (purchases ? !isStockPurchaseMovement(movement.movement_type, movement.source_type)
                      : movement.source_type.trimmed() == QLatin1String("velor") || movement.movement_type.trimmed() != movementType)
            continue;
        // Entries with a zero or negative stored cost add nothing.
        if (movement.total_cost > 0)
            sum += corrections.standingValue(movement.id, movementType, movement.new_quantity - movement.previous_quantity,
                                             movement.total_cost);
    }
    return roundToPaisa(sum);
}

QList<StockRoomUsageComparisonRow> stockLedgerActualUsageRowsFor(const QList<InventoryMovementSummary>& movements,
                                                                 const QList<InventoryItemSummary>& items,
                                                                 const StockEntryCorrections& corrections)
{
    return usageRowsWithActual(stockRoomUsageComparisonRowsFor(movements, items, corrections));
}

// Adds the row values as they stand; no rounding is done here.
StockUsageTotals stockUsageTotals(const QList<StockRoomUsageComparisonRow>& rows)
{
    StockUsageTotals totals;
    for (const StockRoomUsageComparisonRow& row : rows) {
        totals.actual += row.actualValue;
        totals.expected += row.expectedValue;
    }
    return totals;
}

// The words carry the sign, so the number is shown without one: actual 3 against expected 5 in kg
// reads as 2 kg lower actual, and 5 against 3 as 2 kg extra actual.
QString stockRoomComparisonDifferenceText(const StockRoomUsageComparisonRow& row)
{
    const double d = row.actualQty - row.expectedQty;
    if (d == 0)
        return QStringLiteral("Matched");
    if (d > 0)
        return kobuCompactQuantity(d) + QLatin1Char(' ') + row.unit + QStringLiteral(" extra actual");
    return kobuCompactQuantity(std::abs(d)) + QLatin1Char(' ') + row.unit + QStringLiteral(" lower actual");
}

// The tolerance absorbs the small residue of floating-point sums: 2.00005 against 2 does not
// differ, 2.001 against 2 does.
bool stockRoomComparisonDiffers(const StockRoomUsageComparisonRow& row)
{
    return std::abs(row.actualQty - row.expectedQty) > 0.0001;
}

StockUsageBarFractions stockRoomUsageBarFractions(const StockRoomUsageComparisonRow& row)
{
    const double m = std::max(row.actualQty, row.expectedQty);
    // Written as a negation so that NaN is caught along with zero and negative values; the
    // divisions below then have a positive divisor.
    if (!(m > 0))
        return {};
    return {std::clamp(row.actualQty / m, 0.0, 1.0), std::clamp(row.expectedQty / m, 0.0, 1.0)};
}

QString stockLedgerExportQuantity(double quantity)
{
    if (!std::isfinite(quantity))
        return QStringLiteral("0");
    // Six decimals, as the store keeps them (older rows may carry binary
    // noise), in the shortest text that reads back as that number, never
    // in exponent form.
    QString text = QString::number(std::round(quantity * 1e6) / 1e6, 'f', QLocale::FloatingPointShortest);
    // A tiny negative such as -0.0000001 rounds to negative zero, which would otherwise show its
    // sign.
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

// The code stored on the entry wins over the item's present one, so a later change to the item
// does not alter rows that carry their own. An unknown item gives an empty text.
QString stockMovementHsnCode(const InventoryMovementSummary& movement, const StockItemsById& items)
{
    if (!movement.hsn_code_snapshot.isEmpty())
        return movement.hsn_code_snapshot;
    const auto item = items.constFind(movement.inventory_item_id);
    return item == items.constEnd() ? QString() : item->hsn_code;
}

// Same order as for the HSN code: the entry's stored rate, then the item's present rate, then 5
// percent when the item is not in the map. A stored rate of 0 counts as no stored rate and falls
// through to the item.
double stockMovementGstPercent(const InventoryMovementSummary& movement, const StockItemsById& items)
{
    if (movement.gst_percent_snapshot > 0)
        return movement.gst_percent_snapshot;
    const auto item = items.constFind(movement.inventory_item_id);
    return item == items.constEnd() ? 5.0 : item->gst_percent;
}

// Collects the ids that corrections in the list name, then strikes out those the list itself
// holds. If corrections name A and B and only A is listed, the result is B alone: the entries
// still to be fetched from elsewhere.
QStringList stockCorrectedIdsMissing(const QList<InventoryMovementSummary>& movements)
{
    QSet<QString> named;
    for (const InventoryMovementSummary& movement : movements) {
        if (const QString id = stockEntryCorrectedId(movement); !id.isEmpty())
            named.insert(id);
    }
    if (named.isEmpty())
        return {};
    for (const InventoryMovementSummary& movement : movements)
        named.remove(movement.id.trimmed());
    QStringList missing(named.cbegin(), named.cend());
    // A QSet has no fixed order, so sorting makes the result the same for the same input.
    missing.sort();
    return missing;
}

// The counterpart of stockCorrectedIdsMissing: the entries in the list that its corrections name,
// keyed by trimmed id. Two passes are needed because in a newest-first list a correction comes
// before the entry it corrects.
StockEntriesById stockCorrectedEntriesIn(const QList<InventoryMovementSummary>& movements)
{
    QSet<QString> named;
    for (const InventoryMovementSummary& movement : movements) {
        if (const QString id = stockEntryCorrectedId(movement); !id.isEmpty())
            named.insert(id);
    }
    StockEntriesById found;
    if (named.isEmpty())
        return found;
    for (const InventoryMovementSummary& movement : movements) {
        if (named.contains(movement.id.trimmed()))
            found.insert(movement.id.trimmed(), movement);
    }
    return found;
}

// An ordinary entry is worth its stored total. A correction is valued from the entry it takes
// back: that entry's type, cost and stock effect, set against the correction's own effect and unit
// cost.
double stockLedgerEntryValue(const InventoryMovementSummary& movement, const StockEntriesById& corrected)
{
    const QString correctedId = stockEntryCorrectedId(movement);
    const auto entry = correctedId.isEmpty() ? corrected.constEnd() : corrected.constFind(correctedId);
    // Reached both by ordinary entries and by corrections whose entry is not in the map; either
    // way the stored total is used.
    if (entry == corrected.constEnd())
        return movement.total_cost;
    return stockCorrectionValue(entry->movement_type, entry->total_cost, entry->new_quantity - entry->previous_quantity,
                                movement.new_quantity - movement.previous_quantity, movement.unit_cost);
}

QString stockLedgerEntryTypeText(const InventoryMovementSummary& movement, const StockEntriesById& corrected)
{
    const QString correctedId = stockEntryCorrectedId(movement);
    const auto entry = correctedId.isEmpty() ? corrected.constEnd() : corrected.constFind(correctedId);
    if (entry == corrected.constEnd())
        return stockLedgerMovementTypeLabel(movement);
    // Short enough for the PDF's narrow Type column.
    QString text = QStringLiteral("Corrects ") + stockLedgerMovementTypeLabel(*entry);
    // The date is that of the corrected entry, in local time, not that of the correction. It is
    // left out when the entry has none.
    if (entry->created_at)
        text += QStringLiteral(" of ") + usLocale().toString(entry->created_at->toLocalTime(), QStringLiteral("dd MMM"));
    return text;
}

// Builds the header and then one row per movement, in the order given. Header and rows are put
// together separately, so a column added, moved or removed in one must change in the other too: 16
// columns, or 18 with the compliance codes, which sit right after the category in both.
QList<QStringList> fullStockLedgerCsvRows(const QList<InventoryMovementSummary>& movements, const QList<InventoryItemSummary>& items,
                                          bool withComplianceCodes, const StockEntriesById& corrected)
{
    const StockItemsById byId = stockRoomInventoryItemsById(items);
    QStringList header{QStringLiteral("created_at"), QStringLiteral("item_name"), QStringLiteral("category")};
    if (withComplianceCodes)
        header << QStringLiteral("hsn_code") << QStringLiteral("gst_percent");
    header << QStringLiteral("source") << QStringLiteral("movement_type") << QStringLiteral("entered_quantity") << QStringLiteral("entered_unit")
           << QStringLiteral("signed_quantity") << QStringLiteral("previous_quantity") << QStringLiteral("new_quantity")
           << QStringLiteral("unit_cost") << QStringLiteral("total_cost") << QStringLiteral("supplier") << QStringLiteral("reason")
           << QStringLiteral("reference") << QStringLiteral("movement_id");
    QList<QStringList> rows{header};
    rows.reserve(movements.size() + 1);
    for (const InventoryMovementSummary& movement : movements) {
        const auto item = byId.constFind(movement.inventory_item_id);
        QString category = movement.inventory_item_category_snapshot.trimmed();
        // The category stored on the entry comes first; without it, the label of the item's
        // present category is used, and an unknown item passes an empty category to the label
        // function.
        if (category.isEmpty())
            category = kobuInventoryCategoryLabel(item == byId.constEnd() ? QString() : item->category);
        QStringList row{movement.created_at ? usLocale().toString(movement.created_at->toLocalTime(), QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                            : QString(),
                        stockLedgerMovementItemName(movement, byId), category};
        if (withComplianceCodes)
            row << stockMovementHsnCode(movement, byId) << kobuPercentInputText(stockMovementGstPercent(movement, byId));
        // The total_cost column holds the value from stockLedgerEntryValue, so a correction found
        // in the map shows its worked-out value rather than its stored total.
        row << stockLedgerMovementSourceLabel(movement) << stockLedgerMovementTypeLabel(movement)
            << stockLedgerExportQuantity(movement.entered_quantity) << stockLedgerMovementUnit(movement, byId)
            << stockLedgerExportQuantity(stockLedgerSignedMovementQuantity(movement)) << stockLedgerExportQuantity(movement.previous_quantity)
            << stockLedgerExportQuantity(movement.new_quantity) << money2(movement.unit_cost)
            << money2(stockLedgerEntryValue(movement, corrected))
            << movement.supplier_name << movement.reason << stockLedgerMovementReferenceLabel(movement) << movement.id;
        rows << row;
    }
    return rows;
}

// The suffix is joined on directly and must bring its own separators, while the extension comes
// without its dot. 9 March 2025 at 14:05 gives 20250309_1405, so two exports within the same
// minute get the same name.
QString stockReportFileName(const QString& restaurantName, const QString& suffix, const QDateTime& localNow, const QString& extension)
{
    return pdfSafeFileName(restaurantName) + suffix + usLocale().toString(localNow, QStringLiteral("yyyyMMdd_HHmm")) + QLatin1Char('.')
        + extension;
}

// A recipe line belongs to its variant if it has one, otherwise to the menu item. The prefixes
// keep a variant and a menu item with equal ids apart.
QString velorRecipeKey(const MenuInventoryRecipeSummary& recipe)
{
    return recipe.menu_variant_id.isEmpty() ? QStringLiteral("i:") + recipe.menu_item_id : QStringLiteral("v:") + recipe.menu_variant_id;
}

// Counts what has a recipe, not the lines: three active lines for one variant and one for a menu
// item give 2, where velorActiveRecipeLineCount gives 4.
int velorMappedRecipeCount(const QList<MenuInventoryRecipeSummary>& recipes)
{
    QSet<QString> keys;
    for (const MenuInventoryRecipeSummary& recipe : recipes) {
        if (recipe.is_active)
            keys.insert(velorRecipeKey(recipe));
    }
    return int(keys.size());
}

int velorActiveRecipeLineCount(const QList<MenuInventoryRecipeSummary>& recipes)
{
    return int(std::count_if(recipes.begin(), recipes.end(), [](const MenuInventoryRecipeSummary& recipe) { return recipe.is_active; }));
}

// Counts distinct stock items, so one used in five recipes counts once. Lines without an item are
// skipped, and is_active is not looked at here.
int velorRecipeIngredientCount(const QList<MenuInventoryRecipeSummary>& recipes)
{
    QSet<QString> ids;
    for (const MenuInventoryRecipeSummary& recipe : recipes) {
        if (!recipe.inventory_item_id.isEmpty())
            ids.insert(recipe.inventory_item_id);
    }
    return int(ids.size());
}

// Active items sorted by name without regard to case, then narrowed by the filter. Both filters
// only remove items, so the order from the sort holds to the end, and items with equal names keep
// their input order.
QList<InventoryItemSummary> velorMirrorItems(const QList<InventoryItemSummary>& items, const QList<MenuInventoryRecipeSummary>& recipes,
                                             const QList<InventoryMovementSummary>& movements, const VelorMirrorFilter& filter)
{
    QList<InventoryItemSummary> shown;
    for (const InventoryItemSummary& item : items) {
        if (item.is_active)
            shown << item;
    }
    std::stable_sort(shown.begin(), shown.end(),
                     [](const InventoryItemSummary& a, const InventoryItemSummary& b) { return a.name.toLower() < b.name.toLower(); });
    if (filter.usedOnly) {
        QSet<QString> used;
        for (const MenuInventoryRecipeSummary& recipe : recipes) {
            if (recipe.is_active)
                used.insert(recipe.inventory_item_id);
        }
        // An item also counts as used when the movements show an expected deduction for it, even
        // if no active recipe names it any more.
        for (const InventoryMovementSummary& movement : movements) {
            if (isVelorExpectedUsageMovement(movement))
                used.insert(movement.inventory_item_id);
        }
        shown.removeIf([&used](const InventoryItemSummary& item) { return !used.contains(item.id); });
    }
    const QString q = filter.search.trimmed().toLower();
    if (!q.isEmpty()) {
        // An item stays if its name contains the search text, or if compliance codes are on and
        // its HSN code does.
        shown.removeIf([&q, &filter](const InventoryItemSummary& item) {
            return !item.name.toLower().contains(q) && !(filter.withComplianceCodes && item.hsn_code.contains(q));
        });
    }
    return shown;
}

// An item not in the map is passed on as null, so stockRoomMovementValue has to accept that.
double velorMovementValue(const InventoryMovementSummary& movement, const StockItemsById& items)
{
    const auto item = items.constFind(movement.inventory_item_id);
    return stockRoomMovementValue(movement, item == items.constEnd() ? nullptr : &*item, stockRoomMovementUsageQuantity(movement));
}

// Gathers the active recipe lines of one item and sums its expected deductions over the movements
// given; the period covered is whatever the caller passed in. Quantity and value come from the
// same usage figure, so the two totals describe the same entries.
VelorItemUsage velorItemUsage(const InventoryItemSummary& item, const QList<MenuInventoryRecipeSummary>& recipes,
                              const QList<InventoryMovementSummary>& movements)
{
    VelorItemUsage usage;
    for (const MenuInventoryRecipeSummary& recipe : recipes) {
        if (recipe.is_active && recipe.inventory_item_id == item.id)
            usage.recipeLines << recipe;
    }
    for (const InventoryMovementSummary& movement : movements) {
        if (movement.inventory_item_id != item.id || !isVelorExpectedUsageMovement(movement))
            continue;
        const double quantity = stockRoomMovementUsageQuantity(movement);
        usage.autoQuantity += quantity;
        usage.autoValue += stockRoomMovementValue(movement, &item, quantity);
    }
    return usage;
}

// The general words stand in when an id has no entry in the name maps.
QString velorRecipeReferenceTitle(const MenuInventoryRecipeSummary& recipe, const QHash<QString, QString>& menuItemNames,
                                  const QHash<QString, QString>& variantNames)
{
    QString title = menuItemNames.value(recipe.menu_item_id, QStringLiteral("Menu item"));
    if (!recipe.menu_variant_id.isEmpty())
        title += QStringLiteral(" \u2022 ") + variantNames.value(recipe.menu_variant_id, QStringLiteral("Variant"));
    return title;
}

QString velorRecipeReferenceSubtitle(const MenuInventoryRecipeSummary& recipe)
{
    const QString appliesTo = recipe.applies_to.trimmed();
    if (appliesTo.isEmpty() || appliesTo == QLatin1String("all"))
        return QStringLiteral("All orders");
    return kobuVelorAppliesToLabel(appliesTo);
}

// Keeps at most 50 of the day's expected deductions, in input order. Nothing is sorted here, so
// the list must come newest first for the newest 50 to be kept.
QList<InventoryMovementSummary> velorTodayDeductionMovements(const QList<InventoryMovementSummary>& movements, const QDateTime& localNow)
{
    // Local midnight to the next one: a day with a clock change is 23 or
    // 25 hours long.
    const QDate day = localNow.toLocalTime().date();
    const QDateTime t0 = day.startOfDay();
    const QDateTime t1 = day.addDays(1).startOfDay();
    QList<InventoryMovementSummary> kept;
    for (const InventoryMovementSummary& movement : movements) {
        if (!isVelorExpectedUsageMovement(movement) || !movement.created_at)
            continue;
        // Midnight at the start belongs to the day and midnight at the end to the next one. The
        // comparison is between instants, so a UTC time is judged correctly against local bounds.
        if (*movement.created_at < t0 || *movement.created_at >= t1)
            continue;
        kept << movement;
        if (kept.size() == 50)
            break;
    }
    return kept;
}

// The order's completion time takes precedence over the movements' times. Without it the newest
// movement time is used, and the result is empty if no movement has one.
std::optional<QDateTime> VelorDeductionOrderGroup::latestCreatedAt() const
{
    if (order && order->completedAt)
        return order->completedAt;
    std::optional<QDateTime> latest;
    for (const InventoryMovementSummary& movement : movements) {
        if (movement.created_at && (!latest || *movement.created_at > *latest))
            latest = movement.created_at;
    }
    return latest;
}

// Gathers the deductions of one order item into one group, so a dish with three ingredients shows
// as a single group of three movements. The steps depend on their order: movements are sorted
// first because the newest one supplies the ids for the order lookups, and orders are attached
// before the groups are sorted because latestCreatedAt reads them.
QList<VelorDeductionOrderGroup> velorDeductionGroups(const QList<InventoryMovementSummary>& todayMovements,
                                                     const QHash<QString, VelorOrderInfo>& orders,
                                                     const QHash<QString, VelorOrderItemInfo>& orderItems)
{
    QList<VelorDeductionOrderGroup> groups;
    QHash<QString, qsizetype> index;
    for (const InventoryMovementSummary& movement : todayMovements) {
        QString key = movement.order_item_id;
        // Without an order item the key includes or is the movement's own id, so such deductions
        // stay in separate groups instead of being merged by order.
        if (key.isEmpty())
            key = movement.order_id.isEmpty() ? movement.id : QStringLiteral("order-") + movement.order_id + QLatin1Char('-') + movement.id;
        auto found = index.constFind(key);
        if (found == index.constEnd()) {
            // The map holds positions rather than pointers, since appending may move the groups in
            // memory.
            found = index.insert(key, groups.size());
            groups.append(VelorDeductionOrderGroup{key, std::nullopt, std::nullopt, {}});
        }
        groups[*found].movements << movement;
    }
    const QDateTime epoch = epochLocal();
    for (VelorDeductionOrderGroup& group : groups) {
        std::stable_sort(group.movements.begin(), group.movements.end(), [&epoch](const auto& a, const auto& b) {
            return a.created_at.value_or(epoch) > b.created_at.value_or(epoch);
        });
        // Each group was created together with its first movement, so it is not empty here.
        const InventoryMovementSummary& newest = group.movements.first();
        if (const auto order = orders.constFind(newest.order_id); order != orders.constEnd())
            group.order = *order;
        if (const auto item = orderItems.constFind(newest.order_item_id); item != orderItems.constEnd())
            group.orderItem = *item;
    }
    std::stable_sort(groups.begin(), groups.end(), [&epoch](const VelorDeductionOrderGroup& a, const VelorDeductionOrderGroup& b) {
        return a.latestCreatedAt().value_or(epoch) > b.latestCreatedAt().value_or(epoch);
    });
    // Cut only after sorting, so the groups dropped are the oldest.
    if (groups.size() > 50)
        groups.resize(50);
    return groups;
}

// Used when the order item's own record was not found: names what the movement's ids lead to, both
// parts if known, else whichever one is.
QString velorFallbackOrderItemLabel(const InventoryMovementSummary& movement, const QHash<QString, QString>& menuItemNames,
                                    const QHash<QString, QString>& variantNames)
{
    const QString item = menuItemNames.value(movement.menu_item_id);
    const QString variant = variantNames.value(movement.menu_variant_id);
    if (!item.isEmpty() && !variant.isEmpty())
        return item + QStringLiteral(" \u2022 ") + variant;
    if (!item.isEmpty())
        return item;
    if (!variant.isEmpty())
        return variant;
    return QStringLiteral("Order item");
}

// Needs at least one movement when the order item is missing, which groups from
// velorDeductionGroups have. The quantity is known only from the order item, so the multiplier is
// left off without it.
QString velorDeductionGroupTitle(const VelorDeductionOrderGroup& group, const QHash<QString, QString>& menuItemNames,
                                 const QHash<QString, QString>& variantNames)
{
    const QString order = group.order ? QStringLiteral("Order #") + group.order->orderNumber : QStringLiteral("Completed order");
    const QString item = group.orderItem ? group.orderItem->displayName()
                                         : velorFallbackOrderItemLabel(group.movements.first(), menuItemNames, variantNames);
    const QString suffix = group.orderItem ? QStringLiteral(" \u00d7 ") + kobuCompactQuantity(group.orderItem->quantity) : QString();
    return order + QStringLiteral(" \u2022 ") + item + suffix;
}

// Counts movements, not distinct ingredients: two deductions of the same item read as 2 ingredient
// deductions.
QString velorDeductionGroupSubtitle(const VelorDeductionOrderGroup& group)
{
    const std::optional<QDateTime> latest = group.latestCreatedAt();
    const qsizetype count = group.movements.size();
    return (latest ? formatStockRoomDateTime(*latest) : QStringLiteral("Today")) + QStringLiteral(" \u2022 ") + QString::number(count)
        + QStringLiteral(" ingredient deduction") + (count == 1 ? QString() : QStringLiteral("s"));
}

} // namespace kobu
