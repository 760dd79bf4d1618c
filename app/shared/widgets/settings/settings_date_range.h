#pragma once

#include <QDialog>
#include <QPointer>

#include <functional>

class QCalendarWidget;
class QPushButton;

namespace kobu {

class SettingsTool;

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

// A day picked from a calendar, as a button under its label: pressing it
// (or Enter or Space on it) opens the calendar. It takes no typing, so it
// does not look like a field that would. It shows the day, or "Select date".
QPushButton* settingsDateButton(const QString& label, QWidget* parent);
void setSettingsDateButtonDay(QPushButton* button, const QString& day);
// The day a date button shows; empty before one is picked.
QString settingsDateButtonDay(const QPushButton* button);

// A tool's date range as "Starting Date" and "Ending Date" date buttons
// under their labels, each day picked from the calendar up to today. The
// buttons show the tool's days (follow()); a picked day goes to the tool
// while the tool lives. The calendars open over `context`.
class SettingsDateRangeFields : public QObject {
    Q_OBJECT
public:
    using Day = std::function<QString(bool start)>;
    using SetDay = std::function<void(bool start, const QString& day)>;
    SettingsDateRangeFields(SettingsTool* tool, Day day, SetDay setDay, const QString& tag, QWidget* context);
    QPushButton* field(bool start) const { return start ? m_start : m_end; }
    // The labelled button, to place in the form.
    QWidget* box(bool start) const { return start ? m_startBox : m_endBox; }
    void follow();

private:
    QPushButton* makeField(bool start);
    void pick(bool start);

    QPointer<SettingsTool> m_tool;
    Day m_day;
    SetDay m_setDay;
    QString m_tag;
    QWidget* m_context;
    QWidget* m_startBox = nullptr;
    QWidget* m_endBox = nullptr;
    QPushButton* m_start;
    QPushButton* m_end;
};

// The range fields of a tool with startDate()/endDate() and their setters.
template <typename Work>
SettingsDateRangeFields* settingsDateRangeFields(Work& work, const QString& tag, QWidget* context)
{
    Work* tool = &work;
    return new SettingsDateRangeFields(
        tool, [tool](bool start) { return start ? tool->startDate() : tool->endDate(); },
        [tool](bool start, const QString& day) {
            if (start)
                tool->setStartDate(day);
            else
                tool->setEndDate(day);
        },
        tag, context);
}

} // namespace kobu
