#include "app/features/settings/nexa_printer_work.h"
#include "app/features/settings/settings_tab_state.h"
#include "app/features/settings/ui/settings_tab.h"
#include "tests/app/features/settings/settings_page_fixture.h"
#include "tests/gallery/gallery_camera.h"
#include "app/shared/widgets/top_activity_snack.h"
#include "backend/embedded/embedded_backend.h"
#include "tests/support/test_support.h"

#include <QSemaphore>

namespace kobu::gallery {
namespace {

// The Settings tab of a restaurant with its branding, as each role sees it.
class SettingsScenes : public test::SettingsPageFixture {
protected:
    void SetUp() override
    {
        SettingsPageFixture::SetUp();
        seedOne(QStringLiteral("restaurant_branding"), {{"restaurant_id", restaurantId}, {"restaurant_name", "Lotus by the Lake"}});
    }
    SettingsTabState& shownState() const { return *tab->state(); }
    SettingsNexaPrinterWork& printers() const { return *tab->state()->tool<SettingsNexaPrinterWork>(); }
};

TEST_F(SettingsScenes, MainPageOfEachRole)
{
    for (const char* role : {"admin", "cook", "waiter"}) {
        showTab(QLatin1String(role));
        shoot(tab.get(), QStringLiteral("settings/main-%1").arg(QLatin1String(role)),
              {.height = QLatin1String(role) == QLatin1String("admin") ? 3500 : 1700});
        tab.reset();
    }
}

TEST_F(SettingsScenes, MainPageWithoutARole)
{
    showTabWithoutRole(1440);
    shoot(tab.get(), QStringLiteral("settings/main-no-role"), {.height = 1300});
}

TEST_F(SettingsScenes, Loading)
{
    showTab(QStringLiteral("manager"));
    // The store's worker waits until the picture is taken, so the load
    // stays on its first read.
    QSemaphore release;
    auto held = store().runAsStore([&release](StoreTransaction&, const QVariantMap&) {
        release.acquire();
        return QVariant();
    });
    auto loading = shownState().loadSettings();
    shoot(tab.get(), QStringLiteral("settings/loading"), {.height = 600});
    EXPECT_TRUE(shownState().isLoading());
    release.release();
    test::await(std::move(held));
    test::await(std::move(loading));
}

TEST_F(SettingsScenes, PrinterConnections)
{
    showTab(QStringLiteral("admin"));
    printers().setNetworkName(NexaNetworkProfile::lan, QStringLiteral("Kitchen Pass"));
    printers().setNetworkHost(NexaNetworkProfile::lan, QStringLiteral("192.168.1.87"));
    printers().setNetworkPaper(NexaNetworkProfile::lan, QStringLiteral("58"));
    test::await(printers().saveNetworkPrinterProfile(NexaNetworkProfile::lan, false));
    test::await(printers().setNexaAutoPrintKotOnAccept(true));
    shownState().openDesktopSettingsTool(QStringLiteral("settingsNexaPrintersTool"));
    test::processEvents();
    hideKobuTopActivitySnack();
    shoot(tab.get(), QStringLiteral("settings/printers"), {.height = 2000});
}

TEST_F(SettingsScenes, PrinterConnectionsOpenInTheCompactCard)
{
    showTab(QStringLiteral("cook"));
    printers().togglePanel();
    shoot(tab.get(), QStringLiteral("settings/printers-in-card"), {.height = 2400});
}

TEST_F(SettingsScenes, ToolNotBuiltYet)
{
    showTab(QStringLiteral("admin"));
    shownState().openView(QStringLiteral("users"));
    test::processEvents();
    shoot(tab.get(), QStringLiteral("settings/tool-unavailable"), {.height = 600});
}

} // namespace
} // namespace kobu::gallery
