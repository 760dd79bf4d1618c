#include "backend/client/money.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>

using namespace kobu;

TEST(MoneyTest, RoundsToThePaisaHalfAwayFromZeroOnTheDecimalTheAmountReadsAs)
{
    struct Case {
        double amount;
        double expected;
    };
    const Case cases[] = {
        {13.475, 13.48},         // 5 % of 269.50; its double lies below the half
        {289.505, 289.51},
        {105.71875, 105.72},     // 12.5 % of 845.75
        {852.31125, 852.31},
        {1.005, 1.01},
        {2.675, 2.68},
        {0.125, 0.13},
        {0.124999, 0.12},
        {9.995, 10.0},
        {999.995, 1000.0},
        {0.005, 0.01},
        {0.0049999, 0.0},
        {12.3, 12.3},
        {100, 100},
        {-13.475, -13.48},       // an adjustment taking money off
        {-0.125, -0.13},
        {0.1 + 0.2, 0.3},
        {1234567.891, 1234567.89},
        {99999999.995, 100000000.0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(roundToPaisa(c.amount), c.expected) << std::setprecision(17) << c.amount;
}

TEST(MoneyTest, ANegativeHairIsAPlainZeroAndWhatIsNotFiniteStaysAsItIs)
{
    EXPECT_EQ(roundToPaisa(-0.001), 0.0);
    EXPECT_FALSE(std::signbit(roundToPaisa(-0.001)));
    EXPECT_FALSE(std::signbit(roundToPaisa(-0.0)));
    EXPECT_TRUE(std::isnan(roundToPaisa(std::nan(""))));
    EXPECT_EQ(roundToPaisa(INFINITY), INFINITY);
    EXPECT_EQ(roundToPaisa(1e300), 1e300);
    // Amounts whose fixed text is longer than any paisa's still round.
    EXPECT_EQ(roundToPaisa(std::nextafter(0.0, 1.0)), 0.0);
    EXPECT_EQ(roundToPaisa(-1e-200), 0.0);
    EXPECT_FALSE(std::signbit(roundToPaisa(-1e-200)));
    EXPECT_EQ(roundToPaisa(0.000999), 0.0);
}

TEST(MoneyTest, WholePaiseAreKeptAndSumsOfRoundedPartsStayWhole)
{
    // Every amount of whole paise up to 10 lakh rupees reads back as itself,
    // and adding two of them then rounding gives the exact sum.
    for (long long paise = 0; paise <= 100000000; paise += 9973) {
        const double amount = double(paise) / 100;
        ASSERT_EQ(roundToPaisa(amount), amount) << paise;
        const double other = double(paise % 100000) / 100;
        ASSERT_EQ(roundToPaisa(amount + other), double(paise + paise % 100000) / 100) << paise;
    }
}

TEST(MoneyTest, AnAverageRoundsItsExactQuotientHalfAwayFromZero)
{
    struct Case {
        double amount;
        long long parts;
        double expected;
    };
    const Case cases[] = {
        {1855.47, 6, 309.25}, // 309.245 exactly; its double lies below the half
        {10, 3, 3.33},
        {20, 3, 6.67},
        {0.01, 2, 0.01},
        {0.01, 3, 0},
        {-1855.47, 6, -309.25},
        {100, 0, 0},
        {100, -2, 0},
        {120.004, 1, 120},
    };
    for (const Case& c : cases)
        EXPECT_EQ(averageToPaisa(c.amount, c.parts), c.expected) << std::setprecision(17) << c.amount << " / " << c.parts;
}
