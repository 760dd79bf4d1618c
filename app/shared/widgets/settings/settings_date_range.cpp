#include "app/shared/widgets/settings/settings_date_range.h"

#include "app/shared/app/settings_tool.h"
#include "app/shared/widgets/settings/settings_parts.h"
#include "app/shared/theme/ui/theme_roles.h"
#include "app/shared/utils/detached.h"
#include "app/shared/widgets/calendar_style.h"
#include "app/shared/widgets/dialog_answer.h"
#include "app/shared/widgets/themed_widget.h"
#include "platform/clock.h"

#include <QAction>
#include <QCalendarWidget>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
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

SettingsDateRangeFields::SettingsDateRangeFields(SettingsTool* tool, Day day, SetDay setDay, Look look, const QString& tag,
                                                 QWidget* context)
    : QObject(context)
    , m_tool(tool)
    , m_day(std::move(day))
    , m_setDay(std::move(setDay))
    , m_look(look)
    , m_tag(tag)
    , m_context(context)
    , m_start(makeField(true))
    , m_end(makeField(false))
{
}

QLineEdit* SettingsDateRangeFields::makeField(bool start)
{
    const QString label = start ? QStringLiteral("Starting Date") : QStringLiteral("Ending Date");
    auto* box = new QWidget(m_context);
    (start ? m_startBox : m_endBox) = box;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    auto* edit = new QLineEdit;
    edit->setReadOnly(true);
    edit->setAccessibleName(label);
    const QIcon calendar = toneIcon(QStringLiteral(":/icons/orders/calendar.svg"), 18, TextTone::Muted, m_context->devicePixelRatioF());
    if (m_look == Look::InlineCalendar) {
        column->setSpacing(6);
        column->addWidget(settingsLabel(label, 700, 12, TextTone::Muted, box));
        edit->setParent(box);
        edit->setPlaceholderText(QStringLiteral("Select date"));
        edit->setMinimumHeight(40);
        edit->setCursor(Qt::PointingHandCursor);
        QAction* pickAction = edit->addAction(calendar, QLineEdit::TrailingPosition);
        pickAction->setText(label + QStringLiteral(" calendar"));
        connect(pickAction, &QAction::triggered, this, [this, start] { pick(start); });
        edit->installEventFilter(this);
        column->addWidget(edit);
        return edit;
    }
    column->setSpacing(8);
    auto* caption = new QLabel(label, box);
    kobuStyleLabel(caption, kobuWindowsFont(700, 12), TextTone::Muted);
    column->addWidget(caption);
    auto* line = new QWidget(box);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    edit->setParent(line);
    // Nothing is typed here: the field is pressed like its calendar button.
    edit->setPlaceholderText(QStringLiteral("Select date"));
    edit->setCursor(Qt::PointingHandCursor);
    edit->installEventFilter(this);
    row->addWidget(edit, 1);
    auto* button = new QToolButton(line);
    button->setAccessibleName(label + QStringLiteral(" calendar"));
    button->setIcon(calendar);
    button->setCursor(Qt::PointingHandCursor);
    connect(button, &QToolButton::clicked, this, [this, start] { pick(start); });
    row->addWidget(button);
    column->addWidget(line);
    return edit;
}

bool SettingsDateRangeFields::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_start && watched != m_end)
        return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonRelease) {
        pick(watched == m_start);
    } else if (event->type() == QEvent::KeyPress) {
        // As a button takes the keyboard: Enter or Space opens the calendar.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
            pick(watched == m_start);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void SettingsDateRangeFields::pick(bool start)
{
    const QString title = start ? QStringLiteral("Starting Date") : QStringLiteral("Ending Date");
    auto* picker = new SettingsDatePickerDialog(title, m_day(start), clock().nowLocal().date(), m_context);
    const auto ask = [](QPointer<SettingsTool> tool, SetDay setDay, SettingsDatePickerDialog* picker, bool start) -> QCoro::Task<> {
        const std::optional<QString> chosen = co_await askDialog(picker);
        if (!tool || !chosen)
            co_return;
        setDay(start, *chosen);
    };
    runDetached(ask(m_tool, m_setDay, picker, start), m_tag);
}

void SettingsDateRangeFields::follow()
{
    for (QLineEdit* edit : {m_start, m_end}) {
        const QString day = m_day(edit == m_start);
        if (edit->text() != day)
            edit->setText(day);
    }
}

} // namespace kobu
