#include "backend/embedded/packed_rows.h"

#include "backend/remote/wire_format.h"

#include <QDataStream>
#include <QIODevice>

#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kobu {

namespace {

enum Tag : char {
    Invalid,
    False,
    True,
    Int64,
    Double,
    Utf8,
    Utf16,
    Map,
    List,
    Streamed, // anything else, through QDataStream
    Repeat,
};

constexpr auto streamVersion = QDataStream::Qt_6_4;

// Where a walk over the packed bytes stands, and the values both walks
// (Reader and JsonWriter) read the same way.
class PackedCursor {
public:
    explicit PackedCursor(const std::string& bytes)
        : m_at(bytes.data())
    {
    }

    template <typename T>
    T plain()
    {
        T value;
        std::memcpy(&value, m_at, sizeof value);
        m_at += sizeof value;
        return value;
    }

    QString utf16()
    {
        const auto size = plain<qint32>();
        QString text(size, Qt::Uninitialized);
        std::memcpy(text.data(), m_at, size_t(size) * sizeof(QChar));
        m_at += size_t(size) * sizeof(QChar);
        return text;
    }

    QVariant streamed()
    {
        const auto size = plain<qint32>();
        QByteArray bytes = QByteArray::fromRawData(m_at, size);
        m_at += size;
        QDataStream stream(bytes);
        stream.setVersion(streamVersion);
        QVariant value;
        stream >> value;
        return value;
    }

protected:
    const char* m_at;
};

class Reader : public PackedCursor {
public:
    Reader(const std::string& bytes, const QStringList& keys)
        : PackedCursor(bytes)
        , m_keys(keys)
    {
    }

    // Entries were packed in key order, so each goes in at the map's end.
    void mapInto(QVariantMap& map)
    {
        const auto count = plain<qint32>();
        for (qint32 i = 0; i < count; ++i) {
            const QString& key = m_keys.at(plain<qint32>());
            map.insert(map.cend(), key, value());
        }
    }

    // A row with the keys of the row before is a copy of that row as it
    // stands in m_current: the map's tree is copied as it is (no key
    // compared, no rebalancing) with its values, once each. A repeated value
    // is then already in place; the others are written over it.
    void rowInto(QVariantMap& row)
    {
        const auto count = plain<qint32>();
        qint32 i = 0;
        qint32 id = 0;
        bool idRead = false;
        if (m_shaped && size_t(count) == m_shapeIds.size()) {
            auto at = m_current.begin(); // the copy, left to the row before
            for (; i < count; ++i, ++at) {
                id = plain<qint32>();
                if (id != m_shapeIds[size_t(i)]) {
                    idRead = true;
                    break;
                }
                if (*m_at == Repeat)
                    ++m_at;
                else
                    at.value() = cellValue(id);
            }
            if (i == count) {
                row = m_current;
                return;
            }
        }
        // Other keys: each key's last value by its id (the keys read so far
        // already hold this row's), then the row from them.
        m_rowIds.clear();
        if (m_shaped) {
            auto at = m_current.cbegin();
            for (const qint32 shaped : m_shapeIds)
                m_lastByKey[size_t(shaped)] = (at++).value();
            m_rowIds.assign(m_shapeIds.begin(), m_shapeIds.begin() + i);
        }
        for (; i < count; ++i) {
            if (!idRead)
                id = plain<qint32>();
            idRead = false;
            m_rowIds.push_back(id);
            QVariant& last = m_lastByKey[size_t(id)];
            if (*m_at == Repeat)
                ++m_at;
            else
                last = cellValue(id);
        }
        m_shaped = false;
        m_current.clear();
        // Keys out of order or twice (never from a select) leave no shape.
        if (!inKeyOrder(m_rowIds)) {
            for (const qint32 key : m_rowIds)
                row.insert(m_keys.at(key), m_lastByKey[size_t(key)]);
            return;
        }
        for (const qint32 key : m_rowIds)
            m_current.insert(m_current.cend(), m_keys.at(key), m_lastByKey[size_t(key)]);
        m_shapeIds = m_rowIds;
        m_shaped = true;
        row = m_current;
    }

    // A row's next value, its text shared with the key's earlier rows.
    QVariant cellValue(qint32 key) { return *m_at == Utf8 ? sharedText(size_t(key)) : value(); }

    // The next row's values appended in the order of columns, which the
    // first row learns. False, with values as they were, when the row has
    // other keys than columns.
    bool rowValuesInto(std::vector<qint32>& columns, bool learn, QVariantList& values)
    {
        const auto count = plain<qint32>();
        if (!learn && size_t(count) != columns.size())
            return false;
        for (qint32 i = 0; i < count; ++i) {
            const auto id = plain<qint32>();
            if (learn)
                columns.push_back(id);
            else if (columns[size_t(i)] != id)
                return false;
            // Each value goes into values once; a repeat copies it from
            // where the key's row before has it.
            qsizetype& last = m_lastAt[size_t(id)];
            if (*m_at == Repeat) {
                ++m_at;
                values.append(last < 0 ? QVariant() : QVariant(values.at(last)));
            } else {
                last = values.size();
                values.append(cellValue(id));
            }
        }
        return true;
    }

    // The next row's cells appended to columns, in the order of ids, which
    // the first row learns (and makes the columns of). False when the row
    // has other keys.
    bool rowCellsInto(std::vector<qint32>& ids, bool learn, QList<ColumnTable::Column>& columns)
    {
        const auto count = plain<qint32>();
        if (!learn && size_t(count) != ids.size())
            return false;
        if (m_columnsSeen.empty())
            m_columnsSeen.resize(m_keys.size());
        for (qint32 i = 0; i < count; ++i) {
            const auto id = plain<qint32>();
            if (learn) {
                ids.push_back(id);
                columns.append(ColumnTable::Column(m_keys.at(id)));
            } else if (ids[size_t(i)] != id) {
                return false;
            }
            cellInto(columns[i], m_columnsSeen[size_t(id)]);
        }
        return true;
    }

    // A column's texts that come back again (a dish's name, a status) share
    // one string: fewer blocks to make, convert and later free. A column
    // of texts that hardly repeat (ids, times) stops being looked up.
    QVariant sharedText(size_t column)
    {
        if (m_textsByKey.empty())
            m_textsByKey.resize(m_keys.size());
        SeenTexts& seen = m_textsByKey[column];
        ++m_at;
        const auto size = plain<qint32>();
        const std::string_view bytes(m_at, size_t(size));
        m_at += size;
        if (seen.lookups > kSharedTextsTried && seen.texts.size() * 2 > seen.lookups)
            return QVariant(QString::fromUtf8(bytes.data(), size));
        ++seen.lookups;
        const auto found = seen.texts.find(bytes);
        if (found != seen.texts.end())
            return found->second;
        QVariant text(QString::fromUtf8(bytes.data(), size));
        if (seen.texts.size() < kSharedTextsKept)
            seen.texts.emplace(bytes, text);
        return text;
    }

    QVariant value()
    {
        const char tag = *m_at++;
        switch (tag) {
        case False: return QVariant(false);
        case True: return QVariant(true);
        case Int64: return QVariant(plain<qint64>());
        case Double: return QVariant(plain<double>());
        case Utf8: {
            const auto size = plain<qint32>();
            const char* text = m_at;
            m_at += size;
            return QVariant(QString::fromUtf8(text, size));
        }
        case Utf16: return QVariant(utf16());
        case Map: {
            QVariantMap map;
            mapInto(map);
            return QVariant(map);
        }
        case List: {
            const auto count = plain<qint32>();
            QVariantList list;
            list.reserve(count);
            for (qint32 i = 0; i < count; ++i)
                list.append(value());
            return QVariant(list);
        }
        case Streamed: return streamed();
        default: return QVariant();
        }
    }

private:
    // A column's texts and other values met so far, by their packed bytes:
    // each distinct one is made once. Texts that hardly repeat (ids, times)
    // stop being looked up.
    struct SeenCells {
        std::unordered_map<std::string_view, qsizetype> texts;
        size_t lookups = 0;
        std::unordered_map<std::string_view, qsizetype> others;
    };

    void cellInto(ColumnTable::Column& column, SeenCells& seen)
    {
        const char* start = m_at;
        switch (*m_at) {
        case Repeat: ++m_at; column.appendRepeat(); return;
        case Invalid: ++m_at; column.appendMissing(); return;
        case False: ++m_at; column.appendBool(false); return;
        case True: ++m_at; column.appendBool(true); return;
        case Int64: ++m_at; column.appendInt(plain<qint64>()); return;
        case Double: ++m_at; column.appendReal(plain<double>()); return;
        case Utf16: ++m_at; column.appendText(utf16()); return;
        case Utf8: {
            ++m_at;
            const auto size = plain<qint32>();
            const std::string_view bytes(m_at, size_t(size));
            m_at += size;
            if (seen.lookups > kSharedTextsTried && seen.texts.size() * 2 > seen.lookups) {
                column.appendText(QString::fromUtf8(bytes.data(), size));
                return;
            }
            ++seen.lookups;
            const auto found = seen.texts.find(bytes);
            if (found != seen.texts.end()) {
                column.appendTextAt(found->second);
                return;
            }
            const qsizetype index = column.appendText(QString::fromUtf8(bytes.data(), size));
            if (seen.texts.size() < kSharedTextsKept)
                seen.texts.emplace(bytes, index);
            return;
        }
        case Map:
        case List:
        case Streamed: {
            skip();
            const std::string_view bytes(start, size_t(m_at - start));
            const auto found = seen.others.find(bytes);
            if (found != seen.others.end()) {
                column.appendOtherAt(found->second);
                return;
            }
            m_at = start;
            const qsizetype index = column.appendOther(value());
            if (seen.others.size() < kSharedTextsKept)
                seen.others.emplace(bytes, index);
            return;
        }
        default: ++m_at; column.appendMissing(); return;
        }
    }

    // Past the next value, making nothing of it.
    void skip()
    {
        const char tag = *m_at++;
        switch (tag) {
        case Int64:
        case Double: m_at += 8; return;
        case Utf8:
        case Streamed: m_at += plain<qint32>(); return;
        case Utf16: m_at += qsizetype(plain<qint32>()) * qsizetype(sizeof(QChar)); return;
        case Map: {
            const auto count = plain<qint32>();
            for (qint32 i = 0; i < count; ++i) {
                m_at += sizeof(qint32);
                skip();
            }
            return;
        }
        case List: {
            const auto count = plain<qint32>();
            for (qint32 i = 0; i < count; ++i)
                skip();
            return;
        }
        default: return;
        }
    }

    static constexpr size_t kSharedTextsTried = 64;
    static constexpr size_t kSharedTextsKept = 1024;
    struct SeenTexts {
        // Views into the packed bytes, which outlive the reader.
        std::unordered_map<std::string_view, QVariant> texts;
        size_t lookups = 0;
    };

    bool inKeyOrder(const std::vector<qint32>& ids) const
    {
        for (size_t i = 1; i < ids.size(); ++i) {
            if (!(m_keys.at(ids[i - 1]) < m_keys.at(ids[i])))
                return false;
        }
        return true;
    }

    const QStringList& m_keys;
    std::vector<QVariant> m_lastByKey = std::vector<QVariant>(size_t(m_keys.size()));
    std::vector<qsizetype> m_lastAt = std::vector<qsizetype>(size_t(m_keys.size()), -1); // in rowValuesInto's values
    std::vector<qint32> m_rowIds;
    // The last row read as maps, and its keys, while rows come alike.
    bool m_shaped = false;
    std::vector<qint32> m_shapeIds;
    QVariantMap m_current;
    std::vector<SeenTexts> m_textsByKey;
    std::vector<SeenCells> m_columnsSeen;
};

// The same walk as Reader, writing JSON text instead of values, straight
// into out's bytes: out is sized ahead and cut to what was written at the
// end, so no value pays for an append of its own.
class JsonWriter : public PackedCursor {
public:
    JsonWriter(const std::string& bytes, const QStringList& keys, QByteArray& out)
        : PackedCursor(bytes)
        , m_out(out)
        , m_written(out.size())
    {
        m_keys.reserve(keys.size());
        for (const QString& key : keys) {
            QByteArray quoted;
            wire::appendJsonString(quoted, key);
            quoted += ':';
            m_keys.append(quoted);
        }
        m_lastByKey.resize(size_t(keys.size()));
        grow(qMax<qsizetype>(out.capacity() - m_written, 4096));
    }
    ~JsonWriter() { m_out.resize(m_written); }

    void put(char c) { *room(1) = c; ++m_written; }
    void put(const char* text, qsizetype size)
    {
        std::memcpy(room(size), text, size_t(size));
        m_written += size;
    }
    void put(const QByteArray& text) { put(text.constData(), text.size()); }

    void row()
    {
        const auto count = plain<qint32>();
        put('{');
        for (qint32 i = 0; i < count; ++i) {
            if (i > 0)
                put(',');
            const auto id = plain<qint32>();
            put(m_keys.at(id));
            // A repeat copies the text written for the key before, from
            // where it stands in the output.
            Written& last = m_lastByKey[size_t(id)];
            if (*m_at == Repeat) {
                ++m_at;
                char* to = room(last.size);
                std::memcpy(to, m_bytes + last.start, size_t(last.size));
                m_written += last.size;
                continue;
            }
            const qsizetype start = m_written;
            value();
            last = {start, m_written - start};
        }
        put('}');
    }

    void value()
    {
        const char tag = *m_at++;
        switch (tag) {
        case False: put("false", 5); return;
        case True: put("true", 4); return;
        // room() may move the bytes, so it runs before m_bytes is read.
        case Int64: {
            char* at = room(wire::jsonNumberRoom);
            m_written = wire::writeJsonInteger(at, plain<qint64>()) - m_bytes;
            return;
        }
        case Double: {
            char* at = room(wire::jsonNumberRoom);
            m_written = wire::writeJsonDouble(at, plain<double>()) - m_bytes;
            return;
        }
        case Utf8: {
            const auto size = plain<qint32>();
            char* at = room(wire::jsonUtf8Room(size));
            m_written = wire::writeJsonUtf8(at, m_at, size) - m_bytes;
            m_at += size;
            return;
        }
        case Utf16: {
            QByteArray json;
            wire::appendJsonString(json, utf16());
            put(json);
            return;
        }
        case Map: {
            const auto count = plain<qint32>();
            put('{');
            for (qint32 i = 0; i < count; ++i) {
                if (i > 0)
                    put(',');
                put(m_keys.at(plain<qint32>()));
                value();
            }
            put('}');
            return;
        }
        case List: {
            const auto count = plain<qint32>();
            put('[');
            for (qint32 i = 0; i < count; ++i) {
                if (i > 0)
                    put(',');
                value();
            }
            put(']');
            return;
        }
        case Streamed: {
            QByteArray json;
            wire::appendJson(json, streamed());
            put(json);
            return;
        }
        default: put("null", 4); return;
        }
    }

private:
    // Where the next size bytes go; m_written moves on only once they are.
    char* room(qsizetype size)
    {
        if (m_written + size > m_capacity)
            grow(size);
        return m_bytes + m_written;
    }
    void grow(qsizetype size)
    {
        m_out.resize(m_written + qMax(size, m_out.size()));
        m_bytes = m_out.data();
        m_capacity = m_out.size();
    }

    QByteArray& m_out;
    char* m_bytes = nullptr;
    qsizetype m_written = 0;
    qsizetype m_capacity = 0;
    QList<QByteArray> m_keys; // each as "\"name\":"
    struct Written {
        qsizetype start = 0;
        qsizetype size = 0;
    };
    std::vector<Written> m_lastByKey;
};

} // namespace

void PackedRows::append(const Rows& rows)
{
    for (const Row& row : rows) {
        beginRow(int(row.size()));
        for (auto it = row.constBegin(); it != row.constEnd(); ++it) {
            writeKey(keyId(it.key()));
            writeValue(it.value());
        }
    }
}

void PackedRows::beginRow(int count)
{
    ++m_rows;
    writePlain(qint32(count));
}

void PackedRows::beginMap(int count)
{
    writeTag(char(Map));
    writePlain(qint32(count));
}

void PackedRows::beginMapValue(int count) { beginMap(count); }

void PackedRows::beginListValue(int count)
{
    writeTag(char(List));
    writePlain(qint32(count));
}

int PackedRows::keyId(const QString& key)
{
    auto found = m_keyIds.constFind(key);
    if (found != m_keyIds.constEnd())
        return found.value();
    const int id = int(m_keys.size());
    m_keys.append(key);
    m_keyIds.insert(key, id);
    return id;
}

void PackedRows::writeKey(int id) { writePlain(qint32(id)); }

void PackedRows::writeNull() { writeTag(char(Invalid)); }

void PackedRows::writeRepeat() { writeTag(char(Repeat)); }

bool PackedRows::writeRepeatOf(std::optional<std::string>* lastText, std::optional<std::string_view> text)
{
    if (!lastText)
        return false;
    if (!text) {
        lastText->reset();
        return false;
    }
    if (*lastText && **lastText == *text) {
        writeRepeat();
        return true;
    }
    // The kept text's room is reused: ids and times are too long to be
    // stored inside the string itself, so a new one would allocate per cell.
    if (*lastText)
        (*lastText)->assign(text->data(), text->size());
    else
        lastText->emplace(*text);
    return false;
}

void PackedRows::writeBool(bool value) { writeTag(char(value ? True : False)); }

void PackedRows::writeInt(qint64 value)
{
    writeTag(char(Int64));
    writePlain(value);
}

void PackedRows::writeDouble(double value)
{
    writeTag(char(Double));
    writePlain(value);
}

void PackedRows::writeUtf8(const char* text, int size)
{
    writeTag(char(Utf8));
    writePlain(qint32(size));
    writeRaw(text, size);
}

bool PackedRows::writeDecodedBefore(std::string_view stored)
{
    const std::string* const found = m_decoded.find(stored);
    if (!found)
        return false;
    m_bytes.append(*found);
    return true;
}

void PackedRows::rememberDecoded(std::string_view stored, size_t start)
{
    if (start > m_bytes.size() || !m_decoded.worthKeeping(stored))
        return;
    m_decoded.keep(stored, m_bytes.substr(start));
}

void PackedRows::writeValue(const QVariant& value)
{
    if (!value.isValid()) {
        writeNull();
        return;
    }
    // A typed null keeps its type only through the stream.
    const int type = value.isNull() ? QMetaType::UnknownType : value.typeId();
    switch (type) {
    case QMetaType::Bool:
        writeBool(value.toBool());
        return;
    case QMetaType::LongLong:
        writeInt(value.toLongLong());
        return;
    case QMetaType::Double:
        writeDouble(value.toDouble());
        return;
    case QMetaType::QString: {
        const QString* text = static_cast<const QString*>(value.constData());
        if (text->isNull())
            break;
        writeTag(char(Utf16));
        writePlain(qint32(text->size()));
        writeRaw(text->constData(), text->size() * qsizetype(sizeof(QChar)));
        return;
    }
    case QMetaType::QVariantMap: {
        const QVariantMap* map = static_cast<const QVariantMap*>(value.constData());
        beginMap(int(map->size()));
        for (auto it = map->constBegin(); it != map->constEnd(); ++it) {
            writeKey(keyId(it.key()));
            writeValue(it.value());
        }
        return;
    }
    case QMetaType::QVariantList: {
        const QVariantList* list = static_cast<const QVariantList*>(value.constData());
        writeTag(char(List));
        writePlain(qint32(list->size()));
        for (const QVariant& item : *list)
            writeValue(item);
        return;
    }
    default:
        break;
    }
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(streamVersion);
    stream << value;
    writeTag(char(Streamed));
    writePlain(qint32(bytes.size()));
    writeRaw(bytes.constData(), bytes.size());
}

Rows PackedRows::unpack() const
{
    Rows rows;
    rows.reserve(m_rows);
    Reader reader(m_bytes, m_keys);
    for (int i = 0; i < m_rows; ++i) {
        Row row;
        reader.rowInto(row);
        rows.append(std::move(row));
    }
    return rows;
}

namespace {

// Reads every row with readRow(ids, learn), the first learning the ids of
// its keys; false when a row has other keys or the first's are out of key
// order (never from a select), for which the caller takes the maps.
template <typename ReadRow, typename Reserve>
bool readRowsAlike(int rows, const QStringList& keys, std::vector<qint32>& ids, ReadRow readRow, Reserve reserve)
{
    bool shaped = readRow(ids, true);
    for (size_t i = 1; shaped && i < ids.size(); ++i)
        shaped = keys.at(ids[i - 1]) < keys.at(ids[i]);
    if (shaped)
        reserve();
    for (int i = 1; shaped && i < rows; ++i)
        shaped = readRow(ids, false);
    return shaped;
}

} // namespace

RowTable PackedRows::unpackTable() const
{
    RowTable table;
    if (m_rows == 0)
        return table;
    Reader reader(m_bytes, m_keys);
    std::vector<qint32> columns;
    const bool shaped = readRowsAlike(
        m_rows, m_keys, columns,
        [&](std::vector<qint32>& ids, bool learn) { return reader.rowValuesInto(ids, learn, table.values); },
        [&] { table.values.reserve(qsizetype(columns.size()) * m_rows); });
    if (!shaped)
        return RowTable::fromRows(unpack());
    for (const qint32 id : columns)
        table.columns.append(m_keys.at(id));
    table.rowCount = m_rows;
    return table;
}

ColumnTable PackedRows::unpackColumns() const
{
    ColumnTable table;
    if (m_rows == 0)
        return table;
    Reader reader(m_bytes, m_keys);
    std::vector<qint32> ids;
    const bool shaped = readRowsAlike(
        m_rows, m_keys, ids,
        [&](std::vector<qint32>& learnt, bool learn) { return reader.rowCellsInto(learnt, learn, table.columns); },
        [&] {
            for (ColumnTable::Column& column : table.columns)
                column.reserve(m_rows);
        });
    if (!shaped)
        return ColumnTable::fromRowTable(unpackTable());
    table.rowCount = m_rows;
    return table;
}

void PackedRows::appendJson(QByteArray& out) const
{
    JsonWriter writer(m_bytes, m_keys, out);
    writer.put('[');
    for (int i = 0; i < m_rows; ++i) {
        if (i > 0)
            writer.put(',');
        writer.row();
    }
    writer.put(']');
}

} // namespace kobu
