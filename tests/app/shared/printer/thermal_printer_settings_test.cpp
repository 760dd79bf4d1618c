/*
 * Checks how stored preferences turn into a printer profile, and how a print job then finds its
 * way to a LAN, Wi-Fi or USB printer. A saved connection mode picks which group of keys is read;
 * the profile built from them is either usable or leads to a message saying what to save. The
 * fixture keeps preferences in memory and resets the shared settings notifier around each test.
 * Jobs really run, against a loopback printer or a recorder in place of Windows raw printing.
 */
#include "app/shared/printer/thermal_printer_settings.h"
#include "app/shared/printer/thermal_printer_transport.h"

#include "tests/app/shared/printer/printer_test_support.h"
#include "tests/platform/printing/print_failure.h"

namespace kobu {
namespace {

const QString noUsbProfile = QStringLiteral(
    "No USB printer profile is saved. Open Settings > Nexa Printer Connections, detect/select USB, then save the USB profile.");

QString noNetworkProfile(const QString& label)
{
    return QStringLiteral("No ") + label +
           QStringLiteral(" printer profile is saved. Open Settings > Nexa Printer Connections, enter the printer IP/port, "
                          "then save the profile.");
}

// Starts and ends each test with a default profile in the notifier, which the tests share, so a
// value left by one cannot reach the next. The base is set up first and torn down last, so both
// resets run while its clock and preferences are in place.
class PrinterSettings : public test::ClockFixture {
protected:
    void SetUp() override
    {
        ClockFixture::SetUp();
        thermalPrinterSettingsNotifier().setValue({});
    }
    void TearDown() override
    {
        thermalPrinterSettingsNotifier().setValue({});
        ClockFixture::TearDown();
    }
    void store(const QString& key, const QVariant& value) { prefs.setValue(key, value); }
    void storeProfile(const QString& suffix, const QVariant& value) { prefs.setValue(QStringLiteral("kobu_nexa_printer_r1_") + suffix, value); }
};

TEST(PrinterProfile, PaperLabelAndAddressCopy)
{
    // The label takes the paper text as it stands, so " 58" with its space reads as 80mm. copyWith
    // trims it to "58", and the copy's label becomes 58mm.
    const ThermalPrinterSettings profile {QStringLiteral("Counter"), QStringLiteral("a"), QStringLiteral(" 58")};
    EXPECT_EQ(profile.paperSizeLabel(), QStringLiteral("80mm"));
    const ThermalPrinterSettings copy = profile.copyWith(QStringLiteral("10.0.0.9:9100"));
    EXPECT_EQ(copy, (ThermalPrinterSettings {QStringLiteral("Counter"), QStringLiteral("10.0.0.9:9100"), QStringLiteral("58")}));
    EXPECT_EQ(copy.paperSizeLabel(), QStringLiteral("58mm"));
    EXPECT_EQ(ThermalPrinterSettings().paperSize, QStringLiteral("80"));
}

TEST(PrinterProfile, ModesNormaliseToUsbUnlessLanOrWifi)
{
    // Case and outer spaces do not matter; a missing, empty or unknown value reads as usb.
    const std::pair<QVariant, const char*> cases[] = {{QStringLiteral(" LAN "), "lan"}, {QStringLiteral("WiFi"), "wifi"},
                                                      {QStringLiteral("Bluetooth"), "usb"}, {QVariant(), "usb"},
                                                      {QStringLiteral(""), "usb"}, {QStringLiteral("usb"), "usb"}};
    for (const auto& [value, mode] : cases)
        EXPECT_EQ(kobuNormalizePrinterConnectionMode(value), QString::fromLatin1(mode)) << value.toString().toStdString();
    EXPECT_EQ(kobuPrinterConnectionModeLabel(QStringLiteral("lan")), QStringLiteral("LAN / Ethernet"));
    EXPECT_EQ(kobuPrinterConnectionModeLabel(QStringLiteral("wifi")), QStringLiteral("Wi-Fi / Network"));
    EXPECT_EQ(kobuPrinterConnectionModeLabel(QStringLiteral("bluetooth")), QStringLiteral("Windows USB"));
}

TEST_F(PrinterSettings, ActiveModeIsReadPerRestaurantAndSavedNormalised)
{
    // Reading tidies both sides: " r1 " finds the key ending in r1, and " LAN " comes back as lan.
    // A restaurant with no key, or a blank id, gets usb.
    store(QStringLiteral("kobu_active_printer_mode_r1"), QStringLiteral(" LAN "));
    store(QStringLiteral("kobu_active_printer_mode_r2"), QStringLiteral("Bluetooth"));
    EXPECT_EQ(test::await(loadActivePrinterConnectionMode(QStringLiteral(" r1 "))), QStringLiteral("lan"));
    EXPECT_EQ(test::await(loadActivePrinterConnectionMode(QStringLiteral("r2"))), QStringLiteral("usb"));
    EXPECT_EQ(test::await(loadActivePrinterConnectionMode(QStringLiteral("r3"))), QStringLiteral("usb"));
    EXPECT_EQ(test::await(loadActivePrinterConnectionMode(QStringLiteral("  "))), QStringLiteral("usb"));

    test::await(saveActivePrinterConnectionMode(QStringLiteral(" r3 "), QStringLiteral(" WIFI")));
    EXPECT_EQ(prefs.value(QStringLiteral("kobu_active_printer_mode_r3")), QVariant(QStringLiteral("wifi")));
    // A blank id must not create a key of its own, so the number of keys stays the same after the
    // save.
    const int keys = int(prefs.keys().size());
    test::await(saveActivePrinterConnectionMode(QStringLiteral(" "), QStringLiteral("lan")));
    EXPECT_EQ(prefs.keys().size(), keys);
}

TEST_F(PrinterSettings, UsbProfilesNeedARealPrinterName)
{
    struct Case {
        const char* name;
        QVariantMap stored;
        std::optional<ThermalPrinterSettings> expected;
    };
    // "Counter USB Printer" is a placeholder that does not count as a printer, whether it stands
    // in the name or in the device. For the address, usb_device_name goes before usb_device, and
    // both go before usb_name; a real usb_name is kept as the profile's name. In the third case
    // the placeholder gives way, so Receipt Printer 1 fills both fields. Paper is trimmed, and 57
    // or no paper becomes 80.
    const Case cases[] = {
        {"placeholder name only", {{"usb_name", "Counter USB Printer"}}, std::nullopt},
        {"nothing saved", {}, std::nullopt},
        {"detected printer, placeholder name",
         {{"usb_name", "Counter USB Printer"}, {"usb_device_name", " Receipt Printer 1 "}, {"usb_device", "Other"}},
         ThermalPrinterSettings {"Receipt Printer 1", "Receipt Printer 1", "80"}},
        {"device only, own name, 58 mm", {{"usb_name", "Front"}, {"usb_device", "POS-58"}, {"usb_paper", "58 "}},
         ThermalPrinterSettings {"Front", "POS-58", "58"}},
        {"profile name stands for the printer", {{"usb_name", " Bar Printer "}, {"usb_paper", "57"}},
         ThermalPrinterSettings {"Bar Printer", "Bar Printer", "80"}},
        {"device is the placeholder", {{"usb_device_name", "Counter USB Printer"}}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh store, so keys of the case before, such as a device name, cannot
        // complete this one's profile.
        prefs = MemoryPreferences();
        for (auto it = c.stored.begin(); it != c.stored.end(); ++it)
            storeProfile(it.key(), it.value());
        EXPECT_EQ(test::await(loadUsbThermalPrinterSettingsForRestaurant(QStringLiteral(" r1 "))), c.expected);
    }
    EXPECT_EQ(test::await(loadUsbThermalPrinterSettingsForRestaurant(QString())), std::nullopt);
}

TEST_F(PrinterSettings, NetworkProfilesNeedAHostAndAValidPort)
{
    struct Case {
        const char* name;
        const char* mode;
        QVariantMap stored;
        std::optional<ThermalPrinterSettings> expected;
    };
    // The port is 9100 when its key is missing, but a bad stored value does not fall back to that:
    // 0, 65536 and 91a each leave no profile. A missing name takes the mode's default, such as LAN
    // Printer, while an empty one takes the host. Spaces around host and port are dropped, so "
    // 9101 " ends up as :9101.
    const Case cases[] = {
        {"host without port key", "lan", {{"lan_host", " 192.168.1.50 "}},
         ThermalPrinterSettings {"LAN Printer", "192.168.1.50:9100", "80"}},
        {"port zero", "lan", {{"lan_host", "192.168.1.50"}, {"lan_port", "0"}}, std::nullopt},
        {"port too high", "lan", {{"lan_host", "192.168.1.50"}, {"lan_port", "65536"}}, std::nullopt},
        {"port not a number", "lan", {{"lan_host", "192.168.1.50"}, {"lan_port", "91a"}}, std::nullopt},
        {"no host", "lan", {{"lan_port", "9100"}}, std::nullopt},
        {"empty name takes the host", "wifi", {{"wifi_name", ""}, {"wifi_host", "printer.local"}, {"wifi_port", " 9101 "}, {"wifi_paper", "58"}},
         ThermalPrinterSettings {"printer.local", "printer.local:9101", "58"}},
        {"missing wifi name", "wifi", {{"wifi_host", "10.0.0.7"}}, ThermalPrinterSettings {"Wi-Fi Printer", "10.0.0.7:9100", "80"}},
        {"any other mode reads wifi keys", "bluetooth", {{"wifi_host", "10.0.0.7"}, {"lan_host", "10.0.0.8"}},
         ThermalPrinterSettings {"Wi-Fi Printer", "10.0.0.7:9100", "80"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prefs = MemoryPreferences();
        for (auto it = c.stored.begin(); it != c.stored.end(); ++it)
            storeProfile(it.key(), it.value());
        EXPECT_EQ(test::await(loadNetworkThermalPrinterSettingsForRestaurant(QStringLiteral("r1"), QString::fromLatin1(c.mode))),
                  c.expected);
    }
}

TEST_F(PrinterSettings, ARouteWithoutAUsableProfileSaysWhatToSave)
{
    EXPECT_EQ(test::printFailureOf(loadActiveThermalPrinterRouteForRestaurant(QStringLiteral("r1"))), noUsbProfile);
    EXPECT_EQ(test::printFailureOf(loadActiveThermalPrinterRouteForRestaurant(QString())), noUsbProfile);
    store(QStringLiteral("kobu_active_printer_mode_r1"), QStringLiteral("lan"));
    storeProfile(QStringLiteral("lan_host"), QStringLiteral("192.168.1.50"));
    // The host alone would do, since a missing port has a default; it is port 0 that makes the
    // profile unusable. The message names the mode's label, not the field at fault.
    storeProfile(QStringLiteral("lan_port"), QStringLiteral("0"));
    EXPECT_EQ(test::printFailureOf(loadActiveThermalPrinterRouteForRestaurant(QStringLiteral("r1"))), noNetworkProfile("LAN / Ethernet"));
    store(QStringLiteral("kobu_active_printer_mode_r1"), QStringLiteral("wifi"));
    EXPECT_EQ(test::printFailureOf(loadActiveThermalPrinterRouteForRestaurant(QStringLiteral("r1"))), noNetworkProfile("Wi-Fi / Network"));

    storeProfile(QStringLiteral("wifi_host"), QStringLiteral("10.0.0.7"));
    const KobuThermalPrinterRoute route = test::await(loadActiveThermalPrinterRouteForRestaurant(QStringLiteral("r1")));
    EXPECT_EQ(route.mode, QStringLiteral("wifi"));
    EXPECT_EQ(route.label(), QStringLiteral("Wi-Fi / Network"));
    EXPECT_EQ(route.settings.address, QStringLiteral("10.0.0.7:9100"));
}

TEST_F(PrinterSettings, BytesFollowTheActiveRoute)
{
    test::LoopbackPrinter printer;
    store(QStringLiteral("kobu_active_printer_mode_r1"), QStringLiteral("lan"));
    storeProfile(QStringLiteral("lan_host"), QStringLiteral("127.0.0.1"));
    storeProfile(QStringLiteral("lan_port"), QString::number(printer.port()));
    const QByteArray job("\x1B\x40" "hello", 7);
    EXPECT_TRUE(test::await(sendBytesToConfiguredThermalPrinter(job, QStringLiteral("r1"))));
    printer.waitForClose();
    EXPECT_EQ(printer.received(), job);

    test::RecordingRawPrinting system;
    // installed is given a pointer to system, so system is declared first and destroyed last.
    test::InstalledRawPrinting installed(&system);
    store(QStringLiteral("kobu_active_printer_mode_r1"), QStringLiteral("usb"));
    storeProfile(QStringLiteral("usb_device_name"), QStringLiteral("Receipt Printer 1"));
    storeProfile(QStringLiteral("usb_paper"), QStringLiteral("58"));
    EXPECT_TRUE(test::await(sendBytesToConfiguredThermalPrinter(job, QStringLiteral("r1"))));
    ASSERT_EQ(system.jobs.size(), 1);
    EXPECT_EQ(system.jobs[0].printerName, QStringLiteral("Receipt Printer 1"));
    // USB jobs are prepared for the profile's paper before they are sent, whereas the LAN job
    // above arrives byte for byte as given.
    EXPECT_EQ(system.jobs[0].bytes, kobuPrepareWindowsUsbPrintBytes(job, QStringLiteral("58")));
}

// Builds a document that notes which profile the notifier holds at the moment of building. That
// lets a test see the lent profile, which is gone again once the job ends. seen must outlive the
// task, which writes through it.
QCoro::Task<QByteArray> documentSeeingPaper(QString* seen)
{
    *seen = thermalPrinterSettingsNotifier().value().paperSize + QLatin1Char('|') + thermalPrinterSettingsNotifier().value().name;
    co_return QByteArray("doc");
}

TEST_F(PrinterSettings, APrintJobLendsItsProfileToTheNotifierAndAlwaysGivesItBack)
{
    const ThermalPrinterSettings before {QStringLiteral("Start-up"), QString(), QStringLiteral("80")};
    thermalPrinterSettingsNotifier().setValue(before);
    int changes = 0;
    QObject::connect(&thermalPrinterSettingsNotifier(), &ThermalPrinterSettingsNotifier::changed, &thermalPrinterSettingsNotifier(),
                     [&changes] { ++changes; });

    store(QStringLiteral("kobu_active_printer_mode_r1"), QStringLiteral("lan"));
    storeProfile(QStringLiteral("lan_name"), QStringLiteral("Kitchen"));
    storeProfile(QStringLiteral("lan_host"), QStringLiteral("127.0.0.1"));
    // Nothing listens on this port, so the job fails after the document has been built, and the
    // profile must be given back on the failure path.
    storeProfile(QStringLiteral("lan_port"), QString::number(test::closedLoopbackPort()));
    storeProfile(QStringLiteral("lan_paper"), QStringLiteral("58"));

    QString seen;
    const QString failure = test::printFailureOf(
        printThroughActiveThermalPrinterRoute(QStringLiteral("r1"), [&seen] { return documentSeeingPaper(&seen); }));
    EXPECT_TRUE(failure.startsWith(QStringLiteral("Could not reach 127.0.0.1:"))) << failure.toStdString();
    // Paper and name come from the stored LAN profile, not from Start-up, so the document was
    // built while the loan was in force.
    EXPECT_EQ(seen, QStringLiteral("58|Kitchen"));
    EXPECT_EQ(thermalPrinterSettingsNotifier().value(), before);
    // One change lends the profile and one gives it back; the failure adds none.
    EXPECT_EQ(changes, 2);

    test::LoopbackPrinter printer;
    storeProfile(QStringLiteral("lan_port"), QString::number(printer.port()));
    const KobuThermalPrinterRoute route = test::await(
        printThroughActiveThermalPrinterRoute(QStringLiteral("r1"), [&seen] { return documentSeeingPaper(&seen); }));
    EXPECT_EQ(route.label(), QStringLiteral("LAN / Ethernet"));
    printer.waitForClose();
    EXPECT_EQ(printer.received(), QByteArray("doc"));
    EXPECT_EQ(thermalPrinterSettingsNotifier().value(), before);

    // No route: the document is never built and the notifier never touched.
    seen.clear();
    changes = 0;
    // r9 has no keys at all, so its mode reads as usb and no profile is found, which is why the
    // USB message comes back.
    EXPECT_EQ(test::printFailureOf(printThroughActiveThermalPrinterRoute(QStringLiteral("r9"), [&seen] { return documentSeeingPaper(&seen); })),
              noUsbProfile);
    EXPECT_TRUE(seen.isEmpty());
    EXPECT_EQ(changes, 0);
}

TEST_F(PrinterSettings, StartUpLoadReadsTheOlderSinglePrinterKeys)
{
    // These keys hold no restaurant id; the load puts them into the notifier as one profile, with
    // the paper trimmed to 58.
    store(QStringLiteral("kobu_thermal_printer_name"), QStringLiteral("Old Counter"));
    store(QStringLiteral("kobu_thermal_printer_address"), QStringLiteral("10.0.0.5:9100"));
    store(QStringLiteral("kobu_thermal_printer_paper_size"), QStringLiteral("58 "));
    test::await(loadSavedThermalPrinterSettings());
    EXPECT_EQ(thermalPrinterSettingsNotifier().value(),
              (ThermalPrinterSettings {QStringLiteral("Old Counter"), QStringLiteral("10.0.0.5:9100"), QStringLiteral("58")}));

    // The notifier still holds Old Counter here, so the second load must replace it with the
    // defaults and not keep it because the keys are gone.
    prefs = MemoryPreferences();
    test::await(loadSavedThermalPrinterSettings());
    EXPECT_EQ(thermalPrinterSettingsNotifier().value(), ThermalPrinterSettings());
}

TEST_F(PrinterSettings, KotAutoPrintSwitchesDefaultToOff)
{
    EXPECT_FALSE(test::await(loadNexaAutoPrintKotOnAcceptSetting(QStringLiteral("r1"))));
    test::await(saveNexaAutoPrintKotOnAcceptSetting(QStringLiteral("r1"), true));
    EXPECT_EQ(prefs.value(QStringLiteral("kobu_nexa_auto_print_kot_on_accept_r1")), QVariant(true));
    EXPECT_TRUE(test::await(loadNexaAutoPrintKotOnAcceptSetting(QStringLiteral("r1"))));
    EXPECT_FALSE(test::await(loadNexaAutoPrintKotOnAcceptSetting(QStringLiteral("  "))));

    test::await(saveNexaAutoPrintKotOnAcceptSetting(QStringLiteral(" "), true));
    EXPECT_FALSE(prefs.contains(QStringLiteral("kobu_nexa_auto_print_kot_on_accept_ ")));

    // The file store hands booleans back as text.
    store(QStringLiteral("kobu_auto_print_kot_on_accept_r1"), QStringLiteral("true"));
    // A check for non-empty text would take this as on, so "false" must be read by its meaning.
    store(QStringLiteral("kobu_auto_print_kot_on_accept_r2"), QStringLiteral("false"));
    EXPECT_TRUE(test::await(loadAutoPrintKotOnAcceptSetting(QStringLiteral("r1"))));
    EXPECT_FALSE(test::await(loadAutoPrintKotOnAcceptSetting(QStringLiteral("r2"))));
}

} // namespace
} // namespace kobu
