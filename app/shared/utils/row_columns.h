#pragma once

#include "app/shared/utils/row_values.h"
#include "backend/client/query.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <utility>

namespace kobu {

// One cell of a table read by column, for the readers of a row's values:
// those below read the usual kinds straight from the column, any other
// reader gets the cell as the table of rows holds it.
struct TableCell {
    const ColumnTable::Column* column = nullptr; // none: the table lacks the column
    qsizetype row = 0;

    operator QVariant() const { return column ? column->value(row) : QVariant(); }
};

// Picks a fixed set of columns out of rows in one walk over each row's keys,
// which a Row keeps sorted: a load of thousands of rows spent most of its
// time on a lookup per column per row.
template <typename Column, int N>
class ColumnPicker {
public:
    using Picked = std::array<const QVariant*, N>;

    explicit ColumnPicker(const std::array<const char*, N>& names)
    {
        for (int i = 0; i < N; ++i) {
            m_names[i] = QString::fromLatin1(names[i]);
            m_sorted[i] = i;
        }
        std::sort(m_sorted.begin(), m_sorted.end(), [this](int a, int b) { return m_names[a] < m_names[b]; });
    }

    Picked pick(const Row& row) const
    {
        Picked picked {};
        auto it = row.constBegin();
        const auto end = row.constEnd();
        for (const int index : m_sorted) {
            const QString& name = m_names[index];
            while (it != end && it.key() < name)
                ++it;
            if (it == end)
                break;
            if (it.key() == name)
                picked[index] = &it.value();
        }
        return picked;
    }

    static const QVariant& at(const Picked& picked, Column column)
    {
        static const QVariant missing;
        const QVariant* value = picked[int(column)];
        return value ? *value : missing;
    }

    // One row's picked columns, read by column: at(Column::id).
    class PickedRow {
    public:
        explicit PickedRow(const Picked& picked)
            : m_picked(picked)
        {
        }
        const QVariant& operator()(Column column) const { return ColumnPicker::at(m_picked, column); }

    private:
        Picked m_picked;
    };

    PickedRow read(const Row& row) const { return PickedRow(pick(row)); }

    // Where each column sits in a table's rows, -1 when it has none.
    using Indices = std::array<qsizetype, N>;
    Indices indicesIn(const RowTable& table) const
    {
        Indices indices;
        for (int i = 0; i < N; ++i)
            indices[i] = table.columnIndex(m_names[i]);
        return indices;
    }

    Indices indicesIn(const ColumnTable& table) const
    {
        Indices indices;
        for (int i = 0; i < N; ++i)
            indices[i] = table.columnIndex(m_names[i]);
        return indices;
    }

    static Picked pick(const RowTable& table, const Indices& indices, qsizetype row)
    {
        Picked picked {};
        const QVariant* values = table.values.constData() + row * table.columns.size();
        for (int i = 0; i < N; ++i)
            picked[i] = indices[i] < 0 ? nullptr : values + indices[i];
        return picked;
    }

    // One record per row of the table, made from the row's picked columns.
    template <typename Make>
    auto readTable(const RowTable& table, Make make) const
    {
        const Indices indices = indicesIn(table);
        QList<decltype(make(std::declval<PickedRow>()))> records;
        records.reserve(table.rowCount);
        for (qsizetype row = 0; row < table.rowCount; ++row)
            records.append(make(PickedRow(pick(table, indices, row))));
        return records;
    }

    // One row of a table read by column: at(Column::id), a TableCell.
    class PickedCells {
    public:
        PickedCells(const std::array<const ColumnTable::Column*, N>& columns, qsizetype row)
            : m_columns(columns)
            , m_row(row)
        {
        }
        TableCell operator()(Column column) const { return {m_columns[int(column)], m_row}; }

    private:
        const std::array<const ColumnTable::Column*, N>& m_columns;
        qsizetype m_row;
    };

    // One record per row of the table, made from the row's picked cells.
    template <typename Make>
    auto readColumns(const ColumnTable& table, Make make) const
    {
        std::array<const ColumnTable::Column*, N> columns {};
        const Indices indices = indicesIn(table);
        for (int i = 0; i < N; ++i)
            columns[i] = indices[i] < 0 ? nullptr : &table.columns.at(indices[i]);
        QList<decltype(make(std::declval<PickedCells>()))> records;
        records.reserve(table.rowCount);
        for (qsizetype row = 0; row < table.rowCount; ++row)
            records.append(make(PickedCells(columns, row)));
        return records;
    }

    QString selectList() const
    {
        return QStringList(m_names.begin(), m_names.end()).join(QStringLiteral(", "));
    }

private:
    std::array<QString, N> m_names;
    std::array<int, N> m_sorted;
};

// A cell of a table read by column as stringValue, doubleValue, intValue
// and storedTrue read the same value in a table of rows; only cells of
// unusual kinds are made into a QVariant for it.
inline QString stringCell(const ColumnTable::Column& column, qsizetype row, const QString& fallback = QString())
{
    return column.cell(row) == ColumnTable::Cell::Text ? storedTextValue(column.textAt(row), fallback)
                                                        : stringValue(column.value(row), fallback);
}

inline double doubleCell(const ColumnTable::Column& column, qsizetype row)
{
    switch (column.cell(row)) {
    case ColumnTable::Cell::Real: return storedNumberValue(column.realAt(row));
    case ColumnTable::Cell::Int: return storedNumberValue(double(column.intAt(row)));
    default: return doubleValue(column.value(row));
    }
}

inline qint64 intCell(const ColumnTable::Column& column, qsizetype row)
{
    return column.cell(row) == ColumnTable::Cell::Int ? std::max<qint64>(0, column.intAt(row))
                                                       : intValue(column.value(row));
}

inline bool trueCell(const ColumnTable::Column& column, qsizetype row)
{
    return column.cell(row) == ColumnTable::Cell::Bool && column.boolAt(row);
}

// stringValue, doubleValue, intValue and the flag readers of a TableCell
// (a missing column reads as a missing value).
inline QString stringValue(const TableCell& cell, const QString& fallback = QString())
{
    return cell.column ? stringCell(*cell.column, cell.row, fallback) : fallback;
}

inline std::optional<QString> nullableString(const TableCell& cell)
{
    QString text = stringValue(cell);
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

inline double doubleValue(const TableCell& cell)
{
    return cell.column ? doubleCell(*cell.column, cell.row) : 0;
}

inline qint64 intValue(const TableCell& cell)
{
    return cell.column ? intCell(*cell.column, cell.row) : 0;
}

inline bool storedTrue(const TableCell& cell)
{
    return cell.column && trueCell(*cell.column, cell.row);
}

inline bool trueUnlessFalse(const TableCell& cell)
{
    return !(cell.column && cell.column->cell(cell.row) == ColumnTable::Cell::Bool && !cell.column->boolAt(cell.row));
}

} // namespace kobu
