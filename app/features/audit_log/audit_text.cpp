/*
 * Turns stored audit log values into the short phrases and sentences shown to people. Raw values,
 * often JSON held as text, are first decoded into maps or cleaned into a single line of limited
 * length; label functions then word them as money, percentages, dates or states. Change reporting
 * builds on both: a field is compared in a normalised form, its two values go through a formatter,
 * and the resulting phrases are joined into one sentence. An empty string means "nothing to show"
 * through most of this chain, so callers can test for it and fall back to other wording.
 */
#include "app/features/audit_log/audit_text.h"

#include "app/features/audit_log/audit_entry.h"

#include "app/shared/models/user_access.h"
#include "app/shared/utils/row_values.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

namespace kobu {

namespace {

// Containers have no sensible one-line form, so auditCleanText uses this test to give an empty
// text for them instead of printing their structure.
bool isContainer(const QVariant& value)
{
    const int type = value.typeId();
    return type == QMetaType::QVariantMap || type == QMetaType::QVariantHash || type == QMetaType::QVariantList ||
           type == QMetaType::QStringList || type == QMetaType::QJsonObject || type == QMetaType::QJsonArray;
}

// The label functions match on this form, so "Cash" and "CASH" reach the same label.
QString lowerText(const QVariant& value)
{
    return auditLowered(stringValue(value));
}

// Fixed decimals, then trailing zeros and a trailing point dropped; never
// "-0". Written through to_chars, which rounds the exact binary value as
// QString::number does, without its locale machinery: every money and
// quantity of the log goes through here. An exact half (0.125 to two
// places) rounds away from zero there but to even here, so such values,
// and huge ones, take Qt's own path.
QString trimmedNumber(double number, int decimals)
{
    // Ample for both uses below: they only write numbers under 1e12 in size, with at most three
    // decimals.
    char buffer[64];
    // Whole numbers (most amounts and quantities) have no decimals to trim.
    if (std::fabs(number) < 1e12 && std::trunc(number) == number) {
        // The 1e12 bound keeps this cast well inside the range of long long. Negative zero also
        // comes this way and turns into a plain 0.
        const std::to_chars_result written = std::to_chars(buffer, buffer + sizeof buffer, static_cast<long long>(number));
        return QString::fromLatin1(buffer, written.ptr - buffer);
    }
    // Stays empty when the fast path is skipped or fails, which is the signal for the
    // QString::number call further down.
    std::string text;
    if (std::isfinite(number) && std::fabs(number) < 1e12 && decimals >= 0 && decimals <= 3) {
        // A half at these places makes twice the scaled value an odd whole
        // number, computed exactly; a near miss only costs the slow path.
        constexpr double twiceScale[] = {2, 20, 200, 2000};
        // For 0.125 at two places this is 0.125 * 200 = 25, an odd whole number, so the value is a
        // half and takes the slow path. For 0.12 it is about 24, which is even or not whole, so
        // to_chars handles it.
        const double twiceScaled = number * twiceScale[decimals];
        const bool maybeHalf = twiceScaled == std::nearbyint(twiceScaled) && std::fmod(twiceScaled, 2.0) != 0;
        if (!maybeHalf) {
            const std::to_chars_result written = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::fixed, decimals);
            if (written.ec == std::errc())
                text.assign(buffer, written.ptr);
        }
    }
    if (text.empty())
        text = QString::number(number, 'f', decimals).toStdString();
    // Zeros may only be dropped after a decimal point; without this test "100" would shrink to
    // "1". With it, "12.50" becomes "12.5" and "3.00" becomes "3". The point also stops the loop,
    // so the text can't run empty.
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0')
            text.pop_back();
        if (text.back() == '.')
            text.pop_back();
    }
    // Small negatives end here: -0.001 at two places is written as "-0.00" and trimmed to "-0".
    if (text == "-0")
        return QStringLiteral("0");
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

// A reader for the plain JSON the store keeps in its JSON columns, giving
// what QJsonDocument::fromJson(...).toVariant() gives: numbers without a
// fraction as qlonglong (also 2.0), others as double, null as nullptr. It
// declines (nullopt) anything unusual (escapes other than the short ones,
// repeated keys, deep nesting, trailing text, errors), which then goes
// through QJsonDocument itself.
class PlainJsonReader {
public:
    // Keeps pointers into the caller's text and copies nothing, so that text must stay alive and
    // unchanged while the reader is used.
    explicit PlainJsonReader(QStringView text)
        : m_at(text.utf16())
        , m_end(text.utf16() + text.size())
    {
    }

    // Good for one call per reader, since it moves the cursor through the text. The top level must
    // be an object or an array; a bare number or string is declined. Anything but blanks after the
    // value declines the whole text, so a partly read value is not returned.
    std::optional<QVariant> document()
    {
        skipBlanks();
        if (m_at == m_end || (*m_at != u'{' && *m_at != u'['))
            return std::nullopt;
        std::optional<QVariant> value = read(0);
        skipBlanks();
        if (!value || m_at != m_end)
            return std::nullopt;
        return value;
    }

private:
    void skipBlanks()
    {
        while (m_at != m_end && (*m_at == u' ' || *m_at == u'\t' || *m_at == u'\n' || *m_at == u'\r'))
            ++m_at;
    }

    // Consumes c if it is the next character after blanks. The blanks stay consumed even when c
    // isn't there, which is harmless because they carry no meaning between tokens.
    bool take(char16_t c)
    {
        skipBlanks();
        if (m_at == m_end || *m_at != c)
            return false;
        ++m_at;
        return true;
    }

    // Checks the remaining length first so the comparison can't run past the end. It matches only
    // a prefix: in "truex" the word is accepted, and the leftover x then makes the caller's check
    // for a comma, bracket or end of text fail.
    bool word(QLatin1String text)
    {
        if (m_end - m_at < text.size())
            return false;
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (m_at[i] != char16_t(text[i].unicode()))
                return false;
        }
        m_at += text.size();
        return true;
    }

    // Recursive descent: reads one value from the cursor on, and a nullopt from any inner level is
    // passed straight up. The cursor is not put back on failure, so a declined reader can't be
    // used again.
    std::optional<QVariant> read(int depth)
    {
        // Bounds the recursion, and so the stack, for deeply nested input. The outermost value has
        // depth 0, so a value at depth 33 is declined.
        if (depth > 32)
            return std::nullopt;
        skipBlanks();
        if (m_at == m_end)
            return std::nullopt;
        switch (*m_at) {
        case u'{': {
            ++m_at;
            QVariantMap map;
            // The empty object is handled ahead of the loop because the loop demands a member on
            // every pass. That also declines a trailing comma: in {"a":1,} the pass after the
            // comma finds a brace where a name must start.
            if (take(u'}'))
                return QVariant(map);
            do {
                // string() expects the quote right at the cursor and skips no blanks itself.
                skipBlanks();
                std::optional<QString> name = string();
                if (!name || !take(u':') || map.contains(*name))
                    return std::nullopt;
                std::optional<QVariant> value = read(depth + 1);
                if (!value)
                    return std::nullopt;
                map.insert(*name, *value);
            } while (take(u','));
            if (!take(u'}'))
                return std::nullopt;
            return QVariant(map);
        }
        case u'[': {
            ++m_at;
            QVariantList list;
            if (take(u']'))
                return QVariant(list);
            // As with objects, a pass must yield a value, so in [1,] the closing bracket falls
            // through to number(), which finds no digits and declines.
            do {
                std::optional<QVariant> value = read(depth + 1);
                if (!value)
                    return std::nullopt;
                list.append(*value);
            } while (take(u','));
            if (!take(u']'))
                return std::nullopt;
            return QVariant(list);
        }
        case u'"': {
            std::optional<QString> text = string();
            if (!text)
                return std::nullopt;
            return QVariant(*text);
        }
        case u't':
            return word(QLatin1String("true")) ? std::optional<QVariant>(true) : std::nullopt;
        case u'f':
            return word(QLatin1String("false")) ? std::optional<QVariant>(false) : std::nullopt;
        case u'n':
            return word(QLatin1String("null")) ? std::optional<QVariant>(QVariant::fromValue(nullptr)) : std::nullopt;
        // Whatever starts no other value is tried as a number; number() declines it if no digit
        // follows the optional minus sign.
        default:
            return number();
        }
    }

    // A character a string keeps as it is through the document's UTF-8
    // round trip; a byte order mark, for one, does not.
    static bool plain(char16_t c) { return c >= 0x20 && (c < 0xd800 || (c > 0xdfff && c < 0xfdd0) || (c > 0xfdef && c < 0xfeff)); }

    // Reads a quoted string, used for member names as well as values. A string without escapes is
    // copied in one piece; otherwise the part before the first unusual character is kept and the
    // rest is built up character by character.
    std::optional<QString> string()
    {
        if (m_at == m_end || *m_at != u'"')
            return std::nullopt;
        ++m_at;
        const char16_t* start = m_at;
        while (m_at != m_end && *m_at != u'"' && *m_at != u'\\' && plain(*m_at))
            ++m_at;
        // The increment yields the position of the closing quote for the length, so the quote is
        // not part of the text, and leaves the cursor just behind it.
        if (m_at != m_end && *m_at == u'"')
            return QString(reinterpret_cast<const QChar*>(start), m_at++ - start);
        // The run stopped at a backslash, at a character that plain() refuses or at the end of the
        // text. The loop below sorts out which, and declines the last two.
        QString text(reinterpret_cast<const QChar*>(start), m_at - start);
        while (m_at != m_end && *m_at != u'"') {
            const char16_t c = *m_at++;
            if (!plain(c))
                return std::nullopt;
            if (c != u'\\') {
                text += QChar(c);
                continue;
            }
            if (m_at == m_end)
                return std::nullopt;
            switch (*m_at++) {
            case u'"': text += QLatin1Char('"'); break;
            case u'\\': text += QLatin1Char('\\'); break;
            case u'/': text += QLatin1Char('/'); break;
            case u'b': text += QLatin1Char('\b'); break;
            case u'f': text += QLatin1Char('\f'); break;
            case u'n': text += QLatin1Char('\n'); break;
            case u'r': text += QLatin1Char('\r'); break;
            case u't': text += QLatin1Char('\t'); break;
            default: return std::nullopt;
            }
        }
        if (m_at == m_end)
            return std::nullopt;
        ++m_at;
        return text;
    }

    // Walks the number by JSON's grammar first and converts only then, because Qt's conversions
    // accept forms that JSON does not, such as a leading plus sign.
    std::optional<QVariant> number()
    {
        const char16_t* start = m_at;
        const auto digits = [this] {
            const char16_t* from = m_at;
            while (m_at != m_end && *m_at >= u'0' && *m_at <= u'9')
                ++m_at;
            return m_at - from;
        };
        if (m_at != m_end && *m_at == u'-')
            ++m_at;
        const char16_t* whole = m_at;
        const qsizetype wholeDigits = digits();
        // At least one digit is required, and a leading zero must stand alone: "0" and "0.5" pass,
        // "007" is declined.
        if (wholeDigits == 0 || (wholeDigits > 1 && *whole == u'0'))
            return std::nullopt;
        bool integral = true;
        if (m_at != m_end && *m_at == u'.') {
            ++m_at;
            integral = false;
            if (digits() == 0)
                return std::nullopt;
        }
        if (m_at != m_end && (*m_at == u'e' || *m_at == u'E')) {
            ++m_at;
            integral = false;
            if (m_at != m_end && (*m_at == u'+' || *m_at == u'-'))
                ++m_at;
            if (digits() == 0)
                return std::nullopt;
        }
        const QStringView text(start, m_at - start);
        bool ok = false;
        // Eighteen digits stay below 1e18 and so fit a qlonglong, whose limit is about 9.2e18.
        // Longer whole numbers are declined rather than risk an overflow or a different rounding.
        if (integral && wholeDigits <= 18) {
            const qlonglong whole = text.toLongLong(&ok);
            return ok ? std::optional<QVariant>(whole) : std::nullopt;
        }
        if (integral)
            return std::nullopt;
        const double real = text.toDouble(&ok);
        if (!ok || !std::isfinite(real))
            return std::nullopt;
        // As the document keeps a whole number that fits a qlonglong; near
        // that type's limits it decides itself.
        if (std::trunc(real) == real && std::fabs(real) < 1e19) {
            if (std::fabs(real) >= 9e18)
                return std::nullopt;
            // "2.0" and "1e3" end here and become the integers 2 and 1000, while "2.5" stays a
            // double.
            return QVariant(qlonglong(real));
        }
        return QVariant(real);
    }

    // The next unread character. It moves only forward and never passes m_end, which is one past
    // the last character and must not be read.
    const char16_t* m_at;
    const char16_t* m_end;
};

// Gives a map or a list on success and an invalid QVariant for text that is not JSON; callers then
// check the type they need.
QVariant decodedJson(const QString& text)
{
    if (std::optional<QVariant> read = PlainJsonReader(text).document())
        return *std::move(read);
    // A declined text may still be valid JSON, so only this parser decides whether it is an error.
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        return {};
    return document.toVariant();
}

// A stored ISO date or date-time as a local date.
std::optional<QDate> isoLocalDate(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    const QDate date = QDate::fromString(text, Qt::ISODate);
    // Only a bare date of ten characters is final here. Longer text goes on to the date-time
    // parse, because converting to local time can move the day: "2024-03-31T20:00:00Z" is already
    // 1 April in a zone at UTC+5:30.
    if (date.isValid() && text.size() == 10)
        return date;
    QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid())
        time = QDateTime::fromString(text, Qt::ISODate);
    if (!time.isValid())
        return std::nullopt;
    return time.toLocalTime().date();
}

// Each run of ASCII white space as one space, as the pattern \s+ would
// replace it, without a pattern match per value.
QString collapsedBlanks(const QString& text)
{
    const auto blank = [](char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); };
    qsizetype i = 0;
    // Most texts have no run to fold and no tab or line break.
    while (i < text.size() && !(blank(text[i].unicode()) && (text[i] != QLatin1Char(' ') || (i + 1 < text.size() && blank(text[i + 1].unicode())))))
        ++i;
    if (i == text.size())
        return text;
    QString folded;
    folded.reserve(text.size());
    folded.append(QStringView(text).left(i));
    while (i < text.size()) {
        if (blank(text[i].unicode())) {
            folded.append(QLatin1Char(' '));
            while (i < text.size() && blank(text[i].unicode()))
                ++i;
        } else {
            folded.append(text[i++]);
        }
    }
    return folded;
}

} // namespace

// Gives the QString for a literal, building it once per address and thread. The text behind the
// address must never change, or the first name made for it would still be returned. The reference
// belongs to the calling thread's table, so it must not be used after that thread ends.
const QString& auditKey(const char* literal)
{
    // Keyed by address: every caller passes a literal, which lives as long
    // as the program. Node-based, so a returned name stays put while more
    // are added. A small direct-mapped cache in front of it: the sentence
    // builder asks for a name at every field it reads.
    struct Slot {
        const void* literal = nullptr;
        const QString* name = nullptr;
    };
    constexpr std::size_t kSlots = 256;
    thread_local Slot cache[kSlots];
    const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(literal);
    // Mixes higher address bits into the slot number, so that literals lying 256 bytes apart don't
    // all share one slot. A clash only overwrites the slot; the name itself stays in the map
    // below.
    Slot& slot = cache[(address ^ (address >> 8)) % kSlots];
    if (slot.literal == literal)
        return *slot.name;
    // Owns the names; the cache slots just point at them. Entries are not removed, which keeps
    // those pointers valid.
    thread_local std::unordered_map<const void*, QString> made;
    auto found = made.find(literal);
    if (found == made.end())
        found = made.emplace(literal, QString::fromLatin1(literal)).first;
    slot = {literal, &found->second};
    return found->second;
}

// Accepts the forms an object may arrive in: a map, a hash, a JSON object or JSON text. Anything
// else, including a JSON array or broken text, gives an empty map, so callers can't tell "empty"
// from "unreadable".
QVariantMap auditMap(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QVariantMap:
        return value.toMap();
    case QMetaType::QVariantHash: {
        QVariantMap map;
        const QVariantHash hash = value.toHash();
        for (auto it = hash.begin(); it != hash.end(); ++it)
            map.insert(it.key(), it.value());
        return map;
    }
    case QMetaType::QJsonObject:
        return value.toJsonObject().toVariantMap();
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        const QString text = value.toString().trimmed();
        // Spares the parse for texts whose answer is known to be empty.
        if (text.isEmpty() || text == QLatin1String("{}") || text.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0)
            return {};
        const QVariant decoded = decodedJson(text);
        return decoded.typeId() == QMetaType::QVariantMap ? decoded.toMap() : QVariantMap();
    }
    default:
        return {};
    }
}

// Elements that are not objects, or are empty ones, are dropped, so positions in the result need
// not match those in the source list. An element may itself be JSON text, since auditMap decodes
// it.
QList<QVariantMap> auditMapList(const QVariant& value)
{
    QVariant list = value;
    if (value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QByteArray) {
        const QString text = value.toString().trimmed();
        if (text.isEmpty() || text.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0)
            return {};
        list = decodedJson(text);
    }
    if (list.typeId() != QMetaType::QVariantList && list.typeId() != QMetaType::QJsonArray)
        return {};
    QList<QVariantMap> maps;
    for (const QVariant& element : list.toList()) {
        const QVariantMap map = auditMap(element);
        if (!map.isEmpty())
            maps.append(map);
    }
    return maps;
}

// The common gate for text to be shown: one line, trimmed, and empty for null, for containers, for
// the word "null" and for text wrapped in braces, which is taken as raw JSON. A longer text is cut
// to maxLength characters and then gets "...", so the result can be three characters longer than
// maxLength.
QString auditCleanText(const QVariant& value, int maxLength)
{
    // Most fields asked for are absent; stored text is read in place.
    if (!value.isValid() || isNullValue(value) || isContainer(value))
        return {};
    // Reading through constData is valid only because the type was just checked to be QString;
    // other types are converted by textForm.
    QString text = collapsedBlanks(value.typeId() == QMetaType::QString ? *static_cast<const QString*>(value.constData())
                                                                        : textForm(value));
    // Read through a const view: the text is most often the stored one, shared.
    const QString& view = text;
    if (!view.isEmpty() && (view.front().isSpace() || view.back().isSpace()))
        text = std::move(text).trimmed();
    if (view.isEmpty() || view == QLatin1String("{}") ||
        (view.size() == 4 && view.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0) ||
        (view.front() == QLatin1Char('{') && view.back() == QLatin1Char('}')))
        return {};
    if (text.size() > maxLength)
        return text.left(maxLength) + QStringLiteral("...");
    return text;
}

namespace {

// Returns the first value that still has text after cleaning, so nulls, blanks and containers are
// passed over. It is a template so that plain values and AuditValueRef lists share one loop.
template <typename Values>
QString firstCleanText(const Values& values, int maxLength)
{
    for (const QVariant& value : values) {
        const QString text = auditCleanText(value, maxLength);
        if (!text.isEmpty())
            return text;
    }
    return {};
}

} // namespace

QString auditFirstText(std::initializer_list<QVariant> values, int maxLength)
{
    return firstCleanText(values, maxLength);
}

QString auditFirstOf(std::initializer_list<AuditValueRef> values, int maxLength)
{
    return firstCleanText(values, maxLength);
}

// Builds a flat list of key pointer, key length and value pointer from the map. These entries
// point into m_map, so the map must be in its final place first and must not be changed
// afterwards; the const iterators avoid detaching it during the walk.
AuditFields::AuditFields(QVariantMap map)
    : m_map(std::move(map))
{
    for (auto it = m_map.cbegin(); it != m_map.cend(); ++it)
        m_fields.append({reinterpret_cast<const char16_t*>(it.key().constData()), it.key().size(), &it.value()});
}

// The later members read from columns, so it has to be initialised before them; C++ follows the
// order of declaration in the class here, not the order of this list. A column that holds no
// readable object gives an empty set of fields rather than an error.
AuditEntry::AuditEntry(const Row& row)
    : columns(row)
    , fresh(auditMap(columns["new_data"]))
    , old(auditMap(columns["old_data"]))
    , meta(auditMap(columns["metadata"]))
    , details(auditMap(columns["details"]))
{
}

// Tries the sources from most to least specific. The details column comes twice: first as a
// decoded object with a message, then as plain prose. If it holds an object without a message,
// auditCleanText rejects the text in braces and the fixed sentence is used.
QString auditPlainSummary(const AuditEntry& entry)
{
    QString text = auditCleanText(entry.columns["summary"]);
    if (text.isEmpty())
        text = auditCleanText(entry.details["message"]);
    if (text.isEmpty())
        text = auditCleanText(entry.columns["details"]);
    if (text.isEmpty())
        return QStringLiteral("Audit action recorded.");
    return text;
}

QString auditPlainSummary(const Row& row)
{
    return auditPlainSummary(AuditEntry(row));
}

// Booleans are not numbers here, and text counts only if it is numeric as a whole after trimming.
// The output is written on success alone, so a caller's initial value survives a failure; the
// pointer may be null when only the answer matters.
bool auditIsNumber(const QVariant& value, double* number)
{
    double read = 0;
    bool ok = false;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        read = value.toDouble();
        ok = true;
        break;
    case QMetaType::QString:
        read = value.toString().trimmed().toDouble(&ok);
        break;
    default:
        break;
    }
    // Text such as "nan" or "inf" converts without an error, so finiteness is tested separately.
    if (!ok || !std::isfinite(read))
        return false;
    if (number)
        *number = read;
    return true;
}

// For places where a sentence needs some word: the fallback stands in when nothing is left after
// cleaning.
QString auditNotSetText(const QVariant& value, const QString& fallback)
{
    const QString text = auditCleanText(value, 140);
    return text.isEmpty() ? fallback : text;
}

// Up to three decimals: 1.250 gives "1.25", and with absolute set -2.5 gives "2.5". A value that
// is not numeric is shown as its cleaned text instead of being lost.
QString auditQuantityText(const QVariant& value, bool absolute)
{
    if (isNullValue(value))
        return {};
    double number = 0;
    if (!auditIsNumber(value, &number))
        return auditCleanText(value);
    return trimmedNumber(absolute ? std::fabs(number) : number, 3);
}

// Without a quantity the unit is dropped too, so no bare "kg" is shown.
QString auditQuantityUnitText(const QString& quantity, const QString& unit)
{
    if (quantity.isEmpty())
        return {};
    return unit.isEmpty() ? quantity : quantity + QLatin1Char(' ') + unit;
}

// Up to two decimals with trailing zeros dropped, so 120.50 reads "₹120.5" and 120 reads "₹120".
// The symbol is added to numbers only; other text comes back cleaned but unmarked.
QString auditPriceText(const QVariant& value)
{
    if (isNullValue(value))
        return {};
    double number = 0;
    if (!auditIsNumber(value, &number))
        return auditCleanText(value);
    return QStringLiteral("₹") + trimmedNumber(number, 2);
}

QString auditMoneyOrBlank(const QVariant& value)
{
    return auditPriceText(value);
}

// The value is taken as a percentage already, with no scaling: 18 gives "18%" and 0.18 gives
// "0.18%".
QString auditPercentText(const QVariant& value)
{
    if (isNullValue(value))
        return {};
    double number = 0;
    if (!auditIsNumber(value, &number))
        return auditCleanText(value);
    return trimmedNumber(number, 2) + QLatin1Char('%');
}

// Says "blank" for a missing rate so that a change can read "from blank to 5%".
QString auditTaxPercentValueText(const QVariant& value)
{
    const QString text = auditPercentText(value);
    return text.isEmpty() ? QStringLiteral("blank") : text;
}

QString auditCodeValueText(const QVariant& value)
{
    const QString text = auditCleanText(value, 80);
    return text.isEmpty() ? QStringLiteral("blank") : text;
}

// Real booleans are answered before any text is made. Stored text and digits then go through the
// word lists, and an unknown word is shown as it is rather than guessed to be on or off.
QString auditOnOffLabel(const QVariant& value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("On") : QStringLiteral("Off");
    const QString key = lowerText(value);
    static const QStringList on {QStringLiteral("true"), QStringLiteral("1"), QStringLiteral("yes"), QStringLiteral("on"),
                                 QStringLiteral("active")};
    static const QStringList off {QStringLiteral("false"), QStringLiteral("0"), QStringLiteral("no"), QStringLiteral("off"),
                                  QStringLiteral("inactive")};
    if (on.contains(key))
        return QStringLiteral("On");
    if (off.contains(key))
        return QStringLiteral("Off");
    return auditCleanText(value);
}

QString auditAvailabilityLabel(const QVariant& value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("available") : QStringLiteral("unavailable");
    const QString key = lowerText(value);
    if (key == QLatin1String("true") || key == QLatin1String("1") || key == QLatin1String("yes"))
        return QStringLiteral("available");
    if (key == QLatin1String("false") || key == QLatin1String("0") || key == QLatin1String("no"))
        return QStringLiteral("unavailable");
    return auditCleanText(value);
}

QString auditVavuTypeLabel(const QVariant& value)
{
    const QString key = lowerText(value);
    if (key == QLatin1String("veg"))
        return QStringLiteral("Veg");
    if (key == QLatin1String("non_veg") || key == QLatin1String("non-veg") || key == QLatin1String("non veg"))
        return QStringLiteral("Non-Veg");
    // No value and an explicit "unassigned" read the same, so a change between the two produces no
    // line.
    if (key.isEmpty() || key == QLatin1String("unassigned"))
        return QStringLiteral("Unassigned");
    return auditCleanText(value);
}

// Known methods get fixed wording. Others are split into words and capitalised, so "bank_transfer"
// becomes "Bank Transfer". Underscores are replaced before the comparison and the trim, so stray
// ones at the ends do no harm.
QString auditPaymentLabel(const QVariant& value)
{
    const QString key = lowerText(value).replace(QLatin1Char('_'), QLatin1Char(' ')).trimmed();
    if (key == QLatin1String("cash"))
        return QStringLiteral("Cash");
    if (key == QLatin1String("upi"))
        return QStringLiteral("UPI");
    if (key == QLatin1String("split"))
        return QStringLiteral("Split payment");
    if (key == QLatin1String("card"))
        return QStringLiteral("Card");
    if (key.isEmpty())
        return QStringLiteral("payment method");
    // Skipping empty parts guarantees that every word has a first letter for the loop below to
    // change.
    QStringList words = key.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    for (QString& word : words)
        word[0] = word[0].toUpper();
    return words.join(QLatin1Char(' '));
}

QString auditAppearanceLabel(const QVariant& value)
{
    const QString key = lowerText(value);
    if (key == QLatin1String("light"))
        return QStringLiteral("Light");
    if (key == QLatin1String("dark"))
        return QStringLiteral("Dark");
    if (key == QLatin1String("system"))
        return QStringLiteral("System default");
    return auditNotSetText(value);
}

QString auditPaperSizeLabel(const QVariant& value)
{
    const QString key = stringValue(value);
    if (key == QLatin1String("58"))
        return QStringLiteral("58mm");
    if (key == QLatin1String("80"))
        return QStringLiteral("80mm");
    return auditNotSetText(value);
}

// Keeps hours and minutes: "18:30:00" becomes "18:30". The text is not checked to be a time.
QString auditTimeValue(const QVariant& value)
{
    const QString text = auditCleanText(value, 32);
    return text.size() < 5 ? text : text.left(5);
}

// "2024-03-05" becomes "05/03/2024". Text that is not an ISO date is shown cleaned, as stored.
QString auditDateValue(const QVariant& value)
{
    if (const std::optional<QDate> date = isoLocalDate(stringValue(value)))
        return date->toString(QStringLiteral("dd/MM/yyyy"));
    return auditCleanText(value, 48);
}

// With only one end known, that date stands alone; with neither, the result is empty.
QString auditDateRangeText(const QVariantMap& map)
{
    const QString start = auditDateValue(map.value(QStringLiteral("start_date")));
    const QString end = auditDateValue(map.value(QStringLiteral("end_date")));
    if (!start.isEmpty() && !end.isEmpty())
        return start + QStringLiteral(" to ") + end;
    return start.isEmpty() ? end : start;
}

QString auditRoleEmailText(const QVariantMap& map)
{
    return restaurantUserRoleLabel(stringValue(map.value(QStringLiteral("role")))) + QStringLiteral(": ") +
           auditNotSetText(map.value(QStringLiteral("email")));
}

// The form used to decide whether two values differ, not one to show. Booleans are spelled out so
// that a stored true matches the text "true" on the other side.
QString auditComparableText(const QVariant& value)
{
    if (isNullValue(value))
        return {};
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return auditCleanText(value, 500).trimmed();
}

namespace {

// Gives null for an absent key, which keeps "absent" apart from "present but null". The pointer
// goes into the map and is good only while the map stays unchanged.
const QVariant* fieldIn(const QVariantMap& map, const QString& key)
{
    const auto found = map.constFind(key);
    return found == map.cend() ? nullptr : &*found;
}

const QVariant* fieldIn(const AuditFields& fields, const char* key)
{
    return fields.find(key);
}

// a.toLower() == b.toLower(), letter by letter while both are ASCII.
bool sameLowerCase(const QString& a, const QString& b)
{
    // The subtraction wraps in 16 bits, so characters below 'A' become large values and one
    // comparison covers the whole range A to Z.
    const auto lower = [](char16_t c) { return char16_t(c + (char16_t(c - u'A') < 26 ? u'a' - u'A' : 0)); };
    const char16_t* x = reinterpret_cast<const char16_t*>(a.constData());
    const char16_t* y = reinterpret_cast<const char16_t*>(b.constData());
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        // Up to here both texts agree in ASCII alone, so starting over with Qt's full conversion
        // costs little and loses nothing.
        if (x[i] >= 0x80 || y[i] >= 0x80)
            return a.toLower() == b.toLower();
        if (lower(x[i]) != lower(y[i]))
            return false;
    }
    if (a.size() == b.size())
        return true;
    // The longer one's rest: a character whose lower case is longer could
    // still make the two equal.
    const QString& longer = a.size() > b.size() ? a : b;
    for (qsizetype i = common; i < longer.size(); ++i) {
        if (longer.at(i).unicode() >= 0x80)
            return a.toLower() == b.toLower();
    }
    return false;
}

// Both values when both sides hold the field and it changed.
template <typename Map, typename Key>
std::optional<std::pair<const QVariant*, const QVariant*>> changedField(const Map& oldData, const Map& newData, const Key& key)
{
    const QVariant* was = fieldIn(oldData, key);
    const QVariant* next = fieldIn(newData, key);
    // A null new value is not reported as a change, but a null old value is one if the new side
    // has text. Wording such as "from blank to 5%" relies on that.
    if (!was || !next || isNullValue(*next))
        return std::nullopt;
    if (sameLowerCase(auditComparableText(*was), auditComparableText(*next)))
        return std::nullopt;
    return std::pair {was, next};
}

// A field can differ when compared and still read the same: "1" and "true" differ as text, yet
// auditOnOffLabel words both as "On". auditChangeLine then returns an empty line, which must not
// be added to the parts.
template <typename Map, typename Key>
void addChangeIfPresent(QStringList& parts, const Map& oldData, const Map& newData, const Key& key, const QString& label,
                        const AuditFormatter& formatter)
{
    const auto values = changedField(oldData, newData, key);
    if (!values)
        return;
    const QString line = auditChangeLine(label, *values->first, *values->second, formatter);
    if (!line.isEmpty())
        parts.append(line);
}

} // namespace

bool auditValueChanged(const QVariantMap& oldData, const QVariantMap& newData, const QString& key)
{
    return changedField(oldData, newData, key).has_value();
}

bool auditValueChanged(const AuditFields& oldData, const AuditFields& newData, const char* key)
{
    return changedField(oldData, newData, key).has_value();
}

// Returns an empty string when both sides read the same apart from case. The values are compared
// after formatting, since only a difference the reader can see is worth a line.
QString auditChangeLine(const QString& label, const QVariant& oldValue, const QVariant& newValue, const AuditFormatter& formatter)
{
    // The default is wrapped in a lambda because auditNotSetText has a second parameter, which a
    // formatter doesn't supply.
    const AuditFormatter format = formatter ? formatter : AuditFormatter([](const QVariant& v) { return auditNotSetText(v); });
    const QString was = format(oldValue);
    const QString now = format(newValue);
    if (was.compare(now, Qt::CaseInsensitive) == 0)
        return {};
    return label + QStringLiteral(" changed from ") + was + QStringLiteral(" to ") + now;
}

void auditAddChangeIfPresent(QStringList& parts, const QVariantMap& oldData, const QVariantMap& newData, const QString& key,
                             const QString& label, const AuditFormatter& formatter)
{
    addChangeIfPresent(parts, oldData, newData, key, label, formatter);
}

void auditAddChangeIfPresent(QStringList& parts, const AuditFields& oldData, const AuditFields& newData, const char* key,
                             const QString& label, const AuditFormatter& formatter)
{
    addChangeIfPresent(parts, oldData, newData, key, label, formatter);
}

// For "Tea" and two parts this gives "Tea price changed from ₹10 to ₹12; GST changed from 5% to
// 12%." Blank parts are left out first so they leave no stray separators, and an empty result
// tells the caller there was nothing to report.
QString auditJoinChangeParts(const QString& subject, const QStringList& parts)
{
    QString head = subject.trimmed();
    if (head.isEmpty())
        head = QStringLiteral("Item");
    QStringList kept;
    for (const QString& part : parts) {
        if (!part.trimmed().isEmpty())
            kept.append(part);
    }
    if (kept.isEmpty())
        return {};
    return head + QLatin1Char(' ') + kept.join(QStringLiteral("; ")) + QLatin1Char('.');
}

// Unlike auditChangeLine, this puts the subject into the part itself and supplies no default
// formatter, so the caller has to pass a usable one.
void auditAddTaxChangeIfPresent(QStringList& parts, const QVariantMap& oldData, const QVariantMap& newData, const QString& key,
                                const QString& label, const AuditFormatter& formatter, const QString& subject)
{
    if (!auditValueChanged(oldData, newData, key))
        return;
    // The key is known to be present on both sides at this point, because auditValueChanged
    // requires it.
    const QString was = formatter(oldData.value(key));
    const QString now = formatter(newData.value(key));
    if (was.compare(now, Qt::CaseInsensitive) == 0)
        return;
    parts.append(subject + QLatin1Char(' ') + label + QStringLiteral(" changed from ") + was + QStringLiteral(" to ") + now);
}

// A menu item is described by its SAC code, anything else by its HSN code, and the GST rate
// follows in either case. Since the parts already name the subject, they are joined directly;
// auditJoinChangeParts would repeat it. With a rate going from 5 to 12, "Tea" gives "Tea GST
// changed from 5% to 12%."
QString auditTaxChangeText(const QString& subject, bool isMenuItem, const QVariantMap& newData, const QVariantMap& oldData)
{
    QStringList parts;
    const AuditFormatter code = [](const QVariant& v) { return auditCodeValueText(v); };
    const AuditFormatter rate = [](const QVariant& v) { return auditTaxPercentValueText(v); };
    if (isMenuItem)
        auditAddTaxChangeIfPresent(parts, oldData, newData, QStringLiteral("sac_code"), QStringLiteral("SAC value"), code, subject);
    else
        auditAddTaxChangeIfPresent(parts, oldData, newData, QStringLiteral("hsn_code"), QStringLiteral("HSN value"), code, subject);
    auditAddTaxChangeIfPresent(parts, oldData, newData, QStringLiteral("gst_percent"), QStringLiteral("GST"), rate, subject);
    // Unlike the other joiner, this one does not return an empty text: without a visible change it
    // still gives a full sentence.
    if (parts.isEmpty())
        return subject + QStringLiteral(" tax details were reviewed.");
    return parts.join(QStringLiteral("; ")) + QLatin1Char('.');
}

} // namespace kobu
