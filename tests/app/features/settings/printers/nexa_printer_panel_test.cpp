/*
 * Works the printer connections page as an admin would, with typed text, key presses and clicks,
 * and compares the messages, the stored preferences and the widgets afterwards. Fields and buttons
 * are found by card title and then by label, because the LAN and Wi-Fi cards share the same
 * labels. Each action is expected to end in one message, collected in snacks or errors, and the
 * tests wait for that message before reading preferences. Printing goes to a loopback printer and
 * USB detection to a fake lpstat script, so no real device takes part.
 */
#include "app/features/settings/ui/nexa_printer_panel.h"

#include "app/features/settings/settings_tab_state.h"
#include "app/shared/widgets/settings/settings_parts.h"
#include "app/shared/printer/thermal_printer_settings.h"
#include "app/shared/widgets/dropdown_form_field.h"
#include "tests/support/settings_page_fixture.h"
#include "tests/app/shared/printer/printer_test_support.h"
#include "tests/support/fake_print_system.h"
#include "tests/support/test_support.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace kobu::test {
namespace {

const QString kPortMessage = QStringLiteral("Enter a valid printer port. Most ESC/POS network printers use 9100.");

// The Nexa Printer Connections page, opened from its card and worked
// through its own fields and buttons.
class NexaPrinterPanelTest : public SettingsPageFixture, protected FakePrintCommands {
protected:
    // The fake print commands go in after the base fixture is up and come out before it is torn
    // down, so they live wholly inside its lifetime.
    void SetUp() override
    {
        SettingsPageFixture::SetUp();
        installPrintCommands();
    }
    void TearDown() override
    {
        removePrintCommands();
        SettingsPageFixture::TearDown();
    }

    // The admin's desktop page of the tool.
    NexaPrinterConnectionContent* openPrinters()
    {
        showTab(QStringLiteral("admin"));
        click(card(tab.get(), QStringLiteral("Nexa Printer Connections")));
        EXPECT_EQ(tab->state()->currentView(), QStringLiteral("settingsNexaPrintersTool"));
        return shown<NexaPrinterConnectionContent>(tab->currentPage()).value(0);
    }

    // The field with this label in the card titled `cardTitle`.
    QLineEdit* field(const QString& cardTitle, const QString& label) const
    {
        // The search stays inside one card, since a label such as "Port" appears in both network
        // cards and a page-wide search could return the wrong one.
        for (SettingsTextField* candidate : shown<SettingsTextField>(cardOf(cardTitle))) {
            if (candidate->label() == label)
                return candidate->lineEdit();
        }
        ADD_FAILURE() << "no field " << label.toStdString();
        return nullptr;
    }
    QPushButton* cardButton(const QString& cardTitle, const QString& text) const
    {
        return button(cardOf(cardTitle), text);
    }
    // The profile card holding a title label.
    QWidget* cardOf(const QString& title) const
    {
        for (QLabel* label : shown<QLabel>(tab->currentPage())) {
            if (label->text() == title) {
                QWidget* card = label;
                // Climbs from the title label to the widget directly below the content widget, and
                // that is the card. The stop depends on the object name: if it changed, the climb
                // would end at the top-level widget and lookups would no longer be limited to one
                // card.
                while (card->parentWidget() && card->parentWidget()->objectName() != QLatin1String("nexaPrinterConnectionContent"))
                    card = card->parentWidget();
                return card;
            }
        }
        ADD_FAILURE() << "no card " << title.toStdString();
        // After the recorded failure the whole page is returned, so callers still get a widget to
        // search in.
        return tab->currentPage();
    }

    // Moves the card's paper size from 80mm up to 58mm with the keyboard.
    void choosePaperAbove(const QString& cardTitle)
    {
        auto* paper = shown<KobuDropdownFormField>(cardOf(cardTitle)).value(0);
        ASSERT_NE(paper, nullptr);
        // The combo box gets the focus before the key press. One Key_Up moves the choice by one
        // entry, so the helper gives 58mm only for a card that stands at 80mm.
        paper->comboBox()->setFocus();
        QTest::keyClick(paper->comboBox(), Qt::Key_Up);
        processEvents();
    }
    // Both lists are emptied before the click, so whatever they hold afterwards comes from this
    // press. That is why the tests can compare them with a list of exactly one message.
    void clickAndWaitForWord(QPushButton* pressed)
    {
        snacks.clear();
        errors.clear();
        click(pressed);
        ASSERT_TRUE(waitUntil([this] { return !snacks.isEmpty() || !errors.isEmpty(); }));
    }

    // A missing key gives an invalid QVariant, which the tests keep apart from a stored empty
    // string.
    QVariant stored(const char* profile, const char* field) const
    {
        return prefs.value(kobuNexaPrinterPrefKey(restaurantId, QLatin1String(profile), QLatin1String(field)));
    }
    QString activeMode() const { return prefs.value(kobuActivePrinterModePrefKey(restaurantId)).toString(); }
    // A null chip counts as not selected, so a missing chip fails an expectation instead of being
    // dereferenced.
    static bool isSelected(QPushButton* chip) { return chip && chip->property("kobuChoice").toString() == QLatin1String("selected"); }

    const QString lanCard = QStringLiteral("LAN / Ethernet ESC/POS");
    const QString wifiCard = QStringLiteral("Wi-Fi / Network Printer Profile");
    const QString usbCard = QStringLiteral("Windows USB ESC/POS");
};

TEST_F(NexaPrinterPanelTest, SaveButtonsRefuseBadInputAndStoreWhatWasTyped)
{
    NexaPrinterConnectionContent* panel = openPrinters();
    ASSERT_NE(panel, nullptr);
    // With nothing stored yet, the route starts on USB.
    EXPECT_TRUE(isSelected(panel->modeChip(QStringLiteral("usb"))));

    // Save LAN without a host: the host message, nothing stored.
    clickAndWaitForWord(cardButton(lanCard, QStringLiteral("Save LAN")));
    EXPECT_EQ(errors, QStringList {QStringLiteral("Enter the LAN printer IP address or host.")});
    EXPECT_FALSE(stored("lan", "host").isValid());

    // The spaces around the host are typed on purpose; the stored host below must be without them.
    // The field keeps its text through the refused saves that follow, so the host is typed only
    // once.
    typeInto(field(lanCard, QStringLiteral("IP Address / Host")), QStringLiteral(" 192.168.1.87 "));
    // 0 and 65536 lie just outside the valid range of 1 to 65535. The others are not plain whole
    // numbers, and "9100.5" must not be cut down to 9100.
    for (const char* port : {"0", "65536", "abc", "", "9100.5", "-9100", "1e999"}) {
        SCOPED_TRACE(port);
        typeInto(field(lanCard, QStringLiteral("Port")), QLatin1String(port));
        clickAndWaitForWord(cardButton(lanCard, QStringLiteral("Save LAN")));
        EXPECT_EQ(errors, QStringList {QStringLiteral("Could not save LAN printer profile: ") + kPortMessage});
        // The message has to reach the user as the top notice in its error form, not only the list
        // the test collects.
        EXPECT_EQ(shownNotice(), errors.value(0));
        EXPECT_TRUE(shownNoticeIsError());
        EXPECT_FALSE(stored("lan", "port").isValid());
    }
    // Trimmed and read as a number, " 09100 " becomes 9100, and that form is stored instead of the
    // typed text.
    typeInto(field(lanCard, QStringLiteral("Port")), QStringLiteral(" 09100 "));
    choosePaperAbove(lanCard);
    clickAndWaitForWord(cardButton(lanCard, QStringLiteral("Save LAN")));
    EXPECT_EQ(snacks, QStringList {QStringLiteral("LAN printer profile saved.")});
    EXPECT_EQ(stored("lan", "host").toString(), QStringLiteral("192.168.1.87"));
    EXPECT_EQ(stored("lan", "port").toString(), QStringLiteral("9100"));
    EXPECT_EQ(stored("lan", "paper").toString(), QStringLiteral("58"));
    // Saving a profile also makes it the active route; the chip and the mode label must follow
    // without a reload.
    EXPECT_EQ(activeMode(), QStringLiteral("lan"));
    EXPECT_TRUE(isSelected(panel->modeChip(QStringLiteral("lan"))));
    EXPECT_EQ(panel->currentModeLabel()->text(), QStringLiteral("Current mode: LAN / Ethernet"));
    // Lets pending work finish so that the audit entry is there to read. The single row also shows
    // that the refused saves above left no entries.
    drainEvents();
    const Rows audit = await(service(QStringLiteral("audit_logs"))
                                 .eq(QStringLiteral("restaurant_id"), restaurantId)
                                 .eq(QStringLiteral("action"), QStringLiteral("settings.printer.updated"))
                                 .execute());
    ASSERT_EQ(audit.size(), 1);
    const QVariantMap newData = audit.first().value(QStringLiteral("new_data")).toMap();
    // The audit entry holds the port as a number, while the preference holds it as text.
    EXPECT_EQ(newData.value(QStringLiteral("port")), QVariant(qint64(9100)));
    EXPECT_EQ(newData.value(QStringLiteral("host")), QStringLiteral("192.168.1.87"));

    // Saving the Wi-Fi profile moves the route to it.
    typeInto(field(wifiCard, QStringLiteral("IP Address / Host")), QStringLiteral("10.0.0.9"));
    clickAndWaitForWord(cardButton(wifiCard, QStringLiteral("Save Wi-Fi")));
    EXPECT_EQ(snacks, QStringList {QStringLiteral("Wi-Fi printer profile saved.")});
    EXPECT_EQ(activeMode(), QStringLiteral("wifi"));
    EXPECT_TRUE(isSelected(panel->modeChip(QStringLiteral("wifi"))));
    EXPECT_FALSE(isSelected(panel->modeChip(QStringLiteral("lan"))));
    EXPECT_EQ(panel->currentModeLabel()->text(), QStringLiteral("Current mode: Wi-Fi / Network"));
    // No Wi-Fi name was typed, so the placeholder shown in the field is what gets saved.
    EXPECT_EQ(stored("wifi", "name").toString(), QStringLiteral("Network Printer Profile"));

    // An emptied USB name is stored empty and shows empty when the page opens again.
    typeInto(field(usbCard, QStringLiteral("Printer Name")), QString());
    clickAndWaitForWord(cardButton(usbCard, QStringLiteral("Save USB Profile")));
    EXPECT_EQ(snacks, QStringList {QStringLiteral("USB printer profile saved.")});
    // The expected value is a valid QVariant holding an empty string. A missing key would not
    // match it, and on opening would bring the placeholder name back.
    EXPECT_EQ(stored("usb", "name"), QVariant(QString()));
    // Loading the settings, going back and opening the card again fills the fields from what is
    // stored, so text left over from typing cannot satisfy the checks below.
    await(tab->state()->loadSettings());
    tab->state()->handleShellBackButton();
    processEvents();
    click(card(tab.get(), QStringLiteral("Nexa Printer Connections")));
    EXPECT_TRUE(field(usbCard, QStringLiteral("Printer Name"))->text().isEmpty());
    EXPECT_EQ(field(lanCard, QStringLiteral("Port"))->text(), QStringLiteral("9100"));
}

TEST_F(NexaPrinterPanelTest, ChipsSetTheRouteAndDetectUsbFillsTheUsbCard)
{
    NexaPrinterConnectionContent* panel = openPrinters();
    ASSERT_NE(panel, nullptr);
    // The second press finds LAN already active and must still store the mode and announce it, not
    // pass in silence.
    for (int press = 0; press < 2; ++press) {
        clickAndWaitForWord(panel->modeChip(QStringLiteral("lan")));
        EXPECT_EQ(snacks, QStringList {QStringLiteral("Active printer mode set to LAN / Ethernet.")}) << "press " << press;
        EXPECT_EQ(activeMode(), QStringLiteral("lan"));
    }
    EXPECT_TRUE(isSelected(panel->modeChip(QStringLiteral("lan"))));

    // The doubled backslashes leave \n in the script for printf to expand, so lpstat prints three
    // lines. Of these only POS-80C is not a virtual printer.
    writeScript(QStringLiteral("lpstat"), QStringLiteral("#!/bin/sh\nprintf 'Microsoft Print to PDF\\nFax\\nPOS-80C\\n'\n"));
    clickAndWaitForWord(cardButton(usbCard, QStringLiteral("Detect USB")));
    EXPECT_EQ(snacks, QStringList {QStringLiteral("Windows USB printer detected: POS-80C.")});
    // The name field still held its placeholder, so detection may overwrite it with the printer's
    // name.
    EXPECT_EQ(field(usbCard, QStringLiteral("Printer Name"))->text(), QStringLiteral("POS-80C"));
    EXPECT_TRUE(labelTexts(cardOf(usbCard)).contains(QStringLiteral("POS-80C")));
    EXPECT_TRUE(isSelected(panel->modeChip(QStringLiteral("usb"))));
    EXPECT_EQ(stored("usb", "device_name").toString(), QStringLiteral("POS-80C"));

    // The Print to PDF that stays alone is no receipt printer.
    writeScript(QStringLiteral("lpstat"), QStringLiteral("#!/bin/sh\nprintf 'Microsoft Print to PDF\\n'\n"));
    clickAndWaitForWord(cardButton(usbCard, QStringLiteral("Detect USB")));
    EXPECT_EQ(errors, QStringList {QStringLiteral("Could not detect USB printer: No installed Windows receipt printer was found. "
                                                  "Install the printer driver, then try Detect USB again.")});
    // The failed detection leaves the device found earlier in place.
    EXPECT_EQ(stored("usb", "device_name").toString(), QStringLiteral("POS-80C"));
}

// A printer that took the connection and reset was reached: the test says
// the job may be partly printed, never that the printer could not be reached.
TEST_F(NexaPrinterPanelTest, ATestPageThePrinterResetsIsReportedAsDroppedNotUnreachable)
{
    LoopbackPrinter printer(PrinterBehaviour::resetsAtOnce);
    openPrinters();
    typeInto(field(lanCard, QStringLiteral("IP Address / Host")), QStringLiteral("127.0.0.1"));
    typeInto(field(lanCard, QStringLiteral("Port")), QString::number(printer.port()));
    QPushButton* test = cardButton(lanCard, QStringLiteral("Test LAN"));
    ASSERT_NE(test, nullptr);
    click(test);
    ASSERT_TRUE(waitUntil([this] { return !errors.isEmpty(); }, 15000));
    EXPECT_EQ(errors, QStringList{QStringLiteral("Could not test LAN printer: The printer closed the connection before confirming "
                                                 "the job; it may be partly printed. Check the paper and print again.")});
    // At least one connection proves that the printer was reached; the exact number is left open.
    EXPECT_GE(printer.connections(), 1);
}

TEST_F(NexaPrinterPanelTest, ATestThatWaitsOnASilentPrinterShowsTestingThenTheFailure)
{
    LoopbackPrinter printer(PrinterBehaviour::neverAnswers);
    openPrinters();
    typeInto(field(lanCard, QStringLiteral("IP Address / Host")), QStringLiteral("127.0.0.1"));
    typeInto(field(lanCard, QStringLiteral("Port")), QString::number(printer.port()));
    // The pointer is kept because the button changes its text during the test, and a lookup by
    // "Test LAN" would not find it then.
    QPushButton* test = cardButton(lanCard, QStringLiteral("Test LAN"));
    ASSERT_NE(test, nullptr);
    click(test);
    // Read before any waiting for the outcome, while the silent printer still holds the test open.
    EXPECT_EQ(test->text(), QStringLiteral("Testing..."));
    EXPECT_FALSE(test->isEnabled());
    EXPECT_EQ(activeMode(), QStringLiteral("lan")) << "the profile is saved before printing";
    ASSERT_TRUE(waitUntil([this] { return !errors.isEmpty(); }, 15000));
    EXPECT_TRUE(errors.first().startsWith(
        QStringLiteral("Could not test LAN printer: Could not reach 127.0.0.1:%1. ").arg(printer.port())))
        << errors.first().toStdString();
    // No further wait stands between the error and these checks, so the button must be back to
    // normal by the time the failure is seen.
    EXPECT_EQ(test->text(), QStringLiteral("Test LAN"));
    EXPECT_TRUE(test->isEnabled());
}

} // namespace
} // namespace kobu::test
