#include "app/shared/utils/stock_corrections.h"

#include "app/shared/utils/row_values.h"
#include "backend/client/backend.h"
#include "backend/client/money.h"

#include <algorithm>
#include <cmath>

namespace kobu {

namespace {

// Below this the stock is unchanged, as the store decides it.
constexpr double kQuantityEpsilon = 0.0001;
constexpr qint64 kPage = 1000;
constexpr qsizetype kIdsPerRead = 200;

QString correctedIdOf(const QString& type, const QString& corrects)
{
    return type.trimmed() == QLatin1String("correction") ? corrects.trimmed() : QString();
}

// Entries that bring stock in; every other kind takes it out (a count
// may do either, and is worth what it took out).
bool bringsStockIn(const QString& type)
{
    const QString kind = type.trimmed();
    return kind == QLatin1String("purchase") || kind == QLatin1String("add") || kind == QLatin1String("opening");
}

} // namespace

bool isStockPurchaseMovement(const QString& movementType, const QString& sourceType)
{
    // What the recipes deducted is never stock bought, whatever its kind.
    return movementType.trimmed() == QLatin1String("purchase") && !sourceType.toLower().contains(QLatin1String("velor"));
}

StockEntryStanding stockEntryStanding(const QString& entryType, double entryEffect, double entryValue, double correctionEffect,
                                      double correctionUnitCost)
{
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
        return {after, roundToPaisa(entryValue + after * std::max(0.0, correctionUnitCost))};
    if (!(after > kQuantityEpsilon))
        return {0, 0};
    return {after, roundToPaisa(entryValue * after / before)};
}

double stockCorrectionValue(const QString& entryType, double entryValue, double entryEffect, double correctionEffect,
                            double correctionUnitCost)
{
    const double standing = stockEntryStanding(entryType, entryEffect, entryValue, correctionEffect, correctionUnitCost).value;
    return roundToPaisa(standing - entryValue);
}

double stockRowEffect(const Row& row)
{
    return doubleValue(row.value(QStringLiteral("new_quantity"))) - doubleValue(row.value(QStringLiteral("previous_quantity")));
}

QString stockRowCorrectedId(const Row& row)
{
    return correctedIdOf(stringValue(row.value(QStringLiteral("movement_type"))),
                         stringValue(row.value(QStringLiteral("corrects_movement_id"))));
}

QString stockEntryCorrectedId(const InventoryMovementSummary& entry)
{
    return correctedIdOf(entry.movement_type, entry.corrects_movement_id);
}

void StockEntryCorrections::add(const QString& correctedId, double effect, double unitCost)
{
    if (correctedId.isEmpty() || !std::isfinite(effect))
        return;
    Found& found = m_found[correctedId];
    found.effect += effect;
    if (unitCost > 0)
        found.unitCost = unitCost;
}

void StockEntryCorrections::addRow(const Row& row)
{
    add(stockRowCorrectedId(row), stockRowEffect(row), doubleValue(row.value(QStringLiteral("unit_cost"))));
}

void StockEntryCorrections::addEntry(const InventoryMovementSummary& entry)
{
    add(stockEntryCorrectedId(entry), entry.new_quantity - entry.previous_quantity, entry.unit_cost);
}

StockEntryStanding StockEntryCorrections::standing(const QString& entryId, const QString& entryType, double entryEffect,
                                                   double entryValue) const
{
    const auto found = m_found.constFind(entryId.trimmed());
    if (found == m_found.constEnd())
        return stockEntryStanding(entryType, entryEffect, entryValue, 0);
    return stockEntryStanding(entryType, entryEffect, entryValue, found->effect, found->unitCost);
}

QCoro::Task<Rows> readStockCorrectionsFrom(QString restaurantId, QString fromUtcIso, QString columns)
{
    Rows all;
    for (qint64 offset = 0;; offset += kPage) {
        Query page = backend().from(QStringLiteral("inventory_movements"));
        page.select(columns)
            .eq(QStringLiteral("restaurant_id"), restaurantId)
            .eq(QStringLiteral("movement_type"), QStringLiteral("correction"))
            .gte(QStringLiteral("created_at"), fromUtcIso)
            .order(QStringLiteral("created_at"))
            .order(QStringLiteral("id"))
            .range(offset, offset + kPage - 1);
        const Rows rows = co_await page.execute();
        all += rows;
        if (rows.size() < kPage)
            break;
    }
    co_return all;
}

QCoro::Task<Rows> readStockEntriesById(QString restaurantId, QStringList ids, QString columns)
{
    ids.removeAll(QString());
    ids.removeDuplicates();
    Rows all;
    for (qsizetype first = 0; first < ids.size(); first += kIdsPerRead) {
        const QStringList batch = ids.mid(first, kIdsPerRead);
        Query read = backend().from(QStringLiteral("inventory_movements"));
        read.select(columns)
            .eq(QStringLiteral("restaurant_id"), restaurantId)
            .in(QStringLiteral("id"), QVariantList(batch.cbegin(), batch.cend()));
        all += co_await read.execute();
    }
    co_return all;
}

} // namespace kobu
