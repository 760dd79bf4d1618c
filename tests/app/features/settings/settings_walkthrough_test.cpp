/*
 * Drives the Settings tab inside a real AdminShell with clicks and typed text, then checks what
 * the shell state, the tab state, the widgets and the stored printer settings say. The admin test
 * is one continuous session: the printer test stores a route, the switch stores a setting, and the
 * last steps read both back from a reopened page, so its steps can't be reordered. A
 * LoopbackPrinter in the same process receives the test page. The cook test opens the same tab and
 * looks at which cards that role gets.
 */
#include "app/shared/app/shell_tabs.h"
#include "app/features/admin_shell/ui/admin_shell.h"
#include "app/features/settings/settings_tab_state.h"
#include "app/features/settings/ui/nexa_printer_panel.h"
#include "app/shared/widgets/settings/settings_parts.h"
#include "app/shared/printer/thermal_printer_settings.h"
#include "tests/support/settings_page_fixture.h"
#include "tests/app/shared/printer/printer_test_support.h"
#include "tests/support/test_support.h"

#include <QLineEdit>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace kobu::test {
namespace {

// The Settings tab inside the real shell, worked as a new user would.
class SettingsWalkthrough : public SettingsPageFixture {
protected:
    // The null check is an EXPECT, which doesn't stop the test, so callers must assert the
    // returned pointer themselves. Widgets are worth reading only once isLoading() is false and
    // the events that follow have run.
    SettingsTab* openSettings(AdminShell& shell)
    {
        showWidget(&shell, 1280);
        shell.tapTab(kSettingsTab);
        processEvents();
        auto* settings = qobject_cast<SettingsTab*>(shell.tabView(kSettingsTab));
        EXPECT_NE(settings, nullptr);
        if (settings)
            EXPECT_TRUE(waitUntil([settings] { return !settings->state()->isLoading(); }));
        processEvents();
        return settings;
    }

    // Compares the whole label and returns the first shown match, or null when the page has no
    // such field.
    static QLineEdit* field(QWidget* within, const QString& label)
    {
        for (SettingsTextField* candidate : shown<SettingsTextField>(within)) {
            if (candidate->label() == label)
                return candidate->lineEdit();
        }
        return nullptr;
    }
};

TEST_F(SettingsWalkthrough, AnAdminAddsANetworkPrinterPrintsATestPageAndSwitchesOnAutoPrint)
{
    LoopbackPrinter printer;
    AdminShell shell(signInAs(QStringLiteral("admin")), {});
    SettingsTab* settings = openSettings(shell);
    ASSERT_NE(settings, nullptr);
    SettingsTabState& state = *settings->state();
    // Messages are sorted into errors and snacks by the isError flag, and the wait after Test LAN
    // depends on these lists.
    QObject::connect(&state, &SettingsTabState::snackRequested,
                     [this](const QString& message, bool isError) { (isError ? errors : snacks) << message; });
    EXPECT_FALSE(shell.state().hasInternalBackTarget());

    click(card(settings, QStringLiteral("Nexa Printer Connections")));
    ASSERT_EQ(state.currentView(), QStringLiteral("settingsNexaPrintersTool"));
    EXPECT_TRUE(shell.state().hasInternalBackTarget());
    QWidget* page = settings->currentPage();
    EXPECT_TRUE(labelTexts(page).contains(QStringLiteral("Set up LAN/Ethernet, USB/OTG, and Wi-Fi/network ESC/POS printer profiles.")));

    typeInto(field(page, QStringLiteral("IP Address / Host")), QStringLiteral("127.0.0.1"));
    typeInto(field(page, QStringLiteral("Port")), QString::number(printer.port()));
    click(button(page, QStringLiteral("Test LAN")));
    // Waiting for either list ends the wait on a failure too, and the next line then prints the
    // error text instead of a bare timeout.
    ASSERT_TRUE(waitUntil([&] { return !snacks.isEmpty() || !errors.isEmpty(); }));
    ASSERT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    // The job is read after the connection has closed, so the search below sees all of it.
    printer.waitForClose();
    EXPECT_EQ(shownNotice(), QStringLiteral("LAN test print sent to 127.0.0.1:%1.").arg(printer.port()));
    EXPECT_TRUE(readableEscPos(printer.received()).contains(QStringLiteral("Thermal Printer Test")));
    // The test made the profile the route the Orders tab prints through.
    const KobuThermalPrinterRoute route = await(loadActiveThermalPrinterRouteForRestaurant(restaurantId));
    EXPECT_EQ(route.settings.address, QStringLiteral("127.0.0.1:%1").arg(printer.port()));
    auto* panel = shown<NexaPrinterConnectionContent>(page).value(0);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->currentModeLabel()->text(), QStringLiteral("Current mode: LAN / Ethernet"));

    click(panel->kotSwitch());
    // The stored setting is read after the notice appears, because saving finishes some time after
    // the click.
    ASSERT_TRUE(waitUntil([&] { return shownNotice() == QStringLiteral("Nexa Auto Print KOT on Accept enabled on this computer."); }));
    EXPECT_TRUE(await(loadNexaAutoPrintKotOnAcceptSetting(restaurantId)));
    EXPECT_EQ(panel->kotStatus()->text(), QStringLiteral("Enabled for Nexa printer routing on this computer."));

    // Back to the cards, into another tool and home again by the footer.
    shell.state().handleShellBackPressed();
    processEvents();
    EXPECT_EQ(state.currentView(), QStringLiteral("list"));
    EXPECT_FALSE(shell.state().hasInternalBackTarget());
    click(card(settings, QStringLiteral("Stock Room")));
    EXPECT_EQ(state.currentView(), QStringLiteral("stockRoom"));
    EXPECT_TRUE(labelTexts(settings->currentPage()).contains(QStringLiteral("Inventory, usage, costing and future profit/loss reports.")));
    // Tapping Settings while a Settings tool is open leads back to the card list.
    shell.tapTab(kSettingsTab);
    processEvents();
    EXPECT_EQ(state.currentView(), QStringLiteral("list"));
    EXPECT_EQ(settings->currentPage(), settings->mainPage());

    // Opening the printers again shows what was saved, the switch still on.
    click(card(settings, QStringLiteral("Nexa Printer Connections")));
    // Looked up again because the earlier pointer was taken on the first visit.
    page = settings->currentPage();
    EXPECT_EQ(field(page, QStringLiteral("IP Address / Host"))->text(), QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(shown<NexaPrinterConnectionContent>(page).value(0)->kotSwitch()->isChecked());
}

TEST_F(SettingsWalkthrough, ACookSeesOnlyTheCooksCards)
{
    AdminShell shell(signInAs(QStringLiteral("cook")), {});
    SettingsTab* settings = openSettings(shell);
    ASSERT_NE(settings, nullptr);
    // Compares the whole list, so an extra card or a changed order fails as well.
    EXPECT_EQ(restaurantToolTitles(settings),
              (QStringList {"App Appearance", "Nexa Printer Connections", "Stock Room"}));
    EXPECT_FALSE(labelTexts(settings).contains(QStringLiteral("Data Management")));
}

} // namespace
} // namespace kobu::test
