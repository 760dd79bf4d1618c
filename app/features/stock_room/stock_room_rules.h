#pragma once

#include "app/shared/models/inventory_records.h"
#include "app/shared/utils/stock_corrections.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QStringList>

#include <optional>

namespace kobu {

// The stock room's vocabulary and arithmetic: labels, quantities and values
// of single ledger entries, the usage comparison, the report range, the
// correction delta and the rows the stock room writes. Pure functions.

using StockItemsById = QHash<QString, InventoryItemSummary>;

StockItemsById stockRoomInventoryItemsById(const QList<InventoryItemSummary>& items);

// ---- units and categories ----
const QStringList& inventoryUnits();
const QStringList& inventoryCategories();
const QStringList& inventoryUnitTypes();
// The item's base unit first, then every other unit of the list.
QStringList stockMovementUnitChoices(const QString& baseUnit);

// ---- stock values of items ----
// Active, alert level above 0 and stock at or below it.
bool isLowStockItem(const InventoryItemSummary& item);
// Average cost when above 0, else the last purchase cost.
double stockItemUnitCost(const InventoryItemSummary& item);
double stockRoomInventoryValue(const QList<InventoryItemSummary>& items);
int stockRoomLowCount(const QList<InventoryItemSummary>& items);
// The wastage entries' costs above 0, each less what its corrections took
// back; nothing when there are none.
double stockRoomWastageValue(const QList<InventoryMovementSummary>& movements, const StockEntryCorrections& corrections = {});

// What deleting the item does to the stock it still holds (counted to 0 in
// the ledger, its value with it); empty when it holds none.
QString stockItemDeletionWriteOffText(const InventoryItemSummary& item);

// Columns of the statistics grid: 2 on the narrow layout; on the desktop
// up to 4 from 980 wide, 3 from 680, else 2; never more than the entries.
int stockRoomSummaryGridColumns(bool desktop, double width, int entries);

// The item's one-line description: category, then its unit type or its
// stock, then (for those who keep tax codes) HSN and GST.
QString stockRoomItemSubtitle(const InventoryItemSummary& item, bool includeUnitType, bool withComplianceCodes);

// One button of an item card: what it starts ("purchase", "reduce",
// "wastage", "adjustment", "lowStock", "edit", "correct", "delete", or
// "none" for the locked one) and whether it is enabled.
struct StockLedgerAction {
    QString action;
    QString label;
    bool enabled = false;
};
QList<StockLedgerAction> stockLedgerActionsForRole(const QString& role, bool canManage, bool canOperate, bool canReport);

// ---- single entries ----
QString stockLedgerMovementTypeLabel(const InventoryMovementSummary& movement);
QString stockLedgerMovementSourceLabel(const InventoryMovementSummary& movement);
QString stockLedgerMovementUnit(const InventoryMovementSummary& movement, const StockItemsById& items);
// The item's base unit, in which the stock before and after an entry is kept.
QString stockLedgerMovementBaseUnit(const InventoryMovementSummary& movement, const StockItemsById& items);
QString stockLedgerMovementItemName(const InventoryMovementSummary& movement, const StockItemsById& items);
QString stockLedgerMovementDateTimeLabel(const InventoryMovementSummary& movement);
QString stockLedgerMovementReferenceLabel(const InventoryMovementSummary& movement);
double stockLedgerSignedMovementQuantity(const InventoryMovementSummary& movement);
QString stockLedgerSignedQuantityLabel(const InventoryMovementSummary& movement, const StockItemsById& items);
double stockRoomMovementUsageQuantity(const InventoryMovementSummary& movement);
double stockRoomMovementValue(const InventoryMovementSummary& movement, const InventoryItemSummary* item, double quantity);
bool isVelorExpectedUsageMovement(const InventoryMovementSummary& movement);

// One stock item's used quantity and value, as entered by hand (actual) and
// as the recipes deducted it (expected).
struct StockRoomUsageComparisonRow {
    QString name;
    QString unit;
    double actualQty = 0;
    double expectedQty = 0;
    double actualValue = 0;
    double expectedValue = 0;
};

// The comparison rows, tallied entry by entry so that a long ledger need not
// be held: items in the order first met, named after all entries are in.
// A hand-made reduction, wastage or count counts for what of it stands
// after its corrections (which may be read after it, or apart).
class StockUsageTally {
public:
    explicit StockUsageTally(const QList<InventoryItemSummary>& items);
    void add(const InventoryMovementSummary& movement);
    // Largest value gap first, then by name.
    QList<StockRoomUsageComparisonRow> rows(const StockEntryCorrections& corrections = {}) const;

private:
    // A hand-made entry of actual usage, as tallied, kept until its
    // corrections are known.
    struct ActualEntry {
        QString id;
        QString itemId;
        QString type;
        double effect = 0;
        double quantity = 0;
        double value = 0;
    };
    static StockRoomUsageComparisonRow& rowOf(QStringList& order, QHash<QString, StockRoomUsageComparisonRow>& rows, const QString& itemId);

    StockItemsById m_items;
    QStringList m_order;
    QHash<QString, StockRoomUsageComparisonRow> m_rows;
    QList<ActualEntry> m_actual;
    // An item no longer loaded is named from its first entries' snapshots.
    QHash<QString, std::pair<QString, QString>> m_snapshots;
};

QList<StockRoomUsageComparisonRow> stockRoomUsageComparisonRowsFor(const QList<InventoryMovementSummary>& movements,
                                                                   const QList<InventoryItemSummary>& items,
                                                                   const StockEntryCorrections& corrections = {});
QList<StockRoomUsageComparisonRow> velorExpectedUsageRowsFor(const QList<InventoryMovementSummary>& movements,
                                                             const QList<InventoryItemSummary>& items);
// The rows with usage by the recipes (expected), or by hand (actual).
QList<StockRoomUsageComparisonRow> usageRowsWithExpected(const QList<StockRoomUsageComparisonRow>& rows);
QList<StockRoomUsageComparisonRow> usageRowsWithActual(const QList<StockRoomUsageComparisonRow>& rows);

// ---- titles and small texts ----
QString stockMovementTitle(const QString& movementType);
// "+10 kg" / "-2 kg".
QString formatSignedStockDelta(const QString& unit, double value);
// Local "dd/MM HH:mm".
QString formatStockRoomDateTime(const QDateTime& moment);

// ---- report range ----
// Whole local days, the end not after today, at most 90 days in all.
bool isValidStockRoomReportRange(const QDate& start, const QDate& end, const QDate& today);
QString stockRoomReportRangeLabel(const QDate& start, const QDate& end);
int stockRoomReportSelectedDays(const QDate& start, const QDate& end);
// Local midnight of the first day and of the day after the last, in UTC.
QString stockRoomReportRangeStartUtcIso(const QDate& start);
QString stockRoomReportRangeEndExclusiveUtcIso(const QDate& end);
// The fields after a day was picked for one end: the other end follows so
// the pair stays in order and within 90 days.
struct StockReportFieldTexts {
    QString start;
    QString end;
};
StockReportFieldTexts stockReportFieldsAfterPick(bool pickingStart, const QDate& picked, const StockReportFieldTexts& fields);
// The picker's first day: the field's date, kept between 1 January 2020
// and today.
QDate safeStockRoomReportInitialDate(const QString& fieldText, const QDate& today);

// ---- corrections ----
bool isCorrectableManualMovement(const InventoryMovementSummary& movement);
// The item's entries that may still be corrected, newest first: correctable
// ones that no loaded correction names.
QList<InventoryMovementSummary> stockCorrectionCandidates(const QList<InventoryMovementSummary>& movements, const QString& itemId);
// The signed change of the correction, rounded to 4 decimals: the entry
// undone (fullReversal) or the stock moved by the gap between the entry and
// the corrected quantity.
double stockCorrectionDelta(const InventoryMovementSummary& entry, bool fullReversal, double correctedQuantity);
double stockCorrectionUnitCost(const InventoryMovementSummary& entry, const InventoryItemSummary& item);

// ---- rows written ----
struct StockMovementEntry {
    QString movementType;
    double quantity = 0;
    QString unit;
    double totalCost = 0;
    QString reason;
    QString supplier;
    // Admin and manager entries carry the tax codes.
    bool withComplianceCodes = false;
    QString hsnCode;
};
// The quantity typed for the movement, or a message saying what is wrong:
// a count may be 0 (the stock ran out), other movements need more than 0.
struct StockQuantityReading {
    double quantity = 0;
    QString error;
};
StockQuantityReading readStockMovementQuantity(const QString& movementType, const QString& text);
// A purchase's total cost as typed: blank is none, else an amount of 0 or more.
StockQuantityReading readStockPurchaseCost(const QString& text);
// The corrected quantity or count as typed: a number of 0 or more.
StockQuantityReading readStockCorrectedQuantity(const QString& text);
Row stockMovementRow(const QString& restaurantId, const InventoryItemSummary& item, const StockMovementEntry& entry);

struct StockCorrectionEntry {
    InventoryMovementSummary corrected;
    bool fullReversal = true;
    double delta = 0;
    QString hsnCode;
    QString reason;
};
Row stockCorrectionRow(const QString& restaurantId, const InventoryItemSummary& item, const StockCorrectionEntry& entry);

// The item form's texts.
struct StockItemForm {
    QString name;
    QString category = QStringLiteral("ingredients");
    QString unitType = QStringLiteral("weight");
    QString baseUnit = QStringLiteral("kg");
    QString quantity;
    QString openingValue;
    QString averageCost;
    QString lastCost;
    QString lowStock;
    QString hsnCode;
    QString gstPercent;
    QString supplier;
    QString reason;
};
// The refusal of the form's first typed number that does not read, naming
// its field: quantities and costs of 0 or more (blank is 0), the GST % from
// 0 to 100 (blank is 5). An existing item's quantity is not typed here.
std::optional<QString> stockItemFormRefusal(const StockItemForm& form, bool existing);
// A new item's form, or an existing item's with its stored values exactly.
StockItemForm stockItemFormFor(const InventoryItemSummary* item);
// The opening stock value divided over the opening quantity; 0 without both.
double stockOpeningUnitCost(const StockItemForm& form);
// The row the form writes; an existing item's row never carries its stock.
Row stockItemRow(const QString& restaurantId, const StockItemForm& form, bool existing, const QString& nowUtcIso);

} // namespace kobu
