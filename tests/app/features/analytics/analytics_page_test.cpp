// The Analytics page worked through its own widgets, as a manager meets it.
#include "app/features/admin_shell/ui/admin_shell.h"
#include "app/features/admin_shell/ui/shell_chrome.h"
#include "app/features/analytics/analytics_tab_state.h"
#include "app/features/analytics/ui/analytics_data_table.h"
#include "app/features/analytics/ui/analytics_date_dialog.h"
#include "app/features/analytics/ui/analytics_hourly_sales_chart.h"
#include "app/features/analytics/ui/analytics_page_parts.h"
#include "app/features/analytics/ui/analytics_report_card.h"
#include "app/features/analytics/ui/analytics_tab.h"
#include "app/features/analytics/analytics_hourly_chart.h"
#include "app/features/orders/daily_closing_report.h"
#include "app/shared/theme/theme_mode.h"
#include "app/shared/theme/ui/drag_scroll.h"
#include "app/shared/utils/row_values.h"
#include "app/shared/widgets/collapsible.h"
#include "app/shared/widgets/dropdown_form_field.h"
#include "app/shared/widgets/elided_label.h"
#include "app/shared/widgets/pull_to_refresh.h"
#include "app/shared/widgets/state_cards.h"
#include "app/shared/widgets/top_activity_snack.h"
#include "tests/app/features/analytics/analytics_fixture.h"
#include "tests/support/contrast.h"
#include "tests/support/pdf_reading.h"
#include "tests/support/pointer_gestures.h"
#include "tests/support/test_support.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <algorithm>

namespace kobu::test {
namespace {

// Drives the Analytics page by clicks, pulls and resizes, and reads back what its widgets show,
// draw and hand over as a PDF. A page test seeds orders, builds the page through showTab() or
// directly, alone or inside an AdminShell, waits until its state reports the load done, then
// compares KPI values, table cells or drawn lines with figures worked out from the seeds. Orders
// are seeded before the page loads, except where loading again is the point. One wrapping test and
// the bar list test need no page: they call the layout code or build the widget directly.
class AnalyticsPageTest : public AnalyticsFixture {
protected:
    // Widgets are destroyed first, while what the base fixture set up is still in place. The
    // notice and the theme mode are reached through global functions and would otherwise carry
    // over into the next test, so both are put back here.
    void TearDown() override
    {
        hideKobuTopActivitySnack();
        tab.reset();
        shell.reset();
        koBuThemeModeNotifier().setValue(ThemeMode::System);
        AnalyticsFixture::TearDown();
    }

    // Builds the tab on its own, without the shell, and returns once the first load is over and
    // the redraw it causes has been processed. The default width gives the wide layout; 800 gives
    // the mobile one. Orders seeded after this call stay out of the figures until the page loads
    // again.
    AnalyticsTab& showTab(int width = 1440)
    {
        const UserAccess access = signInAs(QStringLiteral("manager"));
        tab = std::make_unique<AnalyticsTab>(restaurantSummary(), access, nullptr);
        tab->resize(width, 900);
        tab->show();
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function that returns a reference.
        EXPECT_TRUE(waitUntil([this] { return tab->state()->initialLoadDone() && !tab->state()->isLoading(); }));
        processEvents();
        return *tab;
    }

    // Every text shown under the widget: labels in full, and table cells.
    static QStringList shownTexts(const QWidget* within)
    {
        QStringList texts;
        for (QLabel* label : within->findChildren<QLabel*>()) {
            // isVisibleTo(window) asks whether the label or a parent below the window is hidden,
            // so a label merely scrolled out of view still counts, while one in a folded, hidden
            // part does not.
            if (!label->isVisibleTo(within->window()))
                continue;
            if (auto* clamped = qobject_cast<KobuElidedLabel*>(label))
                texts << clamped->fullText();
            else
                texts << label->text();
        }
        for (AnalyticsTableGrid* grid : within->findChildren<AnalyticsTableGrid*>()) {
            // Cells are taken from the grid's row data, so a name that is wrapped or cut when
            // drawn is still found whole.
            for (const QStringList& row : grid->rows())
                texts << row;
        }
        // KPI cards and bar lists paint their own texts instead of holding labels, so the label
        // search above misses them and their data is read here.
        for (AnalyticsKpiCardView* card : within->findChildren<AnalyticsKpiCardView*>()) {
            if (card->isVisibleTo(within->window()))
                texts << card->kpi().title << card->kpi().value << card->kpi().caption;
        }
        for (AnalyticsBarList* list : within->findChildren<AnalyticsBarList*>()) {
            if (!list->isVisibleTo(within->window()))
                continue;
            for (const AnalyticsBarDatum& bar : list->bars())
                texts << bar.label << bar.caption << formatCurrency(bar.value);
        }
        return texts;
    }

    // Clicks the centre and lets the events it causes run before returning. A null widget is
    // reported as a failure, but ASSERT leaves only this helper: the calling test goes on and
    // needs its own check where it depends on the result.
    static void click(QWidget* widget)
    {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        processEvents();
    }

    template <typename Dialog>
    static Dialog* shownDialog()
    {
        // Waits for a visible top-level window of the given type, running the event loop
        // meanwhile, which is also what lets a click queued by the caller open it. On a timeout
        // the result is null, so callers check it before use.
        Dialog* found = nullptr;
        waitUntil([&found] {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                if (auto* dialog = qobject_cast<Dialog*>(window); dialog && dialog->isVisible())
                    found = dialog;
            }
            return found != nullptr;
        });
        return found;
    }

    // The text must match exactly, so a button that changes its label while busy is not found
    // under its idle label. Returns null when no visible button matches.
    static QPushButton* buttonWithText(const QWidget* within, const QString& text)
    {
        for (QPushButton* button : within->findChildren<QPushButton*>()) {
            if (button->text() == text && button->isVisibleTo(within->window()))
                return button;
        }
        return nullptr;
    }

    // Picks the day in the page's first date field through its dialog,
    // clicking from inside the running event loop.
    static void pickThroughDialog(AnalyticsTab* page, const QDate& day, const QString& title)
    {
        AnalyticsDateField* field = page->reportCard()->dateFields().value(0);
        ASSERT_NE(field, nullptr);
        // The click is queued, not made here, and goes off while shownDialog() waits below. Should
        // opening the dialog hold up its caller until it closes, this function can still go on to
        // find the dialog.
        QTimer::singleShot(0, field->box(), [box = field->box()] { QTest::mouseClick(box, Qt::LeftButton); });
        auto* dialog = shownDialog<AnalyticsDateDialog>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), title);
        EXPECT_EQ(dialog->calendar()->minimumDate(), QDate(2020, 1, 1));
        // The last day on offer is the tests' today, 15 January 2026, so a day in the future
        // cannot be picked.
        EXPECT_EQ(dialog->calendar()->maximumDate(), QDate(2026, 1, 15));
        // The dialog may be deleted once it closes. The QPointer turns null in that case, so the
        // wait below can take either deleted or hidden as closed without touching freed memory.
        QPointer<AnalyticsDateDialog> shown(dialog);
        QTimer::singleShot(0, dialog, [dialog, day] {
            dialog->calendar()->setSelectedDate(day);
            QTest::mouseClick(buttonWithText(dialog, QStringLiteral("Select")), Qt::LeftButton);
        });
        ASSERT_TRUE(waitUntil([&shown] { return !shown || !shown->isVisible(); }));
        processEvents();
    }

    // Held by the fixture and not by the test body, so that a test left early by a failed ASSERT
    // still has its page destroyed in TearDown().
    std::unique_ptr<AnalyticsTab> tab;
    std::unique_ptr<AdminShell> shell;
};

TEST_F(AnalyticsPageTest, ANewManagerOpensAnalyticsReadsTheDayAndSharesThePdf)
{
    // With GST on, the unpaid orders gain 5%: order 1 counts 500 + 25 = 525 and order 4 counts 400
    // + 20 = 420. The paid order 2 stays at its 200. Tests that leave this row out see the plain
    // item totals.
    seedOne(QStringLiteral("restaurant_order_settings"),
            {{QStringLiteral("restaurant_id"), restaurantId}, {QStringLiteral("gst_enabled"), true}});
    seedOrder(1, localTime(2026, 1, 15, 9, 15), {{QStringLiteral("Paneer Tikka"), 250, 2}});
    seedOrder(2, localTime(2026, 1, 15, 12, 30), {{QStringLiteral("Masala Dosa"), 120}, {QStringLiteral("Lassi"), 80}},
              {{QStringLiteral("status"), QStringLiteral("served")},
               {QStringLiteral("payment_completed"), true},
               {QStringLiteral("payment_method"), QStringLiteral("Cash")}});
    seedOrder(3, localTime(2026, 1, 15, 13, 0), {{QStringLiteral("Lassi"), 80}},
              {{QStringLiteral("status"), QStringLiteral("cancelled")}});
    // Earlier in the same week but not today, so it stays out of the daily figures and tells the
    // two weekly ranges below apart.
    seedOrder(4, localTime(2026, 1, 12, 19, 0), {{QStringLiteral("Lassi"), 80, 5}});

    // Open Analytics from the shell's sidebar.
    shell = std::make_unique<AdminShell>(signInAs(QStringLiteral("manager")), AdminShellState::SignOut {});
    shell->resize(1440, 900);
    shell->show();
    processEvents();
    // The entry is looked up by its text. With no match it stays null, and click() then reports
    // the failure.
    QAbstractButton* entry = nullptr;
    for (QAbstractButton* button : shell->sidebar()->navButtons()) {
        if (button->text() == QStringLiteral("Analytics"))
            entry = button;
    }
    click(entry);
    auto* page = qobject_cast<AnalyticsTab*>(shell->tabView(kAnalyticsTab));
    ASSERT_NE(page, nullptr);
    // Opening the tab starts a load that ends later; figures read before that would be those of an
    // empty report.
    ASSERT_TRUE(waitUntil([page] { return page->state()->initialLoadDone() && !page->state()->isLoading(); }));
    processEvents();
    EXPECT_TRUE(page->isVisible());

    // Today's net sales are the daily closing report's.
    const DailyClosingReportSummary closing = await(loadDailyClosingReportSummary(restaurantId, QDate(2026, 1, 15)));
    // Order 1 with GST plus order 2. The cancelled order 3 adds nothing to net sales, and order 4
    // belongs to another day.
    EXPECT_DOUBLE_EQ(closing.netSales, 525 + 200);
    EXPECT_EQ(kpiValue(page->content(), QStringLiteral("Net Sales")), formatCurrency(closing.netSales));
    EXPECT_EQ(kpiValue(page->content(), QStringLiteral("Cancelled Value")), formatCurrency(closing.cancelledValue));

    // The hourly chart: the 09:00 bar is the tallest, the spread lists the hours.
    auto* chart = page->content()->findChild<AnalyticsHourlySalesChart*>();
    ASSERT_NE(chart, nullptr);
    // The geometry is worked out again from the painter's own size and the loaded hourly data. 525
    // is the day's highest hour, order 1 at 09:15, against 200 at 12:00, so bar 9, counted from
    // midnight, must reach the top of the plot. An order placed in the wrong hour would leave that
    // bar short.
    const AnalyticsHourlyChartGeometry geometry = analyticsHourlyChartGeometry(
        chart->painter()->size(), page->state()->analytics().hourlyData, 525);
    EXPECT_DOUBLE_EQ(geometry.bars.at(9).top(), 18);
    // Scrolled into view, it is painted.
    page->findChild<QScrollArea*>(QString(), Qt::FindDirectChildrenOnly)->ensureWidgetVisible(chart);
    // A widget outside the scrolled view gets no paint event, so the count can rise only after the
    // scroll above, and then only once the event loop has run.
    ASSERT_TRUE(waitUntil([chart] { return chart->painter()->paintCount() > 0; }));
    EXPECT_FALSE(chart->spreadBody()->isExpanded());
    click(chart->spreadHeader());
    EXPECT_TRUE(chart->spreadBody()->isExpanded());
    // The list unfolds over time, so its texts are read after the animation has stopped.
    ASSERT_TRUE(waitUntil([chart] { return !chart->spreadBody()->isAnimating(); }));
    const QStringList spread = shownTexts(chart);
    // No single hour of today holds two orders, so this text can only be a total over the day,
    // with the cancelled order left out. The last hour is listed too, though nothing was sold in
    // it.
    EXPECT_TRUE(spread.contains(QStringLiteral("2 orders")));
    EXPECT_TRUE(spread.contains(QStringLiteral("09:00 - 10:00")));
    EXPECT_TRUE(spread.contains(QStringLiteral("23:00 - 24:00")));

    // Weekly: the caption follows at once, the figures only after a refresh.
    AnalyticsReportCard* report = page->reportCard();
    QComboBox* mode = report->modeField()->comboBox();
    mode->setCurrentIndex(1);
    // QComboBox sends activated only for a choice made by the user, not for setCurrentIndex(), so
    // the signal is sent by hand to stand for that choice.
    emit mode->activated(1);
    processEvents();
    // Changing the mode draws the page again, so the report card is fetched anew; a pointer kept
    // from before may refer to a widget that is gone.
    report = page->reportCard();
    EXPECT_TRUE(report->caption()->text().contains(QStringLiteral("Weekly Report - 12 Jan 2026 to 18 Jan 2026")));
    // The page drawn again keeps the hourly list open.
    EXPECT_TRUE(page->content()->findChild<AnalyticsHourlySalesChart*>()->spreadBody()->isExpanded());
    // Still the daily figure. The week from 12 January would give 1,145, so this shows that
    // choosing a mode alone loads nothing.
    EXPECT_EQ(kpiValue(page->content(), QStringLiteral("Net Sales")), QStringLiteral("INR 725.00"));
    ASSERT_EQ(report->dateFields().size(), 1);
    // 15 January 2026 is a Thursday, and the week offered begins on the Monday before it.
    EXPECT_EQ(report->dateFields().first()->box()->text(), QStringLiteral("2026-01-12"));
    click(report->refreshButton());
    // The wait holds only because the click itself starts the load; were the load to start later,
    // the condition would already be true and the old figures would be read.
    ASSERT_TRUE(waitUntil([page] { return !page->state()->isLoading(); }));
    processEvents();
    // 525 + 200 from today and 420 from 12 January.
    EXPECT_EQ(kpiValue(page->content(), QStringLiteral("Net Sales")), QStringLiteral("INR 1,145.00"));

    // A week from another day, picked in the date dialog, then loaded.
    pickThroughDialog(page, QDate(2026, 1, 13), QStringLiteral("Week Starting"));
    EXPECT_EQ(page->reportCard()->dateFields().first()->box()->text(), QStringLiteral("2026-01-13"));
    click(page->reportCard()->refreshButton());
    ASSERT_TRUE(waitUntil([page] { return !page->state()->isLoading(); }));
    processEvents();
    // The range is now 13 to 19 January. Order 4 falls out of it by one day, so 1,145 - 420 = 725
    // remains.
    EXPECT_EQ(kpiValue(page->content(), QStringLiteral("Net Sales")), QStringLiteral("INR 725.00"));

    // The PDF of what is on screen.
    click(page->pdfButton());
    ASSERT_TRUE(waitUntil([page] { return !page->state()->isGeneratingPdf(); }));
    processEvents();
    ASSERT_EQ(shares.shared.size(), 1);
    // Line breaks and repeated spaces are folded into single spaces, so a phrase is found even
    // where the PDF wraps it.
    const QString text = readPdf(shares.shared.first().first).text.simplified();
    EXPECT_TRUE(text.contains(QStringLiteral("Weekly Report - 13 Jan 2026 to 19 Jan 2026")));
    EXPECT_TRUE(text.contains(QStringLiteral("INR 725.00")));
    EXPECT_TRUE(text.contains(QStringLiteral("Paneer Tikka")));
    EXPECT_EQ(currentKobuTopActivityNotice() ? currentKobuTopActivityNotice()->message() : QString(),
              QStringLiteral("Analytics PDF generated."));
}

// Pulled down, the page loads its period again: an order taken meanwhile
// shows in the figures. The pull works while the page is scrolled down too.
TEST_F(AnalyticsPageTest, APullDownLoadsThePeriodAgain)
{
    // No GST setting is seeded here, so the two pieces at 250 count as 500.
    seedOrder(1, localTime(2026, 1, 15, 9, 15), {{QStringLiteral("Paneer Tikka"), 250, 2}});
    showTab();
    new KobuDragScroll(tab.get());
    EXPECT_EQ(kpiValue(tab->content(), QStringLiteral("Net Sales")), QStringLiteral("INR 500.00"));
    seedOrder(2, localTime(2026, 1, 15, 11, 0), {{QStringLiteral("Lassi"), 80}});
    auto* area = tab->findChild<QScrollArea*>(QString(), Qt::FindDirectChildrenOnly);
    area->verticalScrollBar()->setValue(300);
    // A little further than the threshold, so that letting go counts as a pull to refresh. From
    // the scrolled position the page has to load again just as from the top, which brings in the
    // second order: 500 + 80.
    pullDown(area, KobuPullToRefresh::kThreshold + 20);
    ASSERT_TRUE(waitUntil([this] { return !tab->state()->isLoading(); }));
    processEvents();
    EXPECT_EQ(kpiValue(tab->content(), QStringLiteral("Net Sales")), QStringLiteral("INR 580.00"));
}

// 1,855.47 over 6 orders is 309.245: the card shows 309.25, half away from
// zero as every amount, although the doubles added up lie a hair below.
TEST_F(AnalyticsPageTest, TheAverageTicketRoundsHalfAwayFromZero)
{
    qint64 number = 0;
    // Each amount becomes an order of its own, numbered 1 to 6 and placed at 10:00 to 15:00.
    // Rounding their average as the double stands would show 309.24, so these particular amounts
    // are what makes the test tell the two ways of rounding apart.
    for (const double total : {328.89, 393.0, 211.31, 357.36, 279.54, 285.37}) {
        ++number;
        seedOrder(number, localTime(2026, 1, 15, 9 + int(number)), {{QStringLiteral("Lassi"), total}});
    }
    showTab();
    EXPECT_EQ(kpiValue(tab->content(), QStringLiteral("Net Sales")), QStringLiteral("INR 1,855.47"));
    EXPECT_EQ(kpiValue(tab->content(), QStringLiteral("Average Ticket Size")), QStringLiteral("INR 309.25"));
}

TEST_F(AnalyticsPageTest, ButtonsFollowTheLoadAndTheReport)
{
    seedOrder(1, localTime(2026, 1, 15, 9, 15), {{QStringLiteral("Paneer Tikka"), 250, 2}});
    // The tab is built by hand because showTab() returns only after the load, and the checks just
    // below are about the time before it. For the same reason no events are processed between
    // show() and those checks.
    const UserAccess access = signInAs(QStringLiteral("manager"));
    tab = std::make_unique<AnalyticsTab>(restaurantSummary(), access, nullptr);
    tab->resize(1440, 900);
    tab->show();
    // Before the first load ends: the loading card above the report card,
    // every table with its empty message, nothing to report yet.
    ASSERT_TRUE(tab->state()->isLoading());
    EXPECT_NE(tab->content()->findChild<LoadingCard*>(), nullptr);
    EXPECT_EQ(tab->reportCard()->refreshButton()->text(), QStringLiteral("Loading..."));
    EXPECT_FALSE(tab->reportCard()->refreshButton()->isEnabled());
    EXPECT_FALSE(tab->pdfButton()->isEnabled());
    // An empty message is an ordinary text of the page, so shownTexts() finds it before there is
    // data.
    EXPECT_TRUE(shownTexts(tab->content()).contains(QStringLiteral("No payment data found.")));

    ASSERT_TRUE(waitUntil([this] { return tab->state()->initialLoadDone() && !tab->state()->isLoading(); }));
    processEvents();
    EXPECT_EQ(tab->content()->findChild<LoadingCard*>(), nullptr);
    EXPECT_EQ(tab->reportCard()->refreshButton()->text(), QStringLiteral("Refresh Report"));
    ASSERT_TRUE(tab->pdfButton()->isEnabled());
    EXPECT_EQ(tab->pdfButton()->text(), QStringLiteral("Download PDF Report"));

    // The page is drawn again at once, before the report's first step answers.
    QTest::mouseClick(tab->pdfButton(), Qt::LeftButton);
    // The click above is sent without click(), which would process events and could let the report
    // move on, or even finish, before the busy label is read.
    EXPECT_EQ(tab->pdfButton()->text(), QStringLiteral("Preparing..."));
    EXPECT_FALSE(tab->pdfButton()->isEnabled());
    ASSERT_TRUE(waitUntil([this] { return !tab->state()->isGeneratingPdf(); }));
    processEvents();
    EXPECT_EQ(shares.shared.size(), 1);
    EXPECT_TRUE(tab->pdfButton()->isEnabled());
}

// A report that cannot be saved says why, one whose Save As the user
// cancelled says nothing; neither is on record, and both can be tried again.
TEST_F(AnalyticsPageTest, APdfThatIsNotSavedIsNotAudited)
{
    seedOrder(1, localTime(2026, 1, 15, 9, 15), {{QStringLiteral("Paneer Tikka"), 250, 2}});
    showTab();
    // One way for a report not to be saved: the error the share gives, whether the user cancels,
    // and the notice expected on screen.
    struct Case {
        const char* name;
        const char* failWith;
        bool cancels;
        const char* notice;
    };
    const Case cases[] = {
        {"refused", "The disk is full.", false, "Could not generate analytics PDF: The disk is full."},
        {"cancelled", "", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A notice left by the round before would be read as this round's. The two share settings
        // below are both set anew each time for the same reason.
        hideKobuTopActivitySnack();
        shares.failWith = QLatin1String(c.failWith);
        shares.cancels = c.cancels;
        click(tab->pdfButton());
        ASSERT_TRUE(waitUntil([this] { return !tab->state()->isGeneratingPdf(); }));
        processEvents();
        EXPECT_EQ(currentKobuTopActivityNotice() ? currentKobuTopActivityNotice()->message() : QString(), QLatin1String(c.notice));
        EXPECT_TRUE(shares.shared.isEmpty());
        EXPECT_TRUE(tab->pdfButton()->isEnabled());
        EXPECT_EQ(tab->pdfButton()->text(), QStringLiteral("Download PDF Report"));
        // An audit entry may be written after the report has ended. Letting the remaining events
        // run first means an empty result shows that none was written, not that the query came too
        // early.
        drainEvents();
        EXPECT_TRUE(await(service(QStringLiteral("audit_logs"))
                              .eq(QStringLiteral("action"), QStringLiteral("analytics.report_pdf_generated"))
                              .execute())
                        .isEmpty());
    }
    // One of the two rounds was cancelled, so the refused one must not have been counted as a
    // cancellation.
    EXPECT_EQ(shares.cancelled, 1);
}

TEST_F(AnalyticsPageTest, TheMobileLayoutShowsTheCardsHighlightsAndTables)
{
    // Paid by UPI, so the payment table has a row whose columns can be measured.
    seedOrder(1, localTime(2026, 1, 15, 9, 15), {{QStringLiteral("Paneer Tikka"), 250, 2}},
              {{QStringLiteral("payment_completed"), true}, {QStringLiteral("payment_method"), QStringLiteral("UPI")}});
    showTab(800);
    // Both helpers search the page again on each call, since the resize further down swaps one
    // layout for the other and brings other widgets with it.
    const auto shellTitles = [this] {
        QStringList titles;
        for (AnalyticsChartShell* shell : tab->content()->findChildren<AnalyticsChartShell*>())
            titles << shell->title();
        return titles;
    };
    // Finds the payment table by its first column's label and asks its grid for the widths at its
    // present size. The list is empty when no such table exists, so the comparison fails instead
    // of reading a missing entry.
    const auto paymentColumns = [this] {
        for (AnalyticsDataTable* table : tab->content()->findChildren<AnalyticsDataTable*>()) {
            if (table->table().columns.first().label == QStringLiteral("Payment Method"))
                return table->grid()->columnWidthsFor(table->grid()->width());
        }
        return QList<double>();
    };
    EXPECT_FALSE(shellTitles().contains(QStringLiteral("Channel Profitability")));
    EXPECT_TRUE(shellTitles().contains(QStringLiteral("Channel Profitability Table")));
    EXPECT_NE(tab->content()->findChild<AnalyticsSummaryHighlightsTable*>(), nullptr);
    EXPECT_EQ(paymentColumns(), (QList<double> {150, 90, 150}));
    EXPECT_EQ(tab->pdfButton()->size(), QSize(132, 29));
    // Every table shows all its rows on mobile.
    for (AnalyticsDataTable* table : tab->content()->findChildren<AnalyticsDataTable*>()) {
        // A table as tall as its grid needs no scrolling of its own inside the page. One without a
        // grid has nothing to measure and is passed over; the empty message names the table if the
        // check fails.
        if (table->grid())
            EXPECT_GE(table->height(), table->grid()->heightForTableWidth(table->grid()->width())) << table->table().emptyMessage.toStdString();
    }

    tab->resize(1440, 900);
    processEvents();
    EXPECT_TRUE(shellTitles().contains(QStringLiteral("Channel Profitability")));
    const QList<double> wide = paymentColumns();
    ASSERT_EQ(wide.size(), 3);
    // Wide columns depend on the room available, so their proportion is checked instead of fixed
    // sizes: 150 to 90 to 150, as on mobile.
    EXPECT_DOUBLE_EQ(wide.at(0) / wide.at(1), 150.0 / 90);
    EXPECT_DOUBLE_EQ(wide.at(0), wide.at(2));
    EXPECT_EQ(tab->pdfButton()->size(), QSize(184, 29));
}

TEST_F(AnalyticsPageTest, TextStaysReadableAfterAThemeSwitch)
{
    seedOrder(1, localTime(2026, 1, 15, 9, 15), {{QStringLiteral("Paneer Tikka"), 250, 2}},
              {{QStringLiteral("charges"), QVariantList {QVariantMap {{QStringLiteral("label"), QStringLiteral("Packing")},
                                                                      {QStringLiteral("amount"), 20.0}}}},
               {QStringLiteral("charges_total"), 20.0}});
    for (const auto& [from, to] : {std::pair {ThemeMode::Light, ThemeMode::Dark}, std::pair {ThemeMode::Dark, ThemeMode::Light}}) {
        SCOPED_TRACE(from == ThemeMode::Light ? "light to dark" : "dark to light");
        // Set before the tab is built, so its widgets start in this theme and have to follow the
        // switch while they are alive. Building them after the switch would prove nothing about
        // that.
        koBuThemeModeNotifier().setValue(from);
        showTab();
        koBuThemeModeNotifier().setValue(to);
        // The colours are judged from the page as drawn, so the restyling gets several turns of
        // the event loop and a short wait to finish.
        processEvents(6);
        QTest::qWait(50);
        processEvents();
        QList<DrawnText> texts = drawnLabels(tab.get());
        // The KPI cards draw their texts themselves.
        for (AnalyticsKpiCardView* card : tab->findChildren<AnalyticsKpiCardView*>()) {
            QList<QPair<QRect, QString>> areas;
            // Those scrolled into view.
            const QRect visible = card->visibleRegion().boundingRect();
            // Text boxes and the visible region are both in the card's own coordinates. A text
            // counts only when its whole box is visible, as one cut off by the scroll area could
            // not be measured fairly; a card fully out of view adds none.
            for (const AnalyticsKpiCardView::Drawn& drawn : card->drawnTexts()) {
                if (visible.contains(drawn.box.toAlignedRect()))
                    areas.append({drawn.box.toAlignedRect(), drawn.lines.join(QLatin1Char(' '))});
            }
            texts << drawnAreas(tab.get(), card, areas);
        }
        // Guards the check itself: without at least one KPI text added to the labels, the cards
        // would pass without having been measured.
        EXPECT_GT(texts.size(), drawnLabels(tab.get()).size());
        const QStringList low = belowContrast(texts, 3.0);
        EXPECT_TRUE(low.isEmpty()) << low.join(QLatin1Char('\n')).toStdString();
        // The next round then builds its own tab in its own starting theme.
        tab.reset();
    }
}

// Each KPI card draws its title, value and caption in order down the card,
// the caption held at the bottom, and names them to screen readers.
TEST_F(AnalyticsPageTest, KpiCardsDrawTheirThreeTextsInOrder)
{
    seedOrder(1, localTime(2026, 1, 15, 9, 15), {{QStringLiteral("Paneer Tikka"), 250, 2}});
    for (const int width : {1440, 800}) {
        SCOPED_TRACE(width);
        showTab(width);
        const QList<AnalyticsKpiCardView*> cards = tab->content()->findChildren<AnalyticsKpiCardView*>();
        // The number of cards must match what the loaded analytics give; otherwise the loop below
        // could pass over a missing card, or run on none at all.
        ASSERT_EQ(cards.size(), analyticsKpiCards(tab->state()->analytics()).size());
        for (AnalyticsKpiCardView* card : cards) {
            SCOPED_TRACE(card->kpi().title.toStdString());
            const QList<AnalyticsKpiCardView::Drawn> drawn = card->drawnTexts();
            ASSERT_EQ(drawn.size(), 3);
            // The title has to fit on one line, whereas the value and caption may wrap, so their
            // lines are joined before they are compared.
            EXPECT_EQ(drawn.at(0).lines, QStringList {card->kpi().title});
            EXPECT_EQ(drawn.at(1).lines.join(QLatin1Char(' ')), card->kpi().value);
            EXPECT_EQ(drawn.at(2).lines.join(QLatin1Char(' ')), card->kpi().caption);
            EXPECT_DOUBLE_EQ(drawn.at(0).box.top(), 16);
            EXPECT_DOUBLE_EQ(drawn.at(1).box.top(), drawn.at(0).box.bottom() + 6);
            // At least 6, not exactly: the caption is tied to the bottom edge, 16 above it, so any
            // spare height of the card ends up between value and caption.
            EXPECT_GE(drawn.at(2).box.top(), drawn.at(1).box.bottom() + 6);
            EXPECT_DOUBLE_EQ(drawn.at(2).box.bottom(), card->height() - 16);
            EXPECT_TRUE(card->accessibleName().contains(card->kpi().value));
            EXPECT_EQ(card->accessibleDescription(), card->kpi().caption);
        }
        tab.reset();
    }
}

// A line of a wrapped cell: whole words of the text, the last one cut
// short only where the line ends with an ellipsis.
bool isWholeWordsLine(const QString& line, const QStringList& words)
{
    QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return false;
    const QChar ellipsis(0x2026);
    if (parts.last().endsWith(ellipsis)) {
        const QString cut = parts.takeLast().chopped(1);
        const bool prefix = std::any_of(words.begin(), words.end(), [&cut](const QString& word) { return word.startsWith(cut); });
        if (!prefix)
            return false;
    }
    return std::all_of(parts.begin(), parts.end(), [&words](const QString& part) { return words.contains(part); });
}

TEST(AnalyticsWrappedLinesTest, TableCellsBreakBetweenWordsAndCutAWordTooWideForTheLine)
{
    const QFont font = AnalyticsTableGrid::cellFont({false, false, false});
    const QFontMetricsF metrics(font);
    // Widths are measured in the cell font itself, so the cases do not depend on which font is
    // installed. The 2 added keeps a text from missing its own width by a rounding difference.
    const auto width = [&metrics](const char* text) { return metrics.horizontalAdvance(QString::fromUtf8(text)) + 2; };
    const QChar ellipsis(0x2026);
    const struct {
        const char* text;
        double width;
        int maxLines;
        QStringList expected; // empty: checked by shape below
    } cases[] = {
        {"Masala Dosa", width("Masala Dosa"), 4, {QStringLiteral("Masala Dosa")}},
        {"Masala Dosa", width("Masala Dos"), 4, {QStringLiteral("Masala"), QStringLiteral("Dosa")}},
        {"Chef Special Thali", width("Special"), 2, {QStringLiteral("Chef")}},
        {"Kothukuzhambuvaruval", width("Kothuk"), 4, {}},
        {"Paneer Kothukuzhambuvaruval Roll", width("Paneer Roll"), 4, {}},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        SCOPED_TRACE(text.toStdString() + " at " + std::to_string(c.width));
        const QStringList lines = kobuWrappedLines(text, font, c.width, c.maxLines, KobuTextWrap::words);
        ASSERT_FALSE(lines.isEmpty());
        ASSERT_LE(lines.size(), c.maxLines);
        for (const QString& line : lines) {
            EXPECT_TRUE(isWholeWordsLine(line, text.split(QLatin1Char(' ')))) << line.toStdString();
            // The ellipsis belongs to the line, so it has to fit within the width as well.
            EXPECT_LE(metrics.horizontalAdvance(line), c.width) << line.toStdString();
        }
        // A single expected line fixes just the first one, as for "Chef", where the cut second
        // line depends on the font. With two or more, the whole result must match.
        if (!c.expected.isEmpty())
            EXPECT_EQ(lines.first(), c.expected.first());
        if (c.expected.size() > 1)
            EXPECT_EQ(lines, c.expected);
    }
    // Two lines at most: the second ends the text with an ellipsis.
    const QStringList two = kobuWrappedLines(QStringLiteral("Chef Special Thali"), font, width("Special"), 2,
                                                  KobuTextWrap::words);
    ASSERT_EQ(two.size(), 2);
    EXPECT_TRUE(two.at(1).endsWith(ellipsis)) << two.at(1).toStdString();
    // A label may still break a word it cannot fit: nothing of it is lost.
    const QStringList anywhere = kobuWrappedLines(QStringLiteral("Kothukuzhambuvaruval"), font, width("Kothuk"), 0);
    // Without word wrapping and with 0 as the line count, the word is spread over several lines.
    // Joined with nothing between them they give it back, so no hyphen or ellipsis was put in.
    EXPECT_GT(anywhere.size(), 1);
    EXPECT_EQ(anywhere.join(QString()), QStringLiteral("Kothukuzhambuvaruval"));
}

TEST_F(AnalyticsPageTest, ANarrowTableColumnKeepsItsWordsWhole)
{
    const QString name = QStringLiteral("Chettinad Pepper Chicken Kothukuzhambuvaruval Special");
    seedOrder(1, localTime(2026, 1, 15, 9, 15), {{name, 250, 2}},
              {{QStringLiteral("payment_completed"), true}, {QStringLiteral("payment_method"), QStringLiteral("UPI")}});
    showTab(1440);
    AnalyticsTableGrid* grid = nullptr;
    for (AnalyticsDataTable* table : tab->content()->findChildren<AnalyticsDataTable*>()) {
        // Column count and second label together single out the item table.
        if (table->table().columns.size() == 6 && table->table().columns.at(1).label == QStringLiteral("Item"))
            grid = table->grid();
    }
    ASSERT_NE(grid, nullptr);
    const QList<QStringList> cells = grid->drawnCells();
    ASSERT_GE(cells.size(), 2);
    // Drawn cells start with the header row, so row 1 here is the same order line as row 0 of
    // rows() below. A cell's lines are separated by line breaks.
    const QStringList lines = cells.at(1).at(1).split(QLatin1Char('\n'));
    // The column is far narrower than the name, so it takes several lines.
    EXPECT_GT(lines.size(), 1);
    EXPECT_LE(lines.size(), 4);
    for (const QString& line : lines)
        EXPECT_TRUE(isWholeWordsLine(line, name.split(QLatin1Char(' ')))) << lines.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(lines.first(), QStringLiteral("Chettinad"));
    // The whole name stays the cell's text.
    EXPECT_EQ(grid->rows().at(0).at(1), name);
}

TEST_F(AnalyticsPageTest, ABarListDrawsEachBarsTextsAndGrowsAsItNarrows)
{
    const QString longLabel = QStringLiteral("Chettinad Pepper Chicken with Malabar Parotta and Raita");
    AnalyticsBarList list({{QStringLiteral("Paneer Tikka"), 1500, QStringLiteral("6 sold - 44.379% of sales")},
                           {longLabel, 320, QString()}});
    // No layout manages this list, so it is given the height it asks for at each width.
    list.resize(600, list.heightForWidth(600));
    const QList<QStringList> drawn = list.drawnTexts();
    ASSERT_EQ(drawn.size(), 2);
    EXPECT_EQ(drawn.at(0), (QStringList {QStringLiteral("Paneer Tikka"), QStringLiteral("6 sold - 44.379% of sales")}));
    // A bar without a caption draws its label alone, not an empty second text.
    EXPECT_EQ(drawn.at(1), QStringList {longLabel});
    // Narrow: the label keeps to one line, cut with an ellipsis, and the
    // caption takes two.
    list.resize(180, list.heightForWidth(180));
    const QList<QStringList> narrow = list.drawnTexts();
    EXPECT_TRUE(narrow.at(1).at(0).endsWith(QChar(0x2026))) << narrow.at(1).at(0).toStdString();
    // One line of label and two of caption; the extra line is why the list asks for more height at
    // 180 than at 600.
    EXPECT_EQ(narrow.at(0).size(), 3);
    EXPECT_GT(list.heightForWidth(180), list.heightForWidth(600));

    AnalyticsBarList empty({});
    EXPECT_TRUE(empty.bars().isEmpty());
    // With no bars, a child widget carries the message in place of drawn texts. It is checked
    // before the next line reads from it.
    ASSERT_NE(empty.findChild<AnalyticsEmptyState*>(), nullptr);
    EXPECT_EQ(empty.findChild<AnalyticsEmptyState*>()->message(), QStringLiteral("No chart data available for this period."));
}

} // namespace
} // namespace kobu::test
