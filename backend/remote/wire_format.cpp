#include "backend/remote/wire_format.h"

#include "backend/embedded/values.h"

#include <QAssociativeIterable>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QSequentialIterable>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace kobu::wire {

namespace {

BackendError malformed(const QString& what)
{
    return BackendError(QStringLiteral("Malformed request: %1").arg(what), QString::fromLatin1(errorcode::badRequest));
}

constexpr std::pair<QueryFilter::Op, const char*> filterOps[] = {
    {QueryFilter::Op::Eq, "eq"},
    {QueryFilter::Op::Neq, "neq"},
    {QueryFilter::Op::In, "in"},
    {QueryFilter::Op::EqIgnoreCase, "eqIgnoreCase"},
    {QueryFilter::Op::Ilike, "ilike"},
    {QueryFilter::Op::Gt, "gt"},
    {QueryFilter::Op::Gte, "gte"},
    {QueryFilter::Op::Lt, "lt"},
    {QueryFilter::Op::Lte, "lte"},
    {QueryFilter::Op::IsNull, "isNull"},
    {QueryFilter::Op::JsonEq, "jsonEq"},
};

constexpr std::pair<QueryRequest::Kind, const char*> queryKinds[] = {
    {QueryRequest::Kind::Select, "select"},
    {QueryRequest::Kind::Insert, "insert"},
    {QueryRequest::Kind::Update, "update"},
    {QueryRequest::Kind::Delete, "delete"},
    {QueryRequest::Kind::Upsert, "upsert"},
};

template <typename Enum, size_t N>
const char* nameOf(const std::pair<Enum, const char*> (&names)[N], Enum value)
{
    for (const auto& [known, name] : names) {
        if (known == value)
            return name;
    }
    return "";
}

template <typename Enum, size_t N>
std::optional<Enum> valueOf(const std::pair<Enum, const char*> (&names)[N], const QString& text)
{
    for (const auto& [known, name] : names) {
        if (text == QLatin1String(name))
            return known;
    }
    return std::nullopt;
}

} // namespace

char* writeJsonDouble(char* out, double number)
{
    if (!std::isfinite(number)) {
        std::memcpy(out, "null", 4);
        return out + 4;
    }
    // The shortest text that reads back as the same double: a large
    // answer writes thousands of them.
    char* end = std::to_chars(out, out + 24, number).ptr;
    // "3" would read back as an integer.
    if (std::string_view(out, size_t(end - out)).find_first_of(".eE") == std::string_view::npos) {
        std::memcpy(end, ".0", 2);
        end += 2;
    }
    return end;
}

char* writeJsonInteger(char* out, qint64 number) { return std::to_chars(out, out + 20, number).ptr; }

std::optional<double> shortDecimal(const char* text, const char* end)
{
    // Up to 15 digits make a whole number below 2^53 and need a power of
    // ten below 10^16, both exact: the one division rounds once, to the
    // double nearest the text, as a full reader gives it.
    static constexpr double powers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const bool negative = text != end && *text == '-';
    const char* at = negative ? text + 1 : text;
    std::uint64_t whole = 0;
    int digits = 0;
    int decimals = -1; // digits after the point; -1 without one
    for (; at != end; ++at) {
        const char c = *at;
        if (c >= '0' && c <= '9') {
            whole = whole * 10 + std::uint64_t(c - '0');
            ++digits;
            if (decimals >= 0)
                ++decimals;
        } else if (c == '.' && decimals < 0 && digits > 0) {
            decimals = 0;
        } else {
            return std::nullopt;
        }
    }
    if (digits == 0 || digits > 15 || decimals == 0)
        return std::nullopt;
    const double value = double(whole) / powers[decimals < 0 ? 0 : decimals];
    return negative ? -value : value;
}

void appendJsonDouble(QByteArray& out, double number)
{
    char text[jsonNumberRoom];
    out.append(text, writeJsonDouble(text, number) - text);
}

void appendJsonInteger(QByteArray& out, qint64 number)
{
    char text[jsonNumberRoom];
    out.append(text, writeJsonInteger(text, number) - text);
}

namespace {

void appendMap(QByteArray& out, const QVariantMap& map)
{
    out += '{';
    bool first = true;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (!first)
            out += ',';
        first = false;
        appendJsonString(out, it.key());
        out += ':';
        appendJson(out, it.value());
    }
    out += '}';
}

// "[...]" with each element written by write.
template <typename List, typename Write>
void appendArray(QByteArray& out, const List& list, Write write)
{
    out += '[';
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (i > 0)
            out += ',';
        write(out, list.at(i));
    }
    out += ']';
}

void appendList(QByteArray& out, const QVariantList& list)
{
    appendArray(out, list, [](QByteArray& into, const QVariant& item) { appendJson(into, item); });
}

QString textField(const QVariantMap& map, const char* key, const QString& where, bool required = false)
{
    const QVariant value = map.value(QLatin1String(key));
    if (!value.isValid()) {
        if (required)
            throw malformed(QStringLiteral("%1 needs \"%2\"").arg(where, QLatin1String(key)));
        return {};
    }
    if (value.typeId() != QMetaType::QString)
        throw malformed(QStringLiteral("\"%1\" of %2 must be text").arg(QLatin1String(key), where));
    return value.toString();
}

qint64 wholeField(const QVariantMap& map, const char* key, qint64 fallback)
{
    const QVariant value = map.value(QLatin1String(key));
    if (!value.isValid())
        return fallback;
    if (value.typeId() != QMetaType::LongLong || value.toLongLong() < 0)
        throw malformed(QStringLiteral("\"%1\" must be a whole number from 0").arg(QLatin1String(key)));
    return value.toLongLong();
}

QVariantList listField(const QVariantMap& map, const char* key)
{
    const QVariant value = map.value(QLatin1String(key));
    if (!value.isValid())
        return {};
    if (value.typeId() != QMetaType::QVariantList)
        throw malformed(QStringLiteral("\"%1\" must be a list").arg(QLatin1String(key)));
    return value.toList();
}

QVariantMap mapOf(const QVariant& value, const QString& what)
{
    if (value.typeId() != QMetaType::QVariantMap)
        throw malformed(QStringLiteral("%1 must be an object").arg(what));
    return value.toMap();
}

} // namespace

void appendJsonString(QByteArray& out, QStringView text)
{
    const QByteArray utf8 = text.toUtf8();
    appendJsonUtf8(out, utf8.constData(), utf8.size());
}

namespace {

// Whether any of the eight bytes of word needs an escape: a control byte
// (below 0x20), a quote or a backslash. Bytes of multi-byte characters
// (0x80 and up) never do.
bool needsEscape(std::uint64_t word)
{
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    constexpr std::uint64_t highs = 0x8080808080808080ull;
    const std::uint64_t quote = word ^ (ones * '"');
    const std::uint64_t backslash = word ^ (ones * '\\');
    return (((word - ones * 0x20) & ~word) | ((quote - ones) & ~quote) | ((backslash - ones) & ~backslash)) & highs;
}

} // namespace

char* writeJsonUtf8(char* out, const char* text, qsizetype size)
{
    *out++ = '"';
    qsizetype runStart = 0;
    const auto flush = [&](qsizetype end) {
        if (end > runStart) {
            std::memcpy(out, text + runStart, size_t(end - runStart));
            out += end - runStart;
        }
    };
    const auto put = [&](const char* escaped, size_t length) {
        std::memcpy(out, escaped, length);
        out += length;
    };
    for (qsizetype i = 0; i < size; ++i) {
        // Answers are mostly plain text: it is passed over eight bytes at a time.
        if (size - i >= 8) {
            std::uint64_t word;
            std::memcpy(&word, text + i, 8);
            if (!needsEscape(word)) {
                i += 7;
                continue;
            }
        }
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        flush(i);
        runStart = i + 1;
        switch (c) {
        case '"': put("\\\"", 2); break;
        case '\\': put("\\\\", 2); break;
        case '\n': put("\\n", 2); break;
        case '\r': put("\\r", 2); break;
        case '\t': put("\\t", 2); break;
        default: {
            static const char hex[] = "0123456789abcdef";
            put("\\u00", 4);
            *out++ = hex[c >> 4];
            *out++ = hex[c & 0xF];
        }
        }
    }
    flush(size);
    *out++ = '"';
    return out;
}

void appendJsonUtf8(QByteArray& out, const char* text, qsizetype size)
{
    const qsizetype at = out.size();
    out.resize(at + jsonUtf8Room(size));
    char* const start = out.data();
    out.resize(writeJsonUtf8(start + at, text, size) - start);
}

void appendJson(QByteArray& out, const QVariant& value)
{
    if (!value.isValid() || value.isNull()) {
        out += "null";
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
        out += value.toBool() ? "true" : "false";
        return;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::SChar:
    case QMetaType::Char:
        appendJsonInteger(out, value.toLongLong());
        return;
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::UChar:
        out += QByteArray::number(value.toULongLong());
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        appendJsonDouble(out, value.toDouble());
        return;
    case QMetaType::QString:
        appendJsonString(out, value.toString());
        return;
    case QMetaType::QByteArray:
        appendJsonString(out, QString::fromUtf8(value.toByteArray()));
        return;
    case QMetaType::QDateTime:
        appendJsonString(out, canonicalTimestamp(value.toDateTime()));
        return;
    case QMetaType::QVariantMap:
        appendMap(out, value.toMap());
        return;
    case QMetaType::QVariantHash: {
        const QVariantHash hash = value.toHash();
        QVariantMap map;
        for (auto it = hash.cbegin(); it != hash.cend(); ++it)
            map.insert(it.key(), it.value());
        appendMap(out, map);
        return;
    }
    case QMetaType::QVariantList:
        appendList(out, value.toList());
        return;
    case QMetaType::QStringList:
        appendArray(out, value.toStringList(), [](QByteArray& into, const QString& item) { appendJsonString(into, item); });
        return;
    case QMetaType::QJsonValue:
    case QMetaType::QJsonObject:
    case QMetaType::QJsonArray:
    case QMetaType::QJsonDocument:
        appendJson(out, value.toJsonValue().toVariant());
        return;
    default:
        break;
    }
    if (QMetaType::canView(value.metaType(), QMetaType::fromType<QAssociativeIterable>())) {
        QVariantMap map;
        const QAssociativeIterable entries = value.value<QAssociativeIterable>();
        for (auto it = entries.begin(); it != entries.end(); ++it)
            map.insert(it.key().toString(), it.value());
        appendMap(out, map);
        return;
    }
    if (QMetaType::canView(value.metaType(), QMetaType::fromType<QSequentialIterable>())) {
        out += '[';
        bool first = true;
        for (const QVariant& item : value.value<QSequentialIterable>()) {
            if (!first)
                out += ',';
            first = false;
            appendJson(out, item);
        }
        out += ']';
        return;
    }
    // What the store would make of it: its text.
    appendJsonString(out, value.toString());
}

void appendJson(QByteArray& out, const Row& row) { appendMap(out, row); }

void appendJson(QByteArray& out, const Rows& rows)
{
    appendArray(out, rows, [](QByteArray& into, const Row& row) { appendMap(into, row); });
}

QByteArray toJson(const QVariant& value)
{
    QByteArray out;
    appendJson(out, value);
    return out;
}

QVariant fromJsonValue(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return {};
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::Double:
        // Integers written without a fraction come back as qint64.
        return value.toVariant();
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Array: {
        const QJsonArray array = value.toArray();
        QVariantList list;
        list.reserve(array.size());
        for (const QJsonValue& item : array)
            list.append(fromJsonValue(item));
        return list;
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        QVariantMap map;
        for (auto it = object.constBegin(); it != object.constEnd(); ++it)
            map.insert(it.key(), fromJsonValue(it.value()));
        return map;
    }
    }
    return {};
}

namespace {

// Qt's JSON reader keeps 100.0 as the integer 100; a value must come back
// with the type it was sent with, so numbers are read here: with a
// fraction or an exponent a double, without one an integer.
class JsonReader {
public:
    explicit JsonReader(const QByteArray& text, qint64 maximumValues = std::numeric_limits<qint64>::max())
        : m_at(text.constData())
        , m_end(text.constData() + text.size())
        , m_valuesLeft(maximumValues)
        , m_maximumValues(maximumValues)
    {
    }

    qint64 valuesRead() const { return m_maximumValues - m_valuesLeft; }

    QVariant document()
    {
        QVariant value = read(0);
        skipSpace();
        if (m_at != m_end)
            fail();
        return value;
    }

    // A query's answer, {"rows": [...]}, its rows laid out as a table;
    // nullopt when they are not all objects with the same keys in order.
    // Throws when there are no rows, or they are not a list.
    std::optional<RowTable> answerTable()
    {
        RowTable table;
        bool hasRows = false;
        skipSpace();
        if (m_at == m_end || *m_at++ != '{')
            fail();
        if (!closesAtOnce('}')) {
            Key* previous = nullptr;
            for (;;) {
                Key& key = memberKey(previous);
                if (key.name == QLatin1String("rows")) {
                    hasRows = true;
                    if (!rowsInto(table))
                        return std::nullopt;
                } else {
                    read(1);
                }
                if (!nextMember('}'))
                    break;
            }
        }
        skipSpace();
        if (m_at != m_end)
            fail();
        if (!hasRows)
            throw malformed(QStringLiteral("an answer needs its rows"));
        return table;
    }

private:
    // Right after an opening mark: true, and past it, when the closing one
    // follows.
    bool closesAtOnce(char close)
    {
        skipSpace();
        if (m_at != m_end && *m_at == close) {
            ++m_at;
            return true;
        }
        return false;
    }

    // After a member or an item: true when another follows.
    bool nextMember(char close)
    {
        skipSpace();
        if (m_at == m_end)
            fail();
        if (*m_at == ',') {
            ++m_at;
            return true;
        }
        if (*m_at++ != close)
            fail();
        return false;
    }

    bool rowsInto(RowTable& table)
    {
        table = RowTable();
        skipSpace();
        if (m_at == m_end || *m_at != '[')
            throw malformed(QStringLiteral("an answer's rows must be a list"));
        ++m_at;
        if (closesAtOnce(']'))
            return true;
        // The first row names the columns.
        std::vector<Key*> columns;
        do {
            skipSpace();
            if (m_at == m_end || *m_at != '{')
                return false;
            ++m_at;
            const bool learn = table.rowCount == 0;
            size_t index = 0;
            if (!closesAtOnce('}')) {
                Key* previous = nullptr;
                do {
                    Key& key = memberKey(previous);
                    if (learn) {
                        columns.push_back(&key);
                    } else if (index >= columns.size() || columns[index] != &key) {
                        return false;
                    }
                    ++index;
                    table.values.append(memberValue(key, 1));
                } while (nextMember('}'));
            }
            if (index != columns.size())
                return false;
            ++table.rowCount;
        } while (nextMember(']'));
        // The columns in key order, as a row's map holds them: embedded
        // rows come after their parent's own columns.
        std::vector<size_t> order(columns.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return columns[a]->name < columns[b]->name; });
        for (size_t i = 1; i < order.size(); ++i) {
            if (!(columns[order[i - 1]]->name < columns[order[i]]->name))
                return false; // a key given twice
        }
        for (const size_t column : order)
            table.columns.append(columns[column]->name);
        if (!std::is_sorted(order.begin(), order.end())) {
            QVariantList values;
            values.reserve(table.values.size());
            for (qsizetype row = 0; row < table.rowCount; ++row) {
                for (const size_t column : order)
                    values.append(std::move(table.values[row * qsizetype(order.size()) + qsizetype(column)]));
            }
            table.values = std::move(values);
        }
        return true;
    }

    // Every value read takes memory: a body of a few bytes for each is held
    // to a number of them.
    void countValue()
    {
        if (--m_valuesLeft < 0)
            throw BackendError(QStringLiteral("The request body holds more than %1 values.").arg(QLocale(QLocale::English).toString(m_maximumValues)),
                               QString::fromLatin1(errorcode::badRequest));
    }

    [[noreturn]] static void fail()
    {
        throw BackendError(QStringLiteral("The request body is not valid JSON."), QString::fromLatin1(errorcode::badRequest));
    }

    void skipSpace()
    {
        // The server writes no space: most calls find none.
        if (m_at != m_end && static_cast<unsigned char>(*m_at) > ' ')
            return;
        while (m_at != m_end && (*m_at == ' ' || *m_at == '\t' || *m_at == '\n' || *m_at == '\r'))
            ++m_at;
    }

    bool take(const char* word)
    {
        const qsizetype length = qstrlen(word);
        if (m_end - m_at < length || std::memcmp(m_at, word, size_t(length)) != 0)
            return false;
        m_at += length;
        return true;
    }

    QVariant read(int depth)
    {
        // Deep nesting is refused rather than allowed to exhaust the stack.
        if (depth > 256)
            fail();
        countValue();
        skipSpace();
        if (m_at == m_end)
            fail();
        switch (*m_at) {
        case '{': {
            ++m_at;
            if (closesAtOnce('}'))
                return QVariantMap();
            // The members wait on one stack shared by all objects; an
            // object within a value takes its own above them and gives
            // them back before this one goes on.
            const size_t start = m_members.size();
            Key* previous = nullptr;
            Key* key = &memberKey(previous);
            Shape* likely = key->shape;
            if (likely) {
                QVariantMap map;
                const Alike alike = readAlike(*likely, key, previous, depth, map);
                if (alike == Alike::Whole)
                    return map;
                if (alike == Alike::Ended)
                    return objectFromMembers(start);
            }
            for (;;) {
                QVariant value = memberValue(*key, depth);
                m_members.emplace_back(key, std::move(value));
                if (!nextMember('}'))
                    break;
                const size_t index = m_members.size() - start;
                key = &memberKey(previous, likely && index < likely->keys.size() ? likely->keys[index] : nullptr);
            }
            return objectFromMembers(start);
        }
        case '[': {
            ++m_at;
            QVariantList list;
            if (closesAtOnce(']'))
                return list;
            do {
                list.append(read(depth + 1));
            } while (nextMember(']'));
            return list;
        }
        case '"':
            return string();
        case 't':
            if (take("true"))
                return true;
            fail();
        case 'f':
            if (take("false"))
                return false;
            fail();
        case 'n':
            if (take("null"))
                return {};
            fail();
        default:
            return number();
        }
    }

    QVariant number()
    {
        const char* start = m_at;
        bool fraction = false;
        if (m_at != m_end && *m_at == '-')
            ++m_at;
        const char* digits = m_at;
        while (m_at != m_end && *m_at >= '0' && *m_at <= '9')
            ++m_at;
        if (m_at == digits)
            fail();
        if (m_at != m_end && *m_at == '.') {
            fraction = true;
            const char* after = ++m_at;
            while (m_at != m_end && *m_at >= '0' && *m_at <= '9')
                ++m_at;
            if (m_at == after)
                fail();
        }
        if (m_at != m_end && (*m_at == 'e' || *m_at == 'E')) {
            fraction = true;
            ++m_at;
            if (m_at != m_end && (*m_at == '+' || *m_at == '-'))
                ++m_at;
            const char* after = m_at;
            while (m_at != m_end && *m_at >= '0' && *m_at <= '9')
                ++m_at;
            if (m_at == after)
                fail();
        }
        // Read in place, without a copy of the digits. A whole number too
        // large for 64 bits reads as a double.
        if (!fraction) {
            qint64 whole = 0;
            const auto read = std::from_chars(start, m_at, whole);
            if (read.ec == std::errc() && read.ptr == m_at)
                return whole;
        }
        if (const std::optional<double> decimal = shortDecimal(start, m_at))
            return *decimal;
        double value = 0;
        const auto read = std::from_chars(start, m_at, value);
        if (read.ec != std::errc() || read.ptr != m_at)
            fail();
        return value;
    }

    struct Shape;

    struct Key {
        QString name;
        bool hasLast = false;
        std::string_view lastText {}; // within the text read
        QVariant lastValue {};
        std::string_view raw {}; // its text without escapes, else empty
        Key* next = nullptr;      // the key that followed it last
        Shape* shape = nullptr;   // of the last object it began
    };

    // The keys of objects that come alike (the rows of an answer): the
    // map of their keys is made once, and each such object is a copy of
    // it, which links the tree as it stands instead of comparing and
    // balancing at every key.
    struct Shape {
        std::vector<Key*> keys;     // in the order they come
        std::vector<size_t> member; // for each key in the map's order, its place in keys
        QVariantMap blank;          // the keys, each with a null value
        // The last whole object of these keys, with its values, and each
        // value's text in it (empty for a map or a list): an object starts
        // as a copy of it, and a value whose text comes again is in place.
        QVariantMap last;
        std::vector<std::string_view> lastText;
        // An object of these keys within one of them neither uses nor
        // changes the last one, which the outer one is being read against.
        bool reading = false;
    };

    QVariantMap objectFromMembers(size_t start)
    {
        QVariantMap map = objectOf(start);
        m_members.erase(m_members.begin() + qsizetype(start), m_members.end());
        return map;
    }

    enum class Alike {
        Whole, // the object had the shape's keys: map holds it
        Ended, // it ended early: its members wait on the stack
        Other, // another key came (key, its value unread): the members
               // before it wait on the stack
    };

    // An object whose first key (key, read) began shape before: its values
    // go straight into their places in a copy of the shape's last object,
    // as long as the keys come as they came then.
    Alike readAlike(Shape& shape, Key*& key, Key*& previous, int depth, QVariantMap& map)
    {
        const size_t count = shape.keys.size();
        const bool own = !shape.reading;
        shape.reading = true;
        const bool fromLast = own && !shape.last.isEmpty();
        map = fromLast ? shape.last : shape.blank;
        const size_t base = m_places.size();
        m_places.resize(base + count);
        size_t at = 0;
        for (auto it = map.begin(); it != map.end(); ++it)
            m_places[base + shape.member[at++]] = &it.value();
        size_t index = 0;
        Alike alike = Alike::Whole;
        for (;;) {
            skipSpace();
            if (fromLast && sameTextAgain(shape.lastText[index])) {
                m_at += shape.lastText[index].size();
            } else {
                const char* start = m_at;
                // Places are taken by index: a value within may grow m_places.
                QVariant value = memberValue(*key, depth);
                *m_places[base + index] = std::move(value);
                if (own)
                    shape.lastText[index] = *start != '{' && *start != '[' ? std::string_view(start, size_t(m_at - start))
                                                                          : std::string_view();
            }
            ++index;
            if (!nextMember('}')) {
                alike = index == count ? Alike::Whole : Alike::Ended;
                break;
            }
            key = &memberKey(previous, index < count ? shape.keys[index] : nullptr);
            if (index == count || key != shape.keys[index]) {
                alike = Alike::Other;
                break;
            }
        }
        if (alike != Alike::Whole) {
            for (size_t i = 0; i < index; ++i)
                m_members.emplace_back(shape.keys[i], std::move(*m_places[base + i]));
        }
        if (own) {
            shape.last = alike == Alike::Whole ? map : QVariantMap();
            shape.reading = false;
        }
        m_places.resize(base);
        return alike;
    }

    // Whether the value at m_at is written as text was, whole: the same
    // bytes, then what may follow a value.
    bool sameTextAgain(std::string_view text) const
    {
        const size_t size = text.size();
        if (size == 0 || size_t(m_end - m_at) <= size || std::memcmp(m_at, text.data(), size) != 0)
            return false;
        const char next = m_at[size];
        return next == ',' || next == '}' || next == ']' || next == ' ' || next == '\t' || next == '\n' || next == '\r';
    }

    // The object whose members are m_members from start.
    QVariantMap objectOf(size_t start)
    {
        const auto first = m_members.cbegin() + qsizetype(start);
        const size_t count = m_members.size() - start;
        const Shape* shape = first->first->shape;
        const auto sameKey = [](const std::pair<Key*, QVariant>& member, const Key* key) { return member.first == key; };
        if (shape && shape->keys.size() == count && std::equal(first, m_members.cend(), shape->keys.cbegin(), sameKey)) {
            QVariantMap map = shape->blank;
            size_t at = 0;
            for (auto it = map.begin(); it != map.end(); ++it)
                it.value() = std::move(m_members[start + shape->member[at++]].second);
            return map;
        }
        // A key that comes in order goes in at the end after one
        // comparison, where the QVariantMap's own insert makes three. A
        // repeated key keeps its last value, as that insert does.
        std::map<QString, QVariant> members;
        for (auto it = m_members.begin() + qsizetype(start); it != m_members.end(); ++it)
            members.insert_or_assign(members.end(), it->first->name, std::move(it->second));
        if (members.size() == count && m_shapes.size() < maximumShapes
            && std::all_of(first, m_members.cend(), [](const auto& member) { return !member.first->raw.empty(); }))
            first->first->shape = newShape(start, members);
        return QVariantMap(std::move(members));
    }

    Shape* newShape(size_t start, const std::map<QString, QVariant>& members)
    {
        auto shape = std::make_unique<Shape>();
        std::map<QString, QVariant> blank;
        for (auto it = m_members.cbegin() + qsizetype(start); it != m_members.cend(); ++it)
            shape->keys.push_back(it->first);
        for (const auto& [name, value] : members) {
            blank.emplace_hint(blank.end(), name, QVariant());
            const auto key = std::find_if(shape->keys.cbegin(), shape->keys.cend(), [&](const Key* known) { return known->name == name; });
            shape->member.push_back(size_t(key - shape->keys.cbegin()));
        }
        shape->blank = QVariantMap(std::move(blank));
        shape->lastText.resize(shape->keys.size());
        m_shapes.push_back(std::move(shape));
        return m_shapes.back().get();
    }

    // The closing quote of a string without escapes from start, or null.
    const char* plainStringEnd(const char* start) const
    {
        const char* at = start;
        if constexpr (std::endian::native == std::endian::little) {
            // Eight bytes at a time up to the first that may end the
            // string or need an escape; the bytes below check it.
            constexpr std::uint64_t ones = 0x0101010101010101u;
            constexpr std::uint64_t highs = 0x8080808080808080u;
            while (m_end - at >= 8) {
                std::uint64_t word;
                std::memcpy(&word, at, 8);
                const std::uint64_t quote = word ^ (ones * '"');
                const std::uint64_t backslash = word ^ (ones * '\\');
                const std::uint64_t marks =
                    ((quote - ones) & ~quote) | ((backslash - ones) & ~backslash) | ((word - ones * 0x20) & ~word);
                if (const std::uint64_t found = marks & highs) {
                    at += std::countr_zero(found) / 8;
                    break;
                }
                at += 8;
            }
        }
        for (; at != m_end; ++at) {
            const unsigned char c = static_cast<unsigned char>(*at);
            if (c == '"')
                return at;
            if (c == '\\' || c < 0x20)
                return nullptr;
        }
        return nullptr;
    }

    Key& key()
    {
        const char* start = m_at + 1;
        if (const char* end = plainStringEnd(start)) {
            const QByteArrayView raw(start, end - start);
            auto found = m_keys.find(raw);
            if (found != m_keys.end()) {
                m_at = end + 1;
                return *found.value();
            }
            QString name = string();
            m_keyStore.push_back(std::make_unique<Key>(Key{std::move(name)}));
            m_keyStore.back()->raw = std::string_view(start, size_t(end - start));
            m_keys.insert(raw, m_keyStore.back().get());
            return *m_keyStore.back();
        }
        m_keyStore.push_back(std::make_unique<Key>(Key{string()}));
        return *m_keyStore.back();
    }

    // A member's key and the colon after it; previous is the key before
    // it in its object (null for the first), and becomes this one. Objects
    // of a list mostly have the same keys in the same order, so the key
    // that followed the previous one last time is tried before the hash.
    Key& memberKey(Key*& previous, Key* likely = nullptr)
    {
        skipSpace();
        if (m_at == m_end || *m_at != '"')
            fail();
        Key* key = nullptr;
        if (Key* expected = likely ? likely : previous ? previous->next : nullptr; expected && !expected->raw.empty()) {
            const qsizetype size = qsizetype(expected->raw.size());
            if (m_end - m_at > size + 1 && m_at[size + 1] == '"' && std::memcmp(m_at + 1, expected->raw.data(), size_t(size)) == 0) {
                key = expected;
                m_at += size + 2;
            }
        }
        if (!key)
            key = &this->key();
        if (previous)
            previous->next = key;
        previous = key;
        skipSpace();
        if (m_at == m_end || *m_at++ != ':')
            fail();
        return *key;
    }

    // Rows repeat keys and often their texts (a restaurant's id): each is
    // made once and shared.
    QVariant memberValue(Key& key, int depth)
    {
        skipSpace();
        if (m_at == m_end || *m_at != '"')
            return read(depth + 1);
        countValue();
        const char* start = m_at + 1;
        // The last text had neither escapes nor a closing quote inside, so
        // the same bytes and a quote after them are the same text.
        if (const size_t size = key.lastText.size(); key.hasLast && size_t(m_end - start) > size && start[size] == '"'
                                                      && std::memcmp(start, key.lastText.data(), size) == 0) {
            m_at = start + size + 1;
            return key.lastValue;
        }
        const char* end = plainStringEnd(start);
        QVariant value = end ? plainString(end) : string();
        if (end) {
            key.hasLast = true;
            key.lastText = std::string_view(start, size_t(end - start));
            key.lastValue = value;
        }
        return value;
    }

    // The string at m_at, whose closing quote is end and which has no
    // escapes.
    QString plainString(const char* end)
    {
        QString text = QString::fromUtf8(m_at + 1, end - m_at - 1);
        m_at = end + 1;
        return text;
    }

    QString string()
    {
        if (const char* end = plainStringEnd(m_at + 1))
            return plainString(end);
        ++m_at; // the opening quote
        QByteArray plain;
        QString text;
        const auto flush = [&] {
            text += QString::fromUtf8(plain);
            plain.clear();
        };
        while (m_at != m_end) {
            const char c = *m_at++;
            if (c == '"') {
                flush();
                return text;
            }
            if (static_cast<unsigned char>(c) < 0x20)
                fail();
            if (c != '\\') {
                plain += c;
                continue;
            }
            if (m_at == m_end)
                fail();
            switch (*m_at++) {
            case '"': plain += '"'; break;
            case '\\': plain += '\\'; break;
            case '/': plain += '/'; break;
            case 'b': plain += '\b'; break;
            case 'f': plain += '\f'; break;
            case 'n': plain += '\n'; break;
            case 'r': plain += '\r'; break;
            case 't': plain += '\t'; break;
            case 'u': {
                flush();
                char16_t unit = hex4();
                if (QChar::isHighSurrogate(unit) && m_end - m_at >= 6 && m_at[0] == '\\' && m_at[1] == 'u') {
                    m_at += 2;
                    const char16_t low = hex4();
                    if (QChar::isLowSurrogate(low)) {
                        text += QChar(unit);
                        unit = low;
                    } else {
                        text += QChar(QChar::ReplacementCharacter);
                        unit = low;
                    }
                }
                text += QChar(unit);
                break;
            }
            default:
                fail();
            }
        }
        fail();
    }

    char16_t hex4()
    {
        if (m_end - m_at < 4)
            fail();
        char16_t unit = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = *m_at++;
            unit <<= 4;
            if (c >= '0' && c <= '9')
                unit |= char16_t(c - '0');
            else if (c >= 'a' && c <= 'f')
                unit |= char16_t(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                unit |= char16_t(c - 'A' + 10);
            else
                fail();
        }
        return unit;
    }

    const char* m_at;
    const char* m_end;
    qint64 m_valuesLeft;
    qint64 m_maximumValues;
    QHash<QByteArrayView, Key*> m_keys;
    std::vector<std::unique_ptr<Key>> m_keyStore;
    std::vector<std::pair<Key*, QVariant>> m_members;
    std::vector<QVariant*> m_places; // of objects read into their shape's map
    // Objects of ever new keys make no more shapes past this many.
    static constexpr size_t maximumShapes = 64;
    std::vector<std::unique_ptr<Shape>> m_shapes;
};

} // namespace

QVariant fromJson(const QByteArray& text)
{
    return JsonReader(text).document();
}

Rows rowsOfAnswer(const QByteArray& answer)
{
    const QVariant rows = objectFromJson(answer).value(QStringLiteral("rows"));
    if (rows.typeId() != QMetaType::QVariantList)
        throw malformed(QStringLiteral("an answer's rows must be a list"));
    const QVariantList& list = *static_cast<const QVariantList*>(rows.constData());
    Rows out;
    out.reserve(list.size());
    for (const QVariant& row : list) {
        if (row.typeId() != QMetaType::QVariantMap)
            throw malformed(QStringLiteral("an answer's rows must be objects"));
        out.append(*static_cast<const QVariantMap*>(row.constData()));
    }
    return out;
}

RowTable rowTableOf(const QByteArray& answer)
{
    if (std::optional<RowTable> table = JsonReader(answer).answerTable())
        return std::move(*table);
    return RowTable::fromRows(rowsOfAnswer(answer));
}

QVariantMap objectFromJson(const QByteArray& text, qint64 maximumValues, qint64* valuesRead)
{
    JsonReader reader(text, maximumValues);
    const QVariant value = reader.document();
    if (valuesRead)
        *valuesRead = reader.valuesRead();
    if (value.typeId() != QMetaType::QVariantMap)
        throw malformed(QStringLiteral("the body must be a JSON object"));
    return value.toMap();
}

QByteArray encodeQuery(const QueryRequest& request)
{
    QVariantList filters;
    for (const QueryFilter& filter : request.filters) {
        QVariantMap entry{{QStringLiteral("op"), QLatin1String(nameOf(filterOps, filter.op))},
                          {QStringLiteral("column"), filter.column},
                          {QStringLiteral("value"), filter.value}};
        if (!filter.jsonKey.isEmpty())
            entry.insert(QStringLiteral("key"), filter.jsonKey);
        filters.append(entry);
    }
    QVariantList orders;
    for (const QueryOrder& order : request.orders) {
        QVariantMap entry{{QStringLiteral("column"), order.column}, {QStringLiteral("ascending"), order.ascending}};
        if (order.nullsFirst)
            entry.insert(QStringLiteral("nullsFirst"), *order.nullsFirst);
        orders.append(entry);
    }
    QVariantMap body{{QStringLiteral("kind"), QLatin1String(nameOf(queryKinds, request.kind))},
                     {QStringLiteral("table"), request.table},
                     {QStringLiteral("columns"), request.columns},
                     {QStringLiteral("filters"), filters},
                     {QStringLiteral("orders"), orders},
                     {QStringLiteral("offset"), request.offset}};
    if (request.limit)
        body.insert(QStringLiteral("limit"), *request.limit);
    if (!request.onConflict.isEmpty())
        body.insert(QStringLiteral("onConflict"), request.onConflict);
    if (!request.patch.isEmpty())
        body.insert(QStringLiteral("patch"), request.patch);
    QByteArray out;
    out.reserve(256);
    // The rows go in last, written straight from the request.
    appendMap(out, body);
    if (!request.rows.isEmpty()) {
        out.chop(1);
        out += ",\"rows\":";
        appendJson(out, request.rows);
        out += '}';
    }
    return out;
}

QueryRequest decodeQuery(const QVariantMap& body)
{
    QueryRequest request;
    const std::optional<QueryRequest::Kind> kind = valueOf(queryKinds, textField(body, "kind", QStringLiteral("a query"), true));
    if (!kind)
        throw malformed(QStringLiteral("unknown query kind \"%1\"").arg(body.value(QStringLiteral("kind")).toString()));
    request.kind = *kind;
    request.table = textField(body, "table", QStringLiteral("a query"), true);
    if (request.table.isEmpty())
        throw malformed(QStringLiteral("a query needs a table"));
    if (body.contains(QStringLiteral("columns")))
        request.columns = textField(body, "columns", QStringLiteral("a query"));
    for (const QVariant& item : listField(body, "filters")) {
        const QVariantMap entry = mapOf(item, QStringLiteral("a filter"));
        const std::optional<QueryFilter::Op> op = valueOf(filterOps, textField(entry, "op", QStringLiteral("a filter"), true));
        if (!op)
            throw malformed(QStringLiteral("unknown filter \"%1\"").arg(entry.value(QStringLiteral("op")).toString()));
        QueryFilter filter;
        filter.op = *op;
        filter.column = textField(entry, "column", QStringLiteral("a filter"), true);
        filter.value = entry.value(QStringLiteral("value"));
        filter.jsonKey = textField(entry, "key", QStringLiteral("a filter"));
        if (filter.op == QueryFilter::Op::In && filter.value.typeId() != QMetaType::QVariantList)
            throw malformed(QStringLiteral("an \"in\" filter needs a list"));
        request.filters.append(filter);
    }
    for (const QVariant& item : listField(body, "orders")) {
        const QVariantMap entry = mapOf(item, QStringLiteral("an order"));
        QueryOrder order;
        order.column = textField(entry, "column", QStringLiteral("an order"), true);
        const QVariant ascending = entry.value(QStringLiteral("ascending"), true);
        const QVariant nullsFirst = entry.value(QStringLiteral("nullsFirst"));
        if (ascending.typeId() != QMetaType::Bool || (nullsFirst.isValid() && nullsFirst.typeId() != QMetaType::Bool))
            throw malformed(QStringLiteral("an order's directions must be true or false"));
        order.ascending = ascending.toBool();
        if (nullsFirst.isValid())
            order.nullsFirst = nullsFirst.toBool();
        request.orders.append(order);
    }
    if (body.contains(QStringLiteral("limit")))
        request.limit = wholeField(body, "limit", 0);
    request.offset = wholeField(body, "offset", 0);
    for (const QVariant& item : listField(body, "rows"))
        request.rows.append(mapOf(item, QStringLiteral("a row")));
    if (body.contains(QStringLiteral("patch")))
        request.patch = mapOf(body.value(QStringLiteral("patch")), QStringLiteral("the patch"));
    request.onConflict = textField(body, "onConflict", QStringLiteral("a query"));
    return request;
}

Rows rowsOf(const QVariant& value)
{
    Rows rows;
    const QVariantList list = value.toList();
    rows.reserve(list.size());
    for (const QVariant& item : list)
        rows.append(item.toMap());
    return rows;
}

QByteArray encodeError(const BackendError& error)
{
    return toJson(QVariantMap{{QStringLiteral("message"), error.message()}, {QStringLiteral("code"), error.code()}});
}

QByteArray encodeError(const FunctionError& error)
{
    return toJson(QVariantMap{{QStringLiteral("message"), error.message()},
                              {QStringLiteral("code"), error.code()},
                              {QStringLiteral("functionStatus"), error.status()},
                              {QStringLiteral("functionBody"), error.body()}});
}

void throwDecodedError(const QVariantMap& body, const QString& fallback)
{
    const QString message = body.value(QStringLiteral("message")).toString();
    const QString code = body.value(QStringLiteral("code")).toString();
    if (body.contains(QStringLiteral("functionStatus")))
        throw FunctionError(int(body.value(QStringLiteral("functionStatus")).toLongLong()),
                            body.value(QStringLiteral("functionBody")), message.isEmpty() ? fallback : message);
    throw BackendError(message.isEmpty() ? fallback : message, code);
}

QVariantMap sessionToMap(const Session& session)
{
    return {{QStringLiteral("access_token"), session.accessToken},
            {QStringLiteral("refresh_token"), session.refreshToken},
            {QStringLiteral("user"),
             QVariantMap{{QStringLiteral("id"), session.user.id},
                         {QStringLiteral("email"), session.user.email},
                         {QStringLiteral("user_metadata"), session.user.userMetadata}}}};
}

Session sessionFromMap(const QVariantMap& map)
{
    Session session;
    session.accessToken = map.value(QStringLiteral("access_token")).toString();
    session.refreshToken = map.value(QStringLiteral("refresh_token")).toString();
    const QVariantMap user = map.value(QStringLiteral("user")).toMap();
    session.user.id = user.value(QStringLiteral("id")).toString();
    session.user.email = user.value(QStringLiteral("email")).toString();
    session.user.userMetadata = user.value(QStringLiteral("user_metadata")).toMap();
    return session;
}

QByteArray encodeChange(const ChangeEvent& change)
{
    QByteArray out;
    out += "\"event\":";
    appendJsonString(out, change.event);
    out += ",\"table\":";
    appendJsonString(out, change.table);
    out += ",\"new\":";
    appendMap(out, change.newRow);
    out += ",\"old\":";
    appendMap(out, change.oldRow);
    return out;
}

ChangeEvent changeFromMap(const QVariantMap& map)
{
    ChangeEvent change;
    change.event = map.value(QStringLiteral("event")).toString();
    change.table = map.value(QStringLiteral("table")).toString();
    change.newRow = map.value(QStringLiteral("new")).toMap();
    change.oldRow = map.value(QStringLiteral("old")).toMap();
    return change;
}

} // namespace kobu::wire
