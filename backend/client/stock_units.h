#pragma once

#include <QString>

#include <optional>

namespace kobu {

// A quantity in one unit expressed in another, as the store converts recipe
// lines and stock entries to an item's base unit: only within mass (mg, g,
// kg, oz, lb), volume (ml, l, litre) or count (pcs, dozen), without regard to
// case. Nothing when the two units measure different things.
std::optional<double> convertStockUnit(double quantity, const QString& from, const QString& to);

} // namespace kobu
