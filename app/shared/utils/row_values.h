#pragma once

#include "backend/client/types.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <exception>
#include <optional>

// Every value read from a backend row or typed into a form passes through
// these helpers: they coerce, trim, clamp and default, and never throw.
namespace kobu {

// Row coercion
QString stringValue(const QVariant& value, const QString& fallback = QString());
// stringValue of a stored text and doubleValue of a stored number, for
// readers that hold them without a QVariant.
QString storedTextValue(const QString& stored, const QString& fallback = QString());
double storedNumberValue(double stored);
std::optional<QString> nullableString(const QVariant& value);
double doubleValue(const QVariant& value);
qint64 intValue(const QVariant& value);
// A typed decimal number that a bill can hold; nothing for other text and
// for numbers too large to hold ("1e999") or not numbers ("nan").
std::optional<double> typedFiniteNumber(const QString& text);
QList<Row> asRows(const QVariant& value);
QVariantList decodeJsonArray(const QVariant& value);

// Percentages and tax codes
double clampPercent(const QVariant& value);
double kobuClampPercent(const QVariant& value, double fallback = 0);
double kobuCleanGstPercent(const QVariant& value);
double kobuCleanTaxSplitPercent(const QVariant& value);
QString kobuCleanSacCode(const QVariant& value);
QString kobuCleanHsnCode(const QVariant& value);
QString kobuHsnDisplayText(const QVariant& value);
QString kobuPercentInputText(double percent);
QString kobuPercentDisplayText(double percent);

// Money and quantities
// "INR " and the amount to the paisa, grouped in thousands, always with two
// decimals ("INR 1,160.00", "INR 1,234.50"); never negative. Every screen,
// print and PDF writes amounts this one way.
QString formatCurrency(double amount);
// As formatCurrency, with a leading "-" for a loss; no amount at all shows as 0.
QString formatSignedCurrency(double amount);
// Indian digit grouping (1,23,456.5), at most three decimals, never negative.
QString formatIndianNumber(double value);
QString moneyInputText(double amount);
QString kobuCompactQuantity(double quantity);

// Stored vocabularies
QString dbStatusToUi(const QString& storedStatus);
QString dbOrderTypeToUi(const QString& storedType);
QString normalizeVavuType(const QVariant& value);
QString normalizeCategoryName(const QString& name);
QString normalizeSettingsAppearance(const QVariant& value);
QString normalizeThermalPaperSize(const QVariant& value);
QString labelCase(const QString& key);
// An order's number as every screen names it: "ORD-" and the stored number
// ("297" is "ORD-297"); a number that carries the prefix already is kept.
QString prefixedOrderNumber(const QString& number);

// Dates and times (en_US patterns)
QString normalizeSettingsTime(const QVariant& value);
QString formatSettingsTimeLabel(const QString& time);
QString formatSettingsDate(const QVariant& date);
QString formatDateTimeStatic(const std::optional<QDateTime>& dateTime);

// Passcodes, images, storage paths and errors
QString sanitizeSettingsPasscode(const QString& text);
bool isBase64DataImage(const QString& text);
QString storageImageValue(const QVariant& value);
QString safeStorageSegment(const QString& text);
QString cleanSupabaseErrorText(const std::exception& error);
QString cleanSupabaseErrorText(const QString& errorText);

// Helpers the readers share: the text form of a value as the rules above
// define it (an integer 5 is "5", a real five is "5.0").
QString textForm(const QVariant& value);
// A missing column or a stored null.
bool isNullValue(const QVariant& value);
// A map, hash or JSON object.
bool isMapValue(const QVariant& value);
// Written as null when empty (optional ids and names in written rows).
QVariant textOrNull(const QString& text);
// A map, hash or JSON object as a row with text keys; anything else is empty.
Row mapValue(const QVariant& value);
// The first of the keys whose value is neither missing nor null.
QVariant firstPresent(const Row& row, const QStringList& keys);
// Flags: only a stored boolean true is true / only a stored boolean false is false.
bool storedTrue(const QVariant& value);
bool trueUnlessFalse(const QVariant& value);
// stringValue parsed as an ISO-8601 date or date-time, in local time.
std::optional<QDateTime> localDateTimeValue(const QVariant& value);

} // namespace kobu
