/*
 * Tests the printer settings tool below the widgets: forms are filled through its setters, its
 * save, test and detect tasks are awaited, and messages, preferences and audit rows are compared.
 * A saved profile becomes the active route, and the printing code's own loader is used to check
 * that it reads the same values. Loopback printers stand at the far end of network tests, while
 * fake lp and lpstat commands serve the USB ones. The tool belongs to the settings state, so a
 * test opens a state before it asks for the tool. The last test checks the scoring of printer
 * names by itself.
 */
#include "app/features/settings/nexa_printer_work.h"
#include "app/features/settings/printer_discovery.h"
#include "app/features/settings/settings_tab_state.h"
#include "app/shared/printer/thermal_printer_settings.h"
#include "tests/support/settings_test_support.h"
#include "tests/app/shared/printer/printer_test_support.h"
#include "tests/support/fake_print_system.h"
#include "tests/support/test_support.h"


namespace kobu::test {
namespace {

using Profile = NexaNetworkProfile;

const QString kPortMessage = QStringLiteral("Enter a valid printer port. Most ESC/POS network printers use 9100.");

class NexaPrinterWorkTest : public SettingsFixture, protected FakePrintCommands {
protected:
    // The fake commands are installed once the settings fixture is up and removed before it goes
    // down, the reverse of the order here.
    void SetUp() override
    {
        SettingsFixture::SetUp();
        installPrintCommands();
    }
    void TearDown() override
    {
        removePrintCommands();
        SettingsFixture::TearDown();
    }

    // Builds a state for the role and hands out its tool. The reference is good only as long as
    // that state lives.
    SettingsNexaPrinterWork& open(const QString& role = QStringLiteral("admin"))
    {
        openState(role);
        return *state->tool<SettingsNexaPrinterWork>();
    }
    // Fetched from the current state on each call, so it stays right after a test has replaced the
    // state, where a kept reference would not.
    SettingsNexaPrinterWork& work() const { return *state->tool<SettingsNexaPrinterWork>(); }

    // An empty restaurant argument stands for the fixture's own restaurant. A key that was never
    // written gives an invalid QVariant, which is how the tests see that nothing was saved.
    QVariant stored(const char* profile, const char* field, const QString& restaurant = {}) const
    {
        return prefs.value(kobuNexaPrinterPrefKey(restaurant.isEmpty() ? restaurantId : restaurant, QLatin1String(profile),
                                                  QLatin1String(field)));
    }
    QString activeMode() const { return prefs.value(kobuActivePrinterModePrefKey(restaurantId)).toString(); }

    // Changes the form only. Nothing reaches the preferences until a save or a test is run.
    void typeNetwork(Profile profile, const QString& name, const QString& host, const QString& port)
    {
        work().setNetworkName(profile, name);
        work().setNetworkHost(profile, host);
        work().setNetworkPort(profile, port);
    }

    Rows printerAuditRows()
    {
        return await(service(QStringLiteral("audit_logs"))
                         .eq(QStringLiteral("restaurant_id"), restaurantId)
                         .eq(QStringLiteral("action"), QStringLiteral("settings.printer.updated"))
                         .execute());
    }
    void waitForTest(Profile profile)
    {
        ASSERT_TRUE(waitUntil([&] { return !work().isTestingNetwork(profile); }, 30000));
    }
};

TEST_F(NexaPrinterWorkTest, AFreshDeviceShowsThePlaceholderProfilesOnTheUsbRoute)
{
    SettingsNexaPrinterWork& printers = open();
    EXPECT_EQ(printers.networkForm(Profile::lan).name, QStringLiteral("Kitchen LAN Printer"));
    EXPECT_EQ(printers.networkForm(Profile::wifi).name, QStringLiteral("Network Printer Profile"));
    EXPECT_EQ(printers.usbForm().name, QStringLiteral("Counter USB Printer"));
    for (const Profile profile : {Profile::lan, Profile::wifi}) {
        EXPECT_TRUE(printers.networkForm(profile).host.isEmpty());
        EXPECT_EQ(printers.networkForm(profile).port, QStringLiteral("9100"));
        EXPECT_EQ(printers.networkForm(profile).paper, QStringLiteral("80"));
    }
    EXPECT_EQ(printers.usbForm().paper, QStringLiteral("80"));
    EXPECT_EQ(printers.activePrinterConnectionMode(), QStringLiteral("usb"));
    EXPECT_FALSE(printers.autoPrintKotOnAccept());
    // The placeholder names, port 9100 and paper 80 exist only in the forms. Were they written on
    // opening, a missing key could no longer be told from a value the user chose.
    EXPECT_TRUE(prefs.keys().isEmpty()) << "opening the tool writes nothing";
}

TEST_F(NexaPrinterWorkTest, StoredPaperSizesReadAsFiftyEightOnlyForFiftyEight)
{
    // Surrounding spaces are dropped and then only an exact "58" counts, so "58mm" falls back to
    // 80 like any other text.
    const struct {
        const char* stored;
        const char* shown;
    } cases[] = {{"58", "58"}, {"58 ", "58"}, {" 58", "58"}, {"57", "80"}, {"", "80"}, {"80mm", "80"}, {"58mm", "80"}};
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        prefs.setValue(kobuNexaPrinterPrefKey(restaurantId, QStringLiteral("lan"), QStringLiteral("paper")), QLatin1String(c.stored));
        prefs.setValue(kobuNexaPrinterPrefKey(restaurantId, QStringLiteral("usb"), QStringLiteral("paper")), QLatin1String(c.stored));
        // The forms take their values when the state loads, so a preference changed behind them
        // shows only after a reload.
        reload();
        EXPECT_EQ(work().networkForm(Profile::lan).paper, QLatin1String(c.shown));
        EXPECT_EQ(work().usbForm().paper, QLatin1String(c.shown));
    }
}

TEST_F(NexaPrinterWorkTest, PortsAreCheckedBeforeAnythingIsWritten)
{
    open();
    const struct {
        const char* typed;
        // No value means that the typed text must be refused. The ends 1 and 65535 pass, their
        // neighbours 0 and 65536 do not, and "91.00" is refused rather than read as 91.
        std::optional<int> port;
    } cases[] = {{" 09100 ", 9100}, {"1", 1}, {"65535", 65535}, {"0", std::nullopt}, {"65536", std::nullopt},
                 {"abc", std::nullopt}, {"", std::nullopt}, {"-9100", std::nullopt}, {"91.00", std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Earlier cases that pass leave a port behind. Without the removal, a refused case would
        // find that old value and its check for a missing key would fail.
        prefs.remove(kobuNexaPrinterPrefKey(restaurantId, QStringLiteral("lan"), QStringLiteral("port")));
        errors.clear();
        typeNetwork(Profile::lan, QStringLiteral("Kitchen"), QStringLiteral("192.168.1.50"), QLatin1String(c.typed));
        await(work().saveNetworkPrinterProfileFromButton(Profile::lan));
        if (c.port) {
            EXPECT_TRUE(errors.isEmpty());
            EXPECT_EQ(stored("lan", "port").toString(), QString::number(*c.port));
        } else {
            EXPECT_EQ(errors, QStringList {QStringLiteral("Could not save LAN printer profile: ") + kPortMessage});
            EXPECT_FALSE(stored("lan", "port").isValid());
        }
    }
}

TEST_F(NexaPrinterWorkTest, ASavedProfileIsTheRouteEveryPrintReads)
{
    open();
    // Name, host and port all carry outer spaces, and each must be stored trimmed. The inner space
    // of "Kitchen Pass" stays.
    typeNetwork(Profile::lan, QStringLiteral("  Kitchen Pass  "), QStringLiteral(" 127.0.0.1 "), QStringLiteral(" 09100 "));
    work().setNetworkPaper(Profile::lan, QStringLiteral("58"));
    await(work().saveNetworkPrinterProfileFromButton(Profile::lan));
    EXPECT_EQ(snacks, QStringList {QStringLiteral("LAN printer profile saved.")});
    EXPECT_EQ(stored("lan", "name").toString(), QStringLiteral("Kitchen Pass"));
    EXPECT_EQ(stored("lan", "host").toString(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(activeMode(), QStringLiteral("lan"));
    EXPECT_EQ(work().activePrinterConnectionMode(), QStringLiteral("lan"));

    // The printing code reads what the tool wrote.
    const KobuThermalPrinterRoute route = await(loadActiveThermalPrinterRouteForRestaurant(restaurantId));
    EXPECT_EQ(route.mode, QStringLiteral("lan"));
    EXPECT_EQ(route.settings, (ThermalPrinterSettings {QStringLiteral("Kitchen Pass"), QStringLiteral("127.0.0.1:9100"),
                                                       QStringLiteral("58")}));

    // The audit entry may be written after the save has returned, so the test waits until exactly
    // one row is there.
    ASSERT_TRUE(waitUntil([this] { return printerAuditRows().size() == 1; }));
    const Row entry = printerAuditRows().first();
    EXPECT_EQ(entry.value(QStringLiteral("entity_label")).toString(), QStringLiteral("LAN Printer"));
    EXPECT_EQ(entry.value(QStringLiteral("entity_type")).toString(), QStringLiteral("printer"));
    EXPECT_EQ(entry.value(QStringLiteral("summary")).toString(), QStringLiteral("LAN printer profile changed."));
    const QVariantMap newData = entry.value(QStringLiteral("new_data")).toMap();
    // The audit entry holds the port as a number, although it was typed as " 09100 " and is kept
    // in the preferences as text.
    EXPECT_EQ(newData.value(QStringLiteral("port")), QVariant(qint64(9100)));
    EXPECT_EQ(newData.value(QStringLiteral("host")).toString(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(newData.value(QStringLiteral("paper_size")).toString(), QStringLiteral("58"));

    // Saving Wi-Fi moves the route there.
    typeNetwork(Profile::wifi, QString(), QStringLiteral("printer.local"), QStringLiteral("9101"));
    await(work().saveNetworkPrinterProfileFromButton(Profile::wifi));
    EXPECT_EQ(activeMode(), QStringLiteral("wifi"));
    const KobuThermalPrinterRoute wifi = await(loadActiveThermalPrinterRouteForRestaurant(restaurantId));
    EXPECT_EQ(wifi.settings.address, QStringLiteral("printer.local:9101"));
    EXPECT_EQ(wifi.settings.name, QStringLiteral("printer.local")) << "an empty name prints as the host";
}

TEST_F(NexaPrinterWorkTest, AnEmptyHostSavesNothingAndKeepsTheRoute)
{
    open();
    // Stores a mode explicitly first. Without it the active mode key would be missing, and the
    // check that the route was kept would have no value to compare.
    await(work().setActivePrinterConnectionMode(QStringLiteral("usb")));
    // A host of spaces only counts as empty, though the name and the port are fine.
    typeNetwork(Profile::wifi, QStringLiteral("Bar"), QStringLiteral("   "), QStringLiteral("9100"));
    errors.clear();
    await(work().saveNetworkPrinterProfileFromButton(Profile::wifi));
    await(work().testNetworkPrinter(Profile::wifi));
    // Saving and testing each give the same plain message, without the "Could not save" or "Could
    // not test" start used for other failures.
    EXPECT_EQ(errors, (QStringList {QStringLiteral("Enter the Wi-Fi printer IP address or host."),
                                    QStringLiteral("Enter the Wi-Fi printer IP address or host.")}));
    EXPECT_FALSE(stored("wifi", "name").isValid());
    EXPECT_EQ(activeMode(), QStringLiteral("usb"));
    // A test refused for its host must not leave the profile marked as being tested, since a
    // running test blocks the next press.
    EXPECT_FALSE(work().isTestingNetwork(Profile::wifi));
}

TEST_F(NexaPrinterWorkTest, AnEmptyUsbNameStaysEmptyAndEachRestaurantKeepsItsOwnKeys)
{
    const QString other = createRestaurant(QStringLiteral("Harbour Cafe"));
    // Written before the tool opens, so that another restaurant's name is already on the device
    // while the first one is edited.
    prefs.setValue(kobuNexaPrinterPrefKey(other, QStringLiteral("usb"), QStringLiteral("name")), QStringLiteral("Harbour Till"));
    open();
    work().setUsbName(QString());
    work().setUsbPaper(QStringLiteral("58"));
    await(work().saveUsbPrinterProfileFromButton());
    EXPECT_EQ(snacks, QStringList {QStringLiteral("USB printer profile saved.")});
    // The empty string has to be stored as a value of its own; an invalid QVariant, as a missing
    // key gives, would not match.
    EXPECT_EQ(stored("usb", "name"), QVariant(QString()));
    reload();
    EXPECT_TRUE(work().usbForm().name.isEmpty()) << "only a missing key shows the placeholder";
    EXPECT_EQ(work().usbForm().paper, QStringLiteral("58"));

    UserAccess access = state->access();
    // The user needs the role in the store as well as in the access data handed to the state
    // before the tab moves to the other restaurant.
    addMember(other, userId, QStringLiteral("admin"));
    access.rolesByRestaurantId.insert(other, QStringLiteral("admin"));
    state->setInputs(restaurantSummary(other), access, 0);
    // New inputs start a load, and the forms show the other restaurant's values only when it has
    // finished.
    ASSERT_TRUE(waitUntil([this] { return !state->isLoading(); }));
    EXPECT_EQ(work().usbForm().name, QStringLiteral("Harbour Till"));
    // The other restaurant has no stored paper size, so 80 shows. The 58 saved for the first one
    // must not carry over.
    EXPECT_EQ(work().usbForm().paper, QStringLiteral("80"));
    EXPECT_EQ(stored("usb", "name"), QVariant(QString())) << "the first restaurant's keys are untouched";
}

TEST_F(NexaPrinterWorkTest, EveryChipTapStoresTheModeAndSaysSo)
{
    open();
    // "WIFI " is trimmed and lowered to "wifi", and the unknown "bluetooth" ends up as "usb". The
    // repeated "lan" checks that choosing the active mode again is still announced. Inside the
    // loop, stored is the expected mode and hides the fixture's method of that name.
    for (const auto& [tapped, stored, label] : {std::tuple {"WIFI ", "wifi", "Wi-Fi / Network"}, std::tuple {"lan", "lan", "LAN / Ethernet"},
                                                std::tuple {"lan", "lan", "LAN / Ethernet"}, std::tuple {"bluetooth", "usb", "Windows USB"}}) {
        SCOPED_TRACE(tapped);
        // Cleared for each case, so the one message expected below belongs to this tap.
        snacks.clear();
        await(work().setActivePrinterConnectionMode(QLatin1String(tapped)));
        EXPECT_EQ(activeMode(), QLatin1String(stored));
        EXPECT_EQ(snacks, QStringList {QStringLiteral("Active printer mode set to %1.").arg(QLatin1String(label))});
    }
}

TEST_F(NexaPrinterWorkTest, ANetworkTestSavesSilentlyThenPrintsTheTestPage)
{
    LoopbackPrinter printer;
    // The restaurant's branding name is expected on the printed page, so it is seeded before the
    // tool opens.
    seedOne(QStringLiteral("restaurant_branding"), {{"restaurant_id", restaurantId}, {"restaurant_name", "Lotus by the Lake"}});
    open();
    typeNetwork(Profile::lan, QStringLiteral("Pass"), QStringLiteral("127.0.0.1"), QString::number(printer.port()));
    await(work().testNetworkPrinter(Profile::lan));
    // The received bytes are read only after the connection has closed; before that the page could
    // still be incomplete.
    printer.waitForClose();

    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    // The whole list is compared: the save that comes before printing must not add its own
    // "profile saved" message.
    EXPECT_EQ(snacks, QStringList {QStringLiteral("LAN test print sent to 127.0.0.1:%1.").arg(printer.port())});
    const QString page = readableEscPos(printer.received());
    for (const char* expected : {"Lotus by the Lake", "Thermal Printer Test", "Printer", "Pass", "80mm",
                                 "If you can read this, LAN / Ethernet ESC/POS printing is working."})
        EXPECT_TRUE(page.contains(QLatin1String(expected))) << expected << "\n" << page.toStdString();
    EXPECT_EQ(activeMode(), QStringLiteral("lan"));
    EXPECT_EQ(stored("lan", "port").toString(), QString::number(printer.port()));
    // Gives a late audit entry the chance to arrive, as otherwise the empty result could only mean
    // that the test looked too early.
    drainEvents();
    EXPECT_TRUE(printerAuditRows().isEmpty()) << "a test writes no audit entry";
}

TEST_F(NexaPrinterWorkTest, AClosedPortIsReportedPromptlyAndTheProfileStaysTheRoute)
{
    open();
    // Nothing listens on this port, so the connection is refused at once.
    const quint16 port = closedLoopbackPort();
    typeNetwork(Profile::wifi, QStringLiteral("Bar"), QStringLiteral("127.0.0.1"), QString::number(port));
    // The refusal, not a time-out, ends it: the message gives the socket's reason.
    await(work().testNetworkPrinter(Profile::wifi));
    ASSERT_EQ(errors.size(), 1);
    const QString expectedStart = QStringLiteral("Could not test Wi-Fi printer: Could not reach 127.0.0.1:%1. Check printer IP, "
                                                 "port, Wi-Fi/LAN, and power. ")
                                      .arg(port);
    EXPECT_TRUE(errors.first().startsWith(expectedStart)) << errors.first().toStdString();
    // The fixed start alone would match even if the reason were blank, so the message must also be
    // longer than that start.
    EXPECT_GT(errors.first().size(), expectedStart.size()) << "the socket's own reason is missing";
    // The profile is saved and made the route before the connection is tried, and a failed test
    // does not undo that.
    EXPECT_EQ(activeMode(), QStringLiteral("wifi"));
    EXPECT_FALSE(work().isTestingNetwork(Profile::wifi));
}

// A test page small enough for a silent printer's own buffer counts as sent
// once its TCP stack took it; one that never answers at all fails.
TEST_F(NexaPrinterWorkTest, APrinterThatNeverAnswersEndsInTheFailureNotInTesting)
{
    LoopbackPrinter printer(PrinterBehaviour::neverAnswers);
    open();
    typeNetwork(Profile::lan, QStringLiteral("Pass"), QStringLiteral("127.0.0.1"), QString::number(printer.port()));
    // A QCoro task starts running when it is called, so this test is already under way before the
    // second press. It is kept without being awaited to leave that overlap open.
    auto running = work().testNetworkPrinter(Profile::lan);
    // A second press while it runs starts nothing.
    await(work().testNetworkPrinter(Profile::lan));
    EXPECT_TRUE(work().isTestingNetwork(Profile::lan));
    // The task can only be moved, and awaiting it here lets the first test run to its end.
    await(std::move(running));
    EXPECT_FALSE(work().isTestingNetwork(Profile::lan));
    // A single error shows that the second press was dropped without a message and did not start
    // another connection.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().startsWith(QStringLiteral("Could not test LAN printer: Could not reach 127.0.0.1:%1. ")
                                              .arg(printer.port())))
        << errors.first().toStdString();
}

TEST_F(NexaPrinterWorkTest, AUsbTestGoesToTheNamedPrinterAsOneRawJob)
{
    open();
    // A name that is not the placeholder survives detection, so name and device now differ: the
    // job must go to the device Counter, while the page shows Front Till.
    work().setUsbName(QStringLiteral("Front Till"));
    await(work().detectUsbPrinter()); // the fake system lists Counter and Kitchen Printer
    // Removes the message of the detection, so only the one from the test print is compared.
    snacks.clear();
    await(work().testUsbPrinter());
    EXPECT_EQ(snacks, QStringList {QStringLiteral("USB test print sent.")});
    // The raw option hands the bytes to the printer without filtering, which ESC/POS commands
    // need. Only the first four arguments are fixed here.
    EXPECT_EQ(recordedArguments().mid(0, 4), (QStringList {"-d", "Counter", "-o", "raw"}));
    const QString page = readableEscPos(recorded(QStringLiteral("input")));
    EXPECT_TRUE(page.contains(QStringLiteral("If you can read this, Windows USB ESC/POS printing is working.")));
    EXPECT_TRUE(page.contains(QStringLiteral("Front Till")));

    // Makes the fake lp command fail from here on, so the second test reports the command's own
    // error text.
    qputenv("FAKE_LP_MODE", "fail");
    await(work().testUsbPrinter());
    // The errors are not cleared in between, so this one entry also shows that the successful
    // print raised none.
    EXPECT_EQ(errors, QStringList {QStringLiteral("Could not test USB printer: lp: The printer or class does not exist.")});
    EXPECT_EQ(activeMode(), QStringLiteral("usb"));
    EXPECT_FALSE(work().isTestingUsb());
}

TEST_F(NexaPrinterWorkTest, DetectionPicksTheReceiptPrinterAndSavesIt)
{
    // Virtual printers are skipped, and of several equal names the first listed wins. The name
    // field takes the printer's name only when it holds the placeholder or nothing but spaces;
    // "Counter Printer" is close to the placeholder but counts as typed and stays.
    const struct {
        const char* name;
        const char* listed;
        const char* typedName;
        const char* device;    // none: detection fails
        const char* shownName; // the name field afterwards
    } cases[] = {
        {"receipt printer among virtual ones", "Microsoft Print to PDF\nFax\nPOS-80C\n", "Counter USB Printer", "POS-80C", "POS-80C"},
        {"a typed name stays", "POS-80C\n", "Counter Printer", "POS-80C", "Counter Printer"},
        {"an empty name takes the printer's", "Office Laser\n", "  ", "Office Laser", "Office Laser"},
        {"equal scores keep the system's order", "Kitchen POS\nBar POS\n", "", "Kitchen POS", "Kitchen POS"},
        {"only virtual printers", "Microsoft XPS Document Writer\nOneNote (Desktop)\n", "Till", nullptr, "Till"},
        {"no printers", "", "Till", nullptr, "Till"},
    };
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the device key and moving the route to LAN undoes the previous case, so a found
        // device and the USB route can only come from this detection.
        prefs.remove(kobuNexaPrinterPrefKey(restaurantId, QStringLiteral("usb"), QStringLiteral("device")));
        await(work().setActivePrinterConnectionMode(QStringLiteral("lan")));
        snacks.clear();
        errors.clear();
        // Each line break in the list becomes a backslash and n, which printf inside the script
        // turns back into a break. "Kitchen POS" and "Bar POS" thus arrive as two printers.
        writeScript(QStringLiteral("lpstat"), QStringLiteral("#!/bin/sh\nprintf '%1'\n").arg(QString::fromUtf8(c.listed)
                                                                                                  .replace(QLatin1Char('\n'), QStringLiteral("\\n"))));
        work().setUsbName(QLatin1String(c.typedName));
        await(work().detectUsbPrinter());
        // Checked for failures as well: when nothing is found, the typed name "Till" must remain.
        EXPECT_EQ(work().usbForm().name, QLatin1String(c.shownName));
        if (c.device) {
            EXPECT_EQ(snacks, QStringList {QStringLiteral("Windows USB printer detected: %1.").arg(QLatin1String(c.device))});
            EXPECT_EQ(work().usbForm().deviceName, QLatin1String(c.device));
            EXPECT_EQ(stored("usb", "device").toString(), QLatin1String(c.device));
            EXPECT_EQ(stored("usb", "device_name").toString(), QLatin1String(c.device));
            EXPECT_EQ(activeMode(), QStringLiteral("usb"));
        } else {
            EXPECT_EQ(errors, QStringList {QStringLiteral("Could not detect USB printer: No installed Windows receipt printer was "
                                                          "found. Install the printer driver, then try Detect USB again.")});
            EXPECT_FALSE(stored("usb", "device").isValid());
            // A failed detection must not move the route, so it is still the LAN set at the start
            // of the case.
            EXPECT_EQ(activeMode(), QStringLiteral("lan"));
        }
    }
}

TEST_F(NexaPrinterWorkTest, AFailingListingIsReportedAndTwoQuickPressesListOnce)
{
    open();
    // Each run adds one line to the listings file before it fails, which makes the number of runs
    // countable.
    writeScript(QStringLiteral("lpstat"), QStringLiteral("#!/bin/sh\necho x >> \"$FAKE_LP_RECORD/listings\"\n"
                                                         "echo 'lpstat: scheduler not responding' >&2\nexit 1\n"));
    // Started but not awaited, so that the second press arrives while the first listing is still
    // running.
    auto first = work().detectUsbPrinter();
    await(work().detectUsbPrinter());
    await(std::move(first));
    // One line means that lpstat ran once for both presses.
    EXPECT_EQ(recorded(QStringLiteral("listings")), QByteArray("x\n"));
    // The script's error output follows the fixed start, and the ignored second press adds no
    // message of its own.
    EXPECT_EQ(errors, QStringList {QStringLiteral("Could not detect USB printer: lpstat: scheduler not responding")});
    EXPECT_FALSE(work().isDetectingUsb());
}

TEST_F(NexaPrinterWorkTest, TheKotSwitchIsKeptPerRestaurantOnThisDevice)
{
    const QString other = createRestaurant(QStringLiteral("Harbour Cafe"));
    open();
    EXPECT_FALSE(work().autoPrintKotOnAccept());
    await(work().setNexaAutoPrintKotOnAccept(true));
    EXPECT_EQ(snacks, QStringList {QStringLiteral("Nexa Auto Print KOT on Accept enabled on this computer.")});
    EXPECT_TRUE(await(loadNexaAutoPrintKotOnAcceptSetting(restaurantId)));
    // The loader trims the restaurant id, so a padded id finds the same key.
    EXPECT_TRUE(await(loadNexaAutoPrintKotOnAcceptSetting(QStringLiteral("  ") + restaurantId + QStringLiteral(" "))));
    EXPECT_FALSE(await(loadNexaAutoPrintKotOnAcceptSetting(other)));

    // A new state, as after a restart, shows it still on.
    state.reset();
    // Opened as a cook this time: the setting hangs on the restaurant and the device, not on the
    // role or the state that saved it.
    open(QStringLiteral("cook"));
    EXPECT_TRUE(work().autoPrintKotOnAccept());
    await(work().setNexaAutoPrintKotOnAccept(false));
    // Only the last message is compared, because the list was not cleared since the switch was
    // turned on.
    EXPECT_EQ(snacks.last(), QStringLiteral("Nexa Auto Print KOT on Accept disabled on this computer."));
    EXPECT_FALSE(await(loadNexaAutoPrintKotOnAcceptSetting(restaurantId)));
}

TEST(PrinterDiscovery, ReceiptLikeNamesScoreAndVirtualOnesSink)
{
    // Scores add up over the words found, without regard to case or outer spaces. "pos" alone
    // gives 80, so "XPS POS" is -1000 + 80 = -920, and a virtual printer cannot climb back up
    // through a receipt word. The virtual penalty counts once: "Microsoft XPS Document Writer"
    // stays at -1000.
    const struct {
        const char* name;
        int score;
    } cases[] = {
        {"POS-80C", 100},        {"Thermal Receipt", 150}, {"EPSON TM ESC", 50}, {"KPC 58", 60}, {"Office Laser", 0},
        {"Microsoft Print to PDF", -1000}, {"Fax", -1000}, {"XPS POS", -920}, {"OneNote (Desktop)", -1000},
        {"Microsoft XPS Document Writer", -1000}, {"  pos  ", 80},
    };
    for (const auto& c : cases)
        EXPECT_EQ(windowsReceiptPrinterScore(QLatin1String(c.name)), c.score) << c.name;
    EXPECT_EQ(bestReceiptPrinterName({"Microsoft Print to PDF", "Fax", "POS-80C"}), std::optional<QString>("POS-80C"));
    // A list with only virtual printers gives no name at all, not the least bad one.
    EXPECT_EQ(bestReceiptPrinterName({"Microsoft XPS Document Writer", "OneNote (Desktop)"}), std::nullopt);
    EXPECT_EQ(bestReceiptPrinterName({}), std::nullopt);
    // A score of 0 is enough to be chosen, so an ordinary printer is taken when nothing looks more
    // like a receipt printer.
    EXPECT_EQ(bestReceiptPrinterName({"Office Laser", "Fax"}), std::optional<QString>("Office Laser"));
}

} // namespace
} // namespace kobu::test
