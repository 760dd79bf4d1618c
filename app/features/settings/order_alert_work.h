#pragma once

#include "app/shared/app/settings_tool.h"

#include <QStringList>

#include <optional>

namespace kobu {

enum class OrderAlertNotificationStatus { authorized, denied, notDetermined, provisional };

// What a device reports about receiving order alerts while the application
// is closed; unset where it cannot tell.
struct OrderAlertStatus {
    OrderAlertNotificationStatus notification = OrderAlertNotificationStatus::notDetermined;
    bool deviceReady = false;
    std::optional<bool> batteryUnrestricted;
    std::optional<bool> backgroundData;
    std::optional<bool> unrestrictedData;
    std::optional<bool> nearbyDevices;
    std::optional<bool> idleAppRestrictionsOff;
    std::optional<bool> autoStartAllowed;
    QString nearbyStatusLabel = QStringLiteral("Manual check required");
    QString idleAppStatusLabel = QStringLiteral("Manual check required");
    QString autoStartStatusLabel = QStringLiteral("Phone-specific setting");
};

// The phone settings behind order alerts. This platform has neither a
// push-messaging service nor the device-settings pages: reading fails and
// the pages are not there.
class OrderAlertDevice {
public:
    virtual ~OrderAlertDevice() = default;
    // Throws when the push-messaging service is not there.
    virtual QCoro::Task<OrderAlertStatus> readStatus() = 0;
    virtual QCoro::Task<> requestNotificationPermission() = 0;
    virtual QCoro::Task<> requestPermissions(QStringList permissions) = 0;
    // A device-settings page by method name: its answer, or nullopt when
    // nothing on this platform answers (not a failure). Other failures throw.
    virtual QCoro::Task<std::optional<bool>> openDeviceSettings(QString method) = 0;
    // The application's page of the system settings.
    virtual QCoro::Task<bool> openAppSettings() = 0;
};
OrderAlertDevice& orderAlertDevice();
// nullptr restores this platform's own; the caller keeps ownership.
void setOrderAlertDevice(OrderAlertDevice* device);

int orderAlertReadyCount(const OrderAlertStatus& status);
// 4 while the Nearby Devices status is unknown, 5 once it is known.
int orderAlertCheckTotal(const OrderAlertStatus& status);
bool orderAlertAllReady(const OrderAlertStatus& status);
QString orderAlertSummaryText(const OrderAlertStatus& status);
QString orderAlertCombinedDataStatusText(const OrderAlertStatus& status);

enum class OrderAlertAction { notificationPermission, refresh, nearbyDevices, battery, data, manageAppIfUnused, autoStart };

// One tile of the checklist.
struct OrderAlertTile {
    QString title;
    QString statusLabel;
    std::optional<bool> ready;
    QString text;
    QString actionLabel;
    OrderAlertAction action;
};
QList<OrderAlertTile> orderAlertChecklistTiles(const OrderAlertStatus& status, const QString& restaurantName);

// The Reliable Order Alerts page's state: the last status read and the
// tiles' actions. The check runs at the tab's first load and every later
// one, when the application becomes active again and when the page closes.
class SettingsOrderAlertWork : public SettingsTool {
    Q_OBJECT
public:
    explicit SettingsOrderAlertWork(SettingsFrame& frame);

    QCoro::Task<> load() override;

    const OrderAlertStatus& status() const { return m_status; }
    bool isChecking() const { return m_checking; }

    // Silent unless showSnack; a second start while one runs does nothing.
    QCoro::Task<> loadOrderAlertReliabilityStatus(bool showSnack = false);
    QCoro::Task<> run(OrderAlertAction action);

    QCoro::Task<> requestNotificationPermission();
    QCoro::Task<> openNearbyDevicesSettings();
    QCoro::Task<> openBatterySettings();
    QCoro::Task<> openDataSettings();
    QCoro::Task<> openManageAppIfUnusedSettings();
    QCoro::Task<> openAutoStartSettings();
    // Whether a settings page opened: the device's own page, else the
    // application's page of the system settings.
    QCoro::Task<bool> openNativeSettingsRoute(QString label, QString method);

private:
    // Asks for the permissions, reads the checks again, then opens the
    // settings page; a failure says "Could not open <label>: ...".
    QCoro::Task<> requestThenOpen(QStringList permissions, QString label, QString method);

    OrderAlertStatus m_status;
    bool m_checking = false;
};

SettingsToolDescriptor orderAlertToolDescriptor();

} // namespace kobu
