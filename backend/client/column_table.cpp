/*
 * Stores a table column by column and converts between QVariant and typed cells. Each row of a
 * column has a kind in m_cells and a slot at the same position in m_slots; for text and other
 * values the slot holds an index into m_texts or m_others. fromRowTable fills the columns through
 * appendValue, value() turns a cell back into a QVariant, and rowsAt copies chosen rows.
 */
#include "backend/client/column_table.h"

#include "backend/client/query.h"

namespace kobu {

QVariant ColumnTable::Column::value(qsizetype row) const
{
    switch (cell(row)) {
    case Cell::Missing: return QVariant();
    case Cell::Bool: return QVariant(boolAt(row));
    case Cell::Int: return QVariant(intAt(row));
    case Cell::Real: return QVariant(realAt(row));
    case Cell::Text: return QVariant(textAt(row));
    case Cell::Other: return otherAt(row);
    }
    return QVariant();
}

void ColumnTable::Column::reserve(qsizetype rows)
{
    m_cells.reserve(size_t(rows));
    m_slots.reserve(size_t(rows));
}

qsizetype ColumnTable::Column::appendText(QString text)
{
    const qsizetype index = m_texts.size();
    m_texts.append(std::move(text));
    append(Cell::Text, Slot {.index = index});
    return index;
}

qsizetype ColumnTable::Column::appendOther(QVariant value)
{
    const qsizetype index = m_others.size();
    m_others.append(std::move(value));
    append(Cell::Other, Slot {.index = index});
    return index;
}

void ColumnTable::Column::appendRepeat()
{
    if (m_cells.empty()) {
        appendMissing();
        return;
    }
    // Repeats the slot as well as the kind, so a repeated text shares its index and is stored
    // once.
    m_cells.push_back(m_cells.back());
    m_slots.push_back(m_slots.back());
}

void ColumnTable::Column::appendValue(const QVariant& value)
{
    if (!value.isValid()) {
        appendMissing();
        return;
    }
    // Only these exact types become typed cells. A plain 32-bit int, for instance, goes to Other
    // and keeps its type when read back.
    switch (value.typeId()) {
    case QMetaType::Bool: appendBool(value.toBool()); return;
    case QMetaType::LongLong: appendInt(value.toLongLong()); return;
    case QMetaType::Double: appendReal(value.toDouble()); return;
    case QMetaType::QString: {
        // A null text keeps its difference from an empty one.
        const QString& text = *static_cast<const QString*>(value.constData());
        if (!text.isNull()) {
            appendText(text);
            return;
        }
        break;
    }
    default: break;
    }
    appendOther(value);
}

ColumnTable::Column ColumnTable::Column::rowsAt(const QList<qsizetype>& rows) const
{
    Column picked(m_name);
    // Taken whole, even for a few rows, so the indices in the copied slots stay right without
    // renumbering.
    picked.m_texts = m_texts;
    picked.m_others = m_others;
    picked.reserve(rows.size());
    // Rows may come in any order and may repeat, but each must exist, since the number indexes the
    // vectors directly.
    for (const qsizetype row : rows)
        picked.append(m_cells[size_t(row)], m_slots[size_t(row)]);
    return picked;
}

ColumnTable ColumnTable::rowsAt(const QList<qsizetype>& rows) const
{
    ColumnTable picked;
    picked.rowCount = rows.size();
    for (const Column& column : columns)
        picked.columns.append(column.rowsAt(rows));
    return picked;
}

qsizetype ColumnTable::columnIndex(QStringView name) const
{
    for (qsizetype i = 0; i < columns.size(); ++i) {
        // With duplicate names the first column wins.
        if (columns.at(i).name() == name)
            return i;
    }
    return -1;
}

ColumnTable ColumnTable::fromRowTable(const RowTable& table)
{
    ColumnTable columns;
    columns.rowCount = table.rowCount;
    columns.columns.reserve(table.columns.size());
    for (qsizetype c = 0; c < table.columns.size(); ++c) {
        Column column(table.columns.at(c));
        column.reserve(table.rowCount);
        // Appends one cell per row, a missing one for an invalid value, so all columns stay
        // aligned with rowCount.
        for (qsizetype row = 0; row < table.rowCount; ++row)
            column.appendValue(table.at(row, c));
        columns.columns.append(std::move(column));
    }
    return columns;
}

} // namespace kobu
