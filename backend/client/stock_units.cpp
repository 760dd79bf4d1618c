#include "backend/client/stock_units.h"

#include <QHash>

namespace kobu {

namespace {

struct UnitInfo {
    QString dimension;
    double factor;
};

const QHash<QString, UnitInfo>& units()
{
    static const QHash<QString, UnitInfo> table{
        {QStringLiteral("mg"), {QStringLiteral("mass"), 0.001}},
        {QStringLiteral("g"), {QStringLiteral("mass"), 1}},
        {QStringLiteral("kg"), {QStringLiteral("mass"), 1000}},
        {QStringLiteral("oz"), {QStringLiteral("mass"), 28.349523125}},
        {QStringLiteral("lb"), {QStringLiteral("mass"), 453.59237}},
        {QStringLiteral("ml"), {QStringLiteral("volume"), 1}},
        {QStringLiteral("l"), {QStringLiteral("volume"), 1000}},
        {QStringLiteral("litre"), {QStringLiteral("volume"), 1000}},
        {QStringLiteral("pcs"), {QStringLiteral("count"), 1}},
        {QStringLiteral("dozen"), {QStringLiteral("count"), 12}},
    };
    return table;
}

} // namespace

std::optional<double> convertStockUnit(double quantity, const QString& from, const QString& to)
{
    const QString source = from.trimmed().toLower();
    const QString target = to.trimmed().toLower();
    if (source == target)
        return quantity;
    const auto a = units().constFind(source);
    const auto b = units().constFind(target);
    if (a == units().constEnd() || b == units().constEnd() || a->dimension != b->dimension)
        return std::nullopt;
    return quantity * a->factor / b->factor;
}

} // namespace kobu
