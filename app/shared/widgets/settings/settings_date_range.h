#pragma once

#include <QDialog>
#include <QPointer>

#include <functional>

class QCalendarWidget;
class QLineEdit;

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

// A tool's date range as "Starting Date" and "Ending Date" fields under
// their labels, each day picked from the calendar up to today. The fields
// show the tool's days (follow()); a picked day goes to the tool while the
// tool lives. The calendars open over `context`.
class SettingsDateRangeFields : public QObject {
    Q_OBJECT
public:
    enum class Look {
        // The calendar icon inside the field; pressing the field opens it.
        InlineCalendar,
        // A calendar button beside the field.
        CalendarButton,
    };
    using Day = std::function<QString(bool start)>;
    using SetDay = std::function<void(bool start, const QString& day)>;
    SettingsDateRangeFields(SettingsTool* tool, Day day, SetDay setDay, Look look, const QString& tag, QWidget* context);
    QLineEdit* field(bool start) const { return start ? m_start : m_end; }
    // The labelled field, to place in the form.
    QWidget* box(bool start) const { return start ? m_startBox : m_endBox; }
    void follow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* makeField(bool start);
    void pick(bool start);

    QPointer<SettingsTool> m_tool;
    Day m_day;
    SetDay m_setDay;
    Look m_look;
    QString m_tag;
    QWidget* m_context;
    QWidget* m_startBox = nullptr;
    QWidget* m_endBox = nullptr;
    QLineEdit* m_start;
    QLineEdit* m_end;
};

// The range fields of a tool with startDate()/endDate() and their setters.
template <typename Work>
SettingsDateRangeFields* settingsDateRangeFields(Work& work, SettingsDateRangeFields::Look look, const QString& tag, QWidget* context)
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
        look, tag, context);
}

} // namespace kobu
