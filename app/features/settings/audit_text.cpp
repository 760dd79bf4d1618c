/*
 * Turns loosely typed audit values, whether native, JSON or plain text, into the short phrases of
 * log entries. auditMap and auditMapList bring the stored forms of JSON down to maps, and
 * auditCleanText gives the one-line text that the labels and formatters fall back on. The change
 * builders first ask auditValueChanged whether a key differs, then word both sides with a
 * formatter and drop the line if the wordings agree. An empty string means there is nothing to
 * say, and callers test for it before they join texts. auditKey keeps a cache of column names for
 * each thread.
 */
#include "app/features/settings/audit_text.h"

#include "app/shared/models/user_access.h"
#include "app/shared/utils/row_values.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cmath>
#include <unordered_map>

namespace kobu {

namespace {

// Values of these types have no sensible one-line form; auditCleanText uses this test to give
// blank for them.
bool isContainer(const QVariant& value)
{
    const int type = value.typeId();
    return type == QMetaType::QVariantMap || type == QMetaType::QVariantHash || type == QMetaType::QVariantList ||
           type == QMetaType::QStringList || type == QMetaType::QJsonObject || type == QMetaType::QJsonArray;
}

QString lowerText(const QVariant& value)
{
    return stringValue(value).toLower();
}

// Fixed decimals, then trailing zeros and a trailing point dropped; never
// "-0".
QString trimmedNumber(double number, int decimals)
{
    // Zeros are cut only when there is a point, or 100 with no decimals would shrink to 1. With
    // three decimals 2.5 goes from 2.500 to 2.5, and 100 from 100.000 to 100. A tiny -0.0004
    // becomes -0.000, then -0, and is returned as 0.
    QString text = QString::number(number, 'f', decimals);
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    if (text == QLatin1String("-0"))
        return QStringLiteral("0");
    return text;
}

QVariant decodedJson(const QString& text)
{
    // A parse error gives an invalid variant, which callers notice by its type.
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
    // Only a bare date of ten characters is returned unchanged, since it has no time to convert. A
    // longer text may also parse as a date, but must go on to the date-time branch: 20:00 UTC on
    // the 1st is already 01:30 on the 2nd at UTC+5:30.
    const QDate date = QDate::fromString(text, Qt::ISODate);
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
    // The range from tab to carriage return takes in line feed, vertical tab and form feed.
    const auto blank = [](char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); };
    qsizetype i = 0;
    // Most texts have no run to fold and no tab or line break.
    while (i < text.size() && !(blank(text[i].unicode()) && (text[i] != QLatin1Char(' ') || (i + 1 < text.size() && blank(text[i + 1].unicode())))))
        ++i;
    // The scan stops at the first blank that needs changing: a tab or line break, or a space with
    // another blank after it. "a b" runs to the end and is returned as it is, while "a" and "b"
    // with two spaces between them stop at index 1.
    if (i == text.size())
        return text;
    QString folded;
    folded.reserve(text.size());
    // What lies before i needs no folding, so it is copied in one piece.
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

// Builds the string for a name once per thread, so no lock is needed. The reference belongs to the
// calling thread's cache and must not be used after that thread ends.
const QString& auditKey(const char* literal)
{
    // Keyed by address: every caller passes a literal, which lives as long
    // as the program. Node-based, so a returned name stays put while more
    // are added.
    thread_local std::unordered_map<const void*, QString> made;
    auto found = made.find(literal);
    // Equal names at different addresses may get an entry each; that costs a little memory but
    // gives the same text.
    if (found == made.end())
        found = made.emplace(literal, QString::fromLatin1(literal)).first;
    return found->second;
}

// Gives an empty map for anything that is not an object, so a caller cannot tell an empty object
// from unreadable text.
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
        // Common empty forms are answered without running the JSON parser.
        if (text.isEmpty() || text == QLatin1String("{}") || text.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0)
            return {};
        const QVariant decoded = decodedJson(text);
        // Text can be valid JSON and still be a list or a number; only an object counts.
        return decoded.typeId() == QMetaType::QVariantMap ? decoded.toMap() : QVariantMap();
    }
    default:
        return {};
    }
}

// Each element goes through auditMap, so a list of JSON texts works like a list of maps. Empty and
// non-object elements are dropped, so positions in the result need not match those in the stored
// list.
QList<QVariantMap> auditMapList(const QVariant& value)
{
    QVariant list = value;
    if (value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QByteArray) {
        const QString text = value.toString().trimmed();
        if (text.isEmpty() || text.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0)
            return {};
        list = decodedJson(text);
    }
    // Also catches text that failed to parse or held a single object: neither is wrapped into a
    // list.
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

QString auditCleanText(const QVariant& value, int maxLength)
{
    if (isNullValue(value) || isContainer(value))
        return {};
    QString text = collapsedBlanks(textForm(value)).trimmed();
    // The word null in any case and any text enclosed in braces count as blank, so raw JSON
    // objects do not end up in a sentence.
    if (text.isEmpty() || text == QLatin1String("{}") || text.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0 ||
        (text.startsWith(QLatin1Char('{')) && text.endsWith(QLatin1Char('}'))))
        return {};
    // The dots come on top of the limit: with maxLength 80 the result can be 83 characters long.
    // Blanks are folded before this, so they do not use up the length.
    if (text.size() > maxLength)
        return text.left(maxLength) + QStringLiteral("...");
    return text;
}

// The order of the list is the order of preference; later values are read only while earlier ones
// come out blank.
QString auditFirstText(const QVariantList& values, int maxLength)
{
    for (const QVariant& value : values) {
        const QString text = auditCleanText(value, maxLength);
        if (!text.isEmpty())
            return text;
    }
    return {};
}

QString auditPlainSummary(const Row& row)
{
    QString text = auditCleanText(row.value(QStringLiteral("summary")));
    if (text.isEmpty())
        text = auditCleanText(auditMap(row.value(QStringLiteral("details"))).value(QStringLiteral("message")));
    // Reached when details has no usable message. Here details counts only as plain text, because
    // auditCleanText turns a map or an object's JSON into blank.
    if (text.isEmpty())
        text = auditCleanText(row.value(QStringLiteral("details")));
    if (text.isEmpty())
        return QStringLiteral("Audit action recorded.");
    return text;
}

// A bool is not a number here, although QVariant could convert it to 0 or 1. Numeric text is
// accepted with blanks around it. The target is written only on success and may be null when the
// caller wants just the answer.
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
    // Text such as "inf" or "nan" converts without an error, so finiteness is tested as well.
    if (!ok || !std::isfinite(read))
        return false;
    if (number)
        *number = read;
    return true;
}

QString auditNotSetText(const QVariant& value, const QString& fallback)
{
    const QString text = auditCleanText(value, 140);
    return text.isEmpty() ? fallback : text;
}

// Rounds to three decimals, so 1.23456 reads 1.235. With absolute set, -2.5 reads 2.5 and the
// caller's wording must carry the direction. Text that is no number comes back cleaned instead of
// being dropped.
QString auditQuantityText(const QVariant& value, bool absolute)
{
    if (isNullValue(value))
        return {};
    double number = 0;
    if (!auditIsNumber(value, &number))
        return auditCleanText(value);
    return trimmedNumber(absolute ? std::fabs(number) : number, 3);
}

QString auditQuantityUnitText(const QString& quantity, const QString& unit)
{
    // Without a quantity the unit is dropped too, so no unit stands alone in a sentence.
    if (quantity.isEmpty())
        return {};
    return unit.isEmpty() ? quantity : quantity + QLatin1Char(' ') + unit;
}

QString auditPriceText(const QVariant& value)
{
    if (isNullValue(value))
        return {};
    double number = 0;
    if (!auditIsNumber(value, &number))
        return auditCleanText(value);
    // Rounds to two decimals and drops trailing zeros, without grouping digits: 1250.50 reads
    // ₹1250.5 and 99.00 reads ₹99.
    return QStringLiteral("₹") + trimmedNumber(number, 2);
}

QString auditMoneyOrBlank(const QVariant& value)
{
    return auditPriceText(value);
}

QString auditPercentText(const QVariant& value)
{
    if (isNullValue(value))
        return {};
    double number = 0;
    if (!auditIsNumber(value, &number))
        return auditCleanText(value);
    return trimmedNumber(number, 2) + QLatin1Char('%');
}

QString auditTaxPercentValueText(const QVariant& value)
{
    const QString text = auditPercentText(value);
    // The word keeps a change readable, as in "from blank to 5%". A rate of zero is not blank; it
    // reads 0%.
    return text.isEmpty() ? QStringLiteral("blank") : text;
}

QString auditCodeValueText(const QVariant& value)
{
    const QString text = auditCleanText(value, 80);
    return text.isEmpty() ? QStringLiteral("blank") : text;
}

QString auditOnOffLabel(const QVariant& value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("On") : QStringLiteral("Off");
    // Words are compared in lower case, so "YES" reads On. A word in neither list is shown
    // cleaned, not forced to one side.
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
    // Knows fewer words than auditOnOffLabel: "on" or "active" is not translated here and comes
    // back as cleaned text.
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
    // A missing type and the stored word "unassigned" read the same, so a change between the two
    // gives no line in auditChangeLine.
    if (key.isEmpty() || key == QLatin1String("unassigned"))
        return QStringLiteral("Unassigned");
    return auditCleanText(value);
}

QString auditPaymentLabel(const QVariant& value)
{
    // Underscores become spaces before the comparison, which also prepares unknown methods for the
    // title case below: bank_transfer ends as Bank Transfer.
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
    // Skipping empty parts guarantees that each word has a first letter to raise.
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

QString auditTimeValue(const QVariant& value)
{
    const QString text = auditCleanText(value, 32);
    // Keeps the first five characters, so 18:30:00 reads 18:30. The value must start with the hour
    // in two digits for this to fit.
    return text.size() < 5 ? text : text.left(5);
}

QString auditDateValue(const QVariant& value)
{
    // Text that is no ISO date is shown cleaned, so an odd stored value stays visible.
    if (const std::optional<QDate> date = isoLocalDate(stringValue(value)))
        return date->toString(QStringLiteral("dd/MM/yyyy"));
    return auditCleanText(value, 48);
}

QString auditDateRangeText(const QVariantMap& map)
{
    const QString start = auditDateValue(map.value(QStringLiteral("start_date")));
    const QString end = auditDateValue(map.value(QStringLiteral("end_date")));
    if (!start.isEmpty() && !end.isEmpty())
        return start + QStringLiteral(" to ") + end;
    // With one end missing the other stands alone; with both missing the result is empty.
    return start.isEmpty() ? end : start;
}

QString auditRoleEmailText(const QVariantMap& map)
{
    return restaurantUserRoleLabel(stringValue(map.value(QStringLiteral("role")))) + QStringLiteral(": ") +
           auditNotSetText(map.value(QStringLiteral("email")));
}

// The form used to compare values, not to show them. Bools become words, so a stored true equals
// the text "true". Maps and lists come out blank, and text counts only up to 500 characters, so
// differences beyond that are not seen.
QString auditComparableText(const QVariant& value)
{
    if (isNullValue(value))
        return {};
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return auditCleanText(value, 500).trimmed();
}

// Both maps must hold the key, so a column absent from one side is not taken for a change. A new
// null is no change either, while an old null followed by a value is. Letter case is ignored.
bool auditValueChanged(const QVariantMap& oldData, const QVariantMap& newData, const QString& key)
{
    if (!oldData.contains(key) || !newData.contains(key))
        return false;
    const QVariant next = newData.value(key);
    if (isNullValue(next))
        return false;
    return auditComparableText(oldData.value(key)).toLower() != auditComparableText(next).toLower();
}

QString auditChangeLine(const QString& label, const QVariant& oldValue, const QVariant& newValue, const AuditFormatter& formatter)
{
    // An empty formatter is allowed and falls back to the plain text or its "not set" wording.
    const AuditFormatter format = formatter ? formatter : AuditFormatter([](const QVariant& v) { return auditNotSetText(v); });
    const QString was = format(oldValue);
    const QString now = format(newValue);
    // Different values can still read alike: as prices, 1.001 and 1.002 are both ₹1, and "from ₹1
    // to ₹1" would tell the reader nothing.
    if (was.compare(now, Qt::CaseInsensitive) == 0)
        return {};
    return label + QStringLiteral(" changed from ") + was + QStringLiteral(" to ") + now;
}

// Two tests guard the list: the raw values must differ, and so must their wordings. Parts are
// appended in call order, which is the order the reader sees.
void auditAddChangeIfPresent(QStringList& parts, const QVariantMap& oldData, const QVariantMap& newData, const QString& key,
                             const QString& label, const AuditFormatter& formatter)
{
    if (!auditValueChanged(oldData, newData, key))
        return;
    const QString line = auditChangeLine(label, oldData.value(key), newData.value(key), formatter);
    if (!line.isEmpty())
        parts.append(line);
}

// Subject "Tea" with the parts "price changed from ₹10 to ₹12" and "GST changed from 5% to 12%"
// gives one sentence, split by a semicolon and closed with a point. With no usable part the result
// is empty, not a bare subject, so the caller can choose another text.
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

// Puts the subject into each part, because auditTaxChangeText joins the parts without a head.
// Unlike auditChangeLine it has no default formatter, so the caller must pass one that is set.
void auditAddTaxChangeIfPresent(QStringList& parts, const QVariantMap& oldData, const QVariantMap& newData, const QString& key,
                                const QString& label, const AuditFormatter& formatter, const QString& subject)
{
    if (!auditValueChanged(oldData, newData, key))
        return;
    const QString was = formatter(oldData.value(key));
    const QString now = formatter(newData.value(key));
    if (was.compare(now, Qt::CaseInsensitive) == 0)
        return;
    parts.append(subject + QLatin1Char(' ') + label + QStringLiteral(" changed from ") + was + QStringLiteral(" to ") + now);
}

// isMenuItem picks which code column is compared, sac_code or hsn_code; the GST rate is compared
// for both. A rate going from 5 to 12 on "Tea" gives "Tea GST changed from 5% to 12%."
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
    // Never returns an empty text: when no field differs, the entry still gets a sentence of its
    // own.
    if (parts.isEmpty())
        return subject + QStringLiteral(" tax details were reviewed.");
    return parts.join(QStringLiteral("; ")) + QLatin1Char('.');
}

} // namespace kobu
