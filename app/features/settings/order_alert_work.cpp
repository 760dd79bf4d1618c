/*
 * Judges whether a phone can receive order alerts while the application is closed, turns the
 * findings into a summary and checklist tiles, and carries out each tile's action. Device access
 * goes through one replaceable OrderAlertDevice; the platform's own can neither read a status nor
 * open a page. SettingsOrderAlertWork keeps the last status read, and the text functions are pure
 * functions of such a status. An unset optional means the device could not tell, and is kept apart
 * from a known false throughout. Since the tool may be destroyed while a device call is pending,
 * its coroutines hold a QPointer and test it before touching the tool again.
 */
#include "app/features/settings/order_alert_work.h"

#include "app/features/settings/settings_tab_state.h"
#include "app/shared/utils/detached.h"

#include <QDebug>
#include <QGuiApplication>
#include <QPointer>

#include <stdexcept>

namespace kobu {

namespace {

const QString kAlertTag = QStringLiteral("[Kobu Settings]");

// This platform: no push-messaging service, no device-settings pages and
// no application page in the system settings.
class PlatformOrderAlertDevice : public OrderAlertDevice {
public:
    QCoro::Task<OrderAlertStatus> readStatus() override
    {
        throw std::runtime_error("Push messaging is not available on this device.");
        // Never reached, but it makes the body a coroutine, so the exception is kept in the task
        // and surfaces where the caller awaits it.
        co_return OrderAlertStatus();
    }
    QCoro::Task<> requestNotificationPermission() override
    {
        throw std::runtime_error("Push messaging is not available on this device.");
        co_return;
    }
    // Completes quietly, which lets requestThenOpen go on to its next steps.
    QCoro::Task<> requestPermissions(QStringList) override { co_return; }
    // No answer is not an error here: openNativeSettingsRoute takes it as the cue to try the
    // application's own page.
    QCoro::Task<std::optional<bool>> openDeviceSettings(QString) override { co_return std::nullopt; }
    QCoro::Task<bool> openAppSettings() override { co_return false; }
};

// Not owned. A device set here must outlive its use, including calls that are still suspended in
// it.
OrderAlertDevice* g_device = nullptr;

QString errorText(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

// Picks one of three texts. An unset value has its own text and must not fall into the "off" one.
QString byState(const std::optional<bool>& value, const QString& on, const QString& off, const QString& unset)
{
    if (!value)
        return unset;
    return *value ? on : off;
}

} // namespace

OrderAlertDevice& orderAlertDevice()
{
    // Built on the first call and kept for the life of the program. The override is looked up anew
    // on each call, so a replaced device takes effect with the next request.
    static PlatformOrderAlertDevice platform;
    return g_device ? *g_device : platform;
}

void setOrderAlertDevice(OrderAlertDevice* device)
{
    g_device = device;
}

// Counts up to four points: device, battery, data and Nearby Devices. The notification permission
// and the unused-app and auto-start settings add nothing.
int orderAlertReadyCount(const OrderAlertStatus& status)
{
    int count = 0;
    if (status.deviceReady)
        ++count;
    // Comparing an optional with true is false when it is unset, so an unknown battery state earns
    // no point.
    if (status.batteryUnrestricted == true)
        ++count;
    // Background data must be known to be on, but unrestricted data only must not be known to be
    // off: unset passes, since some phones cannot report it. On with unset gives the point; on
    // with false does not.
    if (status.backgroundData == true && status.unrestrictedData != false)
        ++count;
    if (status.nearbyDevices == true)
        ++count;
    return count;
}

int orderAlertCheckTotal(const OrderAlertStatus& status)
{
    return status.nearbyDevices.has_value() ? 5 : 4;
}

// Every counted check ready (Nearby Devices confirmed too), and neither the
// unused-app nor the auto-start setting known to block alerts. The count
// alone cannot decide it: it never reaches the total the summary names.
bool orderAlertAllReady(const OrderAlertStatus& status)
{
    // A count of 4 needs nearbyDevices to be true, not just unset. The other two compare with
    // false, so an unset value passes: four points with both unset is all ready, while
    // autoStartAllowed set to false is not.
    return orderAlertReadyCount(status) == 4 && status.idleAppRestrictionsOff != false && status.autoStartAllowed != false;
}

QString orderAlertSummaryText(const OrderAlertStatus& status)
{
    QString summary = orderAlertAllReady(status)
        ? QStringLiteral("All auto-checkable order alert settings are ready on this device.")
        : QString::number(orderAlertReadyCount(status)) + QStringLiteral(" of ") + QString::number(orderAlertCheckTotal(status)) +
            QStringLiteral(" auto-checkable order alert checks are ready. Background Data must be enabled, Nearby Devices may "
                           "need permission, and Unrestricted Mobile Data may need a manual check on some phones.");
    // The notes cover what the device could not tell, and they follow even an all-ready summary. A
    // known false adds no note.
    QStringList notes;
    // Asked only when background data is known to be on, the one case where the unread setting was
    // counted as ready.
    if (status.backgroundData == true && !status.unrestrictedData)
        notes << QStringLiteral("Unrestricted Mobile Data cannot be confirmed by Android on this phone, so check it manually once "
                                "in app data settings.");
    if (!status.nearbyDevices)
        notes << QStringLiteral("Nearby Devices permission may need a manual check on this Android version.");
    if (!status.idleAppRestrictionsOff)
        notes << QStringLiteral("Manage app if unused / Pause app activity if unused cannot be reliably read, so turn it off "
                                "manually once.");
    if (!status.autoStartAllowed)
        notes << QStringLiteral("Auto-start / secondary launch is phone-specific and cannot be read by Android.");
    if (notes.isEmpty())
        return summary;
    return summary + QLatin1Char(' ') + notes.join(QLatin1Char(' '));
}

QString orderAlertCombinedDataStatusText(const OrderAlertStatus& status)
{
    // The two halves are independent: on with unset reads "Background Data: On - Unrestricted
    // Mobile Data: Manual check".
    return byState(status.backgroundData, QStringLiteral("Background Data: On"), QStringLiteral("Background Data: Off"),
                   QStringLiteral("Background Data: Check manually")) +
           QStringLiteral(" - ") +
           byState(status.unrestrictedData, QStringLiteral("Unrestricted Mobile Data: On"),
                   QStringLiteral("Unrestricted Mobile Data: Off"), QStringLiteral("Unrestricted Mobile Data: Manual check"));
}

// Builds the seven tiles in their display order. The action stored in a tile is what
// SettingsOrderAlertWork::run later dispatches on.
QList<OrderAlertTile> orderAlertChecklistTiles(const OrderAlertStatus& status, const QString& restaurantName)
{
    QString notification;
    // There is no default branch, so a compiler with switch warnings on can point out a new
    // enumerator that lacks a label here.
    switch (status.notification) {
    case OrderAlertNotificationStatus::authorized:
        notification = QStringLiteral("Allowed");
        break;
    case OrderAlertNotificationStatus::denied:
        notification = QStringLiteral("Denied");
        break;
    case OrderAlertNotificationStatus::provisional:
        notification = QStringLiteral("Provisionally allowed");
        break;
    case OrderAlertNotificationStatus::notDetermined:
        notification = QStringLiteral("Not decided");
        break;
    }

    const std::optional<bool> background = status.backgroundData;
    const std::optional<bool> unrestricted = status.unrestrictedData;
    // One verdict for two settings: a known false on either side wins, two known trues give true,
    // and the rest stays unset. Unset with false is false; true with unset is unset.
    std::optional<bool> dataReady;
    // The second test checks only that both values are present. That is enough because false was
    // ruled out by the first, so the order of the two matters.
    if (background == false || unrestricted == false)
        dataReady = false;
    else if (background && unrestricted)
        dataReady = true;
    QString dataText;
    // Narrower than dataReady, because the unset verdict needs two texts: one for background data
    // on with unrestricted data unread, and the last one for background data unread while
    // unrestricted data is not known to be off.
    if (background == true && unrestricted == true)
        dataText = QStringLiteral("Background Data and Unrestricted Mobile Data are enabled for Kobu. This helps new-order alerts "
                                  "arrive even when the app is killed or the phone is using mobile data.");
    else if (background == true && !unrestricted)
        dataText = QStringLiteral("Background Data is enabled. Android cannot confirm Unrestricted Mobile Data on this phone, so "
                                  "open data settings once and manually keep Unrestricted Data turned on for Kobu.");
    else if (background == false || unrestricted == false)
        dataText = QStringLiteral("One or both data permissions are disabled. Turn on Background Data and Unrestricted Data for "
                                  "Kobu, otherwise closed-app order notifications may not arrive on mobile data.");
    else
        dataText = QStringLiteral("Android could not fully read the data settings on this device. Open the app data settings and "
                                  "make sure Background Data and Unrestricted Data are both turned on.");

    // The values follow the member order of OrderAlertTile: title, status label, ready, text,
    // action label, action. The battery tile gives ready as false for both restricted and unknown,
    // and its label tells the two apart; the Nearby Devices, data, unused-app and auto-start tiles
    // pass an unset value through.
    return {
        {QStringLiteral("Notification Permission"), notification, false,
         QStringLiteral("Allow notifications so new orders can appear on this device."), QStringLiteral("Open Settings"),
         OrderAlertAction::notificationPermission},
        {QStringLiteral("Order Alert Device"), status.deviceReady ? QStringLiteral("Ready") : QStringLiteral("Needs refresh"),
         status.deviceReady,
         status.deviceReady ? QStringLiteral("This device is ready to receive order alerts for ") + restaurantName + QLatin1Char('.')
                            : QStringLiteral("Keep Kobu open while logged in, then tap Refresh so this device can be prepared "
                                             "for order alerts."),
         QStringLiteral("Refresh"), OrderAlertAction::refresh},
        {QStringLiteral("Nearby Devices Permission"), status.nearbyStatusLabel, status.nearbyDevices,
         byState(status.nearbyDevices,
                 QStringLiteral("Nearby Devices is allowed for Kobu. Keep this enabled so Android does not block Bluetooth-related "
                                "device access."),
                 QStringLiteral("Allow Nearby Devices for Kobu. On Android 12 and newer, this helps Bluetooth device access stay "
                                "available for printer and alert setup checks."),
                 QStringLiteral("Android could not fully confirm Nearby Devices on this phone. Open app permissions and make sure "
                                "Nearby Devices is allowed for Kobu.")),
         QStringLiteral("Open Nearby Devices"), OrderAlertAction::nearbyDevices},
        {QStringLiteral("Battery / Background Activity"),
         byState(status.batteryUnrestricted, QStringLiteral("Unrestricted"), QStringLiteral("Restricted"),
                 QStringLiteral("Check manually")),
         status.batteryUnrestricted == true,
         byState(status.batteryUnrestricted,
                 QStringLiteral("Battery optimization is not blocking Kobu alerts. Keep Background Data & Unrestricted Data "
                                "enabled too, otherwise closed-app order notifications can still be delayed or blocked on mobile "
                                "data."),
                 QStringLiteral("Set battery usage to unrestricted or allow background running. Also enable Background Data & "
                                "Unrestricted Data so order alerts can reach this phone when Kobu is killed or minimized."),
                 QStringLiteral("Android did not expose this status. Open app settings and allow background activity manually. "
                                "Background Data & Unrestricted Data must also be enabled so order alerts can arrive when Kobu "
                                "is closed or running on mobile data.")),
         QStringLiteral("Open Battery"), OrderAlertAction::battery},
        {QStringLiteral("Background Data / Unrestricted Mobile Data"), orderAlertCombinedDataStatusText(status), dataReady, dataText,
         QStringLiteral("Open Data Settings"), OrderAlertAction::data},
        {QStringLiteral("Manage App If Unused"), status.idleAppStatusLabel, status.idleAppRestrictionsOff,
         byState(status.idleAppRestrictionsOff, QStringLiteral("This phone reports that unused-app restrictions are off for Kobu."),
                 QStringLiteral("Turn off Manage app if unused / Pause app activity if unused. If this stays on, Android may "
                                "remove permissions or limit Kobu after inactivity."),
                 QStringLiteral("Open Kobu app settings and turn off Manage app if unused / Pause app activity if unused. Android "
                                "often does not allow apps to read this setting directly.")),
         QStringLiteral("Open App Settings"), OrderAlertAction::manageAppIfUnused},
        {QStringLiteral("Auto-start / Secondary Launch"), status.autoStartStatusLabel, status.autoStartAllowed,
         byState(status.autoStartAllowed,
                 QStringLiteral("This phone reports that Kobu can auto-start / run from secondary launch."),
                 QStringLiteral("This phone reports Kobu is blocked from auto-start / secondary launch."),
                 QStringLiteral("Android does not expose this OEM setting to apps. Kobu can open app settings, but the phone may "
                                "not allow an automatic read.")),
         QStringLiteral("Open Auto-start"), OrderAlertAction::autoStart},
    };
}

SettingsOrderAlertWork::SettingsOrderAlertWork(SettingsFrame& frame)
    : SettingsTool(frame)
{
    // The cast gives null when no GUI application exists; the tool then works without the check on
    // activation.
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // With this as the context object, Qt drops the connection when the tool is destroyed, so
        // the lambda cannot run on a dead tool.
        connect(application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            // Coming back from the phone's settings makes the application active again, so changes
            // made there are picked up without a tap on Refresh. Failures stay silent on this
            // path.
            if (state == Qt::ApplicationActive)
                runDetached(loadOrderAlertReliabilityStatus(), kAlertTag);
        });
    }
}

QCoro::Task<> SettingsOrderAlertWork::load()
{
    // Not awaited: the settings load does not wait for the device.
    runDetached(loadOrderAlertReliabilityStatus(), kAlertTag);
    co_return;
}

QCoro::Task<> SettingsOrderAlertWork::loadOrderAlertReliabilityStatus(bool showSnack)
{
    // Activation, page close, tab load and a tap can overlap. A later caller returns at once and
    // does not wait for the running check, so it must not assume a fresh status afterwards.
    if (m_checking)
        co_return;
    QPointer<SettingsOrderAlertWork> self(this);
    m_checking = true;
    // Sent before the await so that listeners can show the check as running; the second signal
    // below announces its end.
    emit changed();
    QString failure;
    // Read into a local first: when the device throws, m_status keeps the last good answer.
    std::optional<OrderAlertStatus> read;
    try {
        read = co_await orderAlertDevice().readStatus();
    } catch (const std::exception& error) {
        failure = errorText(error);
    }
    // Comes before the first use of a member after the await. If the tool is gone, there is no
    // flag left to reset.
    if (!self)
        co_return;
    if (read)
        m_status = *read;
    else if (showSnack)
        frame().showSnack(QStringLiteral("Could not refresh order alert checks: ") + failure, true);
    // Reached after success and after a caught failure alike; if it stayed set, later checks would
    // return at the top.
    m_checking = false;
    emit changed();
}

// Awaits the chosen action, so the caller's await ends when the action does. Nothing of the tool
// is used after those awaits, so no QPointer is needed here.
QCoro::Task<> SettingsOrderAlertWork::run(OrderAlertAction action)
{
    switch (action) {
    case OrderAlertAction::notificationPermission:
        co_await requestNotificationPermission();
        break;
    case OrderAlertAction::refresh:
        co_await loadOrderAlertReliabilityStatus(true);
        break;
    case OrderAlertAction::nearbyDevices:
        co_await openNearbyDevicesSettings();
        break;
    case OrderAlertAction::battery:
        co_await openBatterySettings();
        break;
    case OrderAlertAction::data:
        co_await openDataSettings();
        break;
    case OrderAlertAction::manageAppIfUnused:
        co_await openManageAppIfUnusedSettings();
        break;
    case OrderAlertAction::autoStart:
        co_await openAutoStartSettings();
        break;
    }
}

QCoro::Task<> SettingsOrderAlertWork::requestNotificationPermission()
{
    QPointer<SettingsOrderAlertWork> self(this);
    QString failure;
    try {
        co_await orderAlertDevice().requestNotificationPermission();
    } catch (const std::exception& error) {
        failure = errorText(error);
    }
    // Success says nothing and does not read the checks again. The pointer is tested first because
    // frame() belongs to the tool.
    if (self && !failure.isEmpty())
        frame().showSnack(QStringLiteral("Could not open notification settings: ") + failure, true);
}

// Tries the device's own page first and the application's system settings page second, and reports
// to the user only when both fail. On this platform the answers are nullopt and then false, so a
// label of "data settings" ends in "Could not open Android data settings." The arguments are taken
// by value because the coroutine may outlive the caller's strings.
QCoro::Task<bool> SettingsOrderAlertWork::openNativeSettingsRoute(QString label, QString method)
{
    QPointer<SettingsOrderAlertWork> self(this);
    try {
        const std::optional<bool> opened = co_await orderAlertDevice().openDeviceSettings(method);
        // Both false and no answer fall through to the second page.
        if (opened == true)
            co_return true;
    } catch (const std::exception& error) {
        // Only logged, since the fallback may still succeed and a message now would be premature.
        // The fallback sits after the handler because C++ does not allow co_await inside a catch
        // block.
        qDebug().noquote() << kAlertTag << QStringLiteral("Could not open ") + method + QStringLiteral(": ") + errorText(error);
    }
    if (!self)
        co_return false;
    QString failure;
    bool opened = false;
    try {
        opened = co_await orderAlertDevice().openAppSettings();
    } catch (const std::exception& error) {
        failure = errorText(error);
    }
    if (!self)
        co_return false;
    // Separates an error with a reason from a plain refusal, which is handled next; an exception
    // with an empty text ends up there too, so the user still gets a message.
    if (!failure.isEmpty()) {
        frame().showSnack(QStringLiteral("Could not open Android ") + label + QStringLiteral(": ") + failure, true);
        co_return false;
    }
    if (!opened) {
        frame().showSnack(QStringLiteral("Could not open Android ") + label + QLatin1Char('.'), true);
        co_return false;
    }
    co_return true;
}

QCoro::Task<> SettingsOrderAlertWork::openNearbyDevicesSettings()
{
    const QStringList permissions {QStringLiteral("bluetoothScan"), QStringLiteral("bluetoothConnect")};
    // The label only completes messages to the user; the last argument is the method name handed
    // to the device.
    co_await requestThenOpen(permissions, QStringLiteral("Nearby Devices settings"),
                             QStringLiteral("openOrderAlertNearbyDevicesSettings"));
}

QCoro::Task<> SettingsOrderAlertWork::openBatterySettings()
{
    const QStringList permissions {QStringLiteral("ignoreBatteryOptimizations")};
    co_await requestThenOpen(permissions, QStringLiteral("battery settings"), QStringLiteral("openOrderAlertBatterySettings"));
}

// The order matters: the permissions come first so that the new status reflects the answer, and
// the page opens last because it may take the user out of the application.
QCoro::Task<> SettingsOrderAlertWork::requestThenOpen(QStringList permissions, QString label, QString method)
{
    QPointer<SettingsOrderAlertWork> self(this);
    QString failure;
    try {
        co_await orderAlertDevice().requestPermissions(permissions);
        if (!self)
            co_return;
        // Catches device errors derived from std::exception itself, so an unreadable status shows
        // a message and the page is still opened. If another check is running, this returns at
        // once.
        co_await loadOrderAlertReliabilityStatus(true);
        if (!self)
            co_return;
        // The result is not needed, as the route reports its own failure. The handler below mainly
        // serves the permission request, whose failure skips the steps after it.
        co_await openNativeSettingsRoute(label, method);
    } catch (const std::exception& error) {
        failure = errorText(error);
    }
    if (self && !failure.isEmpty())
        frame().showSnack(QStringLiteral("Could not open ") + label + QStringLiteral(": ") + failure, true);
}

QCoro::Task<> SettingsOrderAlertWork::openDataSettings()
{
    co_await openNativeSettingsRoute(QStringLiteral("data settings"), QStringLiteral("openOrderAlertDataSettings"));
}

QCoro::Task<> SettingsOrderAlertWork::openManageAppIfUnusedSettings()
{
    QPointer<SettingsOrderAlertWork> self(this);
    const bool opened = co_await openNativeSettingsRoute(QStringLiteral("unused app settings"),
                                                         QStringLiteral("openOrderAlertManageAppIfUnusedSettings"));
    // The hint makes sense only over an open page; when none opened, the route has already shown
    // its error. It also appears when only the application's general page could be opened.
    if (self && opened)
        frame().showSnack(QStringLiteral("Turn off Manage app if unused / Pause app activity if unused for Kobu, then return and "
                                         "tap Refresh."));
}

QCoro::Task<> SettingsOrderAlertWork::openAutoStartSettings()
{
    QPointer<SettingsOrderAlertWork> self(this);
    const bool opened =
        co_await openNativeSettingsRoute(QStringLiteral("auto-start settings"), QStringLiteral("openOrderAlertAutoStartSettings"));
    // The same rule as for the unused-app hint: no page, no advice.
    if (self && opened)
        frame().showSnack(QStringLiteral("If your phone does not show Auto-start directly, open Battery / App launch inside this app "
                                         "settings page. Some OEMs hide it like buried treasure, because naturally."));
}

SettingsToolDescriptor orderAlertToolDescriptor()
{
    SettingsToolDescriptor tool;
    tool.name = QStringLiteral("order alerts");
    SettingsView page = settingsPage(QStringLiteral("orderAlerts"), SettingsFrame::kMainView);
    // Captures nothing and takes the frame by value, so the pointer lives in the coroutine itself
    // and not in the lambda object.
    page.afterClose = [](QPointer<SettingsFrame> frame) -> QCoro::Task<> {
        if (frame) {
            // The tool may be absent from the frame, in which case closing the page does nothing
            // more. The check runs detached, so closing does not wait for the device.
            if (auto* work = frame->tool<SettingsOrderAlertWork>())
                runDetached(work->loadOrderAlertReliabilityStatus(), kAlertTag);
        }
        co_return;
    };
    tool.views = {page};
    tool.create = [](SettingsFrame& frame) -> SettingsTool* { return new SettingsOrderAlertWork(frame); };
    return tool;
}

} // namespace kobu
