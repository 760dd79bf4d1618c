/*
 * Keeps a restaurant's LAN, Wi-Fi and USB receipt-printer profiles, sets which of them is the
 * active print route, and prints test pages through them. load() copies stored preferences into
 * in-memory forms; typing changes just those, and a save, test or detection writes them back and
 * makes that profile the active route. The two save methods throw on failure, and the button, test
 * and detect methods turn the exception into a message. The work runs in coroutines, so after a
 * wait the code checks that the tool still exists and the tab still shows the same restaurant
 * before it touches fields or the screen.
 */
#include "app/features/settings/nexa_printer_work.h"

#include "app/features/settings/printer_discovery.h"
#include "app/features/settings/settings_tab_state.h"
#include "app/shared/printer/escpos_builders.h"
#include "app/shared/printer/thermal_printer_settings.h"
#include "app/shared/printer/thermal_printer_transport.h"
#include "app/shared/utils/audit_writer.h"
#include "app/shared/utils/detached.h"
#include "app/shared/utils/restaurant_action.h"
#include "app/shared/utils/typed_number.h"
#include "platform/preferences.h"
#include "platform/printing/acknowledged_send.h"
#include "platform/printing/raw_printing.h"

namespace kobu {

namespace {

const QString kPrinterTag = QStringLiteral("[Kobu Printers]");
// Has to stay equal to the default name in NexaUsbForm: detectUsbPrinter compares against it to
// tell an untouched name from a typed one, and load() falls back to it when no name is stored.
const QString kUsbPlaceholderName = QStringLiteral("Counter USB Printer");

// What differs between the LAN and the Wi-Fi profile.
struct NetworkProfileTexts {
    // Does double duty: load() builds the preference keys from it, and saving stores it as the
    // active connection mode. Changing the string would make load() miss values already stored
    // under the old one.
    const char* mode;
    const char* defaultName;
    const char* emptyHost;
    const char* saved;
    const char* saveFailed;
    const char* auditLabel;
    const char* auditSummary;
    const char* testFailed;
    const char* testSent;
    const char* testMessage;
};

// Both tables are static, so a coroutine may keep the returned reference across a co_await. They
// are filled by position and every member is a const char*, so a string placed out of order still
// compiles and shows up under the wrong message.
const NetworkProfileTexts& textsFor(NexaNetworkProfile profile)
{
    static const NetworkProfileTexts lan {"lan",
                                          "Kitchen LAN Printer",
                                          "Enter the LAN printer IP address or host.",
                                          "LAN printer profile saved.",
                                          "Could not save LAN printer profile: ",
                                          "LAN Printer",
                                          "LAN printer profile changed.",
                                          "Could not test LAN printer: ",
                                          "LAN test print sent to ",
                                          "If you can read this, LAN / Ethernet ESC/POS printing is working."};
    static const NetworkProfileTexts wifi {"wifi",
                                           "Network Printer Profile",
                                           "Enter the Wi-Fi printer IP address or host.",
                                           "Wi-Fi printer profile saved.",
                                           "Could not save Wi-Fi printer profile: ",
                                           "Wi-Fi Printer",
                                           "Wi-Fi printer profile changed.",
                                           "Could not test Wi-Fi printer: ",
                                           "Wi-Fi/network test print sent to ",
                                           "If you can read this, Wi-Fi / network ESC/POS printing is working."};
    return profile == NexaNetworkProfile::lan ? lan : wifi;
}

// The handlers catch std::exception, so the cast is what recovers a PrintError's own message; any
// other exception is read from what() as UTF-8.
QString errorText(const std::exception& error)
{
    if (const auto* print = dynamic_cast<const PrintError*>(&error))
        return print->message();
    return QString::fromUtf8(error.what());
}

// A stored value as the form shows it: a key never written gives the form's
// default, an empty stored value stays empty.
QString storedOr(const QString& restaurantId, const QString& profile, const char* field, const QString& fallback)
{
    // The restaurant id is part of the key, so each restaurant has its own profiles on this
    // device.
    const QVariant value = preferences().value(kobuNexaPrinterPrefKey(restaurantId, profile, QLatin1String(field)));
    return value.isValid() ? value.toString() : fallback;
}

} // namespace

QString normalizeNexaPaperSize(const QString& value)
{
    // Empty or unknown text such as "58mm" also becomes "80", so a paper field set through here
    // holds one of two values.
    return value.trimmed() == QLatin1String("58") ? QStringLiteral("58") : QStringLiteral("80");
}

int parsePrinterPort(const QString& text)
{
    // The bounds let the double be cast to int here and later be narrowed to quint16 for the
    // socket without losing anything: "9100" gives 9100, while "0" and "70000" throw.
    const std::optional<double> port = readTypedNumber(text, TypedNumberField::count().between(1, 65535));
    if (!port)
        throw PrintError(QStringLiteral("Enter a valid printer port. Most ESC/POS network printers use 9100."));
    return int(*port);
}

SettingsNexaPrinterWork::SettingsNexaPrinterWork(SettingsFrame& frame)
    : SettingsTool(frame)
{
    // The header gives both network forms an empty name because their defaults differ; filling
    // them here means a form has its name even before load() has finished.
    m_lan.name = QLatin1String(textsFor(NexaNetworkProfile::lan).defaultName);
    m_wifi.name = QLatin1String(textsFor(NexaNetworkProfile::wifi).defaultName);
}

NexaNetworkForm& SettingsNexaPrinterWork::form(NexaNetworkProfile profile)
{
    return profile == NexaNetworkProfile::lan ? m_lan : m_wifi;
}

const NexaNetworkForm& SettingsNexaPrinterWork::networkForm(NexaNetworkProfile profile) const
{
    return profile == NexaNetworkProfile::lan ? m_lan : m_wifi;
}

bool SettingsNexaPrinterWork::isTestingNetwork(NexaNetworkProfile profile) const
{
    return profile == NexaNetworkProfile::lan ? m_testingLan : m_testingWifi;
}

// The flag is a reference to a field of this object, so a coroutine that resumes after a wait must
// check that the tool still exists before calling this. The signal goes out even when the value
// stays the same.
void SettingsNexaPrinterWork::setFlag(bool& flag, bool value)
{
    flag = value;
    emit changed();
}

void SettingsNexaPrinterWork::setNetworkPaper(NexaNetworkProfile profile, const QString& paper)
{
    form(profile).paper = normalizeNexaPaperSize(paper);
    emit changed();
}

void SettingsNexaPrinterWork::setUsbPaper(const QString& paper)
{
    m_usb.paper = normalizeNexaPaperSize(paper);
    emit changed();
}

void SettingsNexaPrinterWork::togglePanel()
{
    setFlag(m_panelOpen, !m_panelOpen);
}

// Runs in two stages, first the route and the profiles, then the KOT switch. A failure in the
// first does not stop the second, and each one checks the restaurant again after its own wait.
QCoro::Task<> SettingsNexaPrinterWork::load()
{
    QPointer<SettingsNexaPrinterWork> self(this);
    const QString id = frame().restaurant().id;
    try {
        // The only wait of this stage comes before the first assignment. If it fails, the route
        // and the forms stay as they were; if it succeeds, they are all filled without a pause and
        // announced by one signal.
        const QString mode = co_await loadActivePrinterConnectionMode(id);
        // The tab may have moved to another restaurant meanwhile; that one's
        // own load fills the fields.
        if (!self || frame().restaurant().id != id)
            co_return;
        m_activeMode = mode;
        for (const NexaNetworkProfile profile : {NexaNetworkProfile::lan, NexaNetworkProfile::wifi}) {
            const QString kind = QLatin1String(textsFor(profile).mode);
            NexaNetworkForm& target = form(profile);
            target.name = storedOr(id, kind, "name", QLatin1String(textsFor(profile).defaultName));
            target.host = storedOr(id, kind, "host", QString());
            target.port = storedOr(id, kind, "port", QStringLiteral("9100"));
            target.paper = normalizeNexaPaperSize(storedOr(id, kind, "paper", QStringLiteral("80")));
        }
        const QString usb = QStringLiteral("usb");
        m_usb.name = storedOr(id, usb, "name", kUsbPlaceholderName);
        m_usb.paper = normalizeNexaPaperSize(storedOr(id, usb, "paper", QStringLiteral("80")));
        m_usb.device = storedOr(id, usb, "device", QString());
        m_usb.deviceName = storedOr(id, usb, "device_name", QString());
        emit changed();
    } catch (const std::exception&) {
        // The fields keep what they held.
    }
    // Checked again outside the try because an exception can also arrive after the tool has been
    // destroyed, and the catch above does not look.
    if (!self)
        co_return;
    bool kot = false;
    try {
        kot = co_await loadNexaAutoPrintKotOnAcceptSetting(id);
    } catch (const std::exception&) {
        // A setting that cannot be read counts as off, so the switch does not keep the value of
        // the restaurant shown before.
        kot = false;
    }
    if (self && frame().restaurant().id == id) {
        m_autoPrintKotOnAccept = kot;
        emit changed();
    }
}

void SettingsNexaPrinterWork::recordProfileAudit(const RestaurantSummary& restaurant, const QString& label, const QString& summary,
                                                 const QVariantMap& newData) const
{
    AuditLogDetails details;
    details.newData = newData;
    // Started detached, so the save that calls this goes on to update the route and show its
    // message without waiting for the audit entry.
    runDetached(kobuWriteAuditLog(frame().access(), QStringLiteral("settings.printer.updated"), label, QStringLiteral("printer"),
                                  restaurant, summary, details),
                kPrinterTag);
}

// Stores the form, then the route. An empty host ends the method normally, while a bad port or a
// failed write throws. With showSuccess false the audit entry and the message are left out, but
// the route still changes.
QCoro::Task<> SettingsNexaPrinterWork::saveNetworkPrinterProfile(NexaNetworkProfile profile, bool showSuccess)
{
    const RestaurantAction action(frame(), this);
    const NetworkProfileTexts& texts = textsFor(profile);
    // A copy, because the user can go on typing while the writes wait; the stored profile and the
    // audit entry then describe the same values.
    const NexaNetworkForm typed = form(profile);
    const QString host = typed.host.trimmed();
    // Callers cannot tell this early return from a completed save, which is why testNetworkPrinter
    // checks the host itself first.
    if (host.isEmpty()) {
        frame().showSnack(QLatin1String(texts.emptyHost), true);
        co_return;
    }
    const int port = parsePrinterPort(typed.port);
    const QString mode = QLatin1String(texts.mode);
    const QString restaurantId = action.id();
    // g++ 12 destroys a temporary made inside a co_await expression twice, so
    // every argument is named first.
    const NexaNetworkPrinterProfile profileToSave {typed.name.trimmed(), host, port, typed.paper};
    // The profile goes first: if this write throws, the route is not switched to a profile that
    // was never stored.
    co_await saveNexaNetworkPrinterProfile(restaurantId, mode, profileToSave);
    co_await saveActivePrinterConnectionMode(restaurantId, mode);
    if (!action.alive())
        co_return;
    // Comes before the current() check on purpose: the profile has been stored even if the tab has
    // moved on, so the change is still recorded, under the restaurant the action was started for.
    if (showSuccess) {
        recordProfileAudit(action.restaurant(), QLatin1String(texts.auditLabel), QLatin1String(texts.auditSummary),
                           {{QStringLiteral("name"), typed.name.trimmed()},
                            {QStringLiteral("host"), host},
                            {QStringLiteral("port"), port},
                            {QStringLiteral("paper_size"), typed.paper}});
    }
    // From here on the tool's own fields and the screen are touched, and after a move to another
    // restaurant those belong to that one.
    if (!action.current())
        co_return;
    m_activeMode = mode;
    emit changed();
    if (!showSuccess)
        co_return;
    frame().showSnack(QLatin1String(texts.saved));
}

// Follows the same order as the network save: profile, route, audit entry, then the visible state.
// There is no check for an empty device, so a USB profile can be saved before detection has found
// a printer.
QCoro::Task<> SettingsNexaPrinterWork::saveUsbPrinterProfile(bool showSuccess)
{
    const RestaurantAction action(frame(), this);
    const NexaUsbForm typed = m_usb;
    const QString restaurantId = action.id();
    const NexaUsbPrinterProfile profileToSave {typed.name, typed.paper, typed.device, typed.deviceName};
    co_await saveNexaUsbPrinterProfile(restaurantId, profileToSave);
    const QString usbMode = QStringLiteral("usb");
    co_await saveActivePrinterConnectionMode(restaurantId, usbMode);
    if (!action.alive())
        co_return;
    if (showSuccess) {
        recordProfileAudit(action.restaurant(), QStringLiteral("USB Printer"), QStringLiteral("USB printer profile changed."),
                           {{QStringLiteral("name"), typed.name.trimmed()},
                            {QStringLiteral("device"), typed.device.trimmed()},
                            {QStringLiteral("device_name"), typed.deviceName.trimmed()},
                            {QStringLiteral("paper_size"), typed.paper}});
    }
    if (!action.current())
        co_return;
    m_activeMode = QStringLiteral("usb");
    emit changed();
    if (!showSuccess)
        co_return;
    frame().showSnack(QStringLiteral("USB printer profile saved."));
}

QCoro::Task<> SettingsNexaPrinterWork::saveNetworkPrinterProfileFromButton(NexaNetworkProfile profile)
{
    const RestaurantAction action(frame(), this);
    try {
        // The default showSuccess makes this the audited save with a message. A failure is shown
        // only while the tab is still on the restaurant whose button was pressed.
        co_await saveNetworkPrinterProfile(profile);
    } catch (const std::exception& error) {
        if (action.current())
            frame().showSnack(QLatin1String(textsFor(profile).saveFailed) + errorText(error), true);
    }
}

QCoro::Task<> SettingsNexaPrinterWork::saveUsbPrinterProfileFromButton()
{
    const RestaurantAction action(frame(), this);
    try {
        co_await saveUsbPrinterProfile();
    } catch (const std::exception& error) {
        if (action.current())
            frame().showSnack(QStringLiteral("Could not save USB printer profile: ") + errorText(error), true);
    }
}

// Changes the route alone and leaves the stored profiles untouched. The mode is taken by value so
// that the coroutine owns its text across the wait.
QCoro::Task<> SettingsNexaPrinterWork::setActivePrinterConnectionMode(QString mode)
{
    const RestaurantAction action(frame(), this);
    const QString normalized = kobuNormalizePrinterConnectionMode(mode);
    try {
        const QString restaurantId = action.id();
        co_await saveActivePrinterConnectionMode(restaurantId, normalized);
    } catch (const std::exception&) {
        // The chips keep showing the route in use.
        co_return;
    }
    if (!action.current())
        co_return;
    // Set only after the write succeeded, so a failed change needs no rollback, unlike the KOT
    // switch, which changes first.
    m_activeMode = normalized;
    emit changed();
    frame().showSnack(QStringLiteral("Active printer mode set to ") + kobuPrinterConnectionModeLabel(normalized) +
                      QLatin1Char('.'));
}

QString SettingsNexaPrinterWork::testPageTitle() const
{
    // A branding name made of blanks counts as unset and gives way to the restaurant's own name.
    const QString branded = frame().values().branding.restaurantName.trimmed();
    return branded.isEmpty() ? frame().restaurant().name : branded;
}

// The texts are passed by value because the coroutine still needs them after its waits. A
// TcpSendError leaves as a PrintError with readable text; other exceptions pass through to
// testNetworkPrinter unchanged.
QCoro::Task<> SettingsNexaPrinterWork::sendNetworkPrinterTest(QString title, QString host, QString profileName, QString paperSize,
                                                              int port, QString message)
{
    // A blank profile name is replaced by the host, so the profile handed to the test page always
    // has a label. With host "kitchen" and port 9100 its address reads "kitchen:9100".
    const QString name = profileName.trimmed().isEmpty() ? host : profileName.trimmed();
    const ThermalPrinterSettings profile {name, host + QLatin1Char(':') + QString::number(port), paperSize};
    const QByteArray bytes = co_await buildThermalPrinterTestBytes(title, profile, message);
    try {
        // Printed only once the printer acknowledged every byte and kept
        // them; one that accepts and never reads fails at the write limit.
        const NetworkPrintTimeouts limits;
        // The write limit is worked out from the size of the page, while the connect limit is
        // fixed at 5000 ms.
        co_await sendAcknowledged(host, quint16(port), bytes, kTestConnectTimeoutMs, limits.writeMsFor(bytes.size()),
                                  limits.graceMs);
    } catch (const TcpSendError& error) {
        // A dropped job gets its own message, since the advice below about address, port and power
        // is meant for a printer that could not be reached.
        if (error.kind() == TcpSendError::Kind::Dropped)
            throw PrintError(networkPrinterDroppedJobMessage());
        throw PrintError(QStringLiteral("Could not reach %1:%2. Check printer IP, port, Wi-Fi/LAN, and power. %3")
                             .arg(host)
                             .arg(port)
                             .arg(error.reason()));
    }
}

// Saves before it prints, so a failed test page still leaves the profile stored and active. Each
// way out clears the testing flag as long as the tool exists.
QCoro::Task<> SettingsNexaPrinterWork::testNetworkPrinter(NexaNetworkProfile profile)
{
    // This reference points into the tool, so after a wait it may be used only once self is known
    // to be alive. LAN and Wi-Fi have separate flags, so one can be tested while the other is
    // running.
    bool& testing = profile == NexaNetworkProfile::lan ? m_testingLan : m_testingWifi;
    if (testing)
        co_return;
    QPointer<SettingsNexaPrinterWork> self(this);
    const RestaurantAction action(frame(), this);
    const QString title = testPageTitle();
    const NetworkProfileTexts& texts = textsFor(profile);
    setFlag(testing, true);
    const NexaNetworkForm typed = form(profile);
    const QString host = typed.host.trimmed();
    // Has to be caught here: the save below reports an empty host but returns normally, and the
    // test would carry on and try to print to no host.
    if (host.isEmpty()) {
        frame().showSnack(QLatin1String(texts.emptyHost), true);
        setFlag(testing, false);
        co_return;
    }
    try {
        // Parsed before the save so that a bad port throws with nothing written yet; the same
        // number is then used for the connection.
        const int port = parsePrinterPort(typed.port);
        co_await saveNetworkPrinterProfile(profile, false);
        // If the tab has moved on during the save, no page is printed.
        if (!action.current()) {
            if (self)
                setFlag(testing, false);
            co_return;
        }
        const QString message = QLatin1String(texts.testMessage);
        co_await sendNetworkPrinterTest(title, host, typed.name, typed.paper, port, message);
        if (action.current())
            frame().showSnack(QLatin1String(texts.testSent) + host + QLatin1Char(':') + QString::number(port) + QLatin1Char('.'));
    } catch (const std::exception& error) {
        if (action.current())
            frame().showSnack(QLatin1String(texts.testFailed) + errorText(error), true);
    }
    // Depends on the tool and not on the restaurant: the flag belongs to the tool and load() does
    // not reset it, so leaving it set would block later tests.
    if (self)
        setFlag(testing, false);
}

// Same course as the network test, but the page goes to an installed Windows printer, and a
// refusal comes back as false instead of as an exception.
QCoro::Task<> SettingsNexaPrinterWork::testUsbPrinter()
{
    if (m_testingUsb)
        co_return;
    QPointer<SettingsNexaPrinterWork> self(this);
    const RestaurantAction action(frame(), this);
    const QString title = testPageTitle();
    const NexaUsbForm typed = m_usb;
    setFlag(m_testingUsb, true);
    try {
        co_await saveUsbPrinterProfile(false);
        if (!action.current()) {
            if (self)
                setFlag(m_testingUsb, false);
            co_return;
        }
        const QString name = typed.name.trimmed().isEmpty() ? QStringLiteral("USB ESC/POS Printer") : typed.name.trimmed();
        // The device name wins and the device is the fallback; detection sets both to the same
        // text. The result takes the place that "host:port" has in a network profile.
        const QString printer = typed.deviceName.trimmed().isEmpty() ? typed.device.trimmed() : typed.deviceName.trimmed();
        const ThermalPrinterSettings profile {name, printer, typed.paper};
        const QString message = QStringLiteral("If you can read this, Windows USB ESC/POS printing is working.");
        const QByteArray bytes = co_await buildThermalPrinterTestBytes(title, profile, message);
        const bool sent = co_await sendBytesToConfiguredWindowsUsbPrinter(bytes, profile);
        // Thrown inside the try so that a refusal takes the same path as other failures, both to
        // the message and to the clearing of the flag.
        if (!sent)
            throw PrintError(QStringLiteral("USB printer rejected the test print."));
        if (action.current())
            frame().showSnack(QStringLiteral("USB test print sent."));
    } catch (const std::exception& error) {
        if (action.current())
            frame().showSnack(QStringLiteral("Could not test USB printer: ") + errorText(error), true);
    }
    if (self)
        setFlag(m_testingUsb, false);
}

QCoro::Task<> SettingsNexaPrinterWork::detectUsbPrinter()
{
    if (m_detectingUsb)
        co_return;
    QPointer<SettingsNexaPrinterWork> self(this);
    const RestaurantAction action(frame(), this);
    setFlag(m_detectingUsb, true);
    try {
        const QStringList installed = co_await rawPrinting().installedPrinters();
        // No suitable printer among the installed ones is treated as a failure: it throws before
        // the form is touched, so an earlier device stays in place.
        const std::optional<QString> detected = bestReceiptPrinterName(installed);
        if (!detected)
            throw PrintError(QStringLiteral(
                "No installed Windows receipt printer was found. Install the printer driver, then try Detect USB again."));
        // A listing that ends after the tab moved to another restaurant
        // must not become that restaurant's printer.
        if (!action.current()) {
            if (self)
                setFlag(m_detectingUsb, false);
            co_return;
        }
        // The fields must be filled before the save, which takes its values from m_usb. If that
        // save fails, the form keeps the detected printer although it was not stored.
        m_usb.device = *detected;
        m_usb.deviceName = *detected;
        const QString typedName = m_usb.name.trimmed();
        // Only a blank or placeholder name is replaced: "Counter USB Printer" becomes the detected
        // name, while a typed "Bar" stays.
        if (typedName.isEmpty() || typedName == kUsbPlaceholderName)
            m_usb.name = *detected;
        emit changed();
        co_await saveUsbPrinterProfile(false);
        if (action.current())
            frame().showSnack(QStringLiteral("Windows USB printer detected: ") + *detected + QLatin1Char('.'));
    } catch (const std::exception& error) {
        if (action.current())
            frame().showSnack(QStringLiteral("Could not detect USB printer: ") + errorText(error), true);
    }
    if (self)
        setFlag(m_detectingUsb, false);
}

// Flips the switch at once and writes afterwards, so the screen answers without waiting for the
// store.
QCoro::Task<> SettingsNexaPrinterWork::setNexaAutoPrintKotOnAccept(bool value)
{
    const RestaurantAction action(frame(), this);
    const bool previous = m_autoPrintKotOnAccept;
    setFlag(m_autoPrintKotOnAccept, value);
    try {
        const QString restaurantId = action.id();
        co_await saveNexaAutoPrintKotOnAcceptSetting(restaurantId, value);
        if (action.current())
            frame().showSnack(value ? QStringLiteral("Nexa Auto Print KOT on Accept enabled on this computer.")
                                    : QStringLiteral("Nexa Auto Print KOT on Accept disabled on this computer."));
    } catch (const std::exception& error) {
        // The old value is put back only while the same restaurant is shown; after a move the
        // field may already hold the other restaurant's setting, which previous would overwrite.
        if (!action.current())
            co_return;
        setFlag(m_autoPrintKotOnAccept, previous);
        frame().showSnack(QStringLiteral("Could not save Nexa Auto Print KOT setting: ") + errorText(error), true);
    }
}

// Describes the tool to the settings frame: two desktop tool pages, the page that holds its card,
// and the function that builds it.
SettingsToolDescriptor nexaPrinterToolDescriptor()
{
    SettingsToolDescriptor tool;
    tool.name = QStringLiteral("printers");
    const QString title = QStringLiteral("Nexa Printer Connections");
    tool.views = {
        settingsDesktopToolPage(QStringLiteral("settingsNexaPrintersTool"), title,
                                QStringLiteral("Set up LAN/Ethernet, USB/OTG, and Wi-Fi/network ESC/POS printer profiles.")),
        settingsDesktopToolPage(QStringLiteral("settingsThermalPrinterTool"), title,
                                QStringLiteral("Windows uses USB or network ESC/POS printer profiles. Bluetooth thermal "
                                               "printing is available on Android only.")),
        // The page framing this tool's card; its desktop tool page returns there.
        settingsPage(QStringLiteral("printers"), SettingsFrame::kMainView),
    };
    // The card depends on the user's access to "printers" for the frame's restaurant, the same
    // string as the tool's name.
    tool.cards = {{8, settings_card::printers, [](const SettingsFrame& frame) {
                       return frame.access().canAccessSettingsTool(frame.restaurant(), QStringLiteral("printers"));
                   }}};
    tool.create = [](SettingsFrame& frame) -> SettingsTool* { return new SettingsNexaPrinterWork(frame); };
    return tool;
}

} // namespace kobu
