/*
 * Shows a series of Settings pages in one theme, switches the theme under them and expects no text
 * to be drawn below a contrast of 3.0. A table of name, width and opening step drives the single
 * test, which runs through the table once from light to dark and once from dark to light. The
 * order matters: the starting theme is set before the tab is built, the page is opened and
 * settled, and only then is the theme changed. The tab is destroyed after its measurement, so the
 * next page is built from new.
 */
#include "app/features/ledgers/ownership/ownership_work.h"
#include "app/features/settings/qr_generator_work.h"
#include "app/features/settings/settings_tab_state.h"
#include "app/features/stock_room/stock_room_work.h"
#include "app/shared/theme/theme_mode.h"
#include "tests/support/settings_page_fixture.h"
#include "tests/support/contrast.h"
#include "tests/support/test_support.h"

#include <QPushButton>

namespace kobu::test {
namespace {

// Every text of the Settings pages stays readable when the theme changes
// while the page is shown: built in one theme, switched, measured as drawn.
class SettingsThemeContrastTest : public SettingsPageFixture {
protected:
    // Switches the theme under the shown page, then measures it.
    QStringList lowContrastAfterSwitchTo(ThemeMode to)
    {
        // The tab isn't rebuilt here. Events are processed before measuring so that updates queued
        // by the switch are handled first.
        koBuThemeModeNotifier().setValue(to);
        processEvents();
        // Labels are measured together, while the text of a shown button is measured through the
        // button's own box. Buttons without text are skipped, since they have no text to compare.
        // Both results end up in one list, which is empty when nothing falls below 3.0.
        QStringList low = belowContrast(drawnLabels(tab.get()), 3.0);
        for (QPushButton* button : shown<QPushButton>(tab.get())) {
            if (!button->text().isEmpty())
                low << belowContrast({drawnBox(tab.get(), button, button->text())}, 3.0);
        }
        return low;
    }
};

TEST_F(SettingsThemeContrastTest, EveryPageAfterASwitch)
{
    // An entry's step runs on the state of a tab already shown at that width. The steps are
    // std::function because some of them capture the fixture to seed rows or wait.
    const struct {
        const char* name;
        int width;
        std::function<void(SettingsTabState&)> open;
    } pages[] = {
        {"main", 1280, [](SettingsTabState&) {}},
        {"printers", 1280,
         [](SettingsTabState& state) { state.openDesktopSettingsTool(QStringLiteral("settingsNexaPrintersTool")); }},
        {"velor", 1280, [](SettingsTabState& state) { state.openView(QStringLiteral("velor")); }},
        {"compact velor with its report", 800,
         [](SettingsTabState& state) { state.tool<SettingsStockRoomWork>()->openPage(QStringLiteral("velor")); }},
        {"stock ledger report", 1280,
         [](SettingsTabState& state) { state.tool<SettingsStockRoomWork>()->openPage(QStringLiteral("stockLedgerReport")); }},
        {"comparison", 1280,
         [](SettingsTabState& state) { state.tool<SettingsStockRoomWork>()->openPage(QStringLiteral("stockRoomComparisonReport")); }},
        {"stock room", 1280, [](SettingsTabState& state) { state.tool<SettingsStockRoomWork>()->openStockRoom(); }},
        {"compact stock ledger", 800,
         [](SettingsTabState& state) { state.tool<SettingsStockRoomWork>()->openPage(QStringLiteral("stockLedger")); }},
        {"ingredients", 1280,
         [this](SettingsTabState& state) {
             // A quantity of 1.0 against a low-stock quantity of 3.0 puts the item below its
             // limit. The rows are reloaded after the page is opened, so the seeded item is there
             // to be drawn.
             seedOne(QStringLiteral("inventory_items"), {{"restaurant_id", restaurantId}, {"name", "Chicken"}, {"category", "meat_fish"},
                                                         {"current_quantity", 1.0}, {"low_stock_quantity", 3.0}});
             auto* work = state.tool<SettingsStockRoomWork>();
             work->openPage(QStringLiteral("stockIngredients"));
             await(work->loadStockRoomData());
         }},
        {"compact main", 800, [](SettingsTabState&) {}},
        {"sales report", 1280, [](SettingsTabState& state) { state.openDesktopSettingsTool(QStringLiteral("settingsReportTool")); }},
        {"owners", 1280,
         [this](SettingsTabState& state) {
             seedOne(QStringLiteral("kobu_restaurant_owners"), {{"restaurant_id", restaurantId}, {"name", "Asha"}, {"share_percent", 60.0}});
             state.openView(QStringLiteral("tavinOperations"));
             state.openView(SettingsTavinOwnershipWork::kOwnersView);
             auto* ownership = state.tool<SettingsTavinOwnershipWork>();
             // The owners arrive asynchronously. Without this wait the page could be measured
             // before its list is loaded.
             ASSERT_TRUE(waitUntil([ownership] { return ownership->ownersLoad() == SettingsTavinOwnershipWork::Load::Loaded; }));
         }},
        {"compact payout", 800,
         [](SettingsTabState& state) {
             state.openView(QStringLiteral("tavinOperations"));
             state.openView(SettingsTavinOwnershipWork::kPayoutView);
         }},
        {"restaurant qr", 1280,
         [](SettingsTabState& state) { state.openDesktopSettingsTool(QStringLiteral("settingsRestaurantQrTool")); }},
        {"compact table qr", 800,
         [](SettingsTabState& state) {
             auto* qr = state.tool<SettingsQrGeneratorWork>();
             qr->setTableNamesText(QStringLiteral("Table 1\nVIP Room"));
             qr->generateQrCodes();
             state.openDesktopSettingsTool(QStringLiteral("settingsTableQrTool"));
         }},
    };
    for (const auto& [from, to] : {std::pair {ThemeMode::Light, ThemeMode::Dark}, std::pair {ThemeMode::Dark, ThemeMode::Light}}) {
        for (const auto& page : pages) {
            SCOPED_TRACE(std::string(page.name) + (from == ThemeMode::Light ? " light to dark" : " dark to light"));
            // This has to come before showTab, or the page would be built in the theme left over
            // from the previous pass.
            koBuThemeModeNotifier().setValue(from);
            showTab(QStringLiteral("admin"), page.width);
            // Tall enough that nothing is measured outside the scrolled view.
            tab->resize(page.width, 3600);
            page.open(*tab->state());
            // The opened page settles in the starting theme first, so what follows is a real
            // switch and not a first drawing in the new theme.
            processEvents();
            const QStringList low = lowContrastAfterSwitchTo(to);
            // The measurements are plain strings by now, so the tab can go before they are
            // checked.
            tab.reset();
            EXPECT_TRUE(low.isEmpty()) << low.join(QLatin1Char('\n')).toStdString();
        }
    }
}

} // namespace
} // namespace kobu::test
