#include "backend/client/stock_costs.h"

#include "backend/client/money.h"

#include <algorithm>
#include <cmath>

namespace kobu {

namespace {

// Below this the stock is unchanged, as the store decides it.
constexpr double kQuantityEpsilon = 0.0001;

// Entries that bring stock in; every other kind takes it out (a count
// may do either, and is worth what it took out).
bool bringsStockIn(const QString& type)
{
    const QString kind = type.trimmed();
    return kind == QLatin1String("purchase") || kind == QLatin1String("add") || kind == QLatin1String("opening");
}

} // namespace

StockEntryStanding stockEntryStanding(const QString& entryType, double entryEffect, double entryValue, double correctionEffect,
                                      double correctionUnitCost)
{
    // Older rows kept costs unrounded; they are read as the paise they show.
    entryValue = roundToPaisa(entryValue);
    const bool in = bringsStockIn(entryType);
    const auto moved = [in](double effect) { return std::max(0.0, in ? effect : -effect); };
    const double before = moved(entryEffect);
    // Uncorrected, the entry stands as entered.
    if (correctionEffect == 0 || !std::isfinite(correctionEffect) || !std::isfinite(entryEffect))
        return {before, entryValue};
    const double after = std::max(0.0, moved(entryEffect + correctionEffect));
    // An entry that moved nothing its way has nothing to scale: what the
    // correction moves that way is priced at its own cost.
    if (!(before > kQuantityEpsilon))
        return {after, roundToPaisa(entryValue + roundToPaisa(after * std::max(0.0, correctionUnitCost)))};
    if (!(after > kQuantityEpsilon))
        return {0, 0};
    return {after, roundToPaisa(entryValue * after / before)};
}

double stockCorrectionValue(const QString& entryType, double entryValue, double entryEffect, double correctionEffect,
                            double correctionUnitCost)
{
    const double standing = stockEntryStanding(entryType, entryEffect, entryValue, correctionEffect, correctionUnitCost).value;
    return roundToPaisa(standing - roundToPaisa(entryValue));
}

} // namespace kobu
