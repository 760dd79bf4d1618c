/*
 * Keeps each restaurant's printer choice and printer profiles in the device preferences and turns
 * them into the route a print job takes. A restaurant id leads to a connection mode, the mode to a
 * USB or network profile, and the two together to a route that picks the transport. Loaders and
 * savers meet through the key functions here, so both sides must build keys with them. Beside the
 * stored profiles there is one process-wide notifier holding the profile in use; a print job swaps
 * its own profile in before the document is built and swaps the earlier one back at the end.
 */
#include "app/shared/printer/thermal_printer_settings.h"

#include "app/shared/printer/thermal_printer_transport.h"
#include "app/shared/utils/row_values.h"
#include "platform/preferences.h"
#include "platform/printing/print_error.h"

namespace kobu {

namespace {

// A USB profile carrying this name counts as having no printer chosen, so the loader below gives
// none rather than a job for a printer of that name.
const QString usbPlaceholderName = QStringLiteral("Counter USB Printer");

// A missing key and a blank value both come back as an empty string, so callers need a single
// isEmpty() test. Where the two must differ, as for the network name and port, the loader reads
// the QVariant itself.
QString storedText(const QString& key)
{
    const QVariant value = preferences().value(key);
    return value.isValid() ? value.toString().trimmed() : QString();
}

// A missing key reads as false. Of stored texts, "true" in any letter case is the one that gives
// true; the text "1" gives false.
bool storedBool(const QString& key)
{
    const QVariant value = preferences().value(key);
    if (!value.isValid())
        return false;
    // A file store gives booleans back as the texts "true" and "false".
    if (value.typeId() == QMetaType::QString)
        return value.toString().trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    return value.toBool();
}

} // namespace

// Keeps the name, replaces the address, and normalises the paper size on the way, so the copy can
// differ from the source in that field too.
ThermalPrinterSettings ThermalPrinterSettings::copyWith(const QString& newAddress) const
{
    return {name, newAddress, normalizeThermalPaperSize(paperSize)};
}

// The comparison is exact and does not normalise first: "58" gives "58mm", and any other text, an
// empty one included, gives "80mm".
QString ThermalPrinterSettings::paperSizeLabel() const
{
    return paperSize == QLatin1String("58") ? QStringLiteral("58mm") : QStringLiteral("80mm");
}

void ThermalPrinterSettingsNotifier::setValue(const ThermalPrinterSettings& value)
{
    // Setting an equal profile emits nothing, so an override with the profile already in use
    // causes no refresh in listeners.
    if (m_value == value)
        return;
    // Assigned before the signal, so a slot that calls value() from changed() sees the new
    // profile.
    m_value = value;
    emit changed();
}

// Created on the first call and shared from then on; document builders and print jobs have to go
// through this function to see the same profile.
ThermalPrinterSettingsNotifier& thermalPrinterSettingsNotifier()
{
    static ThermalPrinterSettingsNotifier notifier;
    return notifier;
}

// The earlier value is copied in the initialiser list, before the body replaces it; the other way
// round the destructor would restore the job's own profile.
ThermalPrinterSettingsOverride::ThermalPrinterSettingsOverride(const ThermalPrinterSettings& settings)
    : m_previous(thermalPrinterSettingsNotifier().value())
{
    thermalPrinterSettingsNotifier().setValue(settings);
}

// Runs on normal return and while an exception unwinds. Nested overrides unwind in turn, since
// each one holds the value it found.
ThermalPrinterSettingsOverride::~ThermalPrinterSettingsOverride() { thermalPrinterSettingsNotifier().setValue(m_previous); }

QString KobuThermalPrinterRoute::label() const { return kobuPrinterConnectionModeLabel(mode); }

// Reads into a local first and publishes once at the end, so listeners get at most one change and
// no half-filled profile. There is no co_await inside, so the work is done in one go.
QCoro::Task<> loadSavedThermalPrinterSettings()
{
    ThermalPrinterSettings loaded;
    try {
        const Preferences& store = preferences();
        loaded.name = store.value(QStringLiteral("kobu_thermal_printer_name")).toString();
        loaded.address = store.value(QStringLiteral("kobu_thermal_printer_address")).toString();
        loaded.paperSize = normalizeThermalPaperSize(store.value(QStringLiteral("kobu_thermal_printer_paper_size")));
    } catch (...) {
        // Drops whatever was read before the failure, so a name without its address is not
        // published; the default profile has empty texts and paper "80".
        loaded = ThermalPrinterSettings();
    }
    thermalPrinterSettingsNotifier().setValue(loaded);
    co_return;
}

// Gives one of "lan", "wifi" and "usb", with "usb" for a missing or unknown value. For example "
// WiFi " becomes "wifi" and "bluetooth" becomes "usb".
QString kobuNormalizePrinterConnectionMode(const QVariant& value)
{
    const QString mode = value.isValid() ? value.toString().trimmed().toLower() : QString();
    if (mode == QLatin1String("lan") || mode == QLatin1String("wifi"))
        return mode;
    return QStringLiteral("usb");
}

// Normalises first, so raw stored text may be passed; an unknown mode gets the USB label, in step
// with the mode it would be printed through.
QString kobuPrinterConnectionModeLabel(const QString& mode)
{
    const QString normalized = kobuNormalizePrinterConnectionMode(mode);
    if (normalized == QLatin1String("lan"))
        return QStringLiteral("LAN / Ethernet");
    if (normalized == QLatin1String("wifi"))
        return QStringLiteral("Wi-Fi / Network");
    return QStringLiteral("Windows USB");
}

QString kobuActivePrinterModePrefKey(const QString& restaurantId)
{
    return QStringLiteral("kobu_active_printer_mode_") + restaurantId.trimmed();
}

QString kobuNexaPrinterPrefPrefixForRestaurant(const QString& restaurantId)
{
    return QStringLiteral("kobu_nexa_printer_") + restaurantId.trimmed();
}

// The id is trimmed by the prefix function, while profile and field go in as given and must match
// exactly. Id " r1 " with "lan" and "host" gives "kobu_nexa_printer_r1_lan_host".
QString kobuNexaPrinterPrefKey(const QString& restaurantId, const QString& profile, const QString& field)
{
    return kobuNexaPrinterPrefPrefixForRestaurant(restaurantId) + QLatin1Char('_') + profile + QLatin1Char('_') + field;
}

// Ids are trimmed here as in every other key, so a write and the read of
// the same restaurant always meet.
QString autoPrintKotOnAcceptPrefKey(const QString& restaurantId)
{
    return QStringLiteral("kobu_auto_print_kot_on_accept_") + restaurantId.trimmed();
}

QString nexaAutoPrintKotOnAcceptPrefKey(const QString& restaurantId)
{
    return QStringLiteral("kobu_nexa_auto_print_kot_on_accept_") + restaurantId.trimmed();
}

QCoro::Task<QString> loadActivePrinterConnectionMode(QString restaurantId)
{
    // Without this test a blank id would read the bare key prefix, one entry shared by all callers
    // that have no restaurant.
    if (restaurantId.trimmed().isEmpty())
        co_return QStringLiteral("usb");
    co_return kobuNormalizePrinterConnectionMode(preferences().value(kobuActivePrinterModePrefKey(restaurantId)));
}

// A blank id is ignored here without an error, unlike the profile savers below, which throw. The
// mode is normalised before it is written, so the store receives "lan", "wifi" or "usb".
QCoro::Task<> saveActivePrinterConnectionMode(QString restaurantId, QString mode)
{
    if (restaurantId.trimmed().isEmpty())
        co_return;
    preferences().setValue(kobuActivePrinterModePrefKey(restaurantId), kobuNormalizePrinterConnectionMode(mode));
}

// Looks for the printer in three fields, the first filled one winning: device_name, then device,
// then name. With device_name blank and device "Till 1", the job goes to "Till 1". None when all
// three are blank or the winner is the placeholder.
QCoro::Task<std::optional<ThermalPrinterSettings>> loadUsbThermalPrinterSettingsForRestaurant(QString restaurantId)
{
    if (restaurantId.trimmed().isEmpty())
        co_return std::nullopt;
    // The captured reference points at the coroutine's own by-value parameter, which lives as long
    // as the coroutine does.
    const auto key = [&restaurantId](const char* field) {
        return kobuNexaPrinterPrefKey(restaurantId, QStringLiteral("usb"), QLatin1String(field));
    };
    const QString deviceName = storedText(key("device_name"));
    const QString device = storedText(key("device"));
    const QString profileName = storedText(key("name"));

    QString printer = deviceName;
    if (printer.isEmpty())
        printer = device;
    if (printer.isEmpty())
        printer = profileName;
    if (printer.isEmpty() || printer == usbPlaceholderName)
        co_return std::nullopt;

    // The user's profile name is for display; when it is blank or the placeholder, the printer
    // name stands in, so the name shown is not empty.
    const QString displayName = (profileName.isEmpty() || profileName == usbPlaceholderName) ? printer : profileName;
    co_return ThermalPrinterSettings {displayName, printer,
                                      normalizeThermalPaperSize(preferences().value(key("paper")))};
}

// Any mode other than "lan" reads the "wifi" profile, "usb" included, so callers must deal with
// USB before they come here.
QCoro::Task<std::optional<ThermalPrinterSettings>> loadNetworkThermalPrinterSettingsForRestaurant(QString restaurantId, QString mode)
{
    if (restaurantId.trimmed().isEmpty())
        co_return std::nullopt;
    const bool lan = kobuNormalizePrinterConnectionMode(mode) == QLatin1String("lan");
    const QString kind = lan ? QStringLiteral("lan") : QStringLiteral("wifi");
    const auto key = [&restaurantId, &kind](const char* field) {
        return kobuNexaPrinterPrefKey(restaurantId, kind, QLatin1String(field));
    };
    const Preferences& store = preferences();

    // A name that was not stored gets a default label, while one stored as blank falls through to
    // the host further down.
    const QVariant storedName = store.value(key("name"));
    const QString name = storedName.isValid() ? storedName.toString().trimmed()
                                              : (lan ? QStringLiteral("LAN Printer") : QStringLiteral("Wi-Fi Printer"));
    const QString host = storedText(key("host"));
    // The default port applies to a missing key alone. A port stored as blank fails toInt() and
    // makes the whole profile unusable.
    const QVariant storedPort = store.value(key("port"));
    const QString portText = storedPort.isValid() ? storedPort.toString().trimmed() : QStringLiteral("9100");
    bool ok = false;
    const int port = portText.toInt(&ok);
    if (host.isEmpty() || !ok || port < 1 || port > 65535)
        co_return std::nullopt;

    // The port is written from the parsed number, so host "kitchen" and port "09100" give
    // "kitchen:9100", the form the network transport splits again at its last colon.
    co_return ThermalPrinterSettings {name.isEmpty() ? host : name, host + QLatin1Char(':') + QString::number(port),
                                      normalizeThermalPaperSize(store.value(key("paper")))};
}

// The mode decides which profile is read, and there is no fallback to another mode: a saved USB
// profile does not help while "lan" is active. The error text names the mode whose profile is
// wanting.
QCoro::Task<KobuThermalPrinterRoute> loadActiveThermalPrinterRouteForRestaurant(QString restaurantId)
{
    const QString mode = co_await loadActivePrinterConnectionMode(restaurantId);
    if (mode == QLatin1String("usb")) {
        const auto profile = co_await loadUsbThermalPrinterSettingsForRestaurant(restaurantId);
        if (!profile)
            throw PrintError(QStringLiteral("No USB printer profile is saved. Open Settings > Nexa Printer Connections, "
                                            "detect/select USB, then save the USB profile."));
        co_return KobuThermalPrinterRoute {mode, *profile};
    }
    const auto profile = co_await loadNetworkThermalPrinterSettingsForRestaurant(restaurantId, mode);
    if (!profile)
        throw PrintError(QStringLiteral("No ") + kobuPrinterConnectionModeLabel(mode) +
                         QStringLiteral(" printer profile is saved. Open Settings > Nexa Printer Connections, enter the "
                                        "printer IP/port, then save the profile."));
    co_return KobuThermalPrinterRoute {mode, *profile};
}

// Tries the full route lookup and turns PrintError into false; other exceptions pass through. The
// lookup reads preferences and does not contact the printer, so true does not mean that it
// answers.
QCoro::Task<bool> hasActiveThermalPrinterRouteForRestaurant(QString restaurantId)
{
    try {
        co_await loadActiveThermalPrinterRouteForRestaurant(std::move(restaurantId));
    } catch (const PrintError&) {
        co_return false;
    }
    co_return true;
}

// Works from the stored route and not from the notifier, so it can be called without an override
// in place.
QCoro::Task<bool> sendBytesToConfiguredThermalPrinter(QByteArray bytes, QString restaurantId)
{
    const KobuThermalPrinterRoute route = co_await loadActiveThermalPrinterRouteForRestaurant(restaurantId);
    if (route.mode == QLatin1String("usb"))
        co_return co_await sendBytesToConfiguredWindowsUsbPrinter(bytes, route.settings);
    co_return co_await sendBytesToNetworkThermalPrinter(bytes, route.settings);
}

namespace {

void requireRestaurantForProfile(const QString& restaurantId)
{
    // Saving under an empty id would report a profile no print ever finds.
    if (restaurantId.trimmed().isEmpty())
        throw PrintError(QStringLiteral("No restaurant is selected."));
}

} // namespace

// Writes the four fields the network loader reads. The port is stored unchecked, and one outside 1
// to 65535 makes that loader give none. The active mode is left alone and has its own saver.
QCoro::Task<> saveNexaNetworkPrinterProfile(QString restaurantId, QString mode, NexaNetworkPrinterProfile profile)
{
    requireRestaurantForProfile(restaurantId);
    const QString kind = kobuNormalizePrinterConnectionMode(mode) == QLatin1String("lan") ? QStringLiteral("lan")
                                                                                           : QStringLiteral("wifi");
    Preferences& store = preferences();
    store.setValue(kobuNexaPrinterPrefKey(restaurantId, kind, QStringLiteral("name")), profile.name.trimmed());
    store.setValue(kobuNexaPrinterPrefKey(restaurantId, kind, QStringLiteral("host")), profile.host.trimmed());
    store.setValue(kobuNexaPrinterPrefKey(restaurantId, kind, QStringLiteral("port")), QString::number(profile.port));
    store.setValue(kobuNexaPrinterPrefKey(restaurantId, kind, QStringLiteral("paper")),
                   normalizeThermalPaperSize(profile.paperSize));
    co_return;
}

// Device and device name may both be blank: the loader then takes the profile name as the printer
// name.
QCoro::Task<> saveNexaUsbPrinterProfile(QString restaurantId, NexaUsbPrinterProfile profile)
{
    requireRestaurantForProfile(restaurantId);
    const QString usb = QStringLiteral("usb");
    Preferences& store = preferences();
    store.setValue(kobuNexaPrinterPrefKey(restaurantId, usb, QStringLiteral("name")), profile.name.trimmed());
    store.setValue(kobuNexaPrinterPrefKey(restaurantId, usb, QStringLiteral("paper")),
                   normalizeThermalPaperSize(profile.paperSize));
    store.setValue(kobuNexaPrinterPrefKey(restaurantId, usb, QStringLiteral("device")), profile.device.trimmed());
    store.setValue(kobuNexaPrinterPrefKey(restaurantId, usb, QStringLiteral("device_name")), profile.deviceName.trimmed());
    co_return;
}

// Off when nothing is stored or no restaurant is given. This flag and the Nexa one have separate
// keys, so setting one does not change the other.
QCoro::Task<bool> loadAutoPrintKotOnAcceptSetting(QString restaurantId)
{
    if (restaurantId.trimmed().isEmpty())
        co_return false;
    co_return storedBool(autoPrintKotOnAcceptPrefKey(restaurantId));
}

QCoro::Task<bool> loadNexaAutoPrintKotOnAcceptSetting(QString restaurantId)
{
    if (restaurantId.trimmed().isEmpty())
        co_return false;
    co_return storedBool(nexaAutoPrintKotOnAcceptPrefKey(restaurantId));
}

QCoro::Task<> saveNexaAutoPrintKotOnAcceptSetting(QString restaurantId, bool value)
{
    if (restaurantId.trimmed().isEmpty())
        co_return;
    preferences().setValue(nexaAutoPrintKotOnAcceptPrefKey(restaurantId), value);
}

QCoro::Task<KobuThermalPrinterRoute> printThroughActiveThermalPrinterRoute(QString restaurantId,
                                                                          std::function<QCoro::Task<QByteArray>()> buildDocument)
{
    // Resolved before the document is built, so a restaurant without a usable profile fails before
    // any building work.
    const KobuThermalPrinterRoute route = co_await loadActiveThermalPrinterRouteForRestaurant(restaurantId);
    // A named local, so it lives across both awaits below; an unnamed temporary would restore the
    // earlier profile at the end of this statement, before the builder runs.
    ThermalPrinterSettingsOverride inUse(route.settings);
    const QByteArray bytes = co_await buildDocument();
    const bool sent = co_await sendBytesToConfiguredThermalPrinter(bytes, restaurantId);
    // Turns a false result into an exception, so a caller that receives a route knows the
    // transport reported success.
    if (!sent)
        throw PrintError(QStringLiteral("Printer rejected the print command."));
    co_return route;
}

} // namespace kobu
