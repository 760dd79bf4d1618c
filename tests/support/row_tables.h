#pragma once

#include "backend/client/query.h"

#include <QString>
#include <QVariant>

namespace kobu::test {

// Equal, and of the same type all the way down through lists and maps.
bool sameTypedValue(const QVariant& a, const QVariant& b);

// How a table differs from the one expected (columns, row count, or a value
// or its type); empty when they hold the same.
QString tableDifference(const RowTable& table, const RowTable& expected);

// A table read by column laid out as a table of rows: each cell as the
// QVariant it stands for.
RowTable rowTableOf(const ColumnTable& table);

} // namespace kobu::test
