#pragma once

#include "app/shared/models/inventory_records.h"
#include "backend/client/stock_costs.h"
#include "backend/client/types.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

// A wrong ledger entry is never changed: a correction entry names it
// (`corrects_movement_id`) and moves the stock by the difference. Every
// figure made of hand-made entries (purchases, reductions, wastage and
// counts, in the stock reports, the payout, the sales report and the GST
// report) counts what of an entry still stands: nothing after "Reverse full
// entry", the corrected share after a corrected quantity. The entries stay
// listed as they are.
namespace kobu {

// Stock bought, wherever purchases are totalled (stock reports, payout, GST
// input side): entries of type "purchase", as stored, not of a Velor
// source. Opening stock and stock added any other way are no purchase.
bool isStockPurchaseMovement(const QString& movementType, const QString& sourceType);

// A ledger row's effect on the stock: new_quantity - previous_quantity.
double stockRowEffect(const Row& row);
// A ledger row's stored total_cost, to the paisa: the store rounds what it
// computes, and older rows that kept fractions of a paisa read the same.
double stockRowCost(const Row& row);
// The entry a correction row names; empty for any other row.
QString stockRowCorrectedId(const Row& row);
QString stockEntryCorrectedId(const InventoryMovementSummary& entry);

// The corrections of a ledger by the entry each names.
class StockEntryCorrections {
public:
    // Correction rows or entries; any other is left out.
    void addRow(const Row& row);
    void addEntry(const InventoryMovementSummary& entry);
    template <typename List>
    void addRows(const List& rows)
    {
        for (const auto& row : rows)
            addRow(row);
    }
    template <typename List>
    void addEntries(const List& entries)
    {
        for (const auto& entry : entries)
            addEntry(entry);
    }

    bool isEmpty() const { return m_found.isEmpty(); }
    bool corrects(const QString& entryId) const { return m_found.contains(entryId.trimmed()); }
    // What of the entry stands after its corrections; an entry no
    // correction names stands whole.
    StockEntryStanding standing(const QString& entryId, const QString& entryType, double entryEffect, double entryValue) const;
    double standingValue(const QString& entryId, const QString& entryType, double entryEffect, double entryValue) const
    {
        return standing(entryId, entryType, entryEffect, entryValue).value;
    }

private:
    struct Found {
        double effect = 0;
        double unitCost = 0;
    };
    void add(const QString& correctedId, double effect, double unitCost);

    QHash<QString, Found> m_found;
};

// The restaurant's corrections entered at or after the instant, oldest
// first, with the given columns (which hold `created_at` and `id`); read
// in pages. A report adds them to those of its period, so a purchase
// reversed after the period's end no longer counts in it.
QCoro::Task<Rows> readStockCorrectionsFrom(QString restaurantId, QString fromUtcIso, QString columns);
// The restaurant's ledger entries with those ids, with the given columns
// (which hold `id`), read in batches; an id of no entry gives none.
QCoro::Task<Rows> readStockEntriesById(QString restaurantId, QStringList ids, QString columns);

} // namespace kobu
