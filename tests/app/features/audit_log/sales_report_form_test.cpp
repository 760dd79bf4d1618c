/*
 * Drives the sales report form through its widgets, from opening its card to reading the text of
 * the PDF that comes out. The fixture fixes the clock and puts a recording share in place of the
 * document share, so a test can inspect, hold or cancel what the form hands over. Helpers open the
 * form, pick dates and press the generate button, then wait for the resulting state, because the
 * answers arrive through the event loop. The tests cover input checks, a run in progress, a
 * cancelled save with its audit entry, and the compact layout.
 */
#include "app/features/audit_log/sales_report_work.h"
#include "app/features/settings/settings_tab_state.h"
#include "app/features/audit_log/ui/sales_report_panel.h"
#include "app/shared/widgets/settings/settings_parts.h"
#include "tests/support/settings_page_fixture.h"
#include "tests/support/pdf_reading.h"
#include "tests/support/recording_share.h"
#include "tests/support/test_support.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace kobu::test {
namespace {

class SalesReportFormTest : public SettingsPageFixture {
protected:
    void SetUp() override
    {
        SettingsPageFixture::SetUp();
        // Noon is taken in local time and then converted, so the local date is 10 April 2026 in
        // whatever time zone the test runs. The days picked below all lie before it.
        useManualClock().setNowUtc(QDateTime(QDate(2026, 4, 10), QTime(12, 0)).toUTC());
        setDocumentShare(&share);
    }
    void TearDown() override
    {
        // The registered pointer refers to a member of this fixture, so it has to be withdrawn
        // before the object is destroyed.
        setDocumentShare(nullptr);
        SettingsPageFixture::TearDown();
    }
    // Returns null when the panel does not appear in time. A fatal ASSERT needs a void function,
    // so the wait only records a failure here and callers must check the pointer before using it.
    SettingsSalesReportPanel* openForm()
    {
        click(card(tab.get(), QStringLiteral("Generate PDF Report")));
        SettingsSalesReportPanel* panel = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            const auto found = shown<SettingsSalesReportPanel>(tab.get());
            panel = found.value(0);
            return panel != nullptr;
        }));
        return panel;
    }
    // Taps the field and picks the day in its calendar.
    void pickDay(QPushButton* field, const QDate& day)
    {
        // The field's accessible name doubles as the dialog's title, which is used both to find
        // the picker and to tell that it has closed.
        const QString title = field->accessibleName();
        click(field);
        QDialog* picker = awaitDialog(title);
        ASSERT_NE(picker, nullptr);
        fromInsideTheLoop([picker, day] {
            picker->findChild<QCalendarWidget*>()->setSelectedDate(day);
            button(picker, QStringLiteral("OK"))->click();
        });
        ASSERT_TRUE(waitUntil([&] { return shownDialog(title) == nullptr; }));
        // The answer reaches the field a turn of the loop after the dialog goes.
        EXPECT_TRUE(waitUntil([&] { return field->text() == day.toString(QStringLiteral("yyyy-MM-dd")); }));
    }
    // Waits until the visible notice equals the given text. A notice still showing from an earlier
    // press would satisfy it at once, so consecutive calls in a test should expect different
    // texts.
    void generateAndExpect(SettingsSalesReportPanel* panel, const QString& notice)
    {
        fromInsideTheLoop([panel] { panel->generateButton()->click(); });
        EXPECT_TRUE(waitUntil([&] { return shownNotice() == notice; })) << shownNotice().toStdString();
    }
    int checkedBoxes(SettingsSalesReportPanel* panel)
    {
        int count = 0;
        for (QCheckBox* box : panel->sectionBoxes())
            count += box->isChecked() ? 1 : 0;
        return count;
    }

    RecordingShare share;
};

TEST_F(SalesReportFormTest, TheFormChecksItsInputsThenSharesTheChosenSections)
{
    showTab(QStringLiteral("manager"));
    SettingsSalesReportPanel* panel = openForm();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(tab->state()->currentView(), SettingsSalesReportWork::kToolView);
    EXPECT_EQ(panel->startField()->text(), QStringLiteral("Select date"));
    ASSERT_EQ(panel->sectionBoxes().size(), 17);
    EXPECT_EQ(checkedBoxes(panel), 17);
    // Every section is still ticked, so the missing dates are the only thing to complain about.
    generateAndExpect(panel, QStringLiteral("Select starting and ending dates."));

    pickDay(panel->startField(), QDate(2026, 1, 1));
    pickDay(panel->endField(), QDate(2026, 4, 1));
    EXPECT_EQ(panel->endField()->text(), QStringLiteral("2026-04-01"));
    // Both end days count: January, February and March 2026 give 31 + 28 + 31 = 90 days, so 1
    // April would be the 91st and 31 March is the last day accepted.
    generateAndExpect(panel, QStringLiteral("Reports are capped at 90 days per export. Select an end date on or before 31 Mar 2026."));

    // The range is made valid first, so that the empty selection is what stops the next press.
    pickDay(panel->endField(), QDate(2026, 1, 31));
    click(panel->clearButton());
    EXPECT_EQ(checkedBoxes(panel), 0);
    generateAndExpect(panel, QStringLiteral("Select at least one report section."));
    click(panel->selectAllButton());
    EXPECT_EQ(checkedBoxes(panel), 17);
    // A click toggles a box, so the two sections below must start unticked.
    click(panel->clearButton());

    // Picked out of order; the document keeps its own.
    for (QCheckBox* box : panel->sectionBoxes()) {
        if (box->objectName() == QLatin1String("auditStaff") || box->objectName() == QLatin1String("salesSummary"))
            click(box);
    }
    EXPECT_EQ(checkedBoxes(panel), 2);
    generateAndExpect(panel, QStringLiteral("PDF report generated."));
    ASSERT_EQ(share.shared.size(), 1);
    // Collapsing whitespace lets a phrase match across line breaks in the extracted text. The
    // single ff ligature character is spelled out so that "Staff" can be found.
    const QString text = readPdf(share.shared[0].first).text.simplified().replace(QChar(0xFB00), QLatin1String("ff"));
    // Both searches start at "Generated:", so an earlier mention of either title does not count
    // towards the order.
    EXPECT_LT(text.indexOf(QStringLiteral("Sales Summary"), text.indexOf(QStringLiteral("Generated:"))),
              text.indexOf(QStringLiteral("Staff / Users / Audit"), text.indexOf(QStringLiteral("Generated:"))));
    EXPECT_TRUE(text.contains(QStringLiteral("Date Range: 01 Jan 2026 to 31 Jan 2026")));
    EXPECT_FALSE(text.contains(QStringLiteral("Hourly Sales Breakdown")));
    EXPECT_TRUE(panel->generateButton()->isEnabled());
}

TEST_F(SalesReportFormTest, ARunningReportShowsItsProgressAndKeepsTheSelectionItStartedWith)
{
    showTab(QStringLiteral("admin"));
    SettingsSalesReportPanel* panel = openForm();
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->progressLabel()->isVisible());
    pickDay(panel->startField(), QDate(2026, 3, 1));
    pickDay(panel->endField(), QDate(2026, 3, 2));
    share.hold = true;
    // The hold and its gate are set before the press, so the run stops inside the share until
    // finish() is called below.
    share.gate.start();
    fromInsideTheLoop([panel] { panel->generateButton()->click(); });
    ASSERT_TRUE(waitUntil([&] { return share.shared.size() == 1; }));

    // Held at the share sheet: the button says so and the form stays usable.
    EXPECT_FALSE(panel->generateButton()->isEnabled());
    EXPECT_EQ(panel->generateButton()->text(), QStringLiteral("Generating..."));
    EXPECT_TRUE(panel->progressLabel()->isVisible());
    EXPECT_EQ(panel->progressLabel()->text(), QStringLiteral("Sharing the PDF..."));
    click(panel->clearButton());
    EXPECT_EQ(checkedBoxes(panel), 0);
    // A second press during the run must not start another report, so the count of shared
    // documents stays at one.
    click(panel->generateButton());
    EXPECT_EQ(share.shared.size(), 1);

    share.gate.finish();
    EXPECT_TRUE(waitUntil([&] { return shownNotice() == QStringLiteral("PDF report generated."); })) << shownNotice().toStdString();
    EXPECT_TRUE(panel->generateButton()->isEnabled());
    EXPECT_EQ(panel->generateButton()->text(), QStringLiteral("Generate PDF Report"));
    EXPECT_FALSE(panel->progressLabel()->isVisible());
    const QString text = readPdf(share.shared[0].first).text.simplified();
    EXPECT_TRUE(text.contains(QStringLiteral("Hourly Sales Breakdown"))) << text.left(600).toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Order Numbers & Revenue")));
}

// A Save As the user cancels leaves the form ready, says nothing and
// records nothing; saved, the same press is recorded once.
TEST_F(SalesReportFormTest, ACancelledSaveIsNeitherRecordedNorAnnounced)
{
    showTab(QStringLiteral("manager"));
    SettingsSalesReportPanel* panel = openForm();
    ASSERT_NE(panel, nullptr);
    pickDay(panel->startField(), QDate(2026, 3, 1));
    pickDay(panel->endField(), QDate(2026, 3, 2));
    // Queries the audit log afresh on each call, counting only entries with this action.
    const auto entries = [this] {
        return await(service(QStringLiteral("audit_logs"))
                         .eq(QStringLiteral("action"), QStringLiteral("settings.custom_report_pdf_generated"))
                         .execute())
            .size();
    };
    share.cancels = true;
    fromInsideTheLoop([panel] { panel->generateButton()->click(); });
    // Waiting for the button as well as the cancellation means the run is over before the checks
    // that nothing happened.
    ASSERT_TRUE(waitUntil([&] { return share.cancelled == 1 && panel->generateButton()->isEnabled(); }));
    processEvents();
    EXPECT_EQ(shownNotice(), QString());
    EXPECT_EQ(snacks + errors, QStringList());
    EXPECT_FALSE(panel->progressLabel()->isVisible());
    EXPECT_EQ(entries(), 0);

    share.cancels = false;
    generateAndExpect(panel, QStringLiteral("PDF report generated."));
    EXPECT_EQ(share.shared.size(), 1);
    // The entry may land after the notice. Waiting for any entry, then processing events before
    // the exact count, also exposes a duplicate.
    ASSERT_TRUE(waitUntil([&] { return entries() > 0; }));
    processEvents();
    EXPECT_EQ(entries(), 1);
}

TEST_F(SalesReportFormTest, TheCompactCardOpensTheFormInPlace)
{
    showTab(QStringLiteral("admin"), 800);
    // The cast gives null for any other kind of card, so it also checks that this layout uses the
    // collapsible one.
    auto* report = qobject_cast<SettingsCollapsibleToolCard*>(card(tab.get(), QStringLiteral("Generate PDF Report")));
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->actionLabel(), QStringLiteral("Open Report"));
    click(report->header());
    EXPECT_EQ(report->actionLabel(), QStringLiteral("Close Report"));
    EXPECT_TRUE(tab->state()->isPanelOpen(SettingsSalesReportWork::kPanel));
    // Here the form opens as a panel within the main view, whereas in the first test opening it
    // switches the current view to the tool's own.
    EXPECT_EQ(tab->state()->currentView(), SettingsTabState::kMainView);
    EXPECT_TRUE(waitUntil([&] { return !shown<SettingsSalesReportPanel>(tab.get()).isEmpty(); }));
}

} // namespace
} // namespace kobu::test
