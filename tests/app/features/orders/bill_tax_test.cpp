/*
 * Pins down how a restaurant bill's GST is worked out, from rounding one amount to the paisa up to
 * the grand total. The plain tests build order lines and charges in memory and follow the
 * calculation upwards: rounding, effective rates, groups of lines with equal rates, then charges
 * and discounts. The fixture tests add the backend: they seed setting and menu rows, load the
 * setting, prepare the lines with it and pass them to the same calculation. That order matters,
 * because the setting supplies the CGST and SGST split that lines without stored shares need
 * before they are grouped. Expected figures are written out by hand or computed in whole numbers,
 * so they don't lean on the code under test.
 */
#include "app/shared/bill/bill_tax.h"
#include "app/shared/bill/order_bill.h"
#include "backend/client/bill_rule.h"

#include "tests/support/backend_fixture.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <limits>

namespace kobu {
namespace {

// Shares left at 0 count as not stored, so the bill code derives them from the GST rate; a test
// that needs fixed shares must pass them. The name is made from the price, which keeps lines of
// different prices apart when whole items are compared.
OrderItemSummary line(double unitPrice, qint64 quantity, double gst, double cgst = 0, double sgst = 0,
                      const QString& sac = QStringLiteral("996331"))
{
    OrderItemSummary item;
    item.item_name = QStringLiteral("Item %1").arg(unitPrice);
    item.unit_price = unitPrice;
    item.quantity = quantity;
    item.gst_percent = gst;
    item.cgst_percent = cgst;
    item.sgst_percent = sgst;
    item.sac_code = sac;
    return item;
}

OrderChargeLine charge(const QString& id, const QString& label, double amount)
{
    return OrderChargeLine {id, label, amount};
}

// Carries both the id and the label of the automatic GST line. Either one alone is enough for
// recognition, which the recognition test checks with hand-built charges.
OrderChargeLine autoGst(double amount)
{
    return charge(QString::fromLatin1(kobuAutoGstChargeId), QString::fromLatin1(kobuAutoGstChargeLabel), amount);
}

// Compares with EXPECT_EQ, not the tolerant EXPECT_DOUBLE_EQ: the result must be the very double
// that the two-decimal literal gives. 0.1 + 0.2, slightly above 0.3 in binary, therefore has to
// come back as exactly 0.3.
TEST(BillTaxTest, RoundsTheDecimalValueWithHalvesAwayFromZero)
{
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double value;
        double expected;
    } cases[] = {
        // Halves go away from zero, whether their nearest double lies a
        // hair below the half or above it.
        {1.005, 1.01},
        {2.675, 2.68},
        {1.015, 1.02},
        {4.975, 4.98},
        {-2.675, -2.68},
        {0.015, 0.02},
        {0.045, 0.05},
        {-0.045, -0.05},
        {5.275, 5.28},
        {0.005, 0.01},
        {0.125, 0.13},
        {0.375, 0.38},
        {-0.125, -0.13},
        {-0.375, -0.38},
        {2.5, 2.5},
        {0.0, 0.0},
        {0.1 + 0.2, 0.3},
        {19.999, 20.0},
        {123456.789, 123456.79},
        {0.0049999, 0.0},
        {inf, inf},
        {-inf, -inf},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kobuRoundBillMoney(c.value), c.expected) << c.value;

    // NaN is unequal even to itself, so it can't sit in the table above and needs its own check.
    EXPECT_TRUE(std::isnan(kobuRoundBillMoney(std::nan(""))));
    // A tiny negative amount rounds to a plain zero, never "-0.00".
    EXPECT_FALSE(std::signbit(kobuRoundBillMoney(-0.001)));
}

TEST(BillTaxTest, TaxHalvesAreTheExactDecimalProductRoundedHalfAwayFromZero)
{
    // Worked out in whole numbers (paise times hundredths of a percent), the
    // way an accountant checks a bill, over the amounts bills meet.
    const auto exact = [](qint64 paise, qint64 hundredths) {
        // Paise times hundredths of a percent is 10000 times the tax in paise, so the division
        // gives whole paise and a remainder of 5000 or more adds one. For 1.15 at 50 %: 115 x 5000
        // = 575000, which is 57 remainder 5000, hence 58 paise or 0.58. The remainder test holds
        // only for amounts that aren't negative, which the loop below keeps to.
        const qint64 product = paise * hundredths;
        return double(product / 10000 + (product % 10000 >= 5000 ? 1 : 0)) / 100;
    };
    // Rates in hundredths of a percent: 25 is 0.25 % and 5000 is 50 %. Keeping them whole lets the
    // expected value avoid binary fractions until its last division.
    const qint64 rates[] = {25, 150, 250, 275, 500, 600, 613, 900, 1200, 1400, 1800, 2800, 5000};
    // A step of 7 shares no factor with 100, so the amounts run through every paise ending from 00
    // to 99 while the loop stays short.
    for (qint64 paise = 0; paise <= 200000; paise += 7) {
        const double taxable = double(paise) / 100;
        // An amount already at two decimals must pass through unchanged; otherwise rounding a
        // taxable amount a second time could shift it.
        ASSERT_EQ(kobuRoundBillMoney(taxable), taxable) << paise;
        for (const qint64 rate : rates) {
            const double expected = exact(paise, rate);
            ASSERT_EQ(billPercentOf(taxable, double(rate) / 100), expected) << paise << " at " << rate;
            // Checks the rounding by itself, with the product formed in integers and divided once.
            // The divisor is 100 for paise, 100 for hundredths and 100 for percent. If this holds
            // and the check above fails, the fault lies in how billPercentOf multiplies.
            ASSERT_EQ(kobuRoundBillMoney(double(paise * rate) / 1000000), expected) << paise << " at " << rate;
        }
    }
    // The binary product of 1.15 and 50 lies below 57.5: a bill still
    // charges the half of 0.575 that the decimals say.
    EXPECT_EQ(billPercentOf(1.15, 50), 0.58);
    // In binary 0.1 x 3 is a little more than 0.3, so the exact comparison passes only if the line
    // total is rounded after multiplying.
    EXPECT_EQ(billLineTotal(0.1, 3), 0.3);
    EXPECT_EQ(billLineTotal(100.005, 1), 100.01);
}

// A split is the part of the GST rate, in percent, that one share takes: 18 at 50 gives 9. Splits
// are held between 0 and 100, so 150 yields the whole rate and -10 yields nothing. A GST rate that
// is zero, negative or NaN gives 0.
TEST(BillTaxTest, SplitPercentIsShareOfGstRounded)
{
    const struct {
        double gst;
        double split;
        double expected;
    } cases[] = {
        {5, 50, 2.5},
        {18, 50, 9},
        {12, 33.333, 4.0}, // split cleaned to 33.33 first: 3.9996
        {5, 150, 5},
        {5, -10, 0},
        {0, 50, 0},
        {-5, 50, 0},
        {std::nan(""), 50, 0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(billTaxPercentFromSplit(c.gst, c.split), c.expected) << c.gst << " " << c.split;
}

// Each share falls back to half the GST rate by itself: with 18 % and a stored CGST of 12, CGST
// stays 12 while the missing SGST becomes 9. Rates above 100 are capped, and a negative share
// counts as missing, so 140, 120 and -3 become 100, 100 and 50. The key holds the digits of the
// SAC code, or 996331 if there are none, followed by the three rates at two decimals.
TEST(BillTaxTest, EffectiveRatesAndGroupKey)
{
    const struct {
        OrderItemSummary item;
        double gst;
        double cgst;
        double sgst;
        QString key;
    } cases[] = {
        {line(100, 1, 5, 2.5, 2.5), 5, 2.5, 2.5, "996331|5.00|2.50|2.50"},
        // A stored 0 is an exempt line, not a missing rate.
        {line(100, 1, 0), 0, 0, 0, "996331|0.00|0.00|0.00"},
        {line(100, 1, 18), 18, 9, 9, "996331|18.00|9.00|9.00"},
        // A rate the menu raised keeps the shares stored with the line.
        {line(100, 1, 12, 2.5, 2.5), 12, 2.5, 2.5, "996331|12.00|2.50|2.50"},
        {line(100, 1, 18, 12, 0), 18, 12, 9, "996331|18.00|12.00|9.00"},
        {line(100, 1, 140, 120, -3), 100, 100, 50, "996331|100.00|100.00|50.00"},
        {line(100, 1, 5, 0, 0, "SAC 9963-11 23"), 5, 2.5, 2.5, "99631123|5.00|2.50|2.50"},
        {line(100, 1, 5, 0, 0, ""), 5, 2.5, 2.5, "996331|5.00|2.50|2.50"},
        {line(100, 1, 5, 0, 0, "none"), 5, 2.5, 2.5, "996331|5.00|2.50|2.50"},
    };
    for (const auto& c : cases) {
        // The cleaned GST rate goes into both share functions, since their fallback is half of it.
        // Passing the raw 140 would test a different fallback from the 50 expected above.
        const double gst = kobuBillEffectiveGstPercent(c.item);
        EXPECT_DOUBLE_EQ(gst, c.gst) << c.key.toStdString();
        EXPECT_DOUBLE_EQ(kobuBillEffectiveCgstPercent(c.item, gst), c.cgst) << c.key.toStdString();
        EXPECT_DOUBLE_EQ(kobuBillEffectiveSgstPercent(c.item, gst), c.sgst) << c.key.toStdString();
        EXPECT_EQ(kobuBillTaxGroupKey(c.item), c.key);
    }
}

// CGST and SGST are each rounded before they are added, so the tax can differ from the GST rate
// applied once. On 199 at 5 %, each half is 4.975 and becomes 4.98, giving 9.96, whereas 5 % of
// 199 is 9.95. Computing the total in one step would make it disagree with the two shares.
TEST(BillTaxTest, SingleLineTaxRoundsEachShareThenTheSum)
{
    const struct {
        double unitPrice;
        qint64 quantity;
        double gst;
        double cgst;
        double tax;
    } cases[] = {
        {5, 1, 5, 0.13, 0.26},     // 0.125: goes up
        {199, 1, 5, 4.98, 9.96},   // 4.975, whose double lies just below it
        {211, 1, 5, 5.28, 10.56},  // 5.275
        {100, 3, 18, 27, 54},
        {99.99, 2, 12, 12.0, 24.0}, // 199.98 x 6 / 100 = 11.9988
    };
    for (const auto& c : cases) {
        const KobuBillTaxBreakdown breakdown = kobuBuildBillTaxBreakdown(true, {line(c.unitPrice, c.quantity, c.gst)});
        ASSERT_EQ(breakdown.groups.size(), 1) << c.unitPrice;
        const KobuBillTaxGroup& group = breakdown.groups.first();
        EXPECT_DOUBLE_EQ(group.cgstAmount, c.cgst) << c.unitPrice;
        EXPECT_DOUBLE_EQ(group.sgstAmount, c.cgst) << c.unitPrice;
        EXPECT_DOUBLE_EQ(group.taxAmount, c.tax) << c.unitPrice;
        EXPECT_DOUBLE_EQ(group.taxableAmount, kobuRoundBillMoney(c.unitPrice * c.quantity));
        EXPECT_DOUBLE_EQ(breakdown.totalTax, c.tax);
        EXPECT_DOUBLE_EQ(breakdown.totalCgst, c.cgst);
        EXPECT_DOUBLE_EQ(breakdown.totalSgst, c.cgst);
        EXPECT_TRUE(breakdown.hasTax());
    }
}

// Groups appear in the order of their first line, and later lines with the same key join the
// earlier group even when another group lies between. Here c joins a across b. Lines whose amount
// is zero or negative enter no group, so the refund of 40 doesn't lower the taxable amount.
TEST(BillTaxTest, GroupsFollowTheirFirstLineAndSumRoundedGroupTaxes)
{
    const OrderItemSummary a = line(100.005, 1, 5, 2.5, 2.5);
    const OrderItemSummary b = line(50, 2, 18, 0, 0, "996332");
    const OrderItemSummary c = line(99.99, 1, 5); // same effective rates as a
    const OrderItemSummary freeLine = line(0, 3, 5);
    const OrderItemSummary refund = line(-40, 1, 5);

    const KobuBillTaxBreakdown breakdown = kobuBuildBillTaxBreakdown(true, {a, freeLine, b, refund, c});

    ASSERT_EQ(breakdown.groups.size(), 2);
    const KobuBillTaxGroup& first = breakdown.groups.at(0);
    EXPECT_EQ(first.sacCode, "996331");
    // The group holds the lines as they were passed in: c still has its shares at 0, although 2.5
    // was used to place and tax it.
    EXPECT_EQ(first.items, (QList<OrderItemSummary> {a, c}));
    // Each line to the paisa first: 100.01 and 99.99.
    EXPECT_DOUBLE_EQ(first.taxableAmount, 200.0);
    EXPECT_DOUBLE_EQ(first.cgstAmount, 5.0);
    EXPECT_DOUBLE_EQ(first.sgstAmount, 5.0);
    EXPECT_DOUBLE_EQ(first.taxAmount, 10.0);

    const KobuBillTaxGroup& second = breakdown.groups.at(1);
    EXPECT_EQ(second.sacCode, "996332");
    EXPECT_EQ(second.items, QList<OrderItemSummary> {b});
    EXPECT_DOUBLE_EQ(second.gstPercent, 18);
    EXPECT_DOUBLE_EQ(second.cgstPercent, 9);
    EXPECT_DOUBLE_EQ(second.taxAmount, 18.0);

    // The bill's totals are sums of group amounts that are already rounded: 10 + 18 for the tax,
    // and 5 + 9 for each share.
    EXPECT_DOUBLE_EQ(breakdown.totalTax, 28.0);
    EXPECT_DOUBLE_EQ(breakdown.totalCgst, 14.0);
    EXPECT_DOUBLE_EQ(breakdown.totalSgst, 14.0);
}

TEST(BillTaxTest, LinesShareAGroupWhenTheirRatesMatchToTwoDecimals)
{
    const struct {
        OrderItemSummary other;
        bool sameGroup;
    } cases[] = {
        {line(20, 1, 12.25, 6.13, 6.13), true}, // half of 12.25 is 6.125, written 6.13
        {line(20, 1, 12.25, 6.12, 6.13), false},
        {line(20, 1, 12.254, 0, 0), true}, // the rate is cleaned to 12.25 first
        {line(20, 1, 12.26, 6.125, 6.125), false},
        {line(20, 1, 12.25, 0, 0, "0099-6331"), false},
        {line(20, 1, 12.25, 0, 0, " 996331 "), true},
    };
    const OrderItemSummary first = line(10, 1, 12.25);
    for (const auto& c : cases) {
        const KobuBillTaxBreakdown breakdown = kobuBuildBillTaxBreakdown(true, {first, c.other});
        EXPECT_EQ(breakdown.groups.size(), c.sameGroup ? 1 : 2) << kobuBillTaxGroupKey(c.other).toStdString();
        // Ties the grouping to the key function: two lines must share a group exactly when their
        // keys are equal, so a change to one has to be matched in the other.
        EXPECT_EQ(kobuBillTaxGroupKey(first) == kobuBillTaxGroupKey(c.other), c.sameGroup)
            << kobuBillTaxGroupKey(c.other).toStdString();
    }
}

// Separates two outcomes that both show no tax. Without a taxable line the result equals a default
// breakdown, even with GST on. With taxable lines whose tax rounds to nothing, it stays enabled
// but loses its groups.
TEST(BillTaxTest, NoTaxCases)
{
    // GST off, no lines, only free lines: the empty breakdown.
    for (const KobuBillTaxBreakdown& empty : {
             kobuBuildBillTaxBreakdown(false, {line(100, 1, 5)}),
             kobuBuildBillTaxBreakdown(true, {}),
             kobuBuildBillTaxBreakdown(true, {line(0, 1, 5), line(-10, 2, 5)}),
         }) {
        EXPECT_EQ(empty, KobuBillTaxBreakdown {});
        EXPECT_FALSE(empty.hasTax());
    }

    // Lines too small to carry a paisa of tax: enabled, but nothing to show.
    const KobuBillTaxBreakdown dropped = kobuBuildBillTaxBreakdown(true, {line(0.01, 1, 5), line(0.1, 1, 0.5, 0, 0, "1")});
    EXPECT_TRUE(dropped.enabled);
    EXPECT_TRUE(dropped.groups.isEmpty());
    EXPECT_EQ(dropped.totalTax, 0);
    EXPECT_FALSE(dropped.hasTax());
}

// Id and label are compared whole, after trimming and lowering the case, so "GST" alone or an id
// with a suffix doesn't match. The Kelvin sign U+212A lowers to a plain k and matches; the
// non-breaking hyphen U+2011 has no such mapping and doesn't.
TEST(BillTaxTest, AutoGstChargeIsRecognisedByIdOrLabel)
{
    const struct {
        OrderChargeLine line;
        bool expected;
    } cases[] = {
        {autoGst(10), true},
        {charge(" KOBU-AUTO-GST ", "Tax", 10), true},
        {charge("c1", "  gst amount ", 10), true},
        {charge("c1", "GST", 10), false},
        {charge("kobu-auto-gst-2", "Packing", 10), false},
        // Compared as lower case, beyond ASCII too.
        {charge(QStringLiteral("\u212Aobu-auto-gst"), "Tax", 10), true},
        {charge(QStringLiteral("kobu\u2011auto-gst"), "Tax", 10), false},
        {charge("", "", 10), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kobuIsAutoGstCharge(c.line), c.expected) << c.line.id.toStdString() << "/" << c.line.label.toStdString();

    // The two totals divide the list between them and skip negative amounts. GST is 6 + 4, the 4
    // being recognised by its label although its id is c3; regular charges are 20 + 12.5. The -5
    // and the -3 count in neither.
    const QList<OrderChargeLine> charges {
        charge("c1", "Packing", 20), autoGst(6), charge("c2", "Refund", -5), charge("c3", "GST Amount", 4),
        charge("c4", "Service", 12.5), autoGst(-3),
    };
    EXPECT_DOUBLE_EQ(kobuStoredAutoGstChargeTotal(charges), 10);
    EXPECT_DOUBLE_EQ(kobuRegularChargesTotal(charges), 32.5);
}

TEST(BillTaxTest, GrandTotalCountsGstOnceAndPrefersTheStoredLine)
{
    // 200.4 at 5 %: 5.01 + 5.01 computed now, while the order stored 10.00.
    const KobuBillTaxBreakdown breakdown = kobuBuildBillTaxBreakdown(true, {line(200.4, 1, 5)});
    ASSERT_DOUBLE_EQ(breakdown.totalTax, 10.02);
    const OrderChargeLine packing = charge("c1", "Packing", 20);

    const struct {
        const char* name;
        QList<OrderChargeLine> charges;
        // A money amount already worked out from the percentage, not a rate. In the discounts case
        // 200.4 + 20 - 20.04 - 10 = 190.36, and the stored GST of 10 makes 200.36. The base stops
        // at zero before GST is added, so excessive discounts still leave the tax to pay.
        double percentDiscount;
        double flatDiscount;
        double storedGrandTotal;
        double expected;
    } cases[] = {
        {"stored GST line", {packing, autoGst(10)}, 0, 0, 230.4, 230.4},
        {"no stored GST line", {packing}, 0, 0, 999, 230.42},
        {"discounts", {packing, autoGst(10)}, 20.04, 10, 0, 200.36},
        {"discounts beyond the bill", {packing, autoGst(10)}, 150, 100, 0, 10},
        {"discounts beyond, no stored line", {}, 500, 0, 0, 10.02},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(kobuTaxAwareBillGrandTotal(c.charges, breakdown, c.percentDiscount, c.flatDiscount,
                                                     c.storedGrandTotal, 200.4),
                         c.expected)
            << c.name;
}

// With GST off, a stored total above zero is taken as it is. At 0 or below it counts as absent and
// the base is used: 200 + 20.005 = 220.005, rounded to 220.01. The automatic GST line of 10 stays
// out of that sum.
TEST(BillTaxTest, GrandTotalWithoutTaxIsStoredTotalElseBase)
{
    const KobuBillTaxBreakdown off = kobuBuildBillTaxBreakdown(false, {line(200, 1, 5)});
    const QList<OrderChargeLine> charges {charge("c1", "Packing", 20.005), autoGst(10)};

    EXPECT_DOUBLE_EQ(kobuTaxAwareBillGrandTotal(charges, off, 0, 0, 231.5, 200), 231.5);
    // No stored total: the base, to the paisa, without the automatic line.
    EXPECT_DOUBLE_EQ(kobuTaxAwareBillGrandTotal(charges, off, 0, 0, 0, 200), 220.01);
    EXPECT_DOUBLE_EQ(kobuTaxAwareBillGrandTotal(charges, off, 300, 0, -5, 200), 0);
}

// The base is the subtotal plus regular charges less both discounts: 100 + 30 - 10 - 5 = 115, with
// the automatic line of 18 left out. Anything below zero becomes 0.
TEST(BillTaxTest, BaseTotalNeverBelowZero)
{
    const QList<OrderChargeLine> charges {charge("c1", "Packing", 30), autoGst(18)};
    const struct {
        double percentDiscount;
        double flatDiscount;
        double subtotal;
        double expected;
    } cases[] = {
        {10, 5, 100, 115},
        {100, 30, 100, 0},
        {200, 0, 100, 0},
        {0, 0, 0, 30},
        // A discount that is no number takes nothing off.
        {0, std::nan(""), 100, 130},
    };
    for (const auto& c : cases) {
        const double base = kobuBillBaseTotal(charges, c.percentDiscount, c.flatDiscount, c.subtotal);
        EXPECT_DOUBLE_EQ(base, c.expected) << c.percentDiscount << " " << c.flatDiscount << " " << c.subtotal;
        // Catches a negative zero, which the comparison above would accept.
        EXPECT_FALSE(std::signbit(base));
    }
}

// Rates are written with at most two decimals and without trailing zeros, so 2.9999 reads as 3.
// With all three at zero the label falls back to "GST 0%" and isn't empty. The function takes CGST
// before GST, though the text puts GST first.
TEST(BillTaxTest, BreakupLabelShowsOnlyRatesAboveZero)
{
    const struct {
        double cgst;
        double gst;
        double sgst;
        QString expected;
    } cases[] = {
        {2.5, 5, 2.5, QStringLiteral("GST 5% \u2022 CGST 2.5% \u2022 SGST 2.5%")},
        {9, 18, 9, QStringLiteral("GST 18% \u2022 CGST 9% \u2022 SGST 9%")},
        {6.125, 12.25, 6.125, QStringLiteral("GST 12.25% \u2022 CGST 6.13% \u2022 SGST 6.13%")},
        {2.9999, 6, 3.0001, QStringLiteral("GST 6% \u2022 CGST 3% \u2022 SGST 3%")},
        {0, 5, 0, QStringLiteral("GST 5%")},
        {2.5, 0, 2.5, QStringLiteral("CGST 2.5% \u2022 SGST 2.5%")},
        {0, 0, 1.5, QStringLiteral("SGST 1.5%")},
        {0, 0, 0, QStringLiteral("GST 0%")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kobuTaxBreakupLabel(c.cgst, c.gst, c.sgst), c.expected);
}

// ---- Reading the setting and the menu's current rates ----------------------

class BillTaxLoadingTest : public test::BackendFixture {
protected:
    void SetUp() override
    {
        // The base set-up has to run before the helpers below use the backend, and the restaurant
        // must exist before a member can be created for it.
        BackendFixture::SetUp();
        restaurantId = createRestaurant();
        otherRestaurantId = createRestaurant(QStringLiteral("Other Kitchen"));
        actAs(createMember(restaurantId, QStringLiteral("waiter")));
    }

    // Writes the row directly, so a test can store splits with more decimals than the bill works
    // with.
    void saveSetting(const QString& restaurant, bool enabled, double cgstSplit, double sgstSplit)
    {
        seedOne(QStringLiteral("restaurant_order_settings"), {{QStringLiteral("restaurant_id"), restaurant},
                                                              {QStringLiteral("gst_enabled"), enabled},
                                                              {QStringLiteral("cgst_split_percent"), cgstSplit},
                                                              {QStringLiteral("sgst_split_percent"), sgstSplit}});
    }

    // Returns the new row's id, which a test puts on an order line to link it to this dish.
    QString addMenuItem(const QString& restaurant, const QString& sacCode, double gstPercent)
    {
        return seedOne(QStringLiteral("menu_items"), {{QStringLiteral("restaurant_id"), restaurant},
                                                      {QStringLiteral("name"), QStringLiteral("Dish")},
                                                      {QStringLiteral("sac_code"), sacCode},
                                                      {QStringLiteral("gst_percent"), gstPercent}})
            .value(QStringLiteral("id"))
            .toString();
    }

    // Leaves tax_stored untouched, so these lines are open to the menu's current rate. A line that
    // should keep its own rates needs the flag set afterwards.
    static OrderItemSummary menuLine(const QString& menuItemId, double gst, double cgst, double sgst,
                                     const QString& sac = QStringLiteral("996331"))
    {
        OrderItemSummary item = line(100, 1, gst, cgst, sgst, sac);
        item.menu_item_id = menuItemId;
        return item;
    }

    QString restaurantId;
    QString otherRestaurantId;
};

// Another restaurant's enabled row must not be picked up when this one has none; the default comes
// back instead. Once a row exists, its splits are returned even with GST off.
TEST_F(BillTaxLoadingTest, SettingIsOffUnlessThisRestaurantEnabledIt)
{
    saveSetting(otherRestaurantId, true, 50, 50);
    EXPECT_EQ(test::await(loadOrderBillGstSetting(restaurantId)), kobuDefaultOrderBillGstSetting);

    // Off, its shares still split lines placed with GST that stored none.
    saveSetting(restaurantId, false, 60, 40);
    EXPECT_EQ(test::await(loadOrderBillGstSetting(restaurantId)), (KobuOrderBillGstSetting {false, 60, 40}));
}

TEST_F(BillTaxLoadingTest, EnabledSettingCarriesCleanedSplits)
{
    saveSetting(restaurantId, true, 33.333, 66.667);
    EXPECT_EQ(test::await(loadOrderBillGstSetting(restaurantId)), (KobuOrderBillGstSetting {true, 33.33, 66.67}));
}

// The row exists and is enabled, but the waiter isn't a member there, so loading yields the
// default and no error.
TEST_F(BillTaxLoadingTest, SettingOfAnotherRestaurantReadsAsOff)
{
    saveSetting(otherRestaurantId, true, 50, 50);
    EXPECT_EQ(test::await(loadOrderBillGstSetting(otherRestaurantId)), kobuDefaultOrderBillGstSetting);
}

// A dish found on this restaurant's menu supplies the GST rate and SAC code. Shares stored on the
// line survive, even if they no longer add up to the new rate; missing ones come from the
// setting's split, so 12 % at 60/40 gives 7.2 and 4.8. An unknown dish, another restaurant's dish
// or an empty id leaves the line's own GST rate in force.
TEST_F(BillTaxLoadingTest, PreparedLinesTakeMenuRatesButKeepStoredShares)
{
    const QString raised = addMenuItem(restaurantId, QStringLiteral("998877"), 12);
    const QString zeroRated = addMenuItem(restaurantId, QStringLiteral("996331"), 0);
    const QString foreign = addMenuItem(otherRestaurantId, QStringLiteral("111111"), 28);
    const QList<OrderItemSummary> lines {
        menuLine(raised, 5, 2.5, 2.5),
        menuLine(QStringLiteral("  ") + raised + QStringLiteral(" "), 5, 0, 0),
        menuLine(QStringLiteral("no-such-item"), 18, 0, 0, QStringLiteral("12-34")),
        menuLine(foreign, 18, 0, 0),
        menuLine(QString(), 12, 0, 0, QString()),
        menuLine(zeroRated, 18, 0, 0),
    };
    const KobuOrderBillGstSetting setting {true, 60, 40};

    const QList<OrderItemSummary> prepared = test::await(orderItemsPreparedForBillTax(restaurantId, lines, setting));

    const struct {
        QString sac;
        double gst;
        double cgst;
        double sgst;
        QString key;
    } expected[] = {
        {"998877", 12, 2.5, 2.5, "998877|12.00|2.50|2.50"},
        {"998877", 12, 7.2, 4.8, "998877|12.00|7.20|4.80"},
        {"1234", 18, 10.8, 7.2, "1234|18.00|10.80|7.20"},
        {"996331", 18, 10.8, 7.2, "996331|18.00|10.80|7.20"},
        {"996331", 12, 7.2, 4.8, "996331|12.00|7.20|4.80"},
        // Rated 0 on the menu: exempt.
        {"996331", 0, 0, 0, "996331|0.00|0.00|0.00"},
    };
    ASSERT_EQ(prepared.size(), lines.size());
    for (qsizetype i = 0; i < prepared.size(); ++i) {
        const OrderItemSummary& item = prepared.at(i);
        // The id is trimmed only for the menu lookup; the prepared line keeps it with its spaces.
        // Results also stay in the order of the input.
        EXPECT_EQ(item.menu_item_id, lines.at(i).menu_item_id) << i;
        EXPECT_EQ(item.sac_code, expected[i].sac) << i;
        EXPECT_DOUBLE_EQ(item.gst_percent, expected[i].gst) << i;
        EXPECT_DOUBLE_EQ(item.cgst_percent, expected[i].cgst) << i;
        EXPECT_DOUBLE_EQ(item.sgst_percent, expected[i].sgst) << i;
        EXPECT_EQ(kobuBillTaxGroupKey(item), expected[i].key) << i;
    }
}

// Three ways past the menu's rates: a line flagged as having stored its tax, an empty list, and a
// menu that can't be read. In the last case the missing shares are still filled in, 5 % at 50/50
// becoming 2.5 each, so the bill can be taxed without the menu.
TEST_F(BillTaxLoadingTest, LinesStayAsStoredWhenTheyStoredTheirRatesOrTheMenuCannotBeRead)
{
    const QString raised = addMenuItem(restaurantId, QStringLiteral("998877"), 12);
    const QList<OrderItemSummary> lines {menuLine(raised, 5, 0, 0)};

    // Placed with GST at 5 %: the menu's 12 % today changes nothing.
    OrderItemSummary placed = menuLine(raised, 5, 2.5, 2.5);
    placed.tax_stored = true;
    EXPECT_EQ(test::await(orderItemsPreparedForBillTax(restaurantId, {placed}, kobuDefaultOrderBillGstSetting)),
              QList<OrderItemSummary> {placed});
    EXPECT_TRUE(test::await(orderItemsPreparedForBillTax(restaurantId, {}, {true, 50, 50})).isEmpty());

    // Signed out: the menu read gives nothing, and the stored rates stand.
    actAs(QString());
    const QList<OrderItemSummary> prepared = test::await(orderItemsPreparedForBillTax(restaurantId, lines, {true, 50, 50}));
    ASSERT_EQ(prepared.size(), 1);
    EXPECT_EQ(kobuBillTaxGroupKey(prepared.first()), "996331|5.00|2.50|2.50");
}

// Preparing several orders together must give the same lines as preparing each alone. Both dishes
// occur in two lists, with different stored rates and shares, so a mix-up between lists would
// show. The empty list must keep its place, or the results after it would shift to the wrong
// order.
TEST_F(BillTaxLoadingTest, ManyListsArePreparedAsEachListAlone)
{
    const QString raised = addMenuItem(restaurantId, QStringLiteral("998877"), 12);
    const QString plain = addMenuItem(restaurantId, QStringLiteral("SAC 1234"), 18);
    const QList<QList<OrderItemSummary>> lists {
        {menuLine(raised, 5, 2.5, 2.5), menuLine(QStringLiteral(" ") + plain, 5, 0, 0)},
        {},
        {menuLine(QStringLiteral("no-such-item"), 12.345, 0, 7, QStringLiteral("12-34")), menuLine(QString(), 0, 0, 0, QString())},
        {menuLine(plain, 28, 0, 0), menuLine(raised, 18, 9, 0)},
    };
    for (const KobuOrderBillGstSetting& setting :
         {KobuOrderBillGstSetting {true, 60, 40}, KobuOrderBillGstSetting {true, 50, 50}, kobuDefaultOrderBillGstSetting}) {
        const QList<QList<OrderItemSummary>> prepared =
            test::await(orderItemListsPreparedForBillTax(restaurantId, lists, setting));
        ASSERT_EQ(prepared.size(), lists.size());
        for (qsizetype i = 0; i < lists.size(); ++i)
            EXPECT_EQ(prepared.at(i), test::await(orderItemsPreparedForBillTax(restaurantId, lists.at(i), setting)))
                << i << " " << setting.cgstSplitPercent;
        // billLinesForMany has to agree with the batch function for these lines, none of which has
        // its tax flagged as stored.
        EXPECT_EQ(test::await(billLinesForMany(restaurantId, lists, setting)), prepared);
        EXPECT_EQ(prepared.at(0).at(1).sac_code, QStringLiteral("1234"));
    }
}

TEST_F(BillTaxLoadingTest, CustomerBillFromSettingToGrandTotal)
{
    saveSetting(restaurantId, true, 50, 50);
    const QString dish = addMenuItem(restaurantId, QStringLiteral("996331"), 5);
    OrderItemSummary item = menuLine(dish, 5, 0, 0);
    item.unit_price = 199;
    item.quantity = 2;

    const KobuOrderBillGstSetting setting = test::await(loadOrderBillGstSetting(restaurantId));
    const QList<OrderItemSummary> prepared = test::await(orderItemsPreparedForBillTax(restaurantId, {item}, setting));
    const KobuBillTaxBreakdown breakdown = kobuBuildBillTaxBreakdown(setting.enabled, prepared);

    EXPECT_DOUBLE_EQ(breakdown.totalTax, 19.9);
    EXPECT_DOUBLE_EQ(kobuTaxAwareBillGrandTotal({charge("c1", "Packing", 10)}, breakdown, 39.8, 0, 0, 398), 388.1);
}

} // namespace
} // namespace kobu
