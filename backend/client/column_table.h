#pragma once

#include "backend/client/types.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

namespace kobu {

struct RowTable;

// A select's rows column by column. The cells of the kinds a store answers
// with (flags, whole numbers, reals, texts) sit in plain arrays, a text as
// its place among the column's texts, which a column of repeated texts
// holds once; any other value is kept as a QVariant, the same ones once.
// A read of tens of thousands of rows so makes no QVariant per cell.
class ColumnTable {
public:
    enum class Cell : quint8 { Missing, Bool, Int, Real, Text, Other };

    class Column {
    public:
        explicit Column(QString name = {})
            : m_name(std::move(name))
        {
        }

        const QString& name() const { return m_name; }
        Cell cell(qsizetype row) const { return m_cells[size_t(row)]; }
        bool boolAt(qsizetype row) const { return m_slots[size_t(row)].flag; }
        qint64 intAt(qsizetype row) const { return m_slots[size_t(row)].whole; }
        double realAt(qsizetype row) const { return m_slots[size_t(row)].real; }
        // Of a Text cell.
        const QString& textAt(qsizetype row) const { return m_texts.at(m_slots[size_t(row)].index); }
        // Of an Other cell: cells of one value share it and its place.
        const QVariant& otherAt(qsizetype row) const { return m_others.at(m_slots[size_t(row)].index); }
        qsizetype otherIndexAt(qsizetype row) const { return m_slots[size_t(row)].index; }
        // The cell as the table of rows holds it: an invalid QVariant when
        // Missing.
        QVariant value(qsizetype row) const;

        void reserve(qsizetype rows);
        // Inline: a large read appends a cell of these hundreds of
        // thousands of times.
        void appendMissing() { append(Cell::Missing, Slot {.whole = 0}); }
        void appendBool(bool value) { append(Cell::Bool, Slot {.flag = value}); }
        void appendInt(qint64 value) { append(Cell::Int, Slot {.whole = value}); }
        void appendReal(double value) { append(Cell::Real, Slot {.real = value}); }
        // A text not yet in the column; its place, for appendTextAt.
        qsizetype appendText(QString text);
        void appendTextAt(qsizetype index) { append(Cell::Text, Slot {.index = index}); }
        qsizetype appendOther(QVariant value);
        void appendOtherAt(qsizetype index) { append(Cell::Other, Slot {.index = index}); }
        // A column filled on another thread takes Text cells by their
        // place (appendTextAt) before its texts, which the reading thread
        // makes and gives here: that thread then owns every one of them.
        void setTexts(QStringList texts) { m_texts = std::move(texts); }
        // The cell of the row before, again.
        void appendRepeat();
        // A QVariant of any type, as the table of rows holds it.
        void appendValue(const QVariant& value);
        // The cells of these rows, in this order.
        Column rowsAt(const QList<qsizetype>& rows) const;

    private:
        union Slot {
            bool flag;
            qint64 whole;
            double real;
            qsizetype index;
        };
        void append(Cell cell, Slot slot)
        {
            m_cells.push_back(cell);
            m_slots.push_back(slot);
        }

        QString m_name;
        std::vector<Cell> m_cells;
        std::vector<Slot> m_slots;
        QStringList m_texts;
        QVariantList m_others;
    };

    QList<Column> columns; // in key order, as a Row holds them
    qsizetype rowCount = 0;

    // -1 when the table has no such column.
    qsizetype columnIndex(QStringView name) const;
    // These rows, in this order.
    ColumnTable rowsAt(const QList<qsizetype>& rows) const;

    static ColumnTable fromRowTable(const RowTable& table);
};

} // namespace kobu
