#include "app/features/settings/sales_report_work.h"
#include "app/features/settings/settings_tab_state.h"
#include "app/features/settings/ui/settings_tab.h"
#include "tests/app/features/settings/settings_page_fixture.h"
#include "tests/gallery/gallery_camera.h"
#include "tests/support/test_support.h"

namespace kobu::gallery {
namespace {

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
    report->setStartDate(QStringLiteral("2026-01-01"));
    report->setEndDate(QStringLiteral("2026-01-31"));
    report->setSectionSelected(QStringLiteral("hourlySales"), false);
    report->setSectionSelected(QStringLiteral("auditStaff"), false);
    shownState().openDesktopSettingsTool(SettingsSalesReportWork::kToolView);
    test::processEvents();
    shoot(tab.get(), QStringLiteral("settings/sales-report"), {.height = 1500});
}

TEST_F(SalesReportScenes, FormOpenInTheCompactCard)
{
    showTab(QStringLiteral("admin"), 800);
    shownState().tool<SettingsSalesReportWork>()->selectAllReportSections(false);
    shownState().togglePanel(SettingsSalesReportWork::kPanel);
    test::processEvents();
    shoot(tab.get(), QStringLiteral("settings/sales-report-in-card"), {.height = 3600});
}

} // namespace
} // namespace kobu::gallery
