/*
 * Lets the user pick a start and an end day for a settings tool from a calendar. A click on either
 * button goes to pick(), which opens the dialog, waits for its answer and passes the day to the
 * tool's setter. pick() leaves the buttons alone; follow() copies the tool's days to them. Days
 * travel as "yyyy-MM-dd" text, empty for none.
 */
#include "app/shared/widgets/settings/settings_date_range.h"

#include "app/shared/app/settings_tool.h"
#include "app/shared/widgets/settings/settings_parts.h"
#include "app/shared/theme/ui/theme_roles.h"
#include "app/shared/utils/detached.h"
#include "app/shared/widgets/calendar_style.h"
#include "app/shared/widgets/dialog_answer.h"
#include "app/shared/widgets/themed_widget.h"
#include "platform/clock.h"

#include <QCalendarWidget>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kobu {

SettingsDatePickerDialog::SettingsDatePickerDialog(const QString& title, const QString& current, const QDate& today,
                                                   QWidget* parent)
    : QDialog(parent)
{
    auto* column = new QVBoxLayout(this);
    addDialogTitle(this, column, title);
    m_calendar = new QCalendarWidget(this);
    m_calendar->setDateRange(QDate(2020, 1, 1), today);
    // Takes a date with a time as well as a bare day: "2024-05-03T10:00:00" opens on 3 May 2024.
    // Empty, unreadable or future text opens on today.
    QDate start = QDateTime::fromString(current.trimmed(), Qt::ISODate).date();
    if (!start.isValid())
        start = QDate::fromString(current.trimmed(), QStringLiteral("yyyy-MM-dd"));
    if (!start.isValid() || start > today)
        start = today;
    m_calendar->setSelectedDate(start);
    kobuStyleCalendar(m_calendar);
    column->addWidget(m_calendar);
    addDialogButtons(this, column, QStringLiteral("OK"));
}

QString SettingsDatePickerDialog::answer() const
{
    return m_calendar->selectedDate().toString(QStringLiteral("yyyy-MM-dd"));
}

QPushButton* settingsDateButton(const QString& label, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setAccessibleName(label);
    button->setCursor(Qt::PointingHandCursor);
    button->setProperty("kobuOutlined", true);
    button->setFont(kobuWindowsFont(700, 13));
    button->setMinimumHeight(40);
    setTextTone(button, TextTone::Strong);
    setToneIcon(button, QStringLiteral(":/icons/orders/calendar.svg"), 18, TextTone::Muted);
    setSettingsDateButtonDay(button, QString());
    return button;
}

void setSettingsDateButtonDay(QPushButton* button, const QString& day)
{
    // The property is what settingsDateButtonDay() reads back, so the words "Select date" never
    // come out as a day.
    button->setProperty("kobuDay", day);
    const QString shown = day.isEmpty() ? QStringLiteral("Select date") : day;
    if (button->text() != shown)
        button->setText(shown);
}

QString settingsDateButtonDay(const QPushButton* button)
{
    return button->property("kobuDay").toString();
}

// The member order matters: makeField() uses m_context and fills m_startBox and m_endBox, so these
// are declared before m_start and m_end; declared later, the boxes would be reset to null. The
// buttons read "Select date" until the first follow().
SettingsDateRangeFields::SettingsDateRangeFields(SettingsTool* tool, Day day, SetDay setDay, const QString& tag, QWidget* context)
    : QObject(context)
    , m_tool(tool)
    , m_day(std::move(day))
    , m_setDay(std::move(setDay))
    , m_tag(tag)
    , m_context(context)
    , m_start(makeField(true))
    , m_end(makeField(false))
{
}

QPushButton* SettingsDateRangeFields::makeField(bool start)
{
    const QString label = start ? QStringLiteral("Starting Date") : QStringLiteral("Ending Date");
    auto* box = new QWidget(m_context);
    (start ? m_startBox : m_endBox) = box;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(settingsLabel(label, 700, 12, TextTone::Muted, box));
    QPushButton* button = settingsDateButton(label, box);
    connect(button, &QPushButton::clicked, this, [this, start] { pick(start); });
    column->addWidget(button);
    return button;
}

void SettingsDateRangeFields::pick(bool start)
{
    const QString title = start ? QStringLiteral("Starting Date") : QStringLiteral("Ending Date");
    auto* picker = new SettingsDatePickerDialog(title, m_day(start), clock().nowLocal().date(), m_context);
    // A coroutine lambda with no captures: all it needs comes in as parameters and lives in its
    // frame, so it may outlast this call and this object.
    const auto ask = [](QPointer<SettingsTool> tool, SetDay setDay, SettingsDatePickerDialog* picker, bool start) -> QCoro::Task<> {
        const std::optional<QString> chosen = co_await askDialog(picker);
        // The setter may hold a bare pointer to the tool, as the one from
        // settingsDateRangeFields() does, so it is called only while the tool lives; a dialog
        // closed without an answer changes nothing.
        if (!tool || !chosen)
            co_return;
        setDay(start, *chosen);
    };
    runDetached(ask(m_tool, m_setDay, picker, start), m_tag);
}

void SettingsDateRangeFields::follow()
{
    // The comparison with m_start gives the start flag that m_day expects.
    for (QPushButton* button : {m_start, m_end})
        setSettingsDateButtonDay(button, m_day(button == m_start));
}

} // namespace kobu
