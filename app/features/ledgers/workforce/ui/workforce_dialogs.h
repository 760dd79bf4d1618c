#pragma once

#include "app/features/ledgers/ownership/ownership_values.h"
#include "app/features/ledgers/workforce/workforce_values.h"
#include "app/features/ledgers/workforce/workforce_work.h"

#include <QDialog>
#include <QPointer>

#include <functional>

class QCalendarWidget;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kobu {

class KobuDropdownFormField;
class SettingsFrame;

// The ledger's date picker: the days from the first ledger day to today,
// less the blocked periods, which cannot be chosen.
class TavinDatePickerDialog : public QDialog {
    Q_OBJECT
public:
    using Answer = QDate;
    TavinDatePickerDialog(const QDate& initial, TavinPaidPeriods blocked, const QDate& today, QWidget* parent = nullptr);
    QDate answer() const;
    QCalendarWidget* calendar() const { return m_calendar; }
    QPushButton* selectButton() const { return m_select; }

private:
    void markDays(int year, int month);
    QCalendarWidget* m_calendar;
    QPushButton* m_select = nullptr;
    TavinPaidPeriods m_blocked;
    QDate m_today;
};

// Opens the picker on the latest free day on or before the wanted one; with
// no free day says so and gives none.
QCoro::Task<std::optional<QDate>> pickTavinLedgerDate(SettingsFrame* frame, QDate wanted, TavinPaidPeriods blocked,
                                                       QWidget* parent);

// A From/To range. The report form locks future days and caps 90 days; the
// salary form also locks the staff member's paid periods.
class TavinRangeDialog : public QDialog {
    Q_OBJECT
public:
    using Answer = TavinDateRange;
    struct Setup {
        QString title;
        QString description;
        QString staffName;
        bool salary = false;
        TavinPaidPeriods paid;
    };
    TavinRangeDialog(SettingsFrame* frame, Setup setup, const QDate& today, QWidget* parent = nullptr);
    TavinDateRange answer() const { return m_range; }
    QPushButton* fromButton() const { return m_fromButton; }
    QPushButton* toButton() const { return m_toButton; }
    QPushButton* continueButton() const { return m_continue; }
    QString refusal() const;

private:
    void pick(bool from);
    void refresh();

    QPointer<SettingsFrame> m_frame;
    Setup m_setup;
    QDate m_today;
    TavinDateRange m_range;
    QPushButton* m_fromButton;
    QPushButton* m_toButton;
    QLabel* m_error;
    QPushButton* m_continue = nullptr;
};

// Adds or edits a staff record. Save checks the entries and keeps the
// dialog open with the reason when they cannot be saved.
class TavinStaffEditorDialog : public QDialog {
    Q_OBJECT
public:
    using Answer = SettingsTavinOperationsWork::StaffEntry;
    TavinStaffEditorDialog(const std::optional<TavinStaffMember>& member, QWidget* parent = nullptr);
    Answer answer() const { return m_entry; }
    QLineEdit* nameField() const { return m_name; }
    QLineEdit* customField() const { return m_custom; }
    QLineEdit* salaryField() const { return m_salary; }
    KobuDropdownFormField* roleField() const { return m_role; }
    QLabel* errorLabel() const { return m_error; }

    void accept() override;

private:
    void showCustom();
    QLineEdit* m_name;
    KobuDropdownFormField* m_role;
    QWidget* m_customBox;
    QLineEdit* m_custom;
    QLineEdit* m_salary;
    QLabel* m_error;
    Answer m_entry;
};

// A question with Cancel and one confirming button; lines may be bold.
class TavinConfirmDialog : public QDialog {
    Q_OBJECT
public:
    struct Line {
        QString text;
        bool bold = false;
        int gapBefore = 0;
    };
    TavinConfirmDialog(const QString& title, const QList<Line>& lines, const QString& confirmText, QWidget* parent = nullptr);
};

// One attendance entry: status, day and remarks.
class TavinAttendanceDialog : public QDialog {
    Q_OBJECT
public:
    struct Entry {
        QString status;
        QDate day;
        QString remarks;
    };
    using Answer = Entry;
    TavinAttendanceDialog(SettingsFrame* frame, const TavinStaffMember& member, const QDate& today, QWidget* parent = nullptr);
    Entry answer() const;
    KobuDropdownFormField* statusField() const { return m_status; }
    QPushButton* dateButton() const { return m_dateButton; }
    QLineEdit* remarksField() const { return m_remarks; }

private:
    QPointer<SettingsFrame> m_frame;
    KobuDropdownFormField* m_status;
    QPushButton* m_dateButton;
    QLineEdit* m_remarks;
    QDate m_day;
};

// One salary addition or deduction. Save keeps the dialog open while the
// amount or the reason cannot be saved.
class TavinAdjustmentDialog : public QDialog {
    Q_OBJECT
public:
    struct Entry {
        QString type;
        double amount = 0;
        QString reason;
        QDate day;
    };
    using Answer = Entry;
    TavinAdjustmentDialog(SettingsFrame* frame, const TavinStaffMember& member, const QDate& today, QWidget* parent = nullptr);
    Entry answer() const { return m_entry; }
    KobuDropdownFormField* typeField() const { return m_type; }
    QLineEdit* amountField() const { return m_amount; }
    QLineEdit* reasonField() const { return m_reason; }
    QPushButton* dateButton() const { return m_dateButton; }
    QLabel* errorLabel() const { return m_error; }

    void accept() override;

private:
    QPointer<SettingsFrame> m_frame;
    KobuDropdownFormField* m_type;
    QLineEdit* m_amount;
    QLineEdit* m_reason;
    QPushButton* m_dateButton;
    QLabel* m_error;
    Entry m_entry;
};

// Adds or edits an owner. Save keeps the dialog open while the name is
// blank or the share is not a number from 0 to 100.
class TavinOwnerEditorDialog : public QDialog {
    Q_OBJECT
public:
    struct Entry {
        QString name;
        double share = 0;
    };
    using Answer = Entry;
    TavinOwnerEditorDialog(const std::optional<TavinOwnerRecord>& owner, QWidget* parent = nullptr);
    Entry answer() const { return m_entry; }
    QLineEdit* nameField() const { return m_name; }
    QLineEdit* shareField() const { return m_share; }
    QLabel* errorLabel() const { return m_error; }

    void accept() override;

private:
    QLineEdit* m_name;
    QLineEdit* m_share;
    QLabel* m_error;
    Entry m_entry;
};

// The stock deduction method of a payout run: "velor" or "manual".
class TavinDeductionModeDialog : public QDialog {
    Q_OBJECT
public:
    using Answer = QString;
    explicit TavinDeductionModeDialog(QWidget* parent = nullptr);
    QString answer() const;
    KobuDropdownFormField* methodField() const { return m_method; }

private:
    KobuDropdownFormField* m_method;
};

} // namespace kobu
