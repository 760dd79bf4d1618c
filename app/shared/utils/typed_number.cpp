/*
 * Turns typed text into a number or refuses it, following the rules held in a TypedNumberField.
 * The factories build on one another and the modifiers return changed copies, so calls can be
 * chained. readTypedNumber trims, strips grouping, checks the written form, parses, rounds and
 * only then checks the range. Passcodes are checked as text and never become numbers.
 */
#include "app/shared/utils/typed_number.h"

#include "app/shared/utils/row_values.h"
#include "backend/client/money.h"

#include <QRegularExpression>

#include <cmath>

namespace kobu {

namespace {

constexpr double kLargestWholeNumber = 9007199254740992.0; // 2^53

// The text without its grouping commas, or nothing when the commas do not
// group the whole part in threes or the Indian way.
std::optional<QString> withoutGrouping(const QString& text)
{
    if (!text.contains(QLatin1Char(',')))
        return text;
    // The first branch takes groups of three ("25,000"), the second pairs before a last three
    // ("1,23,456"). "1,2345" fits neither, and commas after the decimal point are refused.
    static const QRegularExpression grouped(
        QStringLiteral("^[+-]?(?:[0-9]{1,3}(?:,[0-9]{3})+|[0-9]{1,2}(?:,[0-9]{2})*,[0-9]{3})(?:\\.[0-9]*)?$"));
    if (!grouped.match(text).hasMatch())
        return std::nullopt;
    QString plain = text;
    plain.remove(QLatin1Char(','));
    return plain;
}

} // namespace

TypedNumberField TypedNumberField::amount(std::optional<double> blank)
{
    TypedNumberField field;
    field.blank = blank;
    return field;
}

TypedNumberField TypedNumberField::money(std::optional<double> blank)
{
    TypedNumberField field = amount(blank);
    field.toPaisa = true;
    return field;
}

TypedNumberField TypedNumberField::percent(std::optional<double> blank)
{
    TypedNumberField field = money(blank);
    field.maximum = 100;
    return field;
}

TypedNumberField TypedNumberField::count(std::optional<double> blank)
{
    TypedNumberField field = amount(blank);
    field.wholeNumber = true;
    return field;
}

TypedNumberField TypedNumberField::aboveZero()
{
    TypedNumberField field;
    field.aboveMinimum = true;
    return field;
}

TypedNumberField TypedNumberField::between(double low, double high) const
{
    TypedNumberField field = *this;
    field.minimum = low;
    field.maximum = high;
    return field;
}

TypedNumberField TypedNumberField::groupedByCommas() const
{
    TypedNumberField field = *this;
    field.grouping = true;
    return field;
}

std::optional<double> readTypedNumber(const QString& text, const TypedNumberField& field)
{
    const QString trimmed = text.trimmed();
    // The blank value is returned as it is, without the rounding and range checks below.
    if (trimmed.isEmpty())
        return field.blank;
    const std::optional<QString> plain = field.grouping ? withoutGrouping(trimmed) : std::optional<QString>(trimmed);
    if (!plain)
        return std::nullopt;
    // Checked on the text, because "10.0" would parse to the same number as "10".
    static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]+$"));
    if (field.wholeNumber && !digits.match(*plain).hasMatch())
        return std::nullopt;
    // "1e3" is no price anybody types: an exponent is refused, not read as 1000.
    static const QRegularExpression decimal(QStringLiteral("^[+-]?(?:[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)$"));
    // "5." and ".5" pass, a lone "." does not.
    if (!decimal.match(*plain).hasMatch())
        return std::nullopt;
    const std::optional<double> number = typedFiniteNumber(*plain);
    if (!number)
        return std::nullopt;
    // Kept as the bill charges it: "10.005" is 10.01, as the bill would show.
    const double value = field.toPaisa ? roundToPaisa(*number) : *number;
    // The range applies to the rounded value: 100.004 in a percent field becomes 100 and passes.
    if (value < field.minimum || value > field.maximum || (field.aboveMinimum && value <= field.minimum))
        return std::nullopt;
    if (field.wholeNumber && std::abs(value) > kLargestWholeNumber)
        return std::nullopt;
    return value;
}

std::optional<QString> readTypedPasscode(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.size() != 4)
        return std::nullopt;
    // Compared with '0' and '9' because QChar::isDigit also accepts digits of other scripts. The
    // result stays text, so "0042" keeps its zeros.
    for (const QChar c : trimmed) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    return trimmed;
}

} // namespace kobu
