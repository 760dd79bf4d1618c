#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <functional>

namespace kobu {

// One receipt-printer profile. For a network printer the address is
// "host:port"; for a USB printer it is the installed printer's name.
struct ThermalPrinterSettings {
    QString name;
    QString address;
    QString paperSize = QStringLiteral("80");

    ThermalPrinterSettings copyWith(const QString& newAddress) const;
    QString paperSizeLabel() const;

    bool operator==(const ThermalPrinterSettings&) const = default;
};

// The profile of the printer in use, for the whole process; document
// builders read the paper size from it.
class ThermalPrinterSettingsNotifier : public QObject {
    Q_OBJECT
public:
    const ThermalPrinterSettings& value() const { return m_value; }
    void setValue(const ThermalPrinterSettings& value);

signals:
    void changed();

private:
    ThermalPrinterSettings m_value;
};

ThermalPrinterSettingsNotifier& thermalPrinterSettingsNotifier();

// Puts a profile into the notifier for one print job and gives the earlier
// value back when the job ends, however it ends.
class ThermalPrinterSettingsOverride {
public:
    explicit ThermalPrinterSettingsOverride(const ThermalPrinterSettings& settings);
    ~ThermalPrinterSettingsOverride();
    ThermalPrinterSettingsOverride(const ThermalPrinterSettingsOverride&) = delete;
    ThermalPrinterSettingsOverride& operator=(const ThermalPrinterSettingsOverride&) = delete;

private:
    ThermalPrinterSettings m_previous;
};

struct KobuThermalPrinterRoute {
    QString mode;
    ThermalPrinterSettings settings;
    QString label() const;
};

// Fills the notifier from the older single-printer keys; run once at start-up.
QCoro::Task<> loadSavedThermalPrinterSettings();

QString kobuNormalizePrinterConnectionMode(const QVariant& value);
QString kobuPrinterConnectionModeLabel(const QString& mode);
QString kobuActivePrinterModePrefKey(const QString& restaurantId);
QString kobuNexaPrinterPrefPrefixForRestaurant(const QString& restaurantId);
// One field of one of a restaurant's printer profiles on this device: the
// prefix, "_", the profile ("lan", "usb", "wifi"), "_" and the field
// ("name", "host", "port", "paper", "device", "device_name"). The route
// loaders read these keys and the printer settings write them.
QString kobuNexaPrinterPrefKey(const QString& restaurantId, const QString& profile, const QString& field);
QString autoPrintKotOnAcceptPrefKey(const QString& restaurantId);
QString nexaAutoPrintKotOnAcceptPrefKey(const QString& restaurantId);

QCoro::Task<QString> loadActivePrinterConnectionMode(QString restaurantId);
QCoro::Task<> saveActivePrinterConnectionMode(QString restaurantId, QString mode);
QCoro::Task<std::optional<ThermalPrinterSettings>> loadUsbThermalPrinterSettingsForRestaurant(QString restaurantId);
QCoro::Task<std::optional<ThermalPrinterSettings>> loadNetworkThermalPrinterSettingsForRestaurant(QString restaurantId, QString mode);
// Throws PrintError when the active mode has no usable profile.
QCoro::Task<KobuThermalPrinterRoute> loadActiveThermalPrinterRouteForRestaurant(QString restaurantId);
// Whether this computer has a usable profile on the restaurant's active route.
QCoro::Task<bool> hasActiveThermalPrinterRouteForRestaurant(QString restaurantId);
// Sends finished bytes along the restaurant's active route; true or throws.
QCoro::Task<bool> sendBytesToConfiguredThermalPrinter(QByteArray bytes, QString restaurantId);

// A network profile as the printer settings save it: host and port checked
// by the caller. Throws PrintError for an empty restaurant id.
struct NexaNetworkPrinterProfile {
    QString name;
    QString host;
    int port = 9100;
    QString paperSize = QStringLiteral("80");
};
QCoro::Task<> saveNexaNetworkPrinterProfile(QString restaurantId, QString mode, NexaNetworkPrinterProfile profile);

struct NexaUsbPrinterProfile {
    QString name;
    QString paperSize = QStringLiteral("80");
    QString device;
    QString deviceName;
};
QCoro::Task<> saveNexaUsbPrinterProfile(QString restaurantId, NexaUsbPrinterProfile profile);

QCoro::Task<bool> loadAutoPrintKotOnAcceptSetting(QString restaurantId);
QCoro::Task<bool> loadNexaAutoPrintKotOnAcceptSetting(QString restaurantId);
QCoro::Task<> saveNexaAutoPrintKotOnAcceptSetting(QString restaurantId, bool value);

// One print job on the active route: the route's profile sits in the
// notifier while the document is built and sent, and the earlier value
// returns afterwards, also on failure. Gives the route the job went through.
QCoro::Task<KobuThermalPrinterRoute> printThroughActiveThermalPrinterRoute(QString restaurantId,
                                                                          std::function<QCoro::Task<QByteArray>()> buildDocument);

} // namespace kobu
