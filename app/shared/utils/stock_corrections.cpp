/*
 * Works out how much of a stock ledger entry still counts once its corrections are applied.
 * Correction rows or entries go into StockEntryCorrections, which sums them under the id each one
 * names; standing() then hands that sum to stockEntryStanding. Corrections must be added before
 * standing() is asked, or the entry counts whole. The two readers at the end fetch ledger rows in
 * pieces and return them as one list.
 */
#include "app/shared/utils/stock_corrections.h"

#include "app/shared/utils/row_values.h"
#include "backend/client/backend.h"
#include "backend/client/money.h"

#include <cmath>

namespace kobu {

namespace {

// A page shorter than this ends the paged read, so it must not exceed the number of rows the
// server returns per request.
constexpr qint64 kPage = 1000;
constexpr qsizetype kIdsPerRead = 200;

// A row of another type gives an empty id even when its second column is filled, and add() drops
// empty ids.
QString correctedIdOf(const QString& type, const QString& corrects)
{
    return type.trimmed() == QLatin1String("correction") ? corrects.trimmed() : QString();
}

} // namespace

bool isStockPurchaseMovement(const QString& movementType, const QString& sourceType)
{
    // What the recipes deducted is never stock bought, whatever its kind.
    return movementType.trimmed() == QLatin1String("purchase") && !sourceType.toLower().contains(QLatin1String("velor"));
}

double stockRowEffect(const Row& row)
{
    return doubleValue(row.value(QStringLiteral("new_quantity"))) - doubleValue(row.value(QStringLiteral("previous_quantity")));
}

double stockRowCost(const Row& row)
{
    return roundToPaisa(doubleValue(row.value(QStringLiteral("total_cost"))));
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

// Corrections of one entry add up: effects of -3 and -2 are kept as -5. The last positive unit
// cost wins, so the order of adding matters. A non-finite effect is left out because it would
// spoil the sum for good.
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
    // Range ends are inclusive, so the pages are 0 to 999, 1000 to 1999 and so on. Sorting by id
    // after created_at fixes the order of rows with equal times; otherwise a row could repeat or
    // go missing between pages.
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
    // Duplicates go before batching, since the same id in two batches would return its row twice.
    ids.removeAll(QString());
    ids.removeDuplicates();
    Rows all;
    // 450 ids are read as 200, 200 and 50; with no ids nothing is queried.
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
