/*
 * Pictures the Settings tab: its main page by role, its loading state, and the tools and dialogs
 * behind it. A scene seeds rows or preferences, shows the tab for a role, sets a tool's fields
 * through its work object and then opens that tool's page or card. Work objects come from the
 * tab's state, so they exist only once the tab is shown and go with it. Scenes that picture
 * something unfinished hold it open with a semaphore or a promise, and have to release it and wait
 * for the end before their locals go.
 */
#include "app/features/settings/clear_order_data_work.h"
#include "app/features/ledgers/gst_report/gst_report_work.h"
#include "app/features/settings/nexa_printer_work.h"
#include "app/features/settings/opening_hours_work.h"
#include "app/features/settings/order_charge_work.h"
#include "app/features/settings/qr_generator_work.h"
#include "app/features/settings/ui/qr_poster_preview.h"
#include "app/features/settings/ui/clear_order_data_dialog.h"
#include "app/features/ledgers/gst_report/ui/gst_report_page.h"
#include "app/features/settings/settings_tab_state.h"
#include "app/features/settings/ui/settings_tab.h"
#include "tests/support/settings_page_fixture.h"
#include "tests/gallery/gallery_camera.h"
#include "app/shared/constants/kobu_constants.h"
#include "app/shared/widgets/top_activity_snack.h"
#include "backend/embedded/embedded_backend.h"
#include "tests/support/test_support.h"

#include <QDialog>
#include <QFuture>
#include <QPushButton>
#include <QPromise>
#include <QSemaphore>

#include <QCoro/QCoroFuture>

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
    // Both accessors go through the current tab, so they need a showTab before them, and what they
    // return must not be kept past tab.reset().
    SettingsTabState& shownState() const { return *tab->state(); }
    SettingsNexaPrinterWork& printers() const { return *tab->state()->tool<SettingsNexaPrinterWork>(); }
};

// Shows the page afresh for each role. The admin page gets 3500 in height against 1700 for the
// others, as it holds more.
TEST_F(SettingsScenes, MainPageOfEachRole)
{
    for (const char* role : {"admin", "cook", "waiter"}) {
        showTab(QLatin1String(role));
        shoot(tab.get(), QStringLiteral("settings/main-%1").arg(QLatin1String(role)),
              {.height = QLatin1String(role) == QLatin1String("admin") ? 3500 : 1700});
        // Drops the tab before the next role's is made, so nothing of the last role carries over.
        tab.reset();
    }
}

TEST_F(SettingsScenes, MainPageWithSupportContacts)
{
    // Set before the tab is shown, so the contacts are there when the page is first built.
    prefs.setValue(QLatin1String(kobuSupportEmailPreference), QStringLiteral("help@lotuslake.example"));
    prefs.setValue(QLatin1String(kobuSupportPhonePreference), QStringLiteral("+91 98450 12345"));
    prefs.setValue(QLatin1String(kobuSupportWhatsAppPreference), QStringLiteral("+91 98450 67890"));
    showTab(QStringLiteral("waiter"));
    shoot(tab.get(), QStringLiteral("settings/main-support-contacts"), {.height = 1300});
}

TEST_F(SettingsScenes, MainPageWithoutARole)
{
    showTabWithoutRole(1440);
    shoot(tab.get(), QStringLiteral("settings/main-no-role"), {.height = 1300});
}

// Catches a state that normally passes too quickly to picture, by blocking the store in the middle
// of a load.
TEST_F(SettingsScenes, Loading)
{
    showTab(QStringLiteral("manager"));
    // The store's worker waits until the picture is taken, so the load
    // stays on its first read.
    QSemaphore release;
    // The semaphore starts with no permits, so the store's work stops at acquire until the release
    // below.
    auto held = store().runAsStore([&release](StoreTransaction&, const QVariantMap&) {
        release.acquire();
        return QVariant();
    });
    // Started after the blocker, so its first read queues up behind it. The other way round, the
    // load could be done before the picture.
    auto loading = shownState().loadSettings();
    shoot(tab.get(), QStringLiteral("settings/loading"), {.height = 600});
    // Checked after the picture, which shows the load was still going while it was taken. Being an
    // EXPECT, a failure still lets the release below run.
    EXPECT_TRUE(shownState().isLoading());
    release.release();
    // Both are awaited before the test returns, since the blocker uses the local semaphore by
    // reference.
    test::await(std::move(held));
    test::await(std::move(loading));
}

// Sets name, host and paper on the LAN profile first, then saves them, so the page shows a stored
// printer and not a draft.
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
    // The saves above can leave a message up, which would cover part of the page.
    hideKobuTopActivitySnack();
    shoot(tab.get(), QStringLiteral("settings/printers"), {.height = 2000});
}

TEST_F(SettingsScenes, PrinterConnectionsOpenInTheCompactCard)
{
    showTab(QStringLiteral("cook"));
    printers().togglePanel();
    shoot(tab.get(), QStringLiteral("settings/printers-in-card"), {.height = 2400});
}

// The report sits below the operations view, so that one is opened first here and in the two
// scenes that follow.
TEST_F(SettingsScenes, GstReportGenerator)
{
    showTab(QStringLiteral("admin"));
    shownState().openView(QStringLiteral("tavinOperations"));
    shownState().openView(QStringLiteral("tavinGstReport"));
    test::processEvents();
    shoot(tab.get(), QStringLiteral("settings/gst-report"), {.height = 900});
}

TEST_F(SettingsScenes, GstReportGeneratorPreparing)
{
    seedOne(QStringLiteral("inventory_items"), {{"restaurant_id", restaurantId}, {"name", "Basmati Rice"}, {"hsn_code", "1006"}, {"gst_percent", 5.0}});
    showTab(QStringLiteral("admin"));
    shownState().openView(QStringLiteral("tavinOperations"));
    shownState().openView(QStringLiteral("tavinGstReport"));
    test::processEvents();
    // The review is held open while the picture is taken.
    auto* gst = shownState().tool<SettingsTavinGstReportWork>();
    // A gate for the rate review. It has to be started before it can be finished, and the reviewer
    // waits on its future.
    QPromise<void> gate;
    gate.start();
    // Stands in for the review dialog. Once the gate finishes it returns no rates, as if the
    // review had been called off.
    gst->setRateReviewer([&gate](TavinGstCalculatorData) -> QCoro::Task<std::optional<TavinGstConfirmedRates>> {
        co_await gate.future();
        co_return std::nullopt;
    });
    // Keeps the task without awaiting it, because the run cannot end before the gate does. isBusy
    // then tells when it is under way.
    QCoro::Task<> run = gst->generateTavinGstReadyReport(TavinGstReportExportFormat::Csv);
    ASSERT_TRUE(waitUntil([gst] { return gst->isBusy(); }));
    test::processEvents();
    shoot(tab.get(), QStringLiteral("settings/gst-report-preparing"), {.height = 900});
    // Opens the gate, then waits for the run, so that neither the gate nor the reviewer is still
    // in use when the test returns.
    gate.finish();
    test::await(std::move(run));
}

// The review of a period with bills that charged GST and one that did not:
// its lead says which sales keep their bills' rates. The items of one SAC
// code keep their own rates, each confirmed on its own.
TEST_F(SettingsScenes, GstReportRateReview)
{
    seedOne(QStringLiteral("inventory_items"), {{"restaurant_id", restaurantId}, {"name", "Basmati Rice"}, {"hsn_code", "1006"}, {"gst_percent", 5.0}});
    seedOne(QStringLiteral("restaurant_order_settings"), {{"restaurant_id", restaurantId}, {"gst_enabled", true}});
    // Two dishes share SAC code 996331 at 0 % and 12 %, which gives the review one code with
    // differing rates.
    for (const auto& [name, rate] : {std::pair {"Mineral Water 1L", 0.0}, std::pair {"Chicken Biryani", 12.0}})
        seedOne(QStringLiteral("menu_items"), {{"restaurant_id", restaurantId}, {"name", QLatin1String(name)}, {"base_price", 120.0},
                                               {"sac_code", "996331"}, {"gst_percent", rate}});
    // Yesterday at noon by the machine's clock, since this scene does not set a manual one.
    const QString created = QDateTime(QDate::currentDate().addDays(-1), QTime(12, 0)).toUTC().toString(Qt::ISODateWithMs);
    int number = 0;
    // Makes two bills of 200. The first charges 10 of GST, for a total of 210, and its item keeps
    // a 5 % rate; the second charges none, and its item has null for both code and rate.
    for (const double gst : {10.0, 0.0}) {
        Row order {{"restaurant_id", restaurantId}, {"order_number", ++number}, {"status", "completed"}, {"created_at", created},
                   {"subtotal", 200.0}, {"grand_total", 200.0 + gst}, {"payment_completed", true}};
        if (gst > 0)
            order.insert("charges", QVariantList {QVariantMap {{"id", "kobu-auto-gst"}, {"label", "GST Amount"}, {"amount", gst}}});
        const QVariant id = seedOne(QStringLiteral("orders"), order).value("id");
        seedOne(QStringLiteral("order_items"), {{"restaurant_id", restaurantId}, {"order_id", id}, {"item_name", "Veg Biryani"}, {"unit_price", 200.0},
                                                {"quantity", 1}, {"sac_code_snapshot", gst > 0 ? QVariant("996331") : QVariant()},
                                                {"gst_percent_snapshot", gst > 0 ? QVariant(5.0) : QVariant()}});
    }
    showTab(QStringLiteral("admin"));
    shownState().openView(QStringLiteral("tavinOperations"));
    shownState().openView(QStringLiteral("tavinGstReport"));
    test::processEvents();
    auto* gst = shownState().tool<SettingsTavinGstReportWork>();
    // Loads the data for the tool's own period and hands it to the dialog directly, so no report
    // is generated and no reviewer is needed.
    const TavinGstCalculatorData data = test::await(gst->loadTavinGstCalculatorData(gst->from(), gst->to()));
    // Lives on the stack, so it is gone before the tab that is its parent. show, unlike exec,
    // returns at once and leaves the test free to take the picture.
    TavinGstRateReviewDialog dialog(data, tab.get());
    dialog.show();
    test::processEvents();
    shoot(&dialog, QStringLiteral("settings/gst-report-rate-review"), {.atBothWidths = false});
}

TEST_F(SettingsScenes, OpeningHoursAcrossMidnight)
{
    // At 23:30 the restaurant is inside hours that run from 18:00 to 02:00: closing is the smaller
    // time, so the span crosses midnight. The clock is set before the tab is shown, so the page
    // starts from that time.
    useManualClock().setNowUtc(QDateTime(QDate(2026, 2, 3), QTime(23, 30)).toUTC());
    showTab(QStringLiteral("admin"));
    auto* hours = shownState().tool<SettingsOpeningHoursWork>();
    hours->setOpeningTime(QStringLiteral("18:00"));
    hours->setClosingTime(QStringLiteral("02:00"));
    hours->setAutoAccessEnabled(true);
    shownState().openDesktopSettingsTool(QStringLiteral("settingsOpeningHoursTool"));
    test::processEvents();
    shoot(tab.get(), QStringLiteral("settings/opening-hours"), {.height = 900});
}

// The two parts, 60 and 40, make up 100, an uneven split that is easy to tell apart on the page.
TEST_F(SettingsScenes, OrderChargesWithGstSplit)
{
    showTab(QStringLiteral("manager"));
    auto* charges = shownState().tool<SettingsOrderChargeWork>();
    charges->setCgstText(QStringLiteral("60"));
    charges->setSgstText(QStringLiteral("40"));
    charges->setGstBillEnabled(true);
    shownState().openDesktopSettingsTool(QStringLiteral("settingsOrderChargesTool"));
    test::processEvents();
    shoot(tab.get(), QStringLiteral("settings/order-charges"), {.height = 1300});
}

// A charge that does not read, refused on save with its message.
TEST_F(SettingsScenes, OrderChargesRefusingACharge)
{
    showTab(QStringLiteral("manager"));
    auto* charges = shownState().tool<SettingsOrderChargeWork>();
    shownState().openDesktopSettingsTool(QStringLiteral("settingsOrderChargesTool"));
    test::processEvents();
    // Changed with the page already open, so the picture shows the refused text in its field
    // together with the message from the save.
    charges->setPackagingText(QStringLiteral("-5"));
    test::await(charges->saveOrderChargeSettings());
    test::processEvents();
    shoot(tab.get(), QStringLiteral("settings/order-charges-refused"), {.height = 1300});
    hideKobuTopActivitySnack();
}

TEST_F(SettingsScenes, ClearOrderDataDialog)
{
    showTab(QStringLiteral("admin"));
    // The dialog takes the state, not the dates, so the range is set on the work object before
    // each dialog is made.
    auto* work = shownState().tool<SettingsClearOrderDataWork>();
    work->setStartDate(QStringLiteral("2026-03-10"));
    work->setEndDate(QStringLiteral("2026-03-11"));
    shootDialog(new ClearOrderDataDialog(shownState(), tab.get()), QStringLiteral("settings/clear-order-data"));
    // Before a day is picked: the fields ask for one to be selected.
    work->setStartDate(QString());
    work->setEndDate(QString());
    shootDialog(new ClearOrderDataDialog(shownState(), tab.get()), QStringLiteral("settings/clear-order-data-empty"));
}

TEST_F(SettingsScenes, RestaurantQr)
{
    showTab(QStringLiteral("admin"));
    shownState().openDesktopSettingsTool(QStringLiteral("settingsRestaurantQrTool"));
    test::processEvents();
    shoot(tab.get(), QStringLiteral("settings/restaurant-qr"), {.height = 900});
}

// With no ordering site set, a download asks first.
TEST_F(SettingsScenes, RestaurantQrDownloadWithNoOrderingSite)
{
    showTab(QStringLiteral("admin"));
    shownState().openDesktopSettingsTool(QStringLiteral("settingsRestaurantQrTool"));
    test::processEvents();
    QPushButton* download = nullptr;
    // Hidden pages can hold a button with the same text, so visibility is checked as well.
    for (QPushButton* button : tab->findChildren<QPushButton*>()) {
        if (button->text() == QLatin1String("Download QR") && button->isVisible())
            download = button;
    }
    ASSERT_NE(download, nullptr);
    download->click();
    QDialog* dialog = nullptr;
    // Searched for by object name under the tab's window, as the dialog comes up some time after
    // the click. The result of the wait is left aside; the assertion below catches a dialog that
    // never came.
    test::waitUntil([&] { return (dialog = tab->window()->findChild<QDialog*>(QStringLiteral("qrNoOrderingSiteDialog"))) != nullptr; });
    ASSERT_NE(dialog, nullptr);
    test::processEvents();
    shoot(dialog, QStringLiteral("settings/restaurant-qr-no-ordering-site"), {.atBothWidths = false});
    dialog->reject();
    test::processEvents();
}

TEST_F(SettingsScenes, TableQrCards)
{
    showTab(QStringLiteral("manager"));
    auto* qr = shownState().tool<SettingsQrGeneratorWork>();
    // One table name per line, five in this case, and the codes are generated before the page that
    // shows them is opened.
    qr->setTableNamesText(QStringLiteral("Table 1\nWindow Side\nVIP Room\nFamily Booth 1\nPatio"));
    qr->generateQrCodes();
    shownState().openDesktopSettingsTool(QStringLiteral("settingsTableQrTool"));
    test::processEvents();
    // The desktop cards show their posters once rendered.
    for (QrPosterImagePreview* preview : tab->findChildren<QrPosterImagePreview*>())
        test::waitUntil([preview] { return preview->render()->status() != QrPosterPreviewRender::Status::Pending; });
    test::processEvents();
    shoot(tab.get(), QStringLiteral("settings/table-qr"), {.height = 1600});
}

} // namespace
} // namespace kobu::gallery
