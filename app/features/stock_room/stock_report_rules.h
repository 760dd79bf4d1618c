#pragma once

#include "app/features/stock_room/stock_room_rules.h"
#include "app/features/stock_room/stock_room_work.h"
#include "app/shared/models/menu_records.h"
#include "app/shared/utils/stock_corrections.h"

#include <QDateTime>
#include <QStringList>

#include <optional>

namespace kobu {

// The figures of the stock reports, the ledger export and the Velor pages,
// computed from ledger entries, items and recipe lines. Pure functions.

// ---- Stock Ledger report ----
// The stored costs of the hand-made entries of one type (the recipe
// deductions excluded), each less what its corrections took back; source
// and type compared exactly as stored.
double stockLedgerManualValueSum(const QList<InventoryMovementSummary>& movements, const QString& movementType,
                                 const StockEntryCorrections& corrections = {});
// The comparison rows with actual usage, in the comparison order.
QList<StockRoomUsageComparisonRow> stockLedgerActualUsageRowsFor(const QList<InventoryMovementSummary>& movements,
                                                                 const QList<InventoryItemSummary>& items,
                                                                 const StockEntryCorrections& corrections = {});

// ---- usage comparison ----
struct StockUsageTotals {
    double actual = 0;
    double expected = 0;
    double variance() const { return actual - expected; }
};
StockUsageTotals stockUsageTotals(const QList<StockRoomUsageComparisonRow>& rows);
// "Matched", "<qty> <unit> extra actual" or "<qty> <unit> lower actual".
QString stockRoomComparisonDifferenceText(const StockRoomUsageComparisonRow& row);
// The quantities differ by more than 0.0001.
bool stockRoomComparisonDiffers(const StockRoomUsageComparisonRow& row);
struct StockUsageBarFractions {
    double actual = 0;
    double expected = 0;
};
// Each quantity over the larger one, within 0..1; both 0 without usage.
StockUsageBarFractions stockRoomUsageBarFractions(const StockRoomUsageComparisonRow& row);

// ---- corrections in the ledger's lists ----
// Entries by id: those the corrections of a list name.
using StockEntriesById = QHash<QString, InventoryMovementSummary>;
// The ids the list's corrections name that the list does not hold.
QStringList stockCorrectedIdsMissing(const QList<InventoryMovementSummary>& movements);
// The entries of the list that its corrections name.
StockEntriesById stockCorrectedEntriesIn(const QList<InventoryMovementSummary>& movements);
// A ledger entry's money value as the exports show it: its stored cost; for
// a correction, the part of its entry's value it takes out (negative) or
// adds, to the paisa (its stored cost as it is when the entry is unknown).
double stockLedgerEntryValue(const InventoryMovementSummary& movement, const StockEntriesById& corrected);
// The entry a correction takes back, its kind and day ("Corrects Add Stock
// of 05 Mar"); "Corrected Entry" when it is unknown; other entries' type label.
QString stockLedgerEntryTypeText(const InventoryMovementSummary& movement, const StockEntriesById& corrected);

// ---- full ledger export ----
// Quantities in the export: rounded to six decimals, in their shortest form.
QString stockLedgerExportQuantity(double quantity);
QString stockMovementHsnCode(const InventoryMovementSummary& movement, const StockItemsById& items);
// The snapshot when above 0, else the loaded item's, else 5.
double stockMovementGstPercent(const InventoryMovementSummary& movement, const StockItemsById& items);
// Header first; the tax columns only with compliance codes. A correction's
// total_cost is what it takes out of its entry (negative) or adds, and its
// reference names that entry.
QList<QStringList> fullStockLedgerCsvRows(const QList<InventoryMovementSummary>& movements, const QList<InventoryItemSummary>& items,
                                          bool withComplianceCodes, const StockEntriesById& corrected = {});
// "<safe name><suffix><yyyyMMdd_HHmm>.<extension>".
QString stockReportFileName(const QString& restaurantName, const QString& suffix, const QDateTime& localNow, const QString& extension);

// ---- Velor ----
// "v:" + variant id, else "i:" + menu item id.
QString velorRecipeKey(const MenuInventoryRecipeSummary& recipe);
// Distinct recipe keys over the active lines.
int velorMappedRecipeCount(const QList<MenuInventoryRecipeSummary>& recipes);
int velorActiveRecipeLineCount(const QList<MenuInventoryRecipeSummary>& recipes);
// Distinct stock items named by the lines (all loaded lines).
int velorRecipeIngredientCount(const QList<MenuInventoryRecipeSummary>& recipes);

// The mirror's list: active items by name, used-only and search applied.
struct VelorMirrorFilter {
    QString search;
    bool usedOnly = false;
    bool withComplianceCodes = false;
};
QList<InventoryItemSummary> velorMirrorItems(const QList<InventoryItemSummary>& items, const QList<MenuInventoryRecipeSummary>& recipes,
                                             const QList<InventoryMovementSummary>& movements, const VelorMirrorFilter& filter);
// One item's active recipe lines and what the recipe deductions took of it.
struct VelorItemUsage {
    QList<MenuInventoryRecipeSummary> recipeLines;
    double autoQuantity = 0;
    double autoValue = 0;
};
VelorItemUsage velorItemUsage(const InventoryItemSummary& item, const QList<MenuInventoryRecipeSummary>& recipes,
                              const QList<InventoryMovementSummary>& movements);
QString velorRecipeReferenceTitle(const MenuInventoryRecipeSummary& recipe, const QHash<QString, QString>& menuItemNames,
                                  const QHash<QString, QString>& variantNames);
QString velorRecipeReferenceSubtitle(const MenuInventoryRecipeSummary& recipe);

// Today's recipe deductions (local midnight to the next), newest first, at
// most 50.
QList<InventoryMovementSummary> velorTodayDeductionMovements(const QList<InventoryMovementSummary>& movements, const QDateTime& localNow);

// The deductions of one completed order item.
struct VelorDeductionOrderGroup {
    QString key;
    std::optional<VelorOrderInfo> order;
    std::optional<VelorOrderItemInfo> orderItem;
    QList<InventoryMovementSummary> movements;
    // The order's completion, else the newest entry's time.
    std::optional<QDateTime> latestCreatedAt() const;
};
// Grouped by order item (else per order entry, else per entry), newest
// group first, at most 50.
QList<VelorDeductionOrderGroup> velorDeductionGroups(const QList<InventoryMovementSummary>& todayMovements,
                                                     const QHash<QString, VelorOrderInfo>& orders,
                                                     const QHash<QString, VelorOrderItemInfo>& orderItems);
QString velorFallbackOrderItemLabel(const InventoryMovementSummary& movement, const QHash<QString, QString>& menuItemNames,
                                    const QHash<QString, QString>& variantNames);
QString velorDeductionGroupTitle(const VelorDeductionOrderGroup& group, const QHash<QString, QString>& menuItemNames,
                                 const QHash<QString, QString>& variantNames);
QString velorDeductionGroupSubtitle(const VelorDeductionOrderGroup& group);
// The entry's value against its own loaded item.
double velorMovementValue(const InventoryMovementSummary& movement, const StockItemsById& items);

} // namespace kobu
