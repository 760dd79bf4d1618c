#include "app/features/audit_log/audit_log_summary.h"

#include "app/features/audit_log/audit_entry.h"
#include "app/features/audit_log/audit_text.h"
#include "app/shared/models/user_access.h"
#include "app/shared/utils/row_values.h"

#include <QJsonDocument>
#include <QJsonValue>
#include <QLocale>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <utility>

namespace kobu {

namespace {

QString lowerText(const QVariant& value)
{
    return auditLowered(stringValue(value));
}

// Appends value as the compact JSON QJsonDocument writes for it, for the
// value types stored rows hold; false (text unspecified) for any other, so
// the caller can fall back to QJsonDocument itself.
bool appendCompactJson(QString& text, const QVariant& value);

bool appendJsonString(QString& text, const QString& string)
{
    static constexpr char16_t hex[] = u"0123456789abcdef";
    // Most strings need no escape: written in with their quotes at once.
    const char16_t* chars = reinterpret_cast<const char16_t*>(string.constData());
    const qsizetype length = string.size();
    qsizetype plain = 0;
    while (plain < length && chars[plain] >= 0x20 && chars[plain] != u'"' && chars[plain] != u'\\' && !QChar::isSurrogate(chars[plain]))
        ++plain;
    if (plain == length) {
        const qsizetype at = text.size();
        text.resize(at + length + 2);
        char16_t* out = reinterpret_cast<char16_t*>(text.data()) + at;
        out[0] = u'"';
        std::copy_n(chars, length, out + 1);
        out[length + 1] = u'"';
        return true;
    }
    text += QLatin1Char('"');
    const QChar* data = string.constData();
    const qsizetype size = string.size();
    // Runs of characters that need no escape go in at once.
    qsizetype plainFrom = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = data[i];
        const char16_t u = c.unicode();
        if (u >= 0x20 && u != u'"' && u != u'\\') {
            // A lone surrogate would not survive the UTF-8 round trip.
            if (c.isSurrogate())
                return false;
            continue;
        }
        text.append(data + plainFrom, i - plainFrom);
        plainFrom = i + 1;
        text += QLatin1Char('\\');
        switch (u) {
        case u'"': text += QLatin1Char('"'); break;
        case u'\\': text += QLatin1Char('\\'); break;
        case u'\b': text += QLatin1Char('b'); break;
        case u'\f': text += QLatin1Char('f'); break;
        case u'\n': text += QLatin1Char('n'); break;
        case u'\r': text += QLatin1Char('r'); break;
        case u'\t': text += QLatin1Char('t'); break;
        default:
            text += QLatin1String("u00");
            text += QChar(hex[u >> 4]);
            text += QChar(hex[u & 0xf]);
        }
    }
    text.append(data + plainFrom, size - plainFrom);
    text += QLatin1Char('"');
    return true;
}

// As QString::number writes it, without a string of its own.
void appendWholeNumber(QString& text, qlonglong number)
{
    char digits[24];
    const std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, number);
    text += QLatin1StringView(digits, written.ptr - digits);
}

// The items as a JSON array, each written by append; false when one fails.
template <typename List, typename Append>
bool appendJsonArray(QString& text, const List& items, Append append)
{
    text += QLatin1Char('[');
    bool firstItem = true;
    for (const auto& item : items) {
        if (!std::exchange(firstItem, false))
            text += QLatin1Char(',');
        if (!append(text, item))
            return false;
    }
    text += QLatin1Char(']');
    return true;
}

bool appendCompactJson(QString& text, const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Nullptr:
        text += QLatin1String("null");
        return true;
    case QMetaType::Bool:
        text += value.toBool() ? QLatin1String("true") : QLatin1String("false");
        return true;
    case QMetaType::Int:
    case QMetaType::LongLong:
        appendWholeNumber(text, value.toLongLong());
        return true;
    case QMetaType::Double: {
        const double number = value.toDouble();
        if (!std::isfinite(number))
            return false;
        text += QString::fromLatin1(QByteArray::number(number, 'g', QLocale::FloatingPointShortest));
        return true;
    }
    case QMetaType::QString:
        return appendJsonString(text, value.toString());
    case QMetaType::QStringList:
        return appendJsonArray(text, value.toStringList(), appendJsonString);
    case QMetaType::QVariantList:
        return appendJsonArray(text, value.toList(), appendCompactJson);
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        text += QLatin1Char('{');
        for (auto it = map.begin(); it != map.end(); ++it) {
            // The JSON object orders its keys itself; a map's order is the
            // same for plain ASCII keys only.
            for (const QChar c : it.key()) {
                if (c.unicode() >= 0x80)
                    return false;
            }
            if (it != map.begin())
                text += QLatin1Char(',');
            if (!appendJsonString(text, it.key()))
                return false;
            text += QLatin1Char(':');
            if (!appendCompactJson(text, it.value()))
                return false;
        }
        text += QLatin1Char('}');
        return true;
    }
    default:
        return false;
    }
}

// A stored value as search text, appended; nested maps and lists as
// compact JSON. Written here rather than through QJsonDocument: the log
// makes one per entry and column, and the document's round trip through
// its own tree and UTF-8 was a good part of the search text's cost.
void appendSearchValueText(QString& text, const QVariant& value)
{
    if (isNullValue(value)) {
        text += QLatin1String("null");
        return;
    }
    if (isMapValue(value) || value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList) {
        const qsizetype start = text.size();
        if (appendCompactJson(text, value))
            return;
        text.truncate(start);
        text += QString::fromUtf8(QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact));
        return;
    }
    // Text and whole numbers, most values, written straight in.
    switch (value.typeId()) {
    case QMetaType::QString:
        text += *static_cast<const QString*>(value.constData());
        return;
    case QMetaType::Int:
    case QMetaType::LongLong:
        appendWholeNumber(text, value.toLongLong());
        return;
    default:
        text += textForm(value);
    }
}

// Lower-cases text in place as QString::toLower would: ASCII letters in
// one pass over the whole text (simple enough to run on vectors), then each
// run of other characters through toLower itself.
void lowerInPlace(QString& text)
{
    char16_t* data = reinterpret_cast<char16_t*>(text.data());
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t u = data[i];
        data[i] = char16_t(u + (char16_t(u - u'A') < 26 ? u'a' - u'A' : 0));
    }
    constexpr qsizetype kBlock = 16;
    for (qsizetype i = 0; i < size;) {
        // Most of a text is ASCII: skipped a block at a time.
        while (i + kBlock <= size) {
            char16_t any = 0;
            for (qsizetype k = 0; k < kBlock; ++k)
                any |= data[i + k];
            if (any >= 0x80)
                break;
            i += kBlock;
        }
        while (i < size && data[i] < 0x80)
            ++i;
        if (i == size)
            break;
        qsizetype end = i + 1;
        while (end < size && data[end] >= 0x80)
            ++end;
        const QString run = QString::fromRawData(reinterpret_cast<const QChar*>(data + i), end - i);
        const QString lowered = run.toLower();
        if (lowered.constData() != run.constData()) {
            if (lowered.size() != run.size()) {
                // A character whose lower case is longer: the whole text
                // through toLower, as every ASCII letter is already lower.
                text = text.toLower();
                return;
            }
            std::copy_n(reinterpret_cast<const char16_t*>(lowered.constData()), lowered.size(), data + i);
        }
        i = end;
    }
}

// The map's values joined by spaces and trimmed, appended to text.
void appendMapValues(QString& text, const QVariantMap& map)
{
    const qsizetype start = text.size();
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (it != map.begin())
            text += QLatin1Char(' ');
        appendSearchValueText(text, it.value());
    }
    qsizetype end = text.size();
    while (end > start && text.at(end - 1).isSpace())
        --end;
    text.truncate(end);
    qsizetype lead = start;
    while (lead < end && text.at(lead).isSpace())
        ++lead;
    text.remove(start, lead - start);
}

// The fields a row's writer sets itself, lower-cased and joined, in a
// buffer kept between calls: valid until the next call.
const QString& programFieldsText(const AuditFields& columns, const AuditFields& meta, const AuditFields& fresh,
                                 const AuditFields& details, bool withTypedText)
{
    thread_local QString text;
    text.truncate(0);
    const auto add = [](const QVariant& value) {
        text += QLatin1Char(' ');
        // Most of these fields are absent from most rows.
        if (value.isValid())
            text += stringValue(value);
    };
    text += stringValue(columns["action"]);
    if (withTypedText)
        add(columns["summary"]);
    add(columns["entity_type"]);
    if (withTypedText)
        add(columns["entity_label"]);
    for (const QVariant* value : {&meta["source"], &meta["operation"], &fresh["source_type"], &fresh["movement_type"],
                                  &details["source_type"], &details["movement_type"]})
        add(*value);
    lowerInPlace(text);
    return text;
}

// Whether text holds any of the words (ASCII, not empty), in one pass: only
// places where a word's first letter stands are compared further.
bool holdsAny(const QString& text, std::initializer_list<std::u16string_view> words)
{
    std::uint64_t firsts[2] = {0, 0};
    for (const std::u16string_view word : words)
        firsts[word[0] >> 6] |= std::uint64_t(1) << (word[0] & 63);
    const char16_t* data = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = data[i];
        if (c >= 128 || !(firsts[c >> 6] >> (c & 63) & 1))
            continue;
        for (const std::u16string_view word : words) {
            if (word[0] == c && size - i >= qsizetype(word.size()) && std::equal(word.begin() + 1, word.end(), data + i + 1))
                return true;
        }
    }
    return false;
}

bool isStockLedgerEntry(const AuditFields& columns, const AuditFields& meta, const AuditFields& fresh, const AuditFields& details)
{
    return holdsAny(programFieldsText(columns, meta, fresh, details, true), {u"stock", u"inventory", u"velor", u"serve_deduction"});
}

QString actorText(const AuditFields& columns, const AuditFields& meta)
{
    const QString role = auditFirstOf({columns["actor_role"], meta["client_actor_role"], meta["actor_role"]});
    const QString label = kobuAuditActorRoleLabel(role);
    return label.isEmpty() ? QStringLiteral("Staff") : label;
}

// The form the store writes its times in, "2026-12-14T09:30:00.000Z", read
// directly: the general ISO reader was a good part of an entry's cost. Any
// other text, or a date or time out of range, is left to that reader.
QDateTime storedUtcTime(const QString& text)
{
    if (text.size() != 24)
        return {};
    const char16_t* c = reinterpret_cast<const char16_t*>(text.utf16());
    constexpr std::pair<int, char16_t> marks[] = {{4, u'-'}, {7, u'-'}, {10, u'T'}, {13, u':'}, {16, u':'}, {19, u'.'}, {23, u'Z'}};
    for (const auto& [at, mark] : marks) {
        if (c[at] != mark)
            return {};
    }
    const auto number = [c](int from, int digits) {
        int value = 0;
        for (int i = from; i < from + digits; ++i) {
            if (c[i] < u'0' || c[i] > u'9')
                return -1;
            value = value * 10 + (c[i] - u'0');
        }
        return value;
    };
    const int fields[] = {number(0, 4), number(5, 2), number(8, 2), number(11, 2), number(14, 2), number(17, 2), number(20, 3)};
    for (const int field : fields) {
        if (field < 0)
            return {};
    }
    const QDate date(fields[0], fields[1], fields[2]);
    const QTime time(fields[3], fields[4], fields[5], fields[6]);
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time, Qt::UTC);
}

} // namespace

AuditLogSummary AuditLogSummary::fromRow(const Row& row)
{
    const AuditEntry entry(row);
    const AuditFields& columns = entry.columns;
    AuditLogSummary summary;
    summary.action = stringValue(columns["action"], QStringLiteral("Action"));
    summary.actorLabel = auditActorText(entry);
    summary.entityType = stringValue(columns["entity_type"], QStringLiteral("general"));
    summary.entityLabel = auditCleanText(columns["entity_label"]);
    AuditSentence sentence = auditSentence(entry);
    summary.whatText = std::move(sentence.what);
    summary.whyText = std::move(sentence.why);
    summary.searchText = auditSearchText(entry, auditPlainSummary(entry), summary.whatText, summary.whyText);
    const QString created = stringValue(columns["created_at"]);
    QDateTime time = storedUtcTime(created);
    if (!time.isValid())
        time = QDateTime::fromString(created, Qt::ISODateWithMs);
    if (!time.isValid())
        time = QDateTime::fromString(created, Qt::ISODate);
    // Kept as stored: turning each into local time costs a time-zone look-up
    // per row, and only the shown ones need it (formatAuditTime).
    if (time.isValid())
        summary.createdAt = time;
    summary.isStockLedger = isStockLedgerEntry(columns, entry.meta, entry.fresh, entry.details);
    return summary;
}

QString auditActorText(const AuditEntry& entry)
{
    return actorText(entry.columns, entry.meta);
}

QString auditActorText(const Row& row)
{
    const AuditFields columns(row);
    return actorText(columns, AuditFields(auditMap(columns["metadata"])));
}

QString auditSearchText(const AuditEntry& entry, const QString& plainSummary, const QString& whatText, const QString& whyText)
{
    // Built in one buffer kept between calls and lower-cased in place; the
    // entry keeps an exact-size copy. The log makes one per entry.
    thread_local QString text;
    text.truncate(0);
    for (const char* column : {"action", "actor_email", "actor_role", "user_id", "entity_type", "entity_label"}) {
        text += stringValue(entry.columns[column]);
        text += QLatin1Char(' ');
    }
    text += plainSummary;
    text += QLatin1Char(' ');
    text += whatText;
    text += QLatin1Char(' ');
    text += whyText;
    for (const AuditFields* fields : {&entry.fresh, &entry.old, &entry.meta, &entry.details}) {
        text += QLatin1Char(' ');
        appendMapValues(text, fields->map());
    }
    lowerInPlace(text);
    return QString(text.constData(), text.size());
}

QString auditSearchText(const Row& row, const QString& plainSummary, const QString& whatText, const QString& whyText)
{
    return auditSearchText(AuditEntry(row), plainSummary, whatText, whyText);
}

bool isUserVisibleAuditRow(const Row& row)
{
    const AuditFields columns(row);
    const QString action = lowerText(columns["action"]);
    if (action == QLatin1String("order.opened") || action == QLatin1String("merged_order.opened") ||
        action == QLatin1String("merged_orders.opened") || action == QLatin1String("merged_order.bill_pdf_generated"))
        return false;
    if (action == QLatin1String("velor.recipe.updated"))
        return true;
    // Summaries and labels carry names and reasons people type; a reason
    // mentioning Velor must not hide the action it explains.
    const AuditFields meta(auditMap(columns["metadata"]));
    const AuditFields fresh(auditMap(columns["new_data"]));
    const AuditFields details(auditMap(columns["details"]));
    const QString& joined = programFieldsText(columns, meta, fresh, details, false);
    if (auditHolds(action, u"recipe"))
        return !holdsAny(joined, {u"serve_deduction", u"auto deduction", u"auto-deduction", u"system generated"});
    return !holdsAny(joined, {u"serve_deduction", u"velor", u"auto deduction", u"auto-deduction", u"system generated"});
}

bool isStockLedgerAuditRow(const Row& row, const QVariantMap& metadata)
{
    const AuditFields columns(row);
    return isStockLedgerEntry(columns, AuditFields(metadata), AuditFields(auditMap(columns["new_data"])),
                              AuditFields(auditMap(columns["details"])));
}

QString formatAuditTime(const std::optional<QDateTime>& time)
{
    if (!time)
        return QStringLiteral("-");
    return time->toLocalTime().toString(QStringLiteral("dd/MM HH:mm"));
}

} // namespace kobu
