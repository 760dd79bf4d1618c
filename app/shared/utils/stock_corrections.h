#pragma once

#include "app/shared/models/inventory_records.h"
#include "backend/client/types.h"

#include <QHash>
#include <QString>

#include <QCoro/QCoroTask>

// A wrong ledger entry is never changed: a correction entry names it
// (`corrects_movement_id`) and moves the stock by the difference. Every
// purchase total (the stock reports, the payout, the GST report) counts
// what of a purchase still stands: nothing after "Reverse full entry", the
// corrected share after a corrected quantity. The entries stay listed as
// they are.
namespace kobu {

// What one correction takes out of an entry's value (negative) or adds:
// the value in proportion to the stock it moved; all of it when it undoes
// the entry.
double stockCorrectionValue(double entryValue, double entryEffect, double correctionEffect);
// A ledger row's effect on the stock: new_quantity - previous_quantity.
double stockRowEffect(const Row& row);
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

    bool isEmpty() const { return m_effects.isEmpty(); }
    // The value of the entry that still stands after its corrections.
    double standingValue(const QString& entryId, double entryEffect, double entryValue) const;

private:
    void add(const QString& correctedId, double effect);

    QHash<QString, double> m_effects;
};

// The restaurant's corrections entered at or after the instant, oldest
// first, with the given columns (which hold `created_at` and `id`); read
// in pages. A report adds them to those of its period, so a purchase
// reversed after the period's end no longer counts in it.
QCoro::Task<Rows> readStockCorrectionsFrom(QString restaurantId, QString fromUtcIso, QString columns);

} // namespace kobu
