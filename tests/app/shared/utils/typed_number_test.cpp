/*
 * Checks how text typed into a field is read as a number or a passcode, and which texts are
 * refused. A TypedNumberField carries the rules of one kind of field: its range, whether fractions
 * or comma groups may appear, whether it rounds to the paisa, and what a blank text stands for.
 * The table sends each text with one such field through readTypedNumber and expects a number or
 * nullopt, so a refused text stays apart from a typed 0.
 */
#include "app/shared/utils/typed_number.h"

#include <gtest/gtest.h>

#include <optional>

namespace kobu {
namespace {

// Exponents are refused for their form, not their size: 1e1 is 10 and would fit a percent, yet it
// gives nullopt.
TEST(TypedNumberTest, OnlyAPlainFiniteNumberInTheFieldsRangeIsRead)
{
    // The argument is what a blank text reads as, 0 here and 5 for percent. aboveZero and port are
    // built without one and refuse a blank.
    const TypedNumberField money = TypedNumberField::amount(0);
    // Rounding comes before the range check: 100.004 becomes 100 and passes, 100.005 becomes
    // 100.01 and is refused.
    const TypedNumberField percent = TypedNumberField::percent(5);
    // Whole numbers are judged by how they are typed, so 12.0 is refused, while the leading zero
    // of 012 is harmless and gives 12.
    const TypedNumberField count = TypedNumberField::count(0);
    const TypedNumberField aboveZero = TypedNumberField::aboveZero();
    // Groups of two or three digits are accepted before a last group of three, so 12,34,567 and
    // 1,234,567 both read as 1234567 but 12,50 is refused.
    const TypedNumberField salary = TypedNumberField::amount(0).groupedByCommas();
    const TypedNumberField port = TypedNumberField::count().between(1, 65535);
    const TypedNumberField price = TypedNumberField::money(0);
    const TypedNumberField pay = TypedNumberField::money(0).groupedByCommas();
    const struct {
        const char* text;
        // A reference, so the fields must be named variables that live as long as the table.
        const TypedNumberField& field;
        std::optional<double> expected;
    } cases[] = {
        {"99.5", money, 99.5},
        {" 120 ", money, 120},
        {"+7", money, 7},
        {".5", money, 0.5},
        {"1e3", money, std::nullopt},
        {"1E3", money, std::nullopt},
        {"2.5e-1", money, std::nullopt},
        {"12.", money, 12},
        {"1 250", money, std::nullopt},
        {"", money, 0},
        {"   ", money, 0},
        {"abc", money, std::nullopt},
        {"Rs. 99", money, std::nullopt},
        {"99abc", money, std::nullopt},
        {"1,250", money, std::nullopt},
        {"0x10", money, std::nullopt},
        {"-5", money, std::nullopt},
        {"1e999", money, std::nullopt},
        {"-1e999", money, std::nullopt},
        {"nan", money, std::nullopt},
        {"infinity", money, std::nullopt},
        {"", percent, 5},
        {"0", percent, 0},
        {"100", percent, 100},
        {"12.5", percent, 12.5},
        {"1e1", percent, std::nullopt},
        {"120", percent, std::nullopt},
        {"100.01", percent, std::nullopt},
        {"abc", percent, std::nullopt},
        {"12", count, 12},
        {" 012 ", count, 12},
        {"2.5", count, std::nullopt},
        {"12.0", count, std::nullopt},
        {"1e1", count, std::nullopt},
        {"-3", count, std::nullopt},
        {"1e20", count, std::nullopt},
        {"0.5", aboveZero, 0.5},
        {"0", aboveZero, std::nullopt},
        {"", aboveZero, std::nullopt},
        {"25,000", salary, 25000},
        {"1,23,456.50", salary, 123456.5},
        {"12,34,567", salary, 1234567},
        {"1,234,567", salary, 1234567},
        {"12,50", salary, std::nullopt},
        {"1,2345", salary, std::nullopt},
        {"1,,000", salary, std::nullopt},
        {",500", salary, std::nullopt},
        {"1 000", salary, std::nullopt},
        {"1,2 50", salary, std::nullopt},
        {"2.5e3", salary, std::nullopt},
        {"9100", port, 9100},
        {"0", port, std::nullopt},
        {"65536", port, std::nullopt},
        {"", port, std::nullopt},
        {"91.00", port, std::nullopt},
        // Money and rates are read as bills charge them: to the paisa.
        {"10.005", price, 10.01},
        {"10.004", price, 10},
        {"10.01", price, 10.01},
        {"10.500", price, 10.5},
        {"12.345", percent, 12.35},
        {"100.004", percent, 100},
        {"100.005", percent, std::nullopt},
        {"30,000.555", pay, 30000.56},
        {"30,000.55", pay, 30000.55},
        // A quantity may carry more.
        {"0.125", money, 0.125},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readTypedNumber(QString::fromUtf8(c.text), c.field), c.expected) << c.text;
}

TEST(TypedNumberTest, APasscodeIsExactlyFourDigitsAsTyped)
{
    // The passcode stays text because a number would turn 0042 into 42. Blanks around it are
    // dropped, but blanks or letters between the digits refuse it.
    const struct {
        const char* text;
        std::optional<QString> expected;
    } cases[] = {
        {"7316", QStringLiteral("7316")}, {" 0042 ", QStringLiteral("0042")}, {"731", std::nullopt}, {"73160", std::nullopt},
        {"7a316", std::nullopt},          {"7 3 1 6", std::nullopt},          {"", std::nullopt},    {"abcd", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readTypedPasscode(QString::fromUtf8(c.text)), c.expected) << c.text;
}

} // namespace
} // namespace kobu
