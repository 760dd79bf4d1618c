/*
 * Turns loosely typed stored values into the text, numbers, flags, rows and labels the app works
 * with. Much of the coercion goes through textForm, which gives a QVariant one text; stringValue
 * trims that text and the number readers parse it. Short cuts for the common stored types skip the
 * text and must give the same result as the long way. Bad input ends in a fallback, a zero or an
 * empty value rather than an exception. The formatters work in the other direction, and the only
 * state kept between calls is constant: locales, patterns and word lists.
 */
#include "app/shared/utils/row_values.h"

#include "backend/client/money.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace kobu {
namespace {

// A fixed locale keeps grouping, month names and AM/PM the same whatever language the machine is
// set to.
const QLocale& usLocale()
{
    static const QLocale locale(QLocale::English, QLocale::UnitedStates);
    return locale;
}

bool isWhole(double x)
{
    // The finite check is needed because infinity equals its own truncation and would pass for
    // whole.
    return std::isfinite(x) && x == std::trunc(x);
}

// Shortest text that reads back as the same double; a whole number keeps
// ".0" so that it never passes for an integer.
QString realText(double x)
{
    if (std::isnan(x))
        return QStringLiteral("NaN");
    if (std::isinf(x))
        return x > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    const double magnitude = std::fabs(x);
    // From 1e-6 up to but not including 1e21 the number is written out in full, outside that with
    // an exponent: 0.5 gives "0.5", 1e21 gives "1e+21". Zero is exempt from the lower bound and
    // gives "0.0".
    if (magnitude != 0 && (magnitude < 1e-6 || magnitude >= 1e21)) {
        QString text = QString::number(x, 'e', QLocale::FloatingPointShortest);
        // "1e+07" -> "1e+7", "1e-07" -> "1e-7"
        static const QRegularExpression paddedExponent(QStringLiteral("e([+-])0+(\\d)"));
        return text.replace(paddedExponent, QStringLiteral("e\\1\\2"));
    }
    QString text = QString::number(x, 'f', QLocale::FloatingPointShortest);
    if (isWhole(x))
        text += QStringLiteral(".0");
    return text;
}

// Declared ahead because lists and maps print their elements, which can be lists and maps
// themselves.
QString printedForm(const QVariant& value);

QString printedList(const QVariantList& list)
{
    QStringList parts;
    for (const QVariant& element : list)
        parts << printedForm(element);
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QString printedMap(const QVariantMap& map)
{
    QStringList parts;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        parts << it.key() + QStringLiteral(": ") + printedForm(it.value());
    return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

QString printedForm(const QVariant& value)
{
    // Inside a list or map a null is spelt out, so that its place stays visible; textForm alone
    // would give an empty string.
    if (!value.isValid() || value.typeId() == QMetaType::Nullptr)
        return QStringLiteral("null");
    return textForm(value);
}

// Accepts only a decimal real (optional sign, fraction, exponent) or the
// words for infinity and not-a-number; group separators, hex and trailing
// junk are refused.
std::optional<double> parseReal(const QString& raw)
{
    const QString text = raw.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // "5." and ".5" both pass, a lone "." does not, because one branch wants a digit before the
    // point and the other a digit after it.
    static const QRegularExpression decimal(
        QStringLiteral("^[+-]?(?:[0-9]+\\.?[0-9]*|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?$"));
    if (decimal.match(text).hasMatch()) {
        bool ok = false;
        // Out of range reads as infinity or zero, as IEEE parsing gives.
        return QLocale::c().toDouble(text, &ok);
    }
    QString word = text.toLower();
    // The sign is cut off first, so that "+Infinity" and "-infinity" compare as the same word. It
    // makes no difference to not-a-number.
    bool negative = false;
    if (word.startsWith(QLatin1Char('+')) || word.startsWith(QLatin1Char('-'))) {
        negative = word.startsWith(QLatin1Char('-'));
        word.remove(0, 1);
    }
    if (word == QLatin1String("nan"))
        return std::numeric_limits<double>::quiet_NaN();
    if (word == QLatin1String("infinity"))
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    return std::nullopt;
}

// Decimal digits with an optional sign, or hexadecimal after "0x"; anything
// beyond 64 bits is unparsable.
std::optional<qint64> parseInteger(const QString& raw)
{
    QByteArray text = raw.trimmed().toLatin1();
    bool negative = false;
    if (text.startsWith('+') || text.startsWith('-')) {
        negative = text.startsWith('-');
        text.remove(0, 1);
    }
    int base = 10;
    if (text.startsWith("0x") || text.startsWith("0X")) {
        base = 16;
        text.remove(0, 2);
    }
    if (text.isEmpty())
        return std::nullopt;
    // Checked by hand because the sign and the "0x" are already gone: a second sign, as in "--5"
    // or "0x-1", must not reach from_chars, which would accept the minus.
    for (char c : text) {
        const bool digit = c >= '0' && c <= '9';
        const bool hexLetter = (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!digit && !(base == 16 && hexLetter))
            return std::nullopt;
    }
    // The minus goes back in front before parsing rather than negating afterwards, because the
    // lowest 64-bit value has no positive counterpart that fits.
    if (negative)
        text.prepend('-');
    qint64 result = 0;
    const auto [end, error] = std::from_chars(text.constData(), text.constData() + text.size(), result, base);
    // A result counts only when the whole text was used and the value fits.
    if (error != std::errc() || end != text.constData() + text.size())
        return std::nullopt;
    return result;
}

QString digitsOnly(const QString& text)
{
    QString digits;
    for (QChar c : text) {
        // Compared with '0' to '9' directly, since QChar::isDigit would also let digits of other
        // scripts through.
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits += c;
    }
    return digits;
}

QString stripTrailingZeros(QString text)
{
    // Without a point the zeros are part of the number: "100" stays "100", while "12.50" becomes
    // "12.5" and "12.00" becomes "12".
    if (!text.contains(QLatin1Char('.')))
        return text;
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

QString fixed(double x, int decimals)
{
    if (x == 0)
        x = 0; // no "-0"
    return QString::number(x, 'f', decimals);
}

} // namespace

// The single place that decides how a stored value reads as text. Null gives an empty string, and
// JSON arrays and objects are unpacked first so that they print like plain lists and maps. The
// text is not trimmed here; stringValue does that.
QString textForm(const QVariant& value)
{
    if (isNullValue(value))
        return QString();
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Double:
    case QMetaType::Float:
        return realText(value.toDouble());
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return QString::number(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return QString::number(value.toULongLong());
    case QMetaType::QByteArray:
        return QString::fromUtf8(value.toByteArray());
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return printedList(value.toList());
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash:
        return printedMap(value.toMap());
    case QMetaType::QJsonArray:
        return printedList(value.toJsonArray().toVariantList());
    case QMetaType::QJsonObject:
        return printedMap(value.toJsonObject().toVariantMap());
    case QMetaType::QJsonValue: {
        const QVariant inner = value.toJsonValue().toVariant();
        // Stops the recursion should unpacking hand back another QJsonValue.
        return inner.typeId() == QMetaType::QJsonValue ? QString() : textForm(inner);
    }
    case QMetaType::QDateTime:
        // localDateTimeValue parses this same form, so a date-time value survives the way through
        // text.
        return value.toDateTime().toString(Qt::ISODateWithMs);
    default:
        return value.toString();
    }
}

// ---- Row coercion ---------------------------------------------------------

QString stringValue(const QVariant& value, const QString& fallback)
{
    // Stored text is nearly always trimmed already: it is then shared as it
    // is, without a trimmed copy. Every reader of rows passes here.
    if (value.typeId() == QMetaType::QString)
        return storedTextValue(*static_cast<const QString*>(value.constData()), fallback);
    const QString text = textForm(value).trimmed();
    return text.isEmpty() ? fallback : text;
}

QString storedTextValue(const QString& stored, const QString& fallback)
{
    if (stored.isEmpty())
        return fallback;
    // Looking at the two ends is enough, since trimming changes nothing else. The front and back
    // calls need the text not to be empty, which the check above ensures.
    if (!stored.front().isSpace() && !stored.back().isSpace())
        return stored;
    const QString text = stored.trimmed();
    return text.isEmpty() ? fallback : text;
}

// Null, empty and blank text all give no value, so a caller cannot tell them apart.
std::optional<QString> nullableString(const QVariant& value)
{
    const QString text = stringValue(value);
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

double doubleValue(const QVariant& value)
{
    // Stored numbers skip the text round trip, with the same result: the
    // shortest text of a double reads back as that double.
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::LongLong:
    case QMetaType::Int: return storedNumberValue(value.toDouble());
    default:
        break;
    }
    // Text such as "12.5" is parsed, so a number stored as text reads like a stored one.
    // Unparsable, negative and not-a-number input gives 0, but positive infinity passes through.
    const std::optional<double> parsed = parseReal(textForm(value));
    if (!parsed || std::isnan(*parsed) || *parsed < 0)
        return 0;
    // Replaces a negative zero, which equals 0 but would keep its sign.
    return *parsed == 0 ? 0 : *parsed;
}

// Callers get a value of 0 or more, never not-a-number. Infinity is kept, as in doubleValue, and a
// negative zero falls under the comparison and comes back as plain 0.
double storedNumberValue(double stored)
{
    return std::isnan(stored) || stored <= 0 ? 0 : stored;
}

// Unlike doubleValue, this keeps negative numbers and gives no value for bad input, so that "abc"
// can be told from "0".
std::optional<double> typedFiniteNumber(const QString& text)
{
    const std::optional<double> parsed = parseReal(text);
    if (!parsed || !std::isfinite(*parsed))
        return std::nullopt;
    return *parsed == 0 ? 0 : *parsed;
}

qint64 intValue(const QVariant& value)
{
    if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int)
        return std::max<qint64>(0, value.toLongLong());
    // A stored double comes here and gives 0 even when it is whole: its text, such as "12.0", has
    // a point, which parseInteger refuses.
    const std::optional<qint64> parsed = parseInteger(textForm(value));
    if (!parsed || *parsed < 0)
        return 0;
    return *parsed;
}

bool isNullValue(const QVariant& value)
{
    // Null comes in three shapes: an invalid QVariant, one holding nullptr, and one holding JSON
    // null. An empty string is not null here.
    return !value.isValid() || value.typeId() == QMetaType::Nullptr
        || (value.typeId() == QMetaType::QJsonValue && value.toJsonValue().isNull());
}

bool isMapValue(const QVariant& value)
{
    const int type = value.typeId();
    return type == QMetaType::QVariantMap || type == QMetaType::QVariantHash || type == QMetaType::QJsonObject;
}

QVariant textOrNull(const QString& text)
{
    // The nullptr variant is one of the shapes isNullValue recognises. Blank text that is not
    // empty is kept as it is.
    return text.isEmpty() ? QVariant::fromValue(nullptr) : QVariant(text);
}

// A value that is no map gives an empty row, so lookups in the result find nothing instead of
// needing a check first.
Row mapValue(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QVariantMap:
        return value.toMap();
    case QMetaType::QVariantHash: {
        const QVariantHash hash = value.toHash();
        Row row;
        for (auto it = hash.cbegin(); it != hash.cend(); ++it)
            row.insert(it.key(), it.value());
        return row;
    }
    case QMetaType::QJsonObject:
        return value.toJsonObject().toVariantMap();
    default:
        return {};
    }
}

// Present means not null: an empty string, a zero or a false under an earlier key ends the search,
// and later keys are not tried.
QVariant firstPresent(const Row& row, const QStringList& keys)
{
    for (const QString& key : keys) {
        const QVariant value = row.value(key);
        if (!isNullValue(value))
            return value;
    }
    return QVariant();
}

bool storedTrue(const QVariant& value)
{
    // The type must be a boolean, so the text "true" and the number 1 do not count.
    return value.typeId() == QMetaType::Bool && value.toBool();
}

bool trueUnlessFalse(const QVariant& value)
{
    // The counterpart of storedTrue: a missing flag, a null or a value of another type counts as
    // true.
    return !(value.typeId() == QMetaType::Bool && !value.toBool());
}

QList<Row> asRows(const QVariant& value)
{
    QVariantList list;
    if (value.typeId() == QMetaType::QVariantList)
        list = value.toList();
    else if (value.typeId() == QMetaType::QJsonArray)
        list = value.toJsonArray().toVariantList();
    else
        return {};

    QList<Row> rows;
    for (const QVariant& element : list) {
        // Elements that are no maps are dropped, so positions in the result may not match those in
        // the stored list.
        if (isMapValue(element))
            rows << mapValue(element);
    }
    return rows;
}

QVariantList decodeJsonArray(const QVariant& value)
{
    if (value.typeId() == QMetaType::QVariantList)
        return value.toList();
    if (value.typeId() == QMetaType::QJsonArray)
        return value.toJsonArray().toVariantList();
    // Past this point the value is text or bytes holding JSON, the other way a list may be stored.
    if (value.typeId() != QMetaType::QString && value.typeId() != QMetaType::QByteArray)
        return {};
    const QString text = textForm(value);
    if (text.trimmed().isEmpty())
        return {};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    // Broken JSON and a JSON object both read as an empty list, just like a stored empty array.
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return {};
    return document.array().toVariantList();
}

// ---- Percentages and tax codes ----------------------------------------------

double clampPercent(const QVariant& value)
{
    // A stored number reads as its shortest text would, without the text.
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::LongLong:
    case QMetaType::Int: {
        const double x = value.toDouble();
        // Not-a-number fails both range comparisons, so it is caught by name; infinity ends as
        // 100.
        if (std::isnan(x) || x < 0)
            return 0;
        return x > 100 ? 100 : x;
    }
    default:
        break;
    }
    const std::optional<double> parsed = parseReal(textForm(value));
    if (!parsed || std::isnan(*parsed) || *parsed < 0)
        return 0;
    return *parsed > 100 ? 100 : *parsed;
}

double kobuClampPercent(const QVariant& value, double fallback)
{
    double x = doubleValue(value);
    // doubleValue gives 0 for a blank value as well as for a stored zero, and the text tells them
    // apart: null or "" takes the fallback, "0" stays 0. Text that is no number, such as "abc", is
    // not blank and also stays 0.
    if (x == 0 && stringValue(value).isEmpty())
        x = fallback;
    // The range is checked after the fallback is chosen, so a fallback out of range is held to 0
    // to 100 as well.
    if (std::isnan(x) || x < 0)
        return 0;
    if (x > 100)
        return 100;
    return roundToPaisa(x);
}

// A blank rate becomes 5, while a stored 0 stays 0.
double kobuCleanGstPercent(const QVariant& value)
{
    return kobuClampPercent(value, 5);
}

// A blank share becomes 50, while a stored 0 stays 0.
double kobuCleanTaxSplitPercent(const QVariant& value)
{
    return kobuClampPercent(value, 50);
}

QString kobuCleanSacCode(const QVariant& value)
{
    const QString fallback = QStringLiteral("996331");
    if (isNullValue(value))
        return fallback;
    // A code already clean is kept as it is, without a copy.
    if (value.typeId() == QMetaType::QString) {
        const QString& code = *static_cast<const QString*>(value.constData());
        if (!code.isEmpty() && code.size() <= 8
            && std::all_of(code.cbegin(), code.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
            return code;
    }
    // Keeps the first eight digits and drops everything else, so "99-63 31" becomes "996331".
    // Blank text and text without a digit give the default code.
    const QString digits = digitsOnly(stringValue(value, fallback));
    if (digits.isEmpty())
        return fallback;
    return digits.left(8);
}

// Has no default, unlike the SAC code: an empty result means that no code is set, and
// kobuHsnDisplayText relies on that.
QString kobuCleanHsnCode(const QVariant& value)
{
    return digitsOnly(stringValue(value)).left(8);
}

QString kobuHsnDisplayText(const QVariant& value)
{
    const QString code = kobuCleanHsnCode(value);
    return code.isEmpty() ? QStringLiteral("HSN not set") : QStringLiteral("HSN ") + code;
}

QString kobuPercentInputText(double percent)
{
    // Not-a-number and infinity have no field text; they read as nothing.
    if (!std::isfinite(percent) || percent <= 0)
        return QStringLiteral("0");
    const double whole = std::round(percent); // halves away from zero
    // Within 0.001 of a whole number the decimals are dropped, so 17.9996 shows as "18". Otherwise
    // two decimals are kept at most: 2.5 goes through "2.50" to "2.5", and 0.004 through "0.00" to
    // "0".
    if (percent == whole || std::fabs(percent - whole) < 0.001)
        return fixed(whole, 0);
    return stripTrailingZeros(fixed(percent, 2));
}

QString kobuPercentDisplayText(double percent)
{
    return kobuPercentInputText(percent) + QLatin1Char('%');
}

// ---- Money and quantities ---------------------------------------------------

namespace {

// Rupees to the paisa, always with both decimals: "1,160" beside
// "1,589.50" reads as another kind of figure.
QString moneyDigits(double amount, const QLocale& locale)
{
    // Negative amounts show as 0.00. A caller that wants the sign passes the absolute amount and
    // adds the minus itself, as formatSignedCurrency does.
    const double paisa = amount > 0 ? roundToPaisa(amount) : 0.0;
    return locale.toString(paisa, 'f', 2);
}

} // namespace

QString formatCurrency(double amount)
{
    // No amount at all is never shown as another one.
    if (!std::isfinite(amount))
        return QStringLiteral("INR ") + realText(amount);
    return QStringLiteral("INR ") + moneyDigits(amount, usLocale());
}

QString formatSignedCurrency(double amount)
{
    // Differs from formatCurrency, which names the odd value: here infinity and not-a-number show
    // as a zero amount.
    if (!std::isfinite(amount))
        return formatCurrency(0);
    // Rounded before the sign is chosen, so that -0.001 does not show a minus before a zero
    // amount. -5 gives "-INR 5.00".
    const double paisa = roundToPaisa(amount);
    const QString text = formatCurrency(std::fabs(paisa));
    return paisa < 0 ? QStringLiteral("-") + text : text;
}

QString formatIndianNumber(double value)
{
    if (!std::isfinite(value))
        return realText(value);
    if (value < 0)
        value = 0;
    // Three decimals at most, with trailing zeros cut: 1.250 shows as "1.25" and 3 as "3".
    const QString text = stripTrailingZeros(QLocale(QLocale::English, QLocale::India).toString(value, 'f', 3));
    // A negative zero is not below 0 and passes the clamp above, so a sign left in its text is
    // removed here.
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

// Text for an amount field: whole amounts go without decimals, others with two, so 12 gives "12"
// and 12.5 gives "12.50". Nothing to charge leaves the field empty, and because rounding comes
// first that includes 0.001.
QString moneyInputText(double amount)
{
    amount = roundToPaisa(amount);
    if (!std::isfinite(amount) || amount <= 0)
        return QString();
    return fixed(amount, isWhole(amount) ? 0 : 2);
}

QString kobuCompactQuantity(double quantity)
{
    if (!std::isfinite(quantity))
        return realText(quantity);
    // Decimals shrink with the need for them: 1234.6 shows as "1235", 2.5 as "2.5" and 0.75 as
    // "0.75". The size is judged without the sign, so negative quantities follow the same steps.
    if (std::fabs(quantity) >= 1000 || isWhole(quantity))
        return fixed(quantity, 0);
    if (isWhole(quantity * 10))
        return fixed(quantity, 1);
    return fixed(quantity, 2);
}

// ---- Stored vocabularies ----------------------------------------------------

QString dbStatusToUi(const QString& storedStatus)
{
    // Matched without regard to case but not trimmed. Served and completed share one label, so the
    // stored status cannot be recovered from it, and an unknown or empty status shows as Pending.
    const QString status = storedStatus.toLower();
    if (status == QLatin1String("accepted"))
        return QStringLiteral("Accepted");
    if (status == QLatin1String("preparing"))
        return QStringLiteral("Preparing");
    if (status == QLatin1String("ready"))
        return QStringLiteral("Ready");
    if (status == QLatin1String("served") || status == QLatin1String("completed"))
        return QStringLiteral("Served");
    if (status == QLatin1String("tabbed"))
        return QStringLiteral("Tabbed");
    if (status == QLatin1String("cancelled"))
        return QStringLiteral("Cancelled");
    return QStringLiteral("Pending");
}

QString prefixedOrderNumber(const QString& number)
{
    const QString trimmed = number.trimmed();
    // Can be applied twice without harm: "12" becomes "ORD-12", and a number with the prefix in
    // either case, such as "ord-12", is kept as written.
    return trimmed.startsWith(QLatin1String("ORD-"), Qt::CaseInsensitive) ? trimmed : QStringLiteral("ORD-") + trimmed;
}

QString dbOrderTypeToUi(const QString& storedType)
{
    // Takeaway and pickup share a label, and an unknown or empty type falls through to Dine In.
    const QString type = storedType.toLower();
    if (type == QLatin1String("delivery"))
        return QStringLiteral("Delivery");
    if (type == QLatin1String("takeaway") || type == QLatin1String("pickup"))
        return QStringLiteral("Pickup");
    return QStringLiteral("Dine In");
}

QString normalizeVavuType(const QVariant& value)
{
    // The stored forms stay as they are; menus hold thousands of them.
    if (value.typeId() == QMetaType::QString) {
        const QString& stored = *static_cast<const QString*>(value.constData());
        if (stored == QLatin1String("veg") || stored == QLatin1String("non_veg") || stored == QLatin1String("unassigned"))
            return stored;
    }
    // Folds spellings together before the lookup: "Non-Veg", "non veg" and "non/veg" all become
    // "non_veg".
    QString type = stringValue(value).trimmed().toLower();
    type.replace(QLatin1Char('-'), QLatin1Char('_'));
    type.replace(QLatin1Char('/'), QLatin1Char('_'));
    type.replace(QLatin1Char(' '), QLatin1Char('_'));
    // The whole text must equal one of these words, so "chicken" is recognised but "chicken curry"
    // ends as unassigned.
    static const QStringList nonVeg = {
        QStringLiteral("non_veg"), QStringLiteral("nonveg"), QStringLiteral("non_vegetarian"),
        QStringLiteral("nonvegetarian"), QStringLiteral("chicken"), QStringLiteral("pork"),
        QStringLiteral("beef"), QStringLiteral("mutton"), QStringLiteral("fish"),
        QStringLiteral("seafood"), QStringLiteral("egg"), QStringLiteral("eggs"),
    };
    if (nonVeg.contains(type))
        return QStringLiteral("non_veg");
    if (type == QLatin1String("veg") || type == QLatin1String("vegetarian"))
        return QStringLiteral("veg");
    // Blank, the mixed words and anything unknown.
    return QStringLiteral("unassigned");
}

QString normalizeCategoryName(const QString& name)
{
    // A menu load normalises every item's category: a name that is already
    // so is shared, not copied.
    const qsizetype size = name.size();
    bool simple = size == 0 || (!name.front().isSpace() && !name.back().isSpace());
    // Holds exactly when simplified() would change nothing: inside the name a plain space may
    // stand alone, but not a tab or two spaces in a row. "Main  Course" fails at its second space
    // and is rebuilt as "Main Course". The ends were checked above, so i - 1 is in range from the
    // start at 1.
    for (qsizetype i = 1; simple && i < size; ++i)
        simple = !name.at(i).isSpace() || (name.at(i) == u' ' && !name.at(i - 1).isSpace());
    return simple ? name : name.simplified();
}

QString normalizeSettingsAppearance(const QVariant& value)
{
    const QString appearance = stringValue(value).toLower();
    if (appearance == QLatin1String("light") || appearance == QLatin1String("dark"))
        return appearance;
    return QStringLiteral("system");
}

QString normalizeThermalPaperSize(const QVariant& value)
{
    // Going through textForm lets a stored integer 58 match as well as the text. Other values,
    // null included, mean 80.
    return textForm(value).trimmed() == QLatin1String("58") ? QStringLiteral("58") : QStringLiteral("80");
}

QString labelCase(const QString& key)
{
    const QString text = key.trimmed().replace(QLatin1Char('_'), QLatin1Char(' '));
    if (text.isEmpty())
        return QStringLiteral("Not Set");
    QStringList words;
    // The rest of a word is lowered too, and repeated separators collapse: "dine_in" gives "Dine
    // In" and "GST__rate" gives "Gst Rate".
    for (const QString& piece : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        words << piece.left(1).toUpper() + piece.mid(1).toLower();
    return words.join(QLatin1Char(' '));
}

// ---- Dates and times --------------------------------------------------------

QString normalizeSettingsTime(const QVariant& value)
{
    // Has no end anchor, so seconds are accepted and ignored: "18:30:00" gives "18:30".
    static const QRegularExpression pattern(QStringLiteral("^([0-9]{1,2}):([0-9]{2})"));
    const QRegularExpressionMatch match = pattern.match(stringValue(value).trimmed());
    if (!match.hasMatch())
        return QStringLiteral("09:00");
    bool hourOk = false;
    bool minuteOk = false;
    int hour = match.captured(1).toInt(&hourOk);
    int minute = match.captured(2).toInt(&minuteOk);
    // Digits out of range are pulled to the nearest limit instead of being refused, so "25:70"
    // becomes "23:59".
    hour = std::clamp(hourOk ? hour : 9, 0, 23);
    minute = std::clamp(minuteOk ? minute : 0, 0, 59);
    return QStringLiteral("%1:%2").arg(hour, 2, 10, QLatin1Char('0')).arg(minute, 2, 10, QLatin1Char('0'));
}

QString formatSettingsTimeLabel(const QString& time)
{
    // Normalising first means that the parse gets a valid two-digit time; "18:30" then shows as
    // "6:30 PM", and bad input as "9:00 AM".
    const QTime parsed = QTime::fromString(normalizeSettingsTime(time), QStringLiteral("HH:mm"));
    return usLocale().toString(parsed, QStringLiteral("h:mm AP"));
}

std::optional<QDateTime> localDateTimeValue(const QVariant& value)
{
    // Most rows leave their optional times empty.
    if (isNullValue(value))
        return std::nullopt;
    QString text = stringValue(value);
    // "2026-03-05 10:00:00" is as good as the "T" form.
    if (text.size() > 10 && text.at(10) == QLatin1Char(' '))
        text[10] = QLatin1Char('T');
    QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    // Where the date-time form is refused, a date alone still counts, as the start of that day in
    // local time.
    if (!parsed.isValid()) {
        const QDate day = QDate::fromString(text, Qt::ISODate);
        if (day.isValid())
            parsed = day.startOfDay();
    }
    if (!parsed.isValid())
        return std::nullopt;
    // Text with a "Z" or an offset is moved to the machine's time zone, while text without one was
    // already read as local.
    return parsed.toLocalTime();
}

QString formatSettingsDate(const QVariant& date)
{
    const std::optional<QDateTime> parsed = localDateTimeValue(date);
    if (!parsed)
        return QStringLiteral("Not set");
    // The day shown is the local one, which can differ from the day written in a stored UTC time.
    return usLocale().toString(parsed->date(), QStringLiteral("dd MMM yyyy"));
}

QString formatDateTimeStatic(const std::optional<QDateTime>& dateTime)
{
    if (!dateTime || !dateTime->isValid())
        return QStringLiteral("-");
    return usLocale().toString(*dateTime, QStringLiteral("dd MMM yyyy, h:mm AP"));
}

// ---- Passcodes, images, storage paths and errors ----------------------------

QString sanitizeSettingsPasscode(const QString& text)
{
    // The result can be shorter than four digits, or empty, when the text holds fewer.
    return digitsOnly(text).left(4);
}

bool isBase64DataImage(const QString& text)
{
    qsizetype start = 0;
    while (start < text.size() && text.at(start).isSpace())
        ++start;
    // Compared in lower case, so "DATA:Image/" is recognised too.
    return text.mid(start).toLower().startsWith(QLatin1String("data:image/"));
}

QString storageImageValue(const QVariant& value)
{
    const QString text = stringValue(value).trimmed();
    // Inline image data counts as no image, so what comes back is a reference to one and not its
    // content.
    if (text.isEmpty() || isBase64DataImage(text))
        return QString();
    return text;
}

QString safeStorageSegment(const QString& text)
{
    static const QRegularExpression outside(QStringLiteral("[^a-z0-9_-]+"));
    static const QRegularExpression dashes(QStringLiteral("-{2,}"));
    static const QRegularExpression edges(QStringLiteral("^-+|-+$"));
    QString segment = text.trimmed().toLower();
    // The order matters: replacing can put a new dash beside an old one, so runs are merged next
    // and the ends cleaned last. "Café & Bar!" becomes "caf-bar-" and then "caf-bar". Different
    // texts can end as the same segment, so it does not serve as a unique name by itself.
    segment.replace(outside, QStringLiteral("-"));
    segment.replace(dashes, QStringLiteral("-"));
    segment.remove(edges);
    return segment.isEmpty() ? QStringLiteral("image") : segment;
}

QString cleanSupabaseErrorText(const std::exception& error)
{
    // The pointer form of the cast gives null for other exception types instead of throwing, and
    // those go on to the text version below.
    if (const auto* backendError = dynamic_cast<const BackendError*>(&error))
        return backendError->message();
    return cleanSupabaseErrorText(QString::fromUtf8(error.what()));
}

QString cleanSupabaseErrorText(const QString& errorText)
{
    QString text = errorText;
    // Cuts the first "Exception: ", 11 characters with its space, wherever it stands. Text before
    // it stays, and so does a second one after it.
    const qsizetype at = text.indexOf(QLatin1String("Exception: "));
    if (at >= 0)
        text.remove(at, 11);
    return text.trimmed();
}

} // namespace kobu
