#pragma once

#include <QString>

namespace kobu {

// One rule for what a stock ledger entry is worth after its correction,
// used by the store when it prices a correction and by every report that
// reads one back, so the stored cost and the reports' figures agree.

// What of an entry still stands after its corrections: the stock it brought
// in (a purchase, an addition, an opening) or took out (a reduction,
// wastage, a count), and its value in proportion, to the paisa.
struct StockEntryStanding {
    double quantity = 0;
    double value = 0;
};
// entryValue is what the entry was worth as stored (read to the paisa);
// correctionUnitCost prices what a correction moves the entry's way when
// the entry itself moved nothing that way (a count that raised the stock
// took nothing out and was worth nothing).
StockEntryStanding stockEntryStanding(const QString& entryType, double entryEffect, double entryValue, double correctionEffect,
                                      double correctionUnitCost = 0);
// The part of the entry's value a correction takes out (negative) or adds,
// to the paisa: all of it when it undoes the entry.
double stockCorrectionValue(const QString& entryType, double entryValue, double entryEffect, double correctionEffect,
                            double correctionUnitCost = 0);

} // namespace kobu
