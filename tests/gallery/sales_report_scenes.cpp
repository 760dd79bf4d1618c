/*
 * Pictures the sales report form in three states: filled in on its own page, busy with a run, and
 * unfolded in the compact layout. Each scene shows the tab, sets the form through its
 * SettingsSalesReportWork and then opens the page or card. The busy scene swaps in a recording
 * share that holds the run open, and must let it go and remove it before the test ends.
 */
#include "app/features/audit_log/sales_report_work.h"
#include "app/features/settings/settings_tab_state.h"
#include "app/features/settings/ui/settings_tab.h"
#include "app/shared/utils/detached.h"
#include "platform/clock.h"
#include "platform/share/document_share.h"
#include "tests/support/settings_page_fixture.h"
#include "tests/gallery/gallery_camera.h"
#include "tests/support/recording_share.h"
#include "tests/support/test_support.h"

namespace kobu::gallery {
namespace {

// Needs showTab before shownState, which reads the state from the tab.
class SalesReportScenes : public test::SettingsPageFixture {
protected:
    void SetUp() override
    {
        SettingsPageFixture::SetUp();
        seedOne(QStringLiteral("restaurant_branding"), {{"restaurant_id", restaurantId}, {"restaurant_name", "Lotus by the Lake"}});
    }
    SettingsTabState& shownState() const { return *tab->state(); }
};

TEST_F(SalesReportScenes, FormOnItsDesktopPage)
{
    showTab(QStringLiteral("manager"));
    auto* report = shownState().tool<SettingsSalesReportWork>();
    // Fixed dates, and two sections switched off, so the form has both ticked and unticked boxes
    // whatever day the test runs.
    report->setStartDate(QStringLiteral("2026-01-01"));
    report->setEndDate(QStringLiteral("2026-01-31"));
    report->setSectionSelected(QStringLiteral("hourlySales"), false);
    report->setSectionSelected(QStringLiteral("auditStaff"), false);
    shownState().openDesktopSettingsTool(SettingsSalesReportWork::kToolView);
    test::processEvents();
    shoot(tab.get(), QStringLiteral("settings/sales-report"), {.height = 1500});
}

TEST_F(SalesReportScenes, FormWhileAReportRuns)
{
    showTab(QStringLiteral("manager"));
    auto* report = shownState().tool<SettingsSalesReportWork>();
    // Both ends count, so six days back to today makes a week.
    const QDate today = clock().nowLocal().date();
    report->setStartDate(today.addDays(-6).toString(QStringLiteral("yyyy-MM-dd")));
    report->setEndDate(today.toString(QStringLiteral("yyyy-MM-dd")));
    shownState().openDesktopSettingsTool(SettingsSalesReportWork::kToolView);
    // Held at the share sheet, the last step of a run.
    test::RecordingShare share;
    share.hold = true;
    share.gate.start();
    setDocumentShare(&share);
    // Not awaited, as the run cannot end while the share holds it.
    runDetached(report->generatePdfReport(), QStringLiteral("[gallery]"));
    // One recorded document means the run has reached the share and is waiting there.
    ASSERT_TRUE(test::waitUntil([&] { return share.shared.size() == 1; }));
    test::processEvents();
    shoot(tab.get(), QStringLiteral("settings/sales-report-running"), {.height = 1500});
    share.gate.finish();
    // The run must be over before the local recorder is taken away. EXPECT lets the test go on to
    // that step even if the wait fails.
    EXPECT_TRUE(test::waitUntil([&] { return !shownState().isBusy(); }));
    setDocumentShare(nullptr);
}

TEST_F(SalesReportScenes, FormOpenInTheCompactCard)
{
    showTab(QStringLiteral("admin"), 800);
    // Clears every section, the opposite of the mostly ticked form on the desktop page.
    shownState().tool<SettingsSalesReportWork>()->selectAllReportSections(false);
    shownState().togglePanel(SettingsSalesReportWork::kPanel);
    test::processEvents();
    shoot(tab.get(), QStringLiteral("settings/sales-report-in-card"), {.height = 3600});
}

} // namespace
} // namespace kobu::gallery
