#include "app/shared/utils/stock_corrections.h"

#include "app/shared/utils/row_values.h"
#include "backend/client/backend.h"

#include <cmath>

namespace kobu {

namespace {

// Below this the stock is unchanged, as the store decides it.
constexpr double kQuantityEpsilon = 0.0001;
constexpr qint64 kPage = 1000;

QString correctedIdOf(const QString& type, const QString& corrects)
{
    return type.trimmed() == QLatin1String("correction") ? corrects.trimmed() : QString();
}

} // namespace

double stockCorrectionValue(double entryValue, double entryEffect, double correctionEffect)
{
    if (!(std::fabs(entryEffect) > kQuantityEpsilon) || !std::isfinite(correctionEffect))
        return 0;
    if (std::fabs(entryEffect + correctionEffect) <= kQuantityEpsilon)
        return -entryValue;
    return entryValue * correctionEffect / entryEffect;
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

void StockEntryCorrections::add(const QString& correctedId, double effect)
{
    if (!correctedId.isEmpty() && std::isfinite(effect))
        m_effects[correctedId] += effect;
}

void StockEntryCorrections::addRow(const Row& row)
{
    add(stockRowCorrectedId(row), stockRowEffect(row));
}

void StockEntryCorrections::addEntry(const InventoryMovementSummary& entry)
{
    add(stockEntryCorrectedId(entry), entry.new_quantity - entry.previous_quantity);
}

double StockEntryCorrections::standingValue(const QString& entryId, double entryEffect, double entryValue) const
{
    const auto found = m_effects.constFind(entryId.trimmed());
    if (found == m_effects.constEnd())
        return entryValue;
    return entryValue + stockCorrectionValue(entryValue, entryEffect, *found);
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

} // namespace kobu
