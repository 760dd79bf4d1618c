#pragma once

#include <QDate>
#include <QDialog>

class QCalendarWidget;
class QLineEdit;
class QPushButton;

namespace kobu {

class SettingsClearOrderDataWork;
class SettingsPageTable;
class SettingsTabState;

// Picks a day from 1 January 2020 up to today; answers "yyyy-MM-dd".
class SettingsDatePickerDialog : public QDialog {
    Q_OBJECT
public:
    using Answer = QString;
    SettingsDatePickerDialog(const QString& title, const QString& current, const QDate& today, QWidget* parent = nullptr);
    QString answer() const;
    QCalendarWidget* calendar() const { return m_calendar; }

private:
    QCalendarWidget* m_calendar;
};

// "Clear Order Data": the range, the passcode, and "Delete Data", which
// runs the deletion and closes the dialog only when it succeeded.
class ClearOrderDataDialog : public QDialog {
    Q_OBJECT
public:
    ClearOrderDataDialog(SettingsTabState& state, QWidget* parent = nullptr);
    QLineEdit* startField() const { return m_start; }
    QLineEdit* endField() const { return m_end; }
    QLineEdit* passcodeField() const { return m_passcode; }
    QPushButton* deleteButton() const { return m_delete; }

private:
    QLineEdit* dateField(const QString& label, bool start, QWidget* parent);
    void pickDate(bool start);
    void follow();

    SettingsClearOrderDataWork& m_work;
    QLineEdit* m_start = nullptr;
    QLineEdit* m_end = nullptr;
    QLineEdit* m_passcode = nullptr;
    QPushButton* m_delete = nullptr;
};

void registerClearOrderDataWidgets(SettingsPageTable& table);

} // namespace kobu
