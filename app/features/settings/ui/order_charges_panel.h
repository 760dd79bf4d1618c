#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace kobu {

class KobuSpinner;
class SettingsOrderChargeWork;
class SettingsPageTable;
class SettingsSwitch;
class SettingsFrame;
class SettingsTextField;

// The Pre-assigned Charges panel: the two charges, the GST split with its
// switch, the examples and the save button. Built once; it follows the
// state in place, so typing keeps its cursor.
class SettingsOrderChargesPanel : public QWidget {
    Q_OBJECT
public:
    SettingsOrderChargesPanel(SettingsFrame& state, QWidget* parent = nullptr);
    SettingsTextField* packagingField() const { return m_packaging; }
    SettingsTextField* deliveryField() const { return m_delivery; }
    SettingsTextField* cgstField() const { return m_cgst; }
    SettingsTextField* sgstField() const { return m_sgst; }
    SettingsSwitch* gstSwitch() const { return m_gstSwitch; }
    QPushButton* saveButton() const { return m_save; }
    QLabel* splitLine() const { return m_splitLine; }
    QLabel* pickupAmount() const { return m_pickupAmount; }
    QLabel* deliveryAmount() const { return m_deliveryAmount; }

private:
    void follow();

    SettingsFrame& m_state;
    SettingsOrderChargeWork& m_work;
    SettingsTextField* m_packaging;
    SettingsTextField* m_delivery;
    SettingsTextField* m_cgst;
    SettingsTextField* m_sgst;
    SettingsSwitch* m_gstSwitch;
    QLabel* m_splitLine;
    QLabel* m_pickupAmount;
    QLabel* m_pickupCaption;
    QLabel* m_deliveryAmount;
    QPushButton* m_save;
    KobuSpinner* m_spinner;
};

void registerOrderChargesWidgets(SettingsPageTable& table);

} // namespace kobu
