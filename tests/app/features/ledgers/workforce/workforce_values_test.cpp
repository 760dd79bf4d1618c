/*
 * Pins down the value functions behind the workforce ledger: range caps and refusals, the days a
 * salary picker offers, money and number texts, typed amounts, role labels and pay totals. The
 * date checks get "today" and the paid periods as arguments, so no result depends on the day the
 * tests run. A refusal is a text to show, and an empty text means the range is accepted. The exact
 * wording is compared, so changing a message means changing it here too.
 */
#include "app/features/ledgers/workforce/workforce_values.h"
#include "app/shared/utils/row_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kobu {
namespace {

QDate d(int year, int month, int day)
{
    return QDate(year, month, day);
}

// Both ends count. 1 January to 31 March 2025 is 31 + 28 + 31 = 90 days and passes, and 1 April
// makes 91. The GST cap works the same way with 186 days: 181 up to 30 June, plus 5 in July.
TEST(WorkforceDates, CapsCountWholeCalendarDays)
{
    EXPECT_FALSE(tavinRangeExceedsKobuReportLimit(d(2025, 1, 1), d(2025, 3, 31)));
    EXPECT_TRUE(tavinRangeExceedsKobuReportLimit(d(2025, 1, 1), d(2025, 4, 1)));
    EXPECT_EQ(tavinReportRangeMaxEnd(d(2025, 1, 1)), d(2025, 3, 31));
    // Today is set to 2026, long after the range, so the refusal can only come from the cap.
    EXPECT_EQ(tavinLedgerRangeRefusal(d(2025, 1, 1), d(2025, 4, 1), d(2026, 1, 1)),
              QStringLiteral("Reports are capped at 90 days. Select an end date on or before 31 Mar 2025."));
    EXPECT_EQ(tavinGstReportRangeMaxEnd(d(2025, 1, 1)), d(2025, 7, 5));
    EXPECT_FALSE(tavinGstRangeExceedsReportLimit(d(2025, 1, 1), d(2025, 7, 5)));
    EXPECT_TRUE(tavinGstRangeExceedsReportLimit(d(2025, 1, 1), d(2025, 7, 6)));
    // An end before the start never exceeds a cap.
    EXPECT_FALSE(tavinRangeExceedsKobuReportLimit(d(2025, 5, 1), d(2025, 1, 1)));
    // Across the spring clock change the count is still calendar days.
    EXPECT_EQ(tavinReportRangeMaxEnd(d(2026, 3, 1)), d(2026, 5, 29));
}

TEST(WorkforceDates, RangeRefusalsComeInOrder)
{
    const QDate today = d(2026, 3, 15);
    EXPECT_EQ(tavinLedgerRangeRefusal(d(2026, 3, 10), d(2026, 3, 9), today),
              QStringLiteral("The end date cannot be before the start date."));
    EXPECT_EQ(tavinLedgerRangeRefusal(d(2026, 3, 10), d(2026, 3, 16), today), QStringLiteral("Future dates are locked."));
    // Ending on today itself is allowed; the case above ends one day later and is locked.
    EXPECT_EQ(tavinLedgerRangeRefusal(d(2026, 3, 1), today, today), QString());
    const TavinPaidPeriods paid {{d(2026, 3, 1), d(2026, 3, 5)}};
    // Paid periods include their last day, so starting on 5 March shares one day with the payment,
    // while starting on 6 March shares none.
    EXPECT_EQ(tavinSalaryRangeRefusal(d(2026, 3, 5), d(2026, 3, 10), paid),
              QStringLiteral("This date range overlaps a completed salary payment."));
    EXPECT_EQ(tavinSalaryRangeRefusal(d(2026, 3, 6), d(2026, 3, 10), paid), QString());
}

TEST(WorkforceDates, PickerSkipsBlockedAndFutureDays)
{
    const QDate today = d(2026, 3, 15);
    const TavinPaidPeriods yesterdayAndToday {{d(2026, 3, 14), d(2026, 3, 15)}};
    // A wished date after today comes back as today. In the next case today and the 14th are both
    // paid, so the search steps back to the 13th.
    EXPECT_EQ(latestAvailableTavinDate({}, d(2026, 4, 2), today), today);
    EXPECT_EQ(latestAvailableTavinDate(yesterdayAndToday, today, today), d(2026, 3, 13));
    EXPECT_FALSE(tavinDaySelectable(d(2026, 3, 14), yesterdayAndToday, today));
    EXPECT_FALSE(tavinDaySelectable(d(2026, 3, 16), {}, today));
    EXPECT_FALSE(tavinDaySelectable(d(2019, 12, 31), {}, today));
    EXPECT_TRUE(tavinDaySelectable(kTavinFirstDay, {}, today));
    // With every day from the first to today paid there is no date to offer, so callers must
    // handle an empty result.
    EXPECT_EQ(latestAvailableTavinDate({{kTavinFirstDay, today}}, today, today), std::nullopt);
}

TEST(WorkforceDates, SalaryPeriodOpensPastPaidDays)
{
    struct Case {
        TavinPaidPeriods paid;
        QDate from;
        QDate to;
    };
    const QDate today = d(2026, 3, 10);
    const Case cases[] = {
        {{}, d(2026, 3, 1), today},
        // Last month paid: this month is free.
        {{{d(2026, 2, 1), d(2026, 2, 28)}}, d(2026, 3, 1), today},
        // The 1st to the 5th paid: From falls back to the last day of last month.
        {{{d(2026, 3, 1), d(2026, 3, 5)}}, d(2026, 2, 28), today},
    };
    for (const Case& c : cases) {
        const TavinDateRange range = tavinSalaryInitialRange(c.paid, today);
        EXPECT_EQ(range.from, c.from);
        EXPECT_EQ(range.to, c.to);
    }
    // The opening range is not sure to be free: 28 February to 10 March still covers the paid 1 to
    // 5 March, so it has to be checked like a range the user picks.
    EXPECT_TRUE(tavinRangeOverlapsPaid(d(2026, 2, 28), today, {{d(2026, 3, 1), d(2026, 3, 5)}}));
}

TEST(WorkforceNumbers, TextsOfMoneyAndNumbers)
{
    // Less than 0.001 away from a whole number, a value loses its decimals; otherwise it shows
    // two.
    EXPECT_EQ(tavinCleanNumber(12.0004), QStringLiteral("12"));
    EXPECT_EQ(tavinCleanNumber(12.5), QStringLiteral("12.50"));
    EXPECT_EQ(tavinCleanNumber(-3.2), QStringLiteral("-3.20"));
    EXPECT_EQ(tavinCleanNumber(0.0009), QStringLiteral("0"));
    EXPECT_EQ(tavinCleanNumber(std::numeric_limits<double>::quiet_NaN()), QStringLiteral("0"));
    EXPECT_EQ(tavinPdfCurrency(1234567.5), QStringLiteral("INR 1,234,567.50"));
    // A payout's share of a pool in paise and a half shows to the paisa.
    EXPECT_EQ(tavinPdfCurrency(776.025), QStringLiteral("INR 776.03"));
    // The second argument lets negatives through; without it they show as zero. An amount that
    // rounds to zero must not keep its minus sign.
    EXPECT_EQ(tavinPdfCurrency(-0.001, true), QStringLiteral("INR 0.00"));
    EXPECT_EQ(tavinPdfCurrency(-2500), QStringLiteral("INR 0.00"));
    EXPECT_EQ(tavinPdfCurrency(-2500, true), QStringLiteral("-INR 2,500.00"));
    EXPECT_EQ(tavinPdfCurrency(std::numeric_limits<double>::infinity()), QStringLiteral("INR 0.00"));
    EXPECT_EQ(formatSignedCurrency(-2500), QStringLiteral("-INR 2,500.00"));
}

// An empty field is a real zero, while text that cannot be read gives nullopt, so a typing slip
// never becomes a payment of 0. Commas may group as 25,000 or 2,50,000, but the last group needs
// exactly three digits. Spaces are accepted only around the number.
TEST(WorkforceNumbers, TypedAmountsAreReadOrRefusedNeverZeroed)
{
    const struct {
        const char* text;
        std::optional<double> value;
    } cases[] = {
        {"25000", 25000.0}, {"25,000", 25000.0}, {" 25000 ", 25000.0}, {" 25 000 ", std::nullopt}, {"1,2 50", std::nullopt},
        {"2,50,000", 250000.0}, {"25000.5", 25000.5},
        {"", 0.0},          {"0", 0.0},          {"-5", std::nullopt},  {"25k", std::nullopt},  {"abc", std::nullopt},
        {"1.2.3", std::nullopt}, {"1e5", std::nullopt}, {"12,50", std::nullopt}, {"1,2345", std::nullopt},
        {"25,00,000", 2500000.0}, {"nan", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(tavinParseAmount(QString::fromUtf8(c.text)), c.value);
    }
}

TEST(WorkforceNumbers, PdfSafeTextKeepsPrintableAscii)
{
    EXPECT_EQ(tavinPdfSafeText(QStringLiteral("Rent\u2014Kitchen")), QStringLiteral("Rent - Kitchen"));
    EXPECT_EQ(tavinPdfSafeText(QStringLiteral("Caf\u00E9 Bar")), QStringLiteral("Caf Bar"));
    // The double space shrinks to one before the cut at 120 characters: 118 a's, one space, one b,
    // then the dots. Cutting first would leave no b.
    const QString longText = QString(118, QLatin1Char('a')) + QStringLiteral("  ") + QString(10, QLatin1Char('b'));
    EXPECT_EQ(tavinPdfSafeText(longText), QString(118, QLatin1Char('a')) + QStringLiteral(" b..."));
}

TEST(WorkforceRoles, StoredCategoriesAndLabels)
{
    EXPECT_EQ(tavinRoleDropdownValue(QStringLiteral(" ADMIN ")), QStringLiteral("admin"));
    EXPECT_EQ(tavinRoleDropdownValue(QStringLiteral("Cleaner")), QStringLiteral("staff"));
    // The typed label is used only when "staff" is chosen and the label is not blank; for "Cook"
    // it is ignored.
    EXPECT_EQ(tavinStoredRoleCategory(QStringLiteral("staff"), QStringLiteral("  Night Guard ")), QStringLiteral("Night Guard"));
    EXPECT_EQ(tavinStoredRoleCategory(QStringLiteral("staff"), QStringLiteral(" ")), QStringLiteral("staff"));
    EXPECT_EQ(tavinStoredRoleCategory(QStringLiteral("Cook"), QStringLiteral("ignored")), QStringLiteral("cook"));
    EXPECT_EQ(tavinRoleLabel(QStringLiteral("admin")), QStringLiteral("Owner/Admin"));
    EXPECT_EQ(tavinRoleLabel(QStringLiteral("")), QStringLiteral("Staff"));
    EXPECT_EQ(tavinRoleLabel(QStringLiteral(" Night Guard ")), QStringLiteral("Night Guard"));
    EXPECT_EQ(tavinAttendanceLabel(QStringLiteral(" HALF_DAY ")), QStringLiteral("Half Day"));
    EXPECT_EQ(tavinAttendanceLabel(QStringLiteral(" sick ")), QStringLiteral("sick"));
}

TEST(WorkforceRoles, ChangeListIgnoresCaseAndTinySalaryDifferences)
{
    const TavinStaffMember member {QStringLiteral("s1"), QStringLiteral("Asha"), QStringLiteral("staff"), 25000};
    // A difference of 0.004 is below one paisa and is no change; 0.01 in the next case is one.
    EXPECT_TRUE(tavinReadableStaffChanges(member, QStringLiteral("Asha"), QStringLiteral("Staff"), 25000.004).isEmpty());
    EXPECT_EQ(tavinReadableStaffChanges(member, QStringLiteral("Asha K"), QStringLiteral("cook"), 25000.01),
              (QStringList {QStringLiteral("name changed from Asha to Asha K"), QStringLiteral("role changed from Staff to Cook"),
                            QStringLiteral("monthly salary changed from INR 25,000.00 to INR 25,000.01")}));
}

TEST(WorkforcePay, AdjustmentTotalsAndFinalAmount)
{
    // An unknown type such as "bonus" counts as an addition, so additions are 1000 + 500. The
    // negative deduction is left out, which keeps deductions at 250.
    const QList<Row> rows {{{"adjustment_type", "addition"}, {"amount", 1000.0}},
                           {{"adjustment_type", " DEDUCTION "}, {"amount", 250.0}},
                           {{"adjustment_type", "bonus"}, {"amount", 500.0}},
                           {{"adjustment_type", "deduction"}, {"amount", -40.0}}};
    const TavinAdjustmentTotals totals = tavinAdjustmentTotals(rows);
    EXPECT_DOUBLE_EQ(totals.additions, 1500);
    EXPECT_DOUBLE_EQ(totals.deductions, 250);
    EXPECT_DOUBLE_EQ(tavinFinalPaidAmount(18500, totals), 19750);
    // 18500 + 1500 - 21250 is -1250, and a payout never goes below zero.
    EXPECT_DOUBLE_EQ(tavinFinalPaidAmount(18500, {1500, 21250}), 0);
}

} // namespace
} // namespace kobu
