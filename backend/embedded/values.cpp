/*
 * Converts values between the QVariants the program works with and the forms the SQLite store
 * keeps, by the kind of the column. storeValue is the way in: it checks and converts, and throws a
 * BackendError for what the column cannot take. readValue is the way out and throws nothing
 * itself. Small plain maps and lists take a shortcut past Qt's JSON classes, for which
 * appendPlainJson, plainJsonForm and withLongNumbers must agree on which values count as plain.
 * Timestamps meet in canonicalTimestamp, whose fixed-width UTC text sorts in the order of time.
 */
#include "backend/embedded/values.h"

#include "backend/client/types.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace kobu {

namespace {

// Never returns, which storeValue relies on: its boolean case ends in this call with no break
// after it. A map or a list has no text form, so the message shows it as empty quotes.
[[noreturn]] void invalid(const char* typeName, const QString& column, const QVariant& value)
{
    throw BackendError(QStringLiteral("invalid input syntax for type %1 (column %2): \"%3\"")
                           .arg(QString::fromLatin1(typeName), column, value.toString()),
                       QString::fromLatin1(errorcode::invalidValue));
}

bool isNullValue(const QVariant& value)
{
    // In Qt 6 a variant holding a null QString is not itself null, so such a text counts as a
    // value here, not as NULL.
    return !value.isValid() || value.isNull() || value.typeId() == QMetaType::Nullptr;
}

QJsonValue toJsonValue(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QJsonValue:
        return value.value<QJsonValue>();
    case QMetaType::QJsonObject:
        return value.value<QJsonObject>();
    case QMetaType::QJsonArray:
        return value.value<QJsonArray>();
    case QMetaType::QJsonDocument: {
        const QJsonDocument doc = value.value<QJsonDocument>();
        // A document that holds neither an array nor an object comes out as an empty object.
        return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
    }
    default:
        return QJsonValue::fromVariant(value);
    }
}

// Text that Qt's JSON writer copies as it is, quotes around it.
bool plainJsonText(const QString& text)
{
    // Quotes, backslashes, control characters and everything beyond ASCII are left out, since
    // those may need escaping. An empty text passes.
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u' ' || u == u'-'
              || u == u'_' || u == u'.' || u == u':' || u == u'@'))
            return false;
    }
    return true;
}

// The usual small maps and lists of the store's own entries (texts of
// letters and digits, whole numbers, booleans) written as Qt's compact JSON
// writes them, without building its document; false for anything else,
// which Qt writes.
bool appendPlainJson(const QVariant& value, QString& out)
{
    // On false, out may already hold the start of the value, so the caller has to throw it away;
    // jsonText does so by starting again with other text. A map of a = 1 and b = [true] comes out
    // as {"a":1,"b":[true]}. Doubles, nulls and unsigned numbers are not plain and end in the
    // default case.
    switch (value.typeId()) {
    case QMetaType::QString: {
        const QString& text = *static_cast<const QString*>(value.constData());
        if (!plainJsonText(text))
            return false;
        out.append(QLatin1Char('"'));
        out.append(text);
        out.append(QLatin1Char('"'));
        return true;
    }
    case QMetaType::Int:
    case QMetaType::LongLong:
        out.append(QString::number(value.toLongLong()));
        return true;
    case QMetaType::Bool:
        out.append(value.toBool() ? QLatin1String("true") : QLatin1String("false"));
        return true;
    case QMetaType::QVariantMap: {
        const QVariantMap& map = *static_cast<const QVariantMap*>(value.constData());
        out.append(QLatin1Char('{'));
        // QVariantMap goes through its keys in sorted order, the order in which QJsonObject keeps
        // them too.
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            if (!plainJsonText(it.key()))
                return false;
            if (it != map.cbegin())
                out.append(QLatin1Char(','));
            out.append(QLatin1Char('"'));
            out.append(it.key());
            out.append(QLatin1String("\":"));
            if (!appendPlainJson(it.value(), out))
                return false;
        }
        out.append(QLatin1Char('}'));
        return true;
    }
    case QMetaType::QVariantList: {
        const QVariantList& list = *static_cast<const QVariantList*>(value.constData());
        out.append(QLatin1Char('['));
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (i > 0)
                out.append(QLatin1Char(','));
            if (!appendPlainJson(list.at(i), out))
                return false;
        }
        out.append(QLatin1Char(']'));
        return true;
    }
    default:
        return false;
    }
}

// Whether appendPlainJson writes the value: -1 not, 0 with every whole
// number a qint64 already, 1 with some an int.
int plainJsonForm(const QVariant& value)
{
    // Has to accept exactly what appendPlainJson accepts: a type added to one belongs in the other
    // as well.
    switch (value.typeId()) {
    case QMetaType::QString:
        return plainJsonText(*static_cast<const QString*>(value.constData())) ? 0 : -1;
    case QMetaType::LongLong:
    case QMetaType::Bool:
        return 0;
    case QMetaType::Int:
        return 1;
    case QMetaType::QVariantMap: {
        int form = 0;
        const QVariantMap& map = *static_cast<const QVariantMap*>(value.constData());
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            const int inner = plainJsonText(it.key()) ? plainJsonForm(it.value()) : -1;
            if (inner < 0)
                return -1;
            // The larger form wins, so a single int anywhere marks the whole value: a text (0)
            // beside an int (1) gives 1. The -1 has to return before this, or max would hide it.
            // An empty map or list stays 0.
            form = std::max(form, inner);
        }
        return form;
    }
    case QMetaType::QVariantList: {
        int form = 0;
        for (const QVariant& item : *static_cast<const QVariantList*>(value.constData())) {
            const int inner = plainJsonForm(item);
            if (inner < 0)
                return -1;
            form = std::max(form, inner);
        }
        return form;
    }
    default:
        return -1;
    }
}

// A plain value with its whole numbers as qint64, as JSON reads them.
QVariant withLongNumbers(const QVariant& value)
{
    // Copies the containers and changes only the ints. plainJsonAsRead calls it just for form 1; a
    // value of form 0 needs no copy.
    switch (value.typeId()) {
    case QMetaType::Int:
        return qint64(value.toInt());
    case QMetaType::QVariantMap: {
        QVariantMap read;
        const QVariantMap& map = *static_cast<const QVariantMap*>(value.constData());
        // The keys arrive sorted, so inserting with the end as hint spares a search for each.
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            read.insert(read.cend(), it.key(), withLongNumbers(it.value()));
        return read;
    }
    case QMetaType::QVariantList: {
        QVariantList read;
        for (const QVariant& item : *static_cast<const QVariantList*>(value.constData()))
            read.append(withLongNumbers(item));
        return read;
    }
    default:
        return value;
    }
}

// Qt's JSON writes an infinity or a NaN inside a list or a map as null:
// another value than the one given, so such a value is refused instead.
bool holdsNonFinite(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        // Goes down through lists, maps and hashes, so an infinity at any depth of them is found.
        return !std::isfinite(value.toDouble());
    case QMetaType::QVariantList:
        return std::any_of(static_cast<const QVariantList*>(value.constData())->cbegin(),
                           static_cast<const QVariantList*>(value.constData())->cend(), holdsNonFinite);
    case QMetaType::QVariantMap:
        return std::any_of(static_cast<const QVariantMap*>(value.constData())->cbegin(),
                           static_cast<const QVariantMap*>(value.constData())->cend(), holdsNonFinite);
    case QMetaType::QVariantHash:
        return std::any_of(static_cast<const QVariantHash*>(value.constData())->cbegin(),
                           static_cast<const QVariantHash*>(value.constData())->cend(), holdsNonFinite);
    default:
        return false;
    }
}

// Whether JSON text escapes U+0000 ("\u0000" after an odd run of
// backslashes): PostgreSQL's JSON refuses it where SQLite keeps it.
bool escapesNullCharacter(const QString& json)
{
    static const QString escape = QStringLiteral("u0000");
    for (qsizetype at = json.indexOf(escape); at >= 0; at = json.indexOf(escape, at + 1)) {
        qsizetype slashes = 0;
        // The test on the index comes first, so a match at the start of the text never reads
        // before it.
        while (at - slashes - 1 >= 0 && json.at(at - slashes - 1) == QLatin1Char('\\'))
            ++slashes;
        if (slashes % 2 == 1)
            return true;
    }
    return false;
}

QString checkedJsonText(QString text)
{
    // Both forms are needed: Qt's writer turns a null character inside a map or a list into the
    // escape, so a search for the raw character alone would miss it.
    if (holdsNullCharacter(text) || escapesNullCharacter(text))
        throw nullCharacterRefusal();
    return text;
}

// Gives the text a JSON column stores. The cheap way for plain maps and lists comes first; other
// values are checked for numbers JSON cannot hold, then written by Qt. A QString becomes a JSON
// string in quotes and is not parsed; only a JsonObjectText counts as JSON already written.
QString jsonText(const QVariant& value, const QString& column)
{
    if (value.typeId() == QMetaType::QVariantMap || value.typeId() == QMetaType::QVariantList) {
        QString text;
        // Plain JSON holds letters and digits only.
        if (appendPlainJson(value, text))
            return text;
    }
    // Asked of the value as given, because after Qt has written it an infinity can no longer be
    // told from a real null.
    if (holdsNonFinite(value))
        invalid("json", column, QStringLiteral("a number that is not finite"));
    if (value.metaType() == QMetaType::fromType<JsonObjectText>()) {
        // Parsed only to make sure it is an object. The text itself is stored, with its own
        // spacing and key order.
        const QString text = value.value<JsonObjectText>().text;
        if (!QJsonDocument::fromJson(text.toUtf8()).isObject())
            invalid("json", column, text);
        return checkedJsonText(text);
    }
    const QJsonValue json = toJsonValue(value);
    if (json.isUndefined())
        invalid("json", column, value);
    // Catches a number inside a QJsonValue, a type holdsNonFinite does not open.
    if (json.isDouble() && !std::isfinite(json.toDouble()))
        invalid("json", column, value);
    // Maps and lists, the usual values, need no wrapping.
    if (json.isObject())
        return checkedJsonText(QString::fromUtf8(QJsonDocument(json.toObject()).toJson(QJsonDocument::Compact)));
    if (json.isArray())
        return checkedJsonText(QString::fromUtf8(QJsonDocument(json.toArray()).toJson(QJsonDocument::Compact)));
    // Wrapping in an array lets scalars through QJsonDocument too.
    const QByteArray wrapped = QJsonDocument(QJsonArray{json}).toJson(QJsonDocument::Compact);
    // Cuts off the wrapping brackets: 5 is written as [5] and stored as 5.
    return checkedJsonText(QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2)));
}

// Digits with an optional fraction and exponent, as a charge's amount may be
// written as text: no sign, no spaces, no words such as "Infinity".
bool plainDecimalText(QStringView text)
{
    // Moves one position through the text, and each part takes what belongs to it. "12.50", ".5",
    // "5." and "1e3" pass; ".", "1e" and "-1" do not.
    qsizetype at = 0;
    const auto digits = [&] {
        const qsizetype from = at;
        while (at < text.size() && text.at(at) >= u'0' && text.at(at) <= u'9')
            ++at;
        return at - from;
    };
    // Counts the digits on both sides of the point together, since either side may be empty but
    // not both.
    qsizetype mantissa = digits();
    if (at < text.size() && text.at(at) == u'.') {
        ++at;
        mantissa += digits();
    }
    if (mantissa == 0)
        return false;
    if (at < text.size() && (text.at(at) == u'e' || text.at(at) == u'E')) {
        ++at;
        if (at < text.size() && (text.at(at) == u'+' || text.at(at) == u'-'))
            ++at;
        if (digits() == 0)
            return false;
    }
    // Anything left over, such as a trailing space or a second point, makes the text invalid.
    return at == text.size();
}

// A charge's amount: a JSON number, or the text of a plain decimal number
// that a double holds (neither beyond its range nor so small it reads as 0).
std::optional<double> chargeAmount(const QJsonValue& amount)
{
    // A JSON number is returned whatever its sign or size; the caller checks the range.
    if (amount.isDouble())
        return amount.toDouble();
    if (!amount.isString())
        return std::nullopt;
    const QString text = amount.toString();
    if (!plainDecimalText(text))
        return std::nullopt;
    // Loses nothing, as plainDecimalText has let only ASCII through.
    const QByteArray digits = text.toLatin1();
    double number = 0;
    // from_chars does not depend on the locale, and it reports a number out of range, such as
    // "1e400", as an error.
    const auto read = std::from_chars(digits.constData(), digits.constData() + digits.size(), number);
    if (read.ec != std::errc() || read.ptr != digits.constData() + digits.size())
        return std::nullopt;
    return number;
}

bool isWholeNumber(double number)
{
    // The limit lies just under 2^63 (about 9.223e18), so the cast to qint64 that follows in
    // storeValue cannot overflow.
    return std::isfinite(number) && std::floor(number) == number && std::fabs(number) < 9.2e18;
}

} // namespace

// Returns the error for the caller to throw, so that texts and JSON are refused with the same
// words and the same SQLSTATE.
BackendError nullCharacterRefusal()
{
    return BackendError(QStringLiteral("The text holds a null character (U+0000), which cannot be stored. Remove it and try again."),
                        QStringLiteral("22021"));
}

ColumnKind columnKindForDeclaredType(const QString& declaredType)
{
    // Spaces around the type and its case don't matter, but apart from the JSON prefix, which
    // takes in JSONB, the name has to match whole. Any other type, VARCHAR(20) for instance, is
    // treated as text.
    const QString type = declaredType.trimmed().toUpper();
    if (type == QLatin1String("BOOLEAN"))
        return ColumnKind::Bool;
    if (type.startsWith(QLatin1String("JSON")))
        return ColumnKind::Json;
    if (type == QLatin1String("TIMESTAMP"))
        return ColumnKind::Timestamp;
    if (type == QLatin1String("BIGINT") || type == QLatin1String("INTEGER"))
        return ColumnKind::Int;
    if (type == QLatin1String("DOUBLE PRECISION") || type == QLatin1String("REAL"))
        return ColumnKind::Real;
    if (type == QLatin1String("TIMESTAMPTZ"))
        return ColumnKind::Timestamp;
    if (type == QLatin1String("DATE"))
        return ColumnKind::Date;
    return ColumnKind::Text;
}

// Gives the PostgreSQL name of the type. The switch has no default, so a compiler can warn when a
// new kind is not handled.
const char* columnKindName(ColumnKind kind)
{
    switch (kind) {
    case ColumnKind::Bool: return "boolean";
    case ColumnKind::Int: return "bigint";
    case ColumnKind::Real: return "double precision";
    case ColumnKind::Json: return "jsonb";
    case ColumnKind::Timestamp: return "timestamp with time zone";
    case ColumnKind::Date: return "date";
    case ColumnKind::Text: break;
    }
    return "text";
}

// Writes the stored form, always in UTC with milliseconds: 14:30 at +02:00 on 1 May 2024 becomes
// 2024-05-01T12:30:00.000Z.
QString canonicalTimestamp(const QDateTime& instant)
{
    const QDateTime utc = instant.toUTC();
    const QDate date = utc.date();
    const QTime time = utc.time();
    // Written digit by digit: this runs for every row written. Years
    // outside four digits take the general formatter.
    if (!date.isValid() || !time.isValid() || date.year() < 1 || date.year() > 9999)
        return utc.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"));
    // Exactly the 24 characters of the form, with no terminator, which is why the length is passed
    // to QString below.
    char16_t text[24];
    // Fills the field from its last digit to its first, so short values get leading zeros: 7 in
    // three digits gives 007.
    const auto put = [&text](int at, int value, int digits) {
        for (int i = digits - 1; i >= 0; --i) {
            text[at + i] = char16_t(u'0' + value % 10);
            value /= 10;
        }
    };
    put(0, date.year(), 4);
    text[4] = u'-';
    put(5, date.month(), 2);
    text[7] = u'-';
    put(8, date.day(), 2);
    text[10] = u'T';
    put(11, time.hour(), 2);
    text[13] = u':';
    put(14, time.minute(), 2);
    text[16] = u':';
    put(17, time.second(), 2);
    text[19] = u'.';
    put(20, time.msec(), 3);
    text[23] = u'Z';
    return QString(reinterpret_cast<const QChar*>(text), 24);
}

namespace {

// True when text is a valid instant already in the stored form, as every
// filter the client builds sends it: no pattern match, no conversions.
bool inStoredForm(const QString& text)
{
    // A 0 in the form stands for any digit; every other character has to match exactly.
    static constexpr char16_t form[] = u"0000-00-00T00:00:00.000Z";
    if (text.size() != 24)
        return false;
    const QChar* at = text.constData();
    for (int i = 0; i < 24; ++i) {
        const char16_t c = at[i].unicode();
        if (form[i] == u'0' ? (c < u'0' || c > u'9') : c != form[i])
            return false;
    }
    // Only valid after the loop above, which has shown that these positions hold digits.
    const auto number = [at](int from, int digits) {
        int value = 0;
        for (int i = from; i < from + digits; ++i)
            value = value * 10 + (at[i].unicode() - u'0');
        return value;
    };
    // The right shape is not enough: 2023-02-29 has it but is no date.
    const QDate date(number(0, 4), number(5, 2), number(8, 2));
    return date.isValid() && date.year() >= 1 && QTime::isValid(number(11, 2), number(14, 2), number(17, 2), number(20, 3));
}

} // namespace

// Turns ISO forms of a timestamp into the stored form, or gives nullopt when the text is not one.
// A date alone means midnight, and a time without a zone is taken as UTC.
std::optional<QString> normalizeTimestamp(const QString& text)
{
    if (inStoredForm(text))
        return text;
    // Groups 1 to 3 are the date, 4 to 6 the time, 7 the fraction and 8 the zone. The code below
    // goes by these numbers, so a new group would shift them.
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})(?:[Tt ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d+))?)?)?\s*([Zz]|[+-]\d{2}(?::?\d{2})?)?$)"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    // Cut to milliseconds, not rounded: "5" becomes 500, "123987" becomes 123, and no fraction
    // becomes 000.
    const QString fraction = (match.captured(7) + QStringLiteral("000")).left(3);
    // Groups that did not match are empty and read as 0.
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt(),
                     fraction.toInt());
    if (!date.isValid() || !time.isValid() || date.year() < 1)
        return std::nullopt;
    int offsetSeconds = 0;
    const QString zone = match.captured(8);
    if (!zone.isEmpty() && zone.compare(QLatin1String("Z"), Qt::CaseInsensitive) != 0) {
        // "+05:30", "+0530" and "+05" all reduce to digits: the first two give 5 hours and 30
        // minutes, 19800 seconds, and the last has no minutes.
        const QString digits = zone.mid(1).remove(QLatin1Char(':'));
        const int hours = digits.left(2).toInt();
        const int minutes = digits.size() > 2 ? digits.mid(2, 2).toInt() : 0;
        if (hours > 15 || minutes > 59)
            return std::nullopt;
        offsetSeconds = (hours * 3600 + minutes * 60) * (zone.startsWith(QLatin1Char('-')) ? -1 : 1);
    }
    const QDateTime instant(date, time, Qt::OffsetFromUTC, offsetSeconds);
    const QDateTime utc = instant.toUTC();
    // Checked again after the shift, which can leave the range: 0001-01-01T00:00+01:00 falls
    // before year 1 in UTC. This also keeps the result within four digits for the year.
    if (!utc.isValid() || utc.date().year() < 1 || utc.date().year() > 9999)
        return std::nullopt;
    return canonicalTimestamp(utc);
}

// Null passes for every kind; whether the column allows it is not decided here. Otherwise the
// result has one type for each kind: qint64 for booleans and whole numbers, double for reals, and
// QString for the rest.
QVariant storeValue(ColumnKind kind, const QVariant& value, const QString& column)
{
    if (isNullValue(value))
        return QVariant();
    const int type = value.typeId();
    switch (kind) {
    case ColumnKind::Text:
        if (type == QMetaType::Bool)
            return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        if (type == QMetaType::QVariantMap || type == QMetaType::QVariantList)
            invalid("text", column, value);
        if (type == QMetaType::QString) {
            if (holdsNullCharacter(*static_cast<const QString*>(value.constData())))
                throw nullCharacterRefusal();
            return value;
        }
        {
            const QString text = value.toString();
            if (holdsNullCharacter(text))
                throw nullCharacterRefusal();
            return text;
        }
    case ColumnKind::Bool:
        if (type == QMetaType::Bool)
            return qint64(value.toBool() ? 1 : 0);
        if (type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::UInt
            || type == QMetaType::ULongLong) {
            // Only 0 and 1 are booleans; a 2 goes on to the refusal at the end of the case.
            const qint64 number = value.toLongLong();
            if (number == 0 || number == 1)
                return number;
        }
        if (type == QMetaType::QString) {
            // " True " and "T" count as true, but words such as "yes" are refused.
            const QString text = value.toString().trimmed().toLower();
            if (text == QLatin1String("true") || text == QLatin1String("t") || text == QLatin1String("1"))
                return qint64(1);
            if (text == QLatin1String("false") || text == QLatin1String("f") || text == QLatin1String("0"))
                return qint64(0);
        }
        invalid("boolean", column, value);
    case ColumnKind::Int: {
        if (type == QMetaType::LongLong || type == QMetaType::Int || type == QMetaType::UInt)
            return value.toLongLong();
        if (type == QMetaType::Bool || type == QMetaType::QVariantMap || type == QMetaType::QVariantList)
            invalid("bigint", column, value);
        if (type == QMetaType::Double || type == QMetaType::Float) {
            const double number = value.toDouble();
            // Refused, not rounded: 3.0 is stored as 3, while 3.5 throws.
            if (!isWholeNumber(number))
                invalid("bigint", column, value);
            return qint64(number);
        }
        // Texts come here, and so do unsigned 64-bit numbers, so one beyond the range of qint64
        // fails to parse instead of wrapping to a negative. A text with a fraction, even "3.0", is
        // refused.
        bool ok = false;
        const qint64 number = value.toString().trimmed().toLongLong(&ok);
        if (!ok)
            invalid("bigint", column, value);
        return number;
    }
    case ColumnKind::Real: {
        if (type == QMetaType::Bool || type == QMetaType::QVariantMap || type == QMetaType::QVariantList)
            invalid("double precision", column, value);
        bool ok = false;
        const double number = type == QMetaType::QString ? value.toString().trimmed().toDouble(&ok)
                                                         : value.toDouble(&ok);
        if (!ok || !std::isfinite(number))
            invalid("double precision", column, value);
        return number;
    }
    case ColumnKind::Json:
        return jsonText(value, column);
    case ColumnKind::Timestamp: {
        if (type == QMetaType::QDateTime) {
            const QDateTime instant = value.toDateTime();
            if (!instant.isValid())
                invalid("timestamp with time zone", column, value);
            return canonicalTimestamp(instant);
        }
        const std::optional<QString> text = normalizeTimestamp(value.toString());
        if (!text)
            invalid("timestamp with time zone", column, value);
        return *text;
    }
    case ColumnKind::Date: {
        if (type == QMetaType::QDate)
            return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
        const QString text = value.toString().trimmed();
        const QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
        // The text itself is returned, so it must be exactly the ten characters of the form.
        if (!date.isValid() || text.size() != 10)
            invalid("date", column, value);
        return text;
    }
    }
    // Not reached for any kind listed above, since each case returns or throws.
    return value;
}

// Gives what readValue would return for this value after storeValue had written it, without
// writing and parsing it. nullopt means the shortcut does not apply, not that the value is wrong;
// scalars get it too.
std::optional<QVariant> plainJsonAsRead(const QVariant& value)
{
    if (value.typeId() != QMetaType::QVariantMap && value.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    switch (plainJsonForm(value)) {
    case 0:
        return value;
    case 1:
        return withLongNumbers(value);
    default:
        return std::nullopt;
    }
}

// Checks the amount of each charge in a JSON list. Text that does not parse fails, but JSON other
// than a list passes, and so do entries that are not objects or have no amount.
bool chargeAmountsValid(QByteArrayView json)
{
    // Most orders carry no charge.
    if (json == QByteArrayView("[]"))
        return true;
    QJsonParseError error;
    // fromRawData does not copy, so json has to stay alive while it is parsed.
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromRawData(json.data(), json.size()), &error);
    if (error.error != QJsonParseError::NoError)
        return false;
    if (!document.isArray())
        return true;
    const QJsonArray charges = document.array();
    for (const QJsonValue& charge : charges) {
        if (!charge.isObject())
            continue;
        const QJsonValue amount = charge.toObject().value(QLatin1String("amount"));
        if (amount.isUndefined() || amount.isNull())
            continue;
        const std::optional<double> number = chargeAmount(amount);
        // Also false for a NaN.
        if (!number || !(*number >= 0 && *number < 1e308))
            return false;
    }
    return true;
}

// The way back from storeValue. JSON that does not parse is returned as the stored text instead of
// throwing, so one bad value does not stop a read.
QVariant readValue(ColumnKind kind, const QVariant& stored)
{
    if (isNullValue(stored))
        return QVariant();
    switch (kind) {
    case ColumnKind::Bool:
        // Anything but 0 reads as true, though storeValue writes only 0 and 1.
        return stored.toLongLong() != 0;
    case ColumnKind::Int:
        return stored.toLongLong();
    case ColumnKind::Real:
        return stored.toDouble();
    case ColumnKind::Json: {
        if (stored.typeId() != QMetaType::QString)
            return stored;
        const QString text = stored.toString();
        // A map or a list reads without the wrapping scalars need.
        if (text.startsWith(QLatin1Char('{')) || text.startsWith(QLatin1Char('['))) {
            const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
            if (doc.isObject())
                return doc.object().toVariantMap();
            if (doc.isArray())
                return doc.array().toVariantList();
            return stored;
        }
        const QJsonDocument doc = QJsonDocument::fromJson(
            QByteArrayLiteral("[") + stored.toString().toUtf8() + QByteArrayLiteral("]"));
        // An empty text makes an empty array here, so first() would have nothing to give.
        if (!doc.isArray() || doc.array().isEmpty())
            return stored;
        return doc.array().first().toVariant();
    }
    case ColumnKind::Text:
    case ColumnKind::Timestamp:
    case ColumnKind::Date:
        // Timestamps and dates stay text; no QDateTime or QDate is made of them.
        return stored.toString();
    }
    return stored;
}

} // namespace kobu
