#pragma once

#include "app/shared/widgets/settings/settings_date_range.h"

#include <QDate>
#include <QDialog>

class QLineEdit;
class QPushButton;

namespace kobu {

class SettingsClearOrderDataWork;
class SettingsPageTable;
class SettingsFrame;

// "Clear Order Data": the range, the passcode, and "Delete Data", which
// runs the deletion and closes the dialog only when it succeeded.
class ClearOrderDataDialog : public QDialog {
    Q_OBJECT
public:
    ClearOrderDataDialog(SettingsFrame& state, QWidget* parent = nullptr);
    QPushButton* startField() const { return m_dates->field(true); }
    QPushButton* endField() const { return m_dates->field(false); }
    QLineEdit* passcodeField() const { return m_passcode; }
    QPushButton* deleteButton() const { return m_delete; }

private:
    void follow();

    SettingsClearOrderDataWork& m_work;
    SettingsDateRangeFields* m_dates = nullptr;
    QLineEdit* m_passcode = nullptr;
    QPushButton* m_delete = nullptr;
};

void registerClearOrderDataWidgets(SettingsPageTable& table);

} // namespace kobu
