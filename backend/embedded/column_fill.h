#pragma once

#include "backend/client/column_table.h"
#include "backend/embedded/text_keys.h"

#include <string>
#include <string_view>
#include <vector>

namespace kobu {

// A select's rows put into columns on the store's thread as the statement
// gives them: no row is packed and read again. Texts stay UTF-8 here and
// become QStrings on the reader's thread (takeTable), which so allocates
// and later frees them itself; a text that comes back in a column (a
// status, a dish, an order's id on each of its lines) is made once.
class ColumnFill {
public:
    class Column {
    public:
        explicit Column(const QString& name)
            : m_cells(name)
        {
        }

        void appendMissing() { noText(), m_cells.appendMissing(); }
        void appendBool(bool value) { noText(), m_cells.appendBool(value); }
        void appendInt(qint64 value) { noText(), m_cells.appendInt(value); }
        void appendReal(double value) { noText(), m_cells.appendReal(value); }
        void appendText(std::string_view utf8);
        // As ColumnTable::Column::appendValue, a text kept as UTF-8.
        void appendValue(const QVariant& value);
        // A value read from stored text (a JSON document): true when an
        // earlier cell had that text, whose value the cell then shares.
        bool appendOtherBefore(std::string_view stored);
        void appendOther(const QVariant& value, std::string_view stored);

    private:
        friend class ColumnFill;
        void noText() { m_lastText = -1; }
        std::string_view textAt(qsizetype index) const
        {
            const auto& [start, size] = m_spans[size_t(index)];
            return {m_utf8.data() + start, size};
        }
        // The place of an earlier text equal to utf8, or -1.
        qsizetype seenText(std::string_view utf8, quint32 hash) const;
        void keepSeen(quint32 hash, qsizetype index);

        ColumnTable::Column m_cells;
        std::string m_utf8; // every text, one after the other
        std::vector<std::pair<size_t, size_t>> m_spans; // each text's start and size in m_utf8
        qsizetype m_lastText = -1; // of the cell before
        // Texts met so far, while worth looking up, as an open table of
        // their places by hash: a look-up reads the text where m_utf8 has
        // it, so no text is copied for it. Dropped on the store's thread
        // (settle), as are the stored documents met.
        struct Seen {
            quint32 hash = 0;
            qint32 text = -1; // none
        };
        std::vector<Seen> m_seenTexts;
        size_t m_seenCount = 0;
        size_t m_lookups = 0;
        DecodedDocuments<qsizetype> m_seenOthers;
    };

    // The columns in key order, as a Row holds them.
    explicit ColumnFill(const QStringList& names);

    Column& column(qsizetype index) { return m_columns[size_t(index)]; }
    void rowDone() { ++m_rows; }
    int rowCount() const { return m_rows; }
    // Keeps these rows, in this order.
    void keepRows(const QList<qsizetype>& rows);
    // Ends the filling on the store's thread: what only it used goes.
    void settle();
    // On the reader's thread: the table, as PackedRows::unpackColumns gives
    // the same rows (no columns when there is no row).
    ColumnTable takeTable();

private:
    std::vector<Column> m_columns;
    int m_rows = 0;
};

} // namespace kobu
