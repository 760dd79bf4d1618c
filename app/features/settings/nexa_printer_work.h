#pragma once

#include "app/shared/app/settings_tool.h"
#include "app/shared/models/restaurant_summary.h"

#include <QByteArray>
#include <QString>

namespace kobu {

// The two network profiles share every step; only their keys and texts differ.
enum class NexaNetworkProfile { lan, wifi };

// A network profile's form as typed; it reaches the store on save.
struct NexaNetworkForm {
    QString name;
    QString host;
    QString port = QStringLiteral("9100");
    QString paper = QStringLiteral("80");
};

struct NexaUsbForm {
    QString name = QStringLiteral("Counter USB Printer");
    QString paper = QStringLiteral("80");
    // The printer detection found, and the one to print to.
    QString device;
    QString deviceName;
};

// "58" for a trimmed "58", else "80".
QString normalizeNexaPaperSize(const QString& value);
// 1..65535 from the trimmed text, or PrintError with the port message.
int parsePrinterPort(const QString& text);

// The Nexa Printer Connections tool: this device's LAN, USB and Wi-Fi
// receipt-printer profiles for the tab's restaurant, the active print route,
// the test prints, USB printer detection and the KOT auto-print switch. It
// reads and writes the same preference keys every print of the workspace
// reads (app/shared/printer/thermal_printer_settings.h).
class SettingsNexaPrinterWork : public SettingsTool {
    Q_OBJECT
public:
    explicit SettingsNexaPrinterWork(SettingsFrame& frame);

    // The profiles, the route and the KOT switch of the tab's restaurant.
    QCoro::Task<> load() override;

    const NexaNetworkForm& networkForm(NexaNetworkProfile profile) const;
    const NexaUsbForm& usbForm() const { return m_usb; }
    // Typing changes the form only; nothing redraws.
    void setNetworkName(NexaNetworkProfile profile, const QString& text) { form(profile).name = text; }
    void setNetworkHost(NexaNetworkProfile profile, const QString& text) { form(profile).host = text; }
    void setNetworkPort(NexaNetworkProfile profile, const QString& text) { form(profile).port = text; }
    void setUsbName(const QString& text) { m_usb.name = text; }
    // A chosen paper size redraws, and is stored with the profile.
    void setNetworkPaper(NexaNetworkProfile profile, const QString& paper);
    void setUsbPaper(const QString& paper);

    const QString& activePrinterConnectionMode() const { return m_activeMode; }
    bool autoPrintKotOnAccept() const { return m_autoPrintKotOnAccept; }
    bool isTestingNetwork(NexaNetworkProfile profile) const;
    bool isTestingUsb() const { return m_testingUsb; }
    bool isDetectingUsb() const { return m_detectingUsb; }
    // The compact layout's card.
    bool isPanelOpen() const { return m_panelOpen; }
    void togglePanel();

    // Saving makes the profile the restaurant's active route. A failure
    // throws; an empty host is reported and nothing is written.
    QCoro::Task<> saveNetworkPrinterProfile(NexaNetworkProfile profile, bool showSuccess = true);
    QCoro::Task<> saveUsbPrinterProfile(bool showSuccess = true);
    // The buttons' side: every failure becomes a message.
    QCoro::Task<> saveNetworkPrinterProfileFromButton(NexaNetworkProfile profile);
    QCoro::Task<> saveUsbPrinterProfileFromButton();
    QCoro::Task<> setActivePrinterConnectionMode(QString mode);

    // Saves the profile silently, then prints a test page through it.
    QCoro::Task<> testNetworkPrinter(NexaNetworkProfile profile);
    QCoro::Task<> testUsbPrinter();
    // Finds the installed receipt printer and saves it as the USB profile.
    QCoro::Task<> detectUsbPrinter();

    QCoro::Task<> setNexaAutoPrintKotOnAccept(bool value);

    // Connect and write limits of the network test page.
    static constexpr int kTestConnectTimeoutMs = 5000;

private:
    NexaNetworkForm& form(NexaNetworkProfile profile);
    QString testPageTitle() const;
    QCoro::Task<> sendNetworkPrinterTest(QString title, QString host, QString profileName, QString paperSize, int port,
                                         QString message);
    void recordProfileAudit(const RestaurantSummary& restaurant, const QString& label, const QString& summary,
                            const QVariantMap& newData) const;
    void setFlag(bool& flag, bool value);

    NexaNetworkForm m_lan;
    NexaNetworkForm m_wifi;
    NexaUsbForm m_usb;
    QString m_activeMode = QStringLiteral("usb");
    bool m_autoPrintKotOnAccept = false;
    bool m_testingLan = false;
    bool m_testingWifi = false;
    bool m_testingUsb = false;
    bool m_detectingUsb = false;
    bool m_panelOpen = false;
};

SettingsToolDescriptor nexaPrinterToolDescriptor();

} // namespace kobu
