#pragma once

#include <QDialog>
#include <QHash>
#include <QPushButton>
#include <QWidget>

#include <optional>

class QLabel;
class QTimeEdit;

namespace kobu {

class SettingsAppearanceWork;
class SettingsOpeningHoursWork;
class SettingsSwitch;
class SettingsFrame;
class SettingsPageTable;

// The App Appearance card: its three segments follow the shown choice.
class SettingsAppearanceCard : public QWidget {
    Q_OBJECT
public:
    SettingsAppearanceCard(SettingsFrame& state, QWidget* parent = nullptr);
    QPushButton* segment(const QString& value) const { return m_segments.value(value); }

private:
    void follow();

    SettingsFrame& m_state;
    SettingsAppearanceWork& m_work;
    QHash<QString, QPushButton*> m_segments;
};

// The 12-hour time picker of the opening hours fields; answers "HH:mm".
class SettingsTimePickerDialog : public QDialog {
    Q_OBJECT
public:
    using Answer = QString;
    SettingsTimePickerDialog(const QString& title, const QString& time, QWidget* parent = nullptr);
    QString answer() const;
    QTimeEdit* timeEdit() const { return m_edit; }

private:
    QTimeEdit* m_edit;
};

// A tappable time field: the label, the time as "h:mm a", "Saved as HH:mm".
class SettingsTimePickerField : public QAbstractButton {
    Q_OBJECT
public:
    SettingsTimePickerField(const QString& label, QWidget* parent = nullptr);
    // The time shown and the one the restaurant holds (none: nothing saved).
    void showTime(const QString& time, const std::optional<QString>& saved);

protected:
    // The framed panel inside draws the field.
    void paintEvent(QPaintEvent*) override { }

private:
    QLabel* m_time;
    QLabel* m_hint;
    QLabel* m_icon;
};

// The opening hours panel: the schedule switch, the two times, the verdict
// sentence and the save button. Built once; it follows the state in place.
class SettingsOpeningHoursPanel : public QWidget {
    Q_OBJECT
public:
    SettingsOpeningHoursPanel(SettingsFrame& state, QWidget* parent = nullptr);
    SettingsSwitch* scheduleSwitch() const { return m_switch; }
    QLabel* sentence() const { return m_sentence; }
    QPushButton* saveButton() const { return m_save; }
    SettingsTimePickerField* openingField() const { return m_opening; }
    SettingsTimePickerField* closingField() const { return m_closing; }

private:
    void follow();
    void pickTime(bool opening);

    SettingsFrame& m_state;
    SettingsOpeningHoursWork& m_work;
    SettingsSwitch* m_switch;
    QLabel* m_status;
    SettingsTimePickerField* m_opening;
    SettingsTimePickerField* m_closing;
    QLabel* m_sentence;
    QPushButton* m_save;
};

void registerScheduleAndAppearanceWidgets(SettingsPageTable& table);

} // namespace kobu
