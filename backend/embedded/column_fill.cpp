#include "backend/embedded/column_fill.h"

#include <algorithm>
#include <cstring>

namespace kobu {

namespace {

// A column's texts are looked up while they repeat: a column whose texts
// hardly do (ids, times) stops after a few.
constexpr size_t kTextLookupsTried = 128;
constexpr size_t kTextsKept = 1024;

// A quick hash of a short text, eight bytes at a time: the table it
// places texts in keeps each hash to tell most texts apart without
// comparing them.
quint32 textHash(std::string_view text)
{
    quint64 hash = 0x9e3779b97f4a7c15ull ^ text.size();
    const char* at = text.data();
    size_t left = text.size();
    for (; left >= 8; at += 8, left -= 8) {
        quint64 word;
        std::memcpy(&word, at, 8);
        hash = (hash ^ word) * 0xff51afd7ed558ccdull;
        hash ^= hash >> 32;
    }
    if (left > 0) {
        quint64 word = 0;
        std::memcpy(&word, at, left);
        hash ^= word;
    }
    // Every byte into the low bits the table takes its slot from.
    hash = (hash ^ (hash >> 33)) * 0xff51afd7ed558ccdull;
    hash = (hash ^ (hash >> 33)) * 0xc4ceb9fe1a85ec53ull;
    return quint32(hash ^ (hash >> 33));
}

} // namespace

qsizetype ColumnFill::Column::seenText(std::string_view utf8, quint32 hash) const
{
    if (m_seenTexts.empty())
        return -1;
    const size_t mask = m_seenTexts.size() - 1;
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
        const Seen& seen = m_seenTexts[at];
        if (seen.text < 0)
            return -1;
        if (seen.hash == hash && textAt(seen.text) == utf8)
            return seen.text;
    }
}

void ColumnFill::Column::keepSeen(quint32 hash, qsizetype index)
{
    const auto place = [this](Seen seen) {
        const size_t mask = m_seenTexts.size() - 1;
        size_t at = seen.hash & mask;
        while (m_seenTexts[at].text >= 0)
            at = (at + 1) & mask;
        m_seenTexts[at] = seen;
    };
    // Kept at most half full, so a look-up ends soon at an empty slot.
    if ((m_seenCount + 1) * 2 > m_seenTexts.size()) {
        std::vector<Seen> old(std::max<size_t>(16, m_seenTexts.size() * 2));
        old.swap(m_seenTexts);
        for (const Seen& seen : old) {
            if (seen.text >= 0)
                place(seen);
        }
    }
    place(Seen {hash, qint32(index)});
    ++m_seenCount;
}

void ColumnFill::Column::appendText(std::string_view utf8)
{
    if (m_lastText >= 0 && textAt(m_lastText) == utf8) {
        m_cells.appendTextAt(m_lastText);
        return;
    }
    const bool lookUp = m_lookups < kTextLookupsTried || m_seenCount * 4 <= m_lookups * 3;
    quint32 hash = 0;
    if (lookUp) {
        ++m_lookups;
        hash = textHash(utf8);
        const qsizetype found = seenText(utf8, hash);
        if (found >= 0) {
            m_lastText = found;
            m_cells.appendTextAt(m_lastText);
            return;
        }
    }
    m_lastText = qsizetype(m_spans.size());
    m_spans.emplace_back(m_utf8.size(), utf8.size());
    m_utf8.append(utf8);
    m_cells.appendTextAt(m_lastText);
    if (lookUp && m_seenCount < kTextsKept)
        keepSeen(hash, m_lastText);
}

void ColumnFill::Column::appendValue(const QVariant& value)
{
    if (value.isValid() && value.typeId() == QMetaType::QString) {
        // A null text keeps its difference from an empty one.
        const QString& text = *static_cast<const QString*>(value.constData());
        if (!text.isNull()) {
            const QByteArray utf8 = text.toUtf8();
            appendText(std::string_view(utf8.constData(), size_t(utf8.size())));
            return;
        }
    }
    noText();
    m_cells.appendValue(value);
}

bool ColumnFill::Column::appendOtherBefore(std::string_view stored)
{
    noText();
    const qsizetype* const found = m_seenOthers.find(stored);
    if (!found)
        return false;
    m_cells.appendOtherAt(*found);
    return true;
}

void ColumnFill::Column::appendOther(const QVariant& value, std::string_view stored)
{
    // As a table of rows holds it: a document that reads as a plain value
    // (a number, a text) is a cell of that kind.
    const int type = value.isValid() ? value.typeId() : QMetaType::UnknownType;
    if (type != QMetaType::QVariantMap && type != QMetaType::QVariantList) {
        appendValue(value);
        return;
    }
    noText();
    const qsizetype index = m_cells.appendOther(value);
    m_seenOthers.keep(stored, index);
}

ColumnFill::ColumnFill(const QStringList& names)
{
    m_columns.reserve(size_t(names.size()));
    for (const QString& name : names)
        m_columns.emplace_back(name);
}

void ColumnFill::keepRows(const QList<qsizetype>& rows)
{
    for (Column& column : m_columns) {
        column.m_cells = column.m_cells.rowsAt(rows);
        column.noText();
    }
    m_rows = int(rows.size());
}

void ColumnFill::settle()
{
    for (Column& column : m_columns) {
        std::vector<Column::Seen>().swap(column.m_seenTexts);
        column.m_seenCount = 0;
        column.m_seenOthers.clear();
    }
}

ColumnTable ColumnFill::takeTable()
{
    ColumnTable table;
    if (m_rows == 0)
        return table;
    table.rowCount = m_rows;
    table.columns.reserve(qsizetype(m_columns.size()));
    for (Column& column : m_columns) {
        QStringList texts;
        texts.reserve(qsizetype(column.m_spans.size()));
        for (const auto& [start, size] : column.m_spans)
            texts.append(QString::fromUtf8(column.m_utf8.data() + start, qsizetype(size)));
        column.m_cells.setTexts(std::move(texts));
        table.columns.append(std::move(column.m_cells));
    }
    m_columns.clear();
    m_rows = 0;
    return table;
}

} // namespace kobu
