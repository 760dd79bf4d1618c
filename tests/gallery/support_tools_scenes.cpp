#include "app/features/settings/order_alert_work.h"
#include "app/features/settings/settings_tab_state.h"
#include "app/features/settings/ui/settings_tab.h"
#include "app/shared/widgets/top_activity_snack.h"
#include "tests/support/settings_page_fixture.h"
#include "tests/gallery/gallery_camera.h"
#include "tests/support/test_support.h"

#include <QDialog>
#include <QPushButton>

namespace kobu::gallery {
namespace {

// The help, printer and alert pages of the Settings tab, and its share sheet.
class SupportToolScenes : public test::SettingsPageFixture {
protected:
    void SetUp() override
    {
        SettingsPageFixture::SetUp();
        seedOne(QStringLiteral("restaurant_branding"), {{"restaurant_id", restaurantId}, {"restaurant_name", "Lotus by the Lake"}});
    }
    // `view` is the name the tab's state knows; `name` becomes the picture's name under settings/,
    // so the two may differ.
    void open(const QString& view, int height, const char* name)
    {
        showTab(QStringLiteral("admin"));
        tab->state()->openView(view);
        test::processEvents();
        // A notice raised while the page opened would otherwise end up in the picture.
        hideKobuTopActivitySnack();
        shoot(tab.get(), QStringLiteral("settings/%1").arg(QLatin1String(name)), {.height = height});
    }
};

TEST_F(SupportToolScenes, FaqList)
{
    open(QStringLiteral("faqList"), 1400, "faq-list");
}

TEST_F(SupportToolScenes, FaqAnswer)
{
    showTab(QStringLiteral("admin"));
    // This page needs an argument beside its view, so it cannot go through open().
    tab->state()->openFaqDetail(16);
    test::processEvents();
    shoot(tab.get(), QStringLiteral("settings/faq-answer"), {.height = 800});
}

TEST_F(SupportToolScenes, PolicyAndTerms)
{
    open(QStringLiteral("policyTerms"), 700, "policy-terms");
}

TEST_F(SupportToolScenes, PrivacyPolicy)
{
    open(QStringLiteral("privacyPolicy"), 1600, "privacy-policy");
}

TEST_F(SupportToolScenes, RecommendedPrinters)
{
    open(QStringLiteral("recommendedPrinters"), 1100, "recommended-printers");
}

TEST_F(SupportToolScenes, PrintersPage)
{
    open(QStringLiteral("printers"), 700, "printers-page");
}

TEST_F(SupportToolScenes, OrderAlertChecklist)
{
    open(QStringLiteral("orderAlerts"), 2600, "order-alerts");
}

TEST_F(SupportToolScenes, OrderAlertChecklistOnAPhoneThatAnswers)
{
    // Reports one refused item among granted ones, so the checklist has both to show. The requests
    // finish at once and change nothing in the status.
    class Phone : public OrderAlertDevice {
    public:
        QCoro::Task<OrderAlertStatus> readStatus() override
        {
            OrderAlertStatus status;
            status.notification = OrderAlertNotificationStatus::authorized;
            status.deviceReady = true;
            status.batteryUnrestricted = true;
            status.backgroundData = true;
            status.nearbyDevices = false;
            status.nearbyStatusLabel = QStringLiteral("Not allowed");
            co_return status;
        }
        QCoro::Task<> requestNotificationPermission() override { co_return; }
        QCoro::Task<> requestPermissions(QStringList) override { co_return; }
        QCoro::Task<std::optional<bool>> openDeviceSettings(QString) override { co_return true; }
        QCoro::Task<bool> openAppSettings() override { co_return true; }
    } phone;
    // Set before the page opens, so that the page can read its status from this device.
    setOrderAlertDevice(&phone);
    open(QStringLiteral("orderAlerts"), 2600, "order-alerts-phone");
    // The phone is a local object known by its address, so it is withdrawn before it goes out of
    // scope.
    setOrderAlertDevice(nullptr);
}

TEST_F(SupportToolScenes, ShareSheet)
{
    showTab(QStringLiteral("admin"));
    click(button(tab.get(), QStringLiteral("Share")));
    QDialog* sheet = awaitDialog(QStringLiteral("Share customer menu"));
    // Stops here without a dialog, since the lines below use the pointer.
    ASSERT_NE(sheet, nullptr);
    shoot(sheet, QStringLiteral("settings/share-sheet"), {.atBothWidths = false});
    sheet->close();
}

} // namespace
} // namespace kobu::gallery
