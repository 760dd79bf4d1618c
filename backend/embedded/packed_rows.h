#pragma once

#include "backend/client/query.h"
#include "backend/embedded/text_keys.h"

#include <QHash>
#include <QStringList>

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace kobu {

// Rows laid out flat in one buffer. The store packs a call's rows on its
// thread and the caller unpacks them on its own: the caller's thread then
// allocates, and later frees, every map and text of them itself. Freeing
// thousands of small blocks another thread allocated is what made large
// reads slow.
class PackedRows {
public:
    void append(const Rows& rows);

    // A row as a map of count entries, each a key then a value.
    void beginRow(int count);
    int keyId(const QString& key);
    void writeKey(int id);
    void writeValue(const QVariant& value);
    void writeNull();
    void writeBool(bool value);
    void writeInt(qint64 value);
    void writeDouble(double value);
    void writeUtf8(const char* text, int size);
    // The same value this key had in the row before: a text read once is
    // shared by every row that repeats it (a restaurant's id, an order's).
    void writeRepeat();
    // With lastText (the key's text in the row before, empty when it was no
    // text): writes a repeat and gives true when text is that text, else
    // remembers text (nullopt: the cell is no text) and gives false.
    bool writeRepeatOf(std::optional<std::string>* lastText, std::optional<std::string_view> text);

    // A value that is a map of count entries, or a list of count values,
    // written next.
    void beginMapValue(int count);
    void beginListValue(int count);
    // Values packed aside (into another buffer swapped in here with the
    // same keys) and put in place later as they are.
    std::string swapBytes(std::string bytes)
    {
        std::swap(m_bytes, bytes);
        return bytes;
    }
    void writePacked(std::string_view bytes) { m_bytes.append(bytes); }
    // A value read from stored text that an earlier row held too (a JSON
    // list most orders share) goes in again as packed then, unread. False
    // when this text was not remembered.
    bool writeDecodedBefore(std::string_view stored);
    // The bytes written since start are the value of stored.
    void rememberDecoded(std::string_view stored, size_t start);

    // Where the rows end now, and back to there (the rows packed since
    // are dropped).
    struct Mark {
        size_t bytes = 0;
        int rows = 0;
    };
    Mark mark() const { return {m_bytes.size(), m_rows}; }
    void undoTo(Mark mark)
    {
        m_bytes.resize(mark.bytes);
        m_rows = mark.rows;
    }

    int rowCount() const { return m_rows; }
    size_t byteSize() const { return m_bytes.size(); }

    // Packs into this buffer's room: a buffer kept from an earlier call
    // spares the packing thread fresh pages on every large read.
    void reuseBuffer(std::string buffer)
    {
        buffer.clear();
        if (m_bytes.empty())
            m_bytes = std::move(buffer);
    }
    std::string takeBuffer() { return std::move(m_bytes); }
    Rows unpack() const;
    // The same rows as a table, without a map per row.
    RowTable unpackTable() const;
    // The same rows by column, without a QVariant per cell.
    ColumnTable unpackColumns() const;
    // The rows as a JSON array, as wire::appendJson writes the unpacked
    // rows, without building them first.
    void appendJson(QByteArray& out) const;

private:
    void beginMap(int count);
    void writeRaw(const void* data, qsizetype size) { m_bytes.append(static_cast<const char*>(data), size_t(size)); }
    void writeTag(char tag) { m_bytes.push_back(tag); }
    template <typename T>
    void writePlain(T value)
    {
        writeRaw(&value, sizeof value);
    }

    std::string m_bytes;
    DecodedDocuments<std::string> m_decoded;
    QStringList m_keys;
    QHash<QString, int> m_keyIds;
    int m_rows = 0;
};

} // namespace kobu
