// The month of tests/support/accounts_month on the Analytics page, period
// 1 to 28 February, and in its PDF (pdftotext): every figure as worked out
// by hand from the month's bills and payments.
#include "app/features/analytics/analytics_tab_state.h"
#include "app/features/analytics/ui/analytics_data_table.h"
#include "app/features/analytics/ui/analytics_page_parts.h"
#include "app/features/analytics/ui/analytics_tab.h"
#include "tests/app/features/analytics/analytics_fixture.h"
#include "tests/support/accounts_month.h"
#include "tests/support/pdf_reading.h"
#include "tests/support/test_support.h"

namespace kobu::test {
namespace {

using AccountsMonthAnalyticsTest = AnalyticsFixture;

// Drives the real tab from sign-in to the shared PDF and compares formatted text, so rounding,
// separators and captions are tested along with the sums.
TEST_F(AccountsMonthAnalyticsTest, TheMonthReadsAsWorkedOutByHand)
{
    // A restaurant of its own: the fixture's menu is not the month's.
    restaurantId = createRestaurant(QStringLiteral("Lotus Kitchen"));
    writeAccountsMonth(*this, restaurantId);
    // Neither signInAs nor restaurantSummary takes an id, so the fixture's restaurantId is
    // replaced before both calls.
    const UserAccess access = signInAs(QStringLiteral("manager"));
    auto tab = std::make_unique<AnalyticsTab>(restaurantSummary(), access, nullptr);
    tab->resize(1440, 900);
    tab->show();
    // The first load must be over before the period changes; otherwise its figures could still
    // arrive while the test sets the dates.
    ASSERT_TRUE(waitUntil([&] { return tab->state()->initialLoadDone() && !tab->state()->isLoading(); }));
    tab->state()->setReportMode(AnalyticsReportMode::monthly);
    tab->state()->setDate(AnalyticsTabState::DateField::rangeStart, AccountsMonth::firstDay());
    tab->state()->setDate(AnalyticsTabState::DateField::rangeEnd, AccountsMonth::lastDay());
    // Both ends of the range are set by now, so the awaited load covers the whole month before the
    // widgets are read.
    await(tab->state()->loadAnalyticsReport());
    processEvents();

    // Every bill counts, the one on Arun's tab too: 3,532.43 in all, the
    // items 3,512, charges 149.06 of GST and 20 of packing, discounts
    // 105.72 + 13.48 + 19.43 + 10; paid 3,091.89, the tab and D unpaid.
    QStringList cards;
    for (AnalyticsKpiCardView* card : tab->findChildren<AnalyticsKpiCardView*>())
        cards << card->kpi().title + '=' + card->kpi().value + '/' + card->kpi().caption;
    // The cards are compared as one text, which fixes their order too. The figures tie together:
    // 3,512.00 + 169.06 - 148.63 = 3,532.43, which is also 3,091.89 paid + 440.54 unpaid, and
    // 3,532.43 / 8 = 441.55.
    EXPECT_EQ(cards.join('\n').toStdString(),
              QStringList({"Net Sales=INR 3,532.43/Non-cancelled orders in selected period.", "Orders=8/8 completed - 2 unpaid",
                           "Average Ticket Size=INR 441.55/Net sales divided by non-cancelled orders.",
                           "Paid Collected=INR 3,091.89/INR 440.54 still unpaid", "Item Subtotal=INR 3,512.00/Before charges and discounts.",
                           "Charges=INR 169.06/Packaging, delivery, and custom charges.", "Deductions=INR 148.63/Percent and flat discounts.",
                           "Cancelled Value=INR 0.00/Cancelled orders excluded from sales."})
                  .join('\n')
                  .toStdString());
    // The rows of all the grids go into one list, so a row is looked up by its full text and not
    // by the table that holds it. Item rows that start alike still differ in their later columns.
    QStringList tables;
    for (AnalyticsTableGrid* grid : tab->findChildren<AnalyticsTableGrid*>()) {
        for (const QStringList& row : grid->rows())
            tables << row.join('|');
    }
    // The highlight adds split payments to their method while the payment table keeps them apart:
    // UPI 1,748.31 + 400.00 = 2,148.31 and cash 654.51 + 289.07 = 943.58. Shares are of net sales
    // and drop trailing zeros, so 452.50 / 3,532.43 reads 12.81%.
    for (const char* row : {// A at 12:30 and C at 12:00: 782.31 + 689.07.
                            "Busiest Hour|12:00 - INR 1,471.38", "Best Item|Veg Biryani - INR 1,347.50", "Best Category|Mains - INR 3,059.50",
                            // UPI 782.31 + 613.47 + 400 + 352.53; cash 276.02 + 289.07 + 378.49.
                            "Payment Split|UPI INR 2,148.31 - Cash INR 943.58", "Pending Collection|INR 440.54",
                            "Discount Given|INR 148.63",
                            // 5 plates at 269.50, 1,347.50 / 3,532.43 = 38.1467 %.
                            "1|Veg Biryani|Mains|5|INR 1,347.50|38.147%", "2|Paneer Tikka|Mains|3|INR 735.75|20.828%",
                            "3|Masala Dosa|Mains|4|INR 502.00|14.211%", "4|Filter Coffee|Drinks|10|INR 452.50|12.81%",
                            "5|Butter Naan|Mains|5|INR 297.50|8.422%", "6|Dal Makhani|Mains|1|INR 176.75|5.004%",
                            "1|Veg Biryani|Mains|5|4|INR 269.50|INR 1,347.50", "4|Filter Coffee|Drinks|10|5|INR 45.25|INR 452.50",
                            // 3,059.50 over 12 lines = 254.958 -> 254.96.
                            "1|Mains|18|INR 3,059.50|12|INR 254.96", "2|Drinks|10|INR 452.50|5|INR 90.50",
                            "UPI|3|INR 1,748.31", "Cash|2|INR 654.51", "Unpaid|2|INR 440.54", "Split UPI|1|INR 400.00", "Split Cash|1|INR 289.07",
                            "ORD-6|22/02/2026, 12:00:00 PM|Dine In|Served|INR 689.07|Half UPI and Half Cash",
                            "ORD-2|05/02/2026, 1:00:00 PM|Dine In|Tabbed|INR 179.29|Unpaid",
                            "Dine In|8|INR 3,512.00|INR 169.06|INR 148.63|INR 3,532.43|INR 3,091.89|INR 441.55",
                            "Charge|GST Amount|INR 149.06", "Deduction|Discount|INR 148.63", "Charge|Packing|INR 20.00"})
        EXPECT_TRUE(tables.contains(QLatin1String(row))) << row << "\n" << tables.join('\n').toStdString();

    await(tab->state()->downloadPdfReport());
    ASSERT_TRUE(waitUntil([&] { return !tab->state()->isGeneratingPdf(); }));
    // An assertion that stops the test, because last() below needs a non-empty list.
    ASSERT_EQ(shares.shared.size(), 1);
    // The layout text is padded with spaces and line breaks; simplified() turns each run into one
    // space, so the expected lines can span columns and rows.
    const QString text = readPdf(shares.shared.last().first).layoutText.simplified();
    // Card values print side by side, so a line holds several of them: net sales, order count and
    // average ticket first, then paid, subtotal and charges, then deductions and cancelled value.
    for (const char* line : {"Monthly / Custom Report - 01 Feb 2026 to 28 Feb 2026", "INR 3,532.43 8 INR 441.55", "INR 3,091.89 INR 3,512.00 INR 169.06",
                             "INR 148.63 INR 0.00", "12:00 - INR 1,471.38 Veg Biryani - INR 1,347.50 Mains - INR 3,059.50",
                             "Dine In 8 INR 3,512.00 INR 169.06 INR 148.63 INR 3,532.43 INR 3,091.89 INR 441.55", "Charge GST Amount INR 149.06"})
        EXPECT_TRUE(text.contains(QLatin1String(line))) << line << "\n" << text.toStdString();
}

} // namespace
} // namespace kobu::test
