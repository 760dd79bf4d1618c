#include "backend/embedded/column_fill.h"

#include <cstring>

namespace kobu {

namespace {

// A column's texts are looked up while they repeat: a column whose texts
// hardly do (ids, times) stops after a few.
constexpr size_t kTextLookupsTried = 128;
constexpr size_t kTextsKept = 1024;

} // namespace

void ColumnFill::Column::appendText(std::string_view utf8)
{
    if (m_lastText >= 0) {
        const auto& [start, size] = m_spans[size_t(m_lastText)];
        if (size == utf8.size() && std::memcmp(m_utf8.data() + start, utf8.data(), size) == 0) {
            m_cells.appendTextAt(m_lastText);
            return;
        }
    }
    const bool lookUp = m_lookups < kTextLookupsTried || m_seenTexts.size() * 4 <= m_lookups * 3;
    if (lookUp) {
        ++m_lookups;
        const auto found = m_seenTexts.find(utf8);
        if (found != m_seenTexts.end()) {
            m_lastText = found->second;
            m_cells.appendTextAt(m_lastText);
            return;
        }
    }
    m_lastText = qsizetype(m_spans.size());
    m_spans.emplace_back(m_utf8.size(), utf8.size());
    m_utf8.append(utf8);
    m_cells.appendTextAt(m_lastText);
    if (lookUp && m_seenTexts.size() < kTextsKept)
        m_seenTexts.emplace(std::string(utf8), m_lastText);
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
        Utf8Map<qsizetype>().swap(column.m_seenTexts);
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
