#pragma once

#include "app/features/settings/nexa_printer_work.h"

#include <QHash>
#include <QWidget>

class QLabel;
class QPushButton;

namespace kobu {

class KobuDropdownFormField;
class KobuSpinner;
class SettingsSwitch;
class SettingsFrame;
class SettingsTextField;

// The Nexa Printer Connections body: the active route's chips, the KOT
// auto-print switch and the LAN, USB and Wi-Fi profile cards. Built once;
// it follows the state in place, so typing and focus survive every change.
class NexaPrinterConnectionContent : public QWidget {
    Q_OBJECT
public:
    NexaPrinterConnectionContent(SettingsFrame& state, QWidget* parent = nullptr);

    QPushButton* modeChip(const QString& mode) const { return m_chips.value(mode); }
    SettingsSwitch* kotSwitch() const { return m_kotSwitch; }
    QLabel* kotStatus() const { return m_kotStatus; }
    QLabel* currentModeLabel() const { return m_currentMode; }

private:
    // One network profile card's widgets.
    struct NetworkCard {
        SettingsTextField* name = nullptr;
        SettingsTextField* host = nullptr;
        SettingsTextField* port = nullptr;
        KobuDropdownFormField* paper = nullptr;
        QPushButton* save = nullptr;
        QPushButton* test = nullptr;
        KobuSpinner* spinner = nullptr;
    };

    QWidget* buildModeCard();
    QWidget* buildKotCard();
    QWidget* buildNetworkCard(NexaNetworkProfile profile);
    QWidget* buildUsbCard();
    void follow();

    SettingsFrame& m_state;
    SettingsNexaPrinterWork& m_work;
    QHash<QString, QPushButton*> m_chips;
    QLabel* m_currentMode = nullptr;
    SettingsSwitch* m_kotSwitch = nullptr;
    QLabel* m_kotStatus = nullptr;
    NetworkCard m_lan;
    NetworkCard m_wifi;
    SettingsTextField* m_usbName = nullptr;
    KobuDropdownFormField* m_usbPaper = nullptr;
    QLabel* m_usbDevice = nullptr;
    QPushButton* m_detect = nullptr;
    KobuSpinner* m_detectSpinner = nullptr;
    QPushButton* m_usbTest = nullptr;
    KobuSpinner* m_usbTestSpinner = nullptr;
    QPushButton* m_usbSave = nullptr;
};

class SettingsPageTable;
// The printer tool's desktop pages and its Restaurant Tools card.
void registerNexaPrinterWidgets(SettingsPageTable& table);

} // namespace kobu
