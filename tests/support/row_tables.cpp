/*
 * Compares query results strictly, by type as well as value, and turns a table held by column into
 * one held by row. tableDifference checks the shape first and then the cells through
 * sameTypedValue, stopping at the first mismatch. rowTableOf lets a column table go through the
 * same comparison.
 */
#include "tests/support/row_tables.h"

#include <QVariantList>
#include <QVariantMap>

#include <algorithm>

namespace kobu::test {

bool sameTypedValue(const QVariant& a, const QVariant& b)
{
    // QVariant's own == converts between number types, so an integer 1 would equal a double 1.0;
    // here they differ.
    if (a.typeId() != b.typeId() || a.isValid() != b.isValid() || a.isNull() != b.isNull())
        return false;
    if (a.typeId() == QMetaType::QVariantList) {
        const QVariantList x = a.toList();
        const QVariantList y = b.toList();
        // The sizes must match first, as std::equal reads the second list as far as the first one
        // goes.
        return x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin(), sameTypedValue);
    }
    if (a.typeId() == QMetaType::QVariantMap) {
        const QVariantMap x = a.toMap();
        const QVariantMap y = b.toMap();
        // Map keys are kept sorted, so equal key lists mean the values line up pair by pair.
        return x.keys() == y.keys() && std::equal(x.begin(), x.end(), y.begin(), sameTypedValue);
    }
    return a == b;
}

QString tableDifference(const RowTable& table, const RowTable& expected)
{
    if (table.columns != expected.columns)
        return QStringLiteral("columns %1, expected %2").arg(table.columns.join(u','), expected.columns.join(u','));
    if (table.rowCount != expected.rowCount || table.values.size() != expected.values.size())
        return QStringLiteral("%1 rows, expected %2").arg(table.rowCount).arg(expected.rowCount);
    for (qsizetype row = 0; row < table.rowCount; ++row) {
        for (qsizetype column = 0; column < table.columns.size(); ++column) {
            // Types are named in the message because the text may look alike: "row 0 price: 100
            // (qlonglong), expected 100 (double)".
            if (!sameTypedValue(table.at(row, column), expected.at(row, column)))
                return QStringLiteral("row %1 %2: %3 (%4), expected %5 (%6)")
                    .arg(row)
                    .arg(table.columns.at(column), table.at(row, column).toString(),
                         QString::fromLatin1(table.at(row, column).typeName()), expected.at(row, column).toString(),
                         QString::fromLatin1(expected.at(row, column).typeName()));
        }
    }
    return {};
}

RowTable rowTableOf(const ColumnTable& table)
{
    RowTable rows;
    rows.rowCount = table.rowCount;
    for (const ColumnTable::Column& column : table.columns)
        rows.columns.append(column.name());
    // Cells are appended row by row: with three columns, row 2 column 1 lands at index 2 * 3 + 1 =
    // 7.
    for (qsizetype row = 0; row < table.rowCount; ++row) {
        for (const ColumnTable::Column& column : table.columns)
            rows.values.append(column.value(row));
    }
    return rows;
}

} // namespace kobu::test
