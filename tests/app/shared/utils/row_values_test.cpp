/*
 * Fixes how loosely typed row values turn into text, numbers, lists, percents, money, dates and
 * labels. The tests are largely tables of input and expected output, and describe adds the type
 * and text of a failing value to the message. Much of what they settle is the difference between a
 * value that is missing, one that cannot be read and one that is truly zero, since the converters
 * answer these differently. Percent rounding is compared with roundToPaisa, so a change to the
 * money rounding shows up here too.
 */
#include "app/shared/utils/row_values.h"
#include "backend/client/money.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

#include <bit>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace kobu {
namespace {

// An unset QVariant, which is not the same as a QVariant holding nullptr; the text form table
// covers both.
const QVariant kNull;
const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

QVariant text(const char* s) { return QVariant(QString::fromUtf8(s)); }

// An unset QVariant may have no type name, and building a std::string from a null pointer is
// undefined, hence the "null" in its place.
std::string describe(const QVariant& value)
{
    return std::string(value.typeName() ? value.typeName() : "null") + " '" + textForm(value).toStdString() + "'";
}

TEST(RowValuesTest, TextFormKeepsIntegersAndRealsApart)
{
    // The number type decides the text: integer 3 gives "3" and real 3.0 gives "3.0". Large reals
    // are written out up to 1e20 and take an exponent at 1e21. A null is empty on its own but
    // reads "null" inside a list, where an empty entry could not be seen.
    const struct {
        QVariant value;
        QString expected;
    } cases[] = {
        {kNull, ""},
        {QVariant::fromValue(nullptr), ""},
        {text(" a "), " a "},
        {QVariant(qint64(3)), "3"},
        {QVariant(3), "3"},
        {QVariant(3.0), "3.0"},
        {QVariant(-0.5), "-0.5"},
        {QVariant(2.5), "2.5"},
        {QVariant(0.1 + 0.2), "0.30000000000000004"},
        {QVariant(1e21), "1e+21"},
        {QVariant(1e20), "100000000000000000000.0"},
        {QVariant(kNaN), "NaN"},
        {QVariant(kInf), "Infinity"},
        {QVariant(true), "true"},
        {QVariant(false), "false"},
        {QVariant(QVariantList{1, text("x"), kNull}), "[1, x, null]"},
        {QVariant(QVariantMap{{"a", 1}, {"b", 2.0}}), "{a: 1, b: 2.0}"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(textForm(c.value), c.expected) << describe(c.value);
}

TEST(RowValuesTest, StringValueTrimsAndFallsBackOnlyWhenBlank)
{
    // The fallback has spaces on purpose: it must come back untouched, although a value such as "
    // a " is trimmed. Zero and false are values, not blanks, and so never give way to the
    // fallback.
    const QString fallback = QStringLiteral("  fallback ");
    const struct {
        QVariant value;
        QString expected;
    } cases[] = {
        {kNull, fallback},
        {text(""), fallback},
        {text("   "), fallback},
        {text("\t\n"), fallback},
        {text(" a "), "a"},
        {QVariant(12), "12"},
        {QVariant(3.0), "3.0"},
        {QVariant(0), "0"},
        {QVariant(false), "false"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(stringValue(c.value, fallback), c.expected) << describe(c.value);
    // QString treats null and empty as equal, so this holds for either kind of empty result.
    EXPECT_EQ(stringValue(kNull), QString());
}

TEST(RowValuesTest, NullableStringIsNoneOnlyForBlank)
{
    EXPECT_EQ(nullableString(kNull), std::nullopt);
    EXPECT_EQ(nullableString(text("  ")), std::nullopt);
    EXPECT_EQ(nullableString(text(" x ")), std::optional<QString>(QStringLiteral("x")));
    EXPECT_EQ(nullableString(QVariant(0)), std::optional<QString>(QStringLiteral("0")));
}

TEST(RowValuesTest, DoubleValueNeverNegativeNorNaN)
{
    // Text must be a number from end to end: "12abc" gives 0 and not 12, and "1,000" gives 0 and
    // not 1. Negative values, booleans and NaN also end at 0. Infinity is kept, and "1e400"
    // becomes infinity because it is beyond the range of a double.
    const struct {
        QVariant value;
        double expected;
    } cases[] = {
        {text(" 2.5 "), 2.5},
        {text("-3"), 0},
        {text("abc"), 0},
        {text("NaN"), 0},
        {QVariant(kNaN), 0},
        {QVariant(true), 0},
        {kNull, 0},
        {text(""), 0},
        {text("1e3"), 1000},
        {text("1E-2"), 0.01},
        {text("+4"), 4},
        {text(".5"), 0.5},
        {text("5."), 5},
        {text("1,000"), 0},
        {text("12abc"), 0},
        {text("0x10"), 0},
        {text("1e400"), kInf},
        {text("Infinity"), kInf},
        {text("-Infinity"), 0},
        {QVariant(kInf), kInf},
        {QVariant(-kInf), 0},
        {QVariant(qint64(42)), 42},
        {QVariant(3.25), 3.25},
        {QVariant(-1.5), 0},
        {QVariant(0.1 + 0.2), 0.1 + 0.2},
    };
    for (const auto& c : cases) {
        const double got = doubleValue(c.value);
        EXPECT_FALSE(std::isnan(got)) << describe(c.value);
        EXPECT_EQ(got, c.expected) << describe(c.value);
    }
}

TEST(RowValuesTest, IntValueReadsOnlyIntegers)
{
    // A real is refused even when it is whole, so QVariant(3.0) gives 0. Hexadecimal text is read,
    // "0x1F" being 16 + 15 = 31. Values past the largest qint64 give 0 and are not held at the
    // maximum, in decimal and hexadecimal alike.
    const struct {
        QVariant value;
        qint64 expected;
    } cases[] = {
        {text("42"), 42},
        {text(" 42 "), 42},
        {text("+7"), 7},
        {text("3.0"), 0},
        {QVariant(3.0), 0},
        {text("-2"), 0},
        {QVariant(qint64(-2)), 0},
        {QVariant(qint64(5)), 5},
        {QVariant(5), 5},
        {text("1e3"), 0},
        {text("0x1F"), 31},
        {text("0XfF"), 255},
        {text("0x"), 0},
        {text("0xg"), 0},
        {text("-0x10"), 0},
        {text("9223372036854775807"), std::numeric_limits<qint64>::max()},
        {text("9223372036854775808"), 0},
        {text("99999999999999999999"), 0},
        {text("0x7FFFFFFFFFFFFFFF"), std::numeric_limits<qint64>::max()},
        {text("0x8000000000000000"), 0},
        {text("abc"), 0},
        {text("1 2"), 0},
        {QVariant(true), 0},
        {kNull, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(intValue(c.value), c.expected) << describe(c.value);
}

TEST(RowValuesTest, AsRowsKeepsOnlyMapsInOrder)
{
    // A single map is not wrapped into a one-row list, and JSON text is not parsed here;
    // decodeJsonArray does that.
    EXPECT_TRUE(asRows(QVariant(QVariantMap{{"a", 1}})).isEmpty());
    EXPECT_TRUE(asRows(kNull).isEmpty());
    EXPECT_TRUE(asRows(text("[{\"a\":1}]")).isEmpty());

    // Of four entries the map and the hash become rows, while 7 and "y" are dropped without
    // leaving gaps, so the hash moves from index 2 to index 1.
    const QVariantList list{QVariantMap{{"a", 1}}, 7, QVariantHash{{"b", text("x")}}, text("y")};
    const QList<Row> rows = asRows(list);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0], (Row{{"a", 1}}));
    EXPECT_EQ(rows[1], (Row{{"b", text("x")}}));
}

TEST(RowValuesTest, DecodeJsonArrayGivesAListOrNothing)
{
    // intValue gives 0 for a real, so these checks also require whole JSON numbers to be decoded
    // as something other than doubles.
    const QVariantList decoded = decodeJsonArray(text("[1,2]"));
    ASSERT_EQ(decoded.size(), 2);
    EXPECT_EQ(intValue(decoded[0]), 1);
    EXPECT_EQ(intValue(decoded[1]), 2);

    // A value that is already a list comes back equal, with its entries not converted.
    const QVariantList given{text("a"), 2};
    EXPECT_EQ(decodeJsonArray(given), given);

    // Broken JSON, valid JSON that is not an array, and values of other types all give an empty
    // list, so a caller needs no error handling but cannot tell these cases apart.
    const QVariant empties[] = {text("{}"), text("["), text("   "), kNull, QVariant(5), QVariant(QVariantMap{{"a", 1}}), text("\"x\"")};
    for (const QVariant& value : empties)
        EXPECT_TRUE(decodeJsonArray(value).isEmpty()) << describe(value);
}

TEST(RowValuesTest, PercentHelpersClampAndDefaultOnlyWhenMissing)
{
    // The fallback is for null and blank values only. "abc" is present but unreadable and gives 0,
    // not 5. The result is held between 0 and 100 and rounded, so "12.3456" gives 12.35, and a
    // fallback of 250 is itself cut to 100.
    const struct {
        QVariant value;
        double fallback;
        double expected;
    } cases[] = {
        {kNull, 5, 5},
        {text("  "), 5, 5},
        {text("0"), 5, 0},
        {QVariant(0), 5, 0},
        {text("abc"), 5, 0},
        {text("-7"), 5, 0},
        {text("150"), 5, 100},
        {text("12.3456"), 5, 12.35},
        {text("12.344"), 5, 12.34},
        {QVariant(18.0), 5, 18},
        {kNull, 250, 100},
        {text("Infinity"), 5, 100},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(kobuClampPercent(c.value, c.fallback), c.expected) << describe(c.value);

    EXPECT_EQ(kobuCleanGstPercent(kNull), 5);
    EXPECT_EQ(kobuCleanGstPercent(text("abc")), 0);
    EXPECT_EQ(kobuCleanTaxSplitPercent(kNull), 50);
    EXPECT_EQ(kobuCleanTaxSplitPercent(QVariant(60)), 60);

    // clampPercent limits the range but does not round, and it has no fallback, so a missing value
    // is 0.
    EXPECT_EQ(clampPercent(text("12.3456")), 12.3456);
    EXPECT_EQ(clampPercent(QVariant(250)), 100);
    EXPECT_EQ(clampPercent(text("-1")), 0);
    EXPECT_EQ(clampPercent(text("NaN")), 0);
    EXPECT_EQ(clampPercent(kNull), 0);
}

// Percents are rounded to two decimals by the one rounding money takes (half
// away from zero on the decimal value), bit for bit, whether or not they
// already sit on the grid: 1.005 is 1.01 and 2.675 is 2.68.
TEST(RowValuesTest, PercentRoundingIsTheMoneyRounding)
{
    // The cap comes before the rounding. No lower bound is needed, because the list below has no
    // negative value.
    const auto throughText = [](double x) { return roundToPaisa(std::min(x, 100.0)); };
    EXPECT_EQ(kobuClampPercent(QVariant(1.005), 5), 1.01);
    EXPECT_EQ(kobuClampPercent(QVariant(2.675), 5), 2.68);
    QList<double> values {0, 0.01, 0.07, 0.1, 0.29, 1.005, 2.5, 2.675, 5, 9, 12.345, 14.285714285714286, 18, 28,
                          33.333333333333336, 49.995, 50, 66.66666666666667, 99.99, 99.995, 99.999999, 100, 1e-9,
                          std::nextafter(5.0, 6.0), std::nextafter(0.07, 0.0), std::nextafter(2.5, 0.0)};
    // Division and multiplication can give different doubles for the same decimal, so both are
    // added. The counter covers 0 to 10 in thousandths and 0 to 100 in hundredths, 40,004 values
    // in all.
    for (int cents = 0; cents <= 10000; ++cents)
        values << cents / 1000.0 << cents * 0.001 << cents / 100.0 << cents * 0.01;
    for (const double x : std::as_const(values)) {
        // Comparing the bits is stricter than comparing the doubles, which would accept -0.0 for
        // 0.0.
        const double rounded = kobuClampPercent(QVariant(x), 5);
        EXPECT_EQ(std::bit_cast<quint64>(rounded), std::bit_cast<quint64>(throughText(x))) << qPrintable(QString::number(x, 'g', 17));
    }
}

TEST(RowValuesTest, TaxCodesKeepDigits)
{
    // Everything but digits is removed, the rest is cut to eight, and "996331" stands in when no
    // digit is left.
    EXPECT_EQ(kobuCleanSacCode(text("SAC 9963-31")), "996331");
    EXPECT_EQ(kobuCleanSacCode(text("")), "996331");
    EXPECT_EQ(kobuCleanSacCode(text("abc")), "996331");
    EXPECT_EQ(kobuCleanSacCode(text("1234567890")), "12345678");
    EXPECT_EQ(kobuCleanSacCode(QVariant(998314)), "998314");
    // A clean code comes back as it is; padding and a ninth digit still go.
    EXPECT_EQ(kobuCleanSacCode(text("996331")), "996331");
    EXPECT_EQ(kobuCleanSacCode(text(" 996331 ")), "996331");
    EXPECT_EQ(kobuCleanSacCode(text("12345678")), "12345678");
    EXPECT_EQ(kobuCleanSacCode(text("123456789")), "12345678");

    // Unlike the SAC code, an HSN code has no default: without digits it stays empty, and the
    // display text then says that it is not set.
    EXPECT_EQ(kobuCleanHsnCode(text("abc")), "");
    EXPECT_EQ(kobuCleanHsnCode(text("HSN 2106.90.99")), "21069099");
    EXPECT_EQ(kobuCleanHsnCode(text("1234567890")), "12345678");
    EXPECT_EQ(kobuHsnDisplayText(text("abc")), "HSN not set");
    EXPECT_EQ(kobuHsnDisplayText(kNull), "HSN not set");
    EXPECT_EQ(kobuHsnDisplayText(text("2106")), "HSN 2106");
}

TEST(RowValuesTest, PercentText)
{
    // Rounding to two decimals comes before trailing zeros are dropped, so 12.9995 becomes 13.00
    // and then "13". Negative and non-finite values show as "0". The display text is the input
    // text with a percent sign.
    const struct {
        double value;
        QString expected;
    } cases[] = {
        {18, "18"},
        {2.5, "2.5"},
        {2.25, "2.25"},
        {12.9995, "13"},
        {10.004, "10"},
        {0.5, "0.5"},
        {2.345, "2.35"},
        {0, "0"},
        {-3, "0"},
        {kNaN, "0"},
        {kInf, "0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kobuPercentInputText(c.value), c.expected) << c.value;
        EXPECT_EQ(kobuPercentDisplayText(c.value), c.expected + "%") << c.value;
    }
}

TEST(RowValuesTest, MoneyAndQuantityTexts)
{
    // The input text differs from the display text: it has no currency or grouping, drops the
    // decimals of a whole amount, and is empty for zero. Rounding comes first, so 1000.0004 counts
    // as whole and 0.0004 as zero.
    const struct {
        double amount;
        QString currency;
        QString input;
    } money[] = {
        // Every amount shows to the paisa with two decimals, whole ones too.
        {1234567.891, "INR 1,234,567.89", "1234567.89"},
        {1234.5, "INR 1,234.50", "1234.50"},
        {12, "INR 12.00", "12"},
        {120, "INR 120.00", "120"},
        {99.5, "INR 99.50", "99.50"},
        {0.1 + 0.2, "INR 0.30", "0.30"},
        {852.31125, "INR 852.31", "852.31"},
        {289.505, "INR 289.51", "289.51"},
        {0.005, "INR 0.01", "0.01"},
        {1000.0004, "INR 1,000.00", "1000"},
        {0.0004, "INR 0.00", ""},
        {0, "INR 0.00", ""},
        {-20, "INR 0.00", ""},
        // No amount at all shows as what it is, never as another amount.
        {kNaN, "INR NaN", ""},
        {kInf, "INR Infinity", ""},
    };
    for (const auto& c : money) {
        EXPECT_EQ(formatCurrency(c.amount), c.currency) << c.amount;
        EXPECT_EQ(moneyInputText(c.amount), c.input) << c.amount;
    }

    // Small quantities keep up to two decimals, while 1234.56 and -1500.4 are shown as whole
    // numbers. Negative zero must not show a minus sign.
    const struct {
        double quantity;
        QString expected;
    } quantities[] = {
        {2, "2"}, {2.5, "2.5"}, {2.25, "2.25"}, {1234.56, "1235"}, {-0.5, "-0.5"},
        {-1500.4, "-1500"}, {0.333, "0.33"}, {0, "0"}, {-0.0, "0"}, {kNaN, "NaN"}, {kInf, "Infinity"}, {-kInf, "-Infinity"},
    };
    for (const auto& c : quantities)
        EXPECT_EQ(kobuCompactQuantity(c.quantity), c.expected) << c.quantity;
}

TEST(RowValuesTest, StoredVocabularies)
{
    // Case is ignored but spaces are not, so " accepted" falls to "Pending" like an unknown word.
    // "COMPLETED" and "served" share one label, so the shown text cannot be turned back into the
    // stored one.
    const struct {
        QString stored;
        QString shown;
    } statuses[] = {
        {"accepted", "Accepted"}, {"PREPARING", "Preparing"}, {"Ready", "Ready"},
        {"served", "Served"}, {"COMPLETED", "Served"}, {"tabbed", "Tabbed"},
        {"cancelled", "Cancelled"}, {"pending", "Pending"}, {"", "Pending"},
        {"delivered", "Pending"}, {" accepted", "Pending"},
    };
    for (const auto& c : statuses)
        EXPECT_EQ(dbStatusToUi(c.stored), c.shown) << c.stored.toStdString();

    // "Dine In" is the answer for whatever is not recognised, including " delivery" with its
    // leading space.
    const struct {
        QString stored;
        QString shown;
    } types[] = {
        {"delivery", "Delivery"}, {"TakeAway", "Pickup"}, {"pickup", "Pickup"},
        {"dine_in", "Dine In"}, {"", "Dine In"}, {" delivery", "Dine In"},
    };
    for (const auto& c : types)
        EXPECT_EQ(dbOrderTypeToUi(c.stored), c.shown) << c.stored.toStdString();

    // Outer spaces and case are ignored, but the words must match a known form: "non veg" is
    // accepted and the same with two spaces is not. A value naming both kinds, such as
    // "veg/non-veg", stays unassigned instead of picking one.
    const struct {
        QVariant value;
        QString expected;
    } vavu[] = {
        {text("Non-Veg"), "non_veg"}, {text("veg/non-veg"), "unassigned"}, {text("Chicken"), "non_veg"},
        {text("vegan"), "unassigned"}, {text(" VEG "), "veg"}, {text("vegetarian"), "veg"},
        {text("non veg"), "non_veg"}, {text("non  veg"), "unassigned"}, {text("EGGS"), "non_veg"},
        {text("mixed"), "unassigned"}, {kNull, "unassigned"}, {QVariant(1), "unassigned"},
    };
    for (const auto& c : vavu)
        EXPECT_EQ(normalizeVavuType(c.value), c.expected) << describe(c.value);

    // Only a name already in its normal form comes back unchanged.
    for (const char* name : {"  Main \t  Course\n ", "Main\tCourse", "Main  Course", " Main Course", "Main Course\u00a0",
                             "Main\u2003Course", "Main Course", "M", ""})
        EXPECT_EQ(normalizeCategoryName(QString::fromUtf8(name)), QString::fromUtf8(name).simplified()) << name;
    // The loop above only compares with simplified(); this line states the expected text itself.
    EXPECT_EQ(normalizeCategoryName(QStringLiteral("  Main \t  Course\n ")), "Main Course");

    EXPECT_EQ(normalizeSettingsAppearance(text(" Dark ")), "dark");
    EXPECT_EQ(normalizeSettingsAppearance(text("LIGHT")), "light");
    EXPECT_EQ(normalizeSettingsAppearance(text("sepia")), "system");
    EXPECT_EQ(normalizeSettingsAppearance(kNull), "system");

    // Only 58, as text or number, selects the narrow size. "58mm" is not read as 58 and gets the
    // default "80".
    EXPECT_EQ(normalizeThermalPaperSize(text(" 58 ")), "58");
    EXPECT_EQ(normalizeThermalPaperSize(QVariant(58)), "58");
    EXPECT_EQ(normalizeThermalPaperSize(text("58mm")), "80");
    EXPECT_EQ(normalizeThermalPaperSize(kNull), "80");

    // Underscores and runs of spaces both separate words, and each word is lowered before its
    // first letter is raised.
    EXPECT_EQ(labelCase(QStringLiteral("dry_ration")), "Dry Ration");
    EXPECT_EQ(labelCase(QStringLiteral("  ")), "Not Set");
    EXPECT_EQ(labelCase(QStringLiteral("FRESH  produce__x")), "Fresh Produce X");
}

TEST(RowValuesTest, SettingsTimes)
{
    // Hours and minutes are limited separately, so "24:75" becomes 23 and 59. Seconds are dropped.
    // "9:5" ends at 09:00, as do "noon" and null.
    const struct {
        QVariant value;
        QString time;
        QString label;
    } cases[] = {
        {text("9:30"), "09:30", "9:30 AM"},
        {text("24:75"), "23:59", "11:59 PM"},
        {text("9:5"), "09:00", "9:00 AM"},
        {text("18:45:00"), "18:45", "6:45 PM"},
        {text(" 00:05 "), "00:05", "12:05 AM"},
        {text("12:00"), "12:00", "12:00 PM"},
        {text("noon"), "09:00", "9:00 AM"},
        {kNull, "09:00", "9:00 AM"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(normalizeSettingsTime(c.value), c.time) << describe(c.value);
        // The label function takes text, so the value goes through textForm first; a null arrives
        // as an empty string and still gets the default time.
        EXPECT_EQ(formatSettingsTimeLabel(textForm(c.value)), c.label) << describe(c.value);
    }
}

TEST(RowValuesTest, SettingsDatesAndDateTimes)
{
    EXPECT_EQ(formatSettingsDate(text("2026-03-05")), "05 Mar 2026");
    // Noon UTC is the same calendar day in every inhabited time zone.
    EXPECT_EQ(formatSettingsDate(text("2026-12-14T12:00:00.000Z")), "14 Dec 2026");
    EXPECT_EQ(formatSettingsDate(text("2026-12-14 12:00:00")), "14 Dec 2026");
    EXPECT_EQ(formatSettingsDate(text("tomorrow")), "Not set");
    // The text has the shape of a date, but there is no month 13, so it is treated like
    // "tomorrow".
    EXPECT_EQ(formatSettingsDate(text("2026-13-01")), "Not set");
    EXPECT_EQ(formatSettingsDate(kNull), "Not set");

    // No value and an invalid QDateTime are different inputs that must look the same to the
    // reader.
    EXPECT_EQ(formatDateTimeStatic(std::nullopt), "-");
    EXPECT_EQ(formatDateTimeStatic(QDateTime()), "-");
    // Shown as held: a UTC time is not moved into the local zone.
    const QDateTime evening(QDate(2026, 3, 5), QTime(21, 7), Qt::UTC);
    EXPECT_EQ(formatDateTimeStatic(evening), "05 Mar 2026, 9:07 PM");
    const QDateTime morning(QDate(2026, 11, 1), QTime(0, 30), Qt::LocalTime);
    EXPECT_EQ(formatDateTimeStatic(morning), "01 Nov 2026, 12:30 AM");
}

TEST(RowValuesTest, PasscodesImagesAndStorageSegments)
{
    // Digits are collected across other characters and cut at four, so "12a-34567" gives "1234". A
    // short passcode is not padded.
    EXPECT_EQ(sanitizeSettingsPasscode(QStringLiteral("12a-34567")), "1234");
    EXPECT_EQ(sanitizeSettingsPasscode(QStringLiteral("7")), "7");
    EXPECT_EQ(sanitizeSettingsPasscode(QStringLiteral("abc")), "");

    // The prefix is matched without regard to case or leading space, but it must open the text;
    // inside a link it does not count.
    EXPECT_TRUE(isBase64DataImage(QStringLiteral(" DATA:IMAGE/png;base64,AAA")));
    EXPECT_FALSE(isBase64DataImage(QStringLiteral("https://x/data:image/png")));
    EXPECT_FALSE(isBase64DataImage(QStringLiteral("data:text/plain,hi")));

    // Embedded image data is dropped to an empty string, while a link is kept and trimmed, so only
    // links are passed on for storing.
    EXPECT_EQ(storageImageValue(text(" DATA:IMAGE/jpeg;base64,/9j/")), "");
    EXPECT_EQ(storageImageValue(text("  https://cdn.example/a.png ")), "https://cdn.example/a.png");
    EXPECT_EQ(storageImageValue(text("   ")), "");
    EXPECT_EQ(storageImageValue(kNull), "");

    // Each run of other characters, dashes included, becomes one dash, while underscores stay.
    // Dashes at the ends are removed: in "Café Ñ" the last three characters turn into a single
    // dash, which then goes, leaving "caf". If nothing is left the name is "image".
    const struct {
        QString input;
        QString expected;
    } segments[] = {
        {" Paneer Tikka (Large) ", "paneer-tikka-large"},
        {"***", "image"},
        {"", "image"},
        {"a--b__c", "a-b__c"},
        {"-Dal-", "dal"},
        {"Café Ñ", "caf"},
    };
    for (const auto& c : segments)
        EXPECT_EQ(safeStorageSegment(c.input), c.expected) << c.input.toStdString();
}

TEST(RowValuesTest, ErrorTexts)
{
    // The text of a BackendError is kept even when it starts with "Exception:", while the same
    // prefix is removed from a standard exception, along with the spaces around the message.
    EXPECT_EQ(cleanSupabaseErrorText(BackendError(QStringLiteral("Exception: kept as sent"), QStringLiteral("P0001"))),
        "Exception: kept as sent");
    EXPECT_EQ(cleanSupabaseErrorText(std::runtime_error("Exception:  Printer offline \n")), "Printer offline");
    EXPECT_EQ(cleanSupabaseErrorText(std::runtime_error("Socket closed")), "Socket closed");
    // Only the first "Exception: " is removed; a later one is part of the message.
    EXPECT_EQ(cleanSupabaseErrorText(QStringLiteral("Exception: a Exception: b")), "a Exception: b");
    EXPECT_EQ(cleanSupabaseErrorText(QStringLiteral("SocketException: refused")), "Socketrefused");
}

} // namespace
} // namespace kobu
