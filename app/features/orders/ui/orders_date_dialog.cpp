/*
 * Lets the user choose one day within a range, on a calendar or by typing it. Two signal handlers
 * keep both inputs on the same date and the headline above them in step. answer() reads the
 * calendar alone, so a typed date counts because it is passed on to the calendar.
 */
#include "app/features/orders/ui/orders_date_dialog.h"

#include "app/shared/theme/ui/theme_roles.h"
#include "app/shared/widgets/calendar_style.h"
#include "app/shared/widgets/dialog_answer.h"
#include "app/shared/widgets/themed_widget.h"

#include <QCalendarWidget>
#include <QDateEdit>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

namespace kobu {

OrdersDateDialog::OrdersDateDialog(QDate initial, QDate first, QDate last, QWidget* parent)
    : QDialog(parent)
    , m_chosen(new QLabel(this))
    , m_calendar(new QCalendarWidget(this))
    , m_field(new QDateEdit(initial, this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(10);
    addDialogTitle(this, layout, QStringLiteral("Show Orders"));
    kobuStyleLabel(m_chosen, kobuWindowsFont(800, 24), TextTone::Strong);
    layout->addWidget(m_chosen);

    m_calendar->setObjectName(QStringLiteral("ordersCalendar"));
    m_calendar->setDateRange(first, last);
    m_calendar->setSelectedDate(initial);
    m_calendar->setHorizontalHeaderFormat(QCalendarWidget::SingleLetterDayNames);
    m_calendar->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    m_calendar->setMinimumSize(320, 260);
    kobuStyleCalendar(m_calendar);
    layout->addWidget(m_calendar);

    auto* label = new QLabel(QStringLiteral("Order date"), this);
    kobuStyleLabel(label, kobuWindowsFont(700, 12), TextTone::Muted);
    label->setBuddy(m_field);
    layout->addWidget(label);
    m_field->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    m_field->setToolTip(QStringLiteral("dd/mm/yyyy"));
    m_field->setDateRange(first, last);
    // Typed, or moved with the arrow keys: no spin arrows squeezed into the
    // rounded field.
    m_field->setButtonSymbols(QAbstractSpinBox::NoButtons);
    layout->addWidget(m_field);
    addDialogButtons(this, layout, QStringLiteral("Show Orders"));

    // The calendar and the typed date are one choice.
    connect(m_calendar, &QCalendarWidget::selectionChanged, this, [this] {
        // The comparison ends the echo: picking the 14th sets the field, whose own handler then
        // finds the calendar already on the 14th and sets nothing.
        if (m_field->date() != m_calendar->selectedDate())
            m_field->setDate(m_calendar->selectedDate());
        showChosen(m_calendar->selectedDate());
    });
    connect(m_field, &QDateEdit::dateChanged, this, [this](QDate date) {
        if (m_calendar->selectedDate() != date)
            m_calendar->setSelectedDate(date);
        showChosen(date);
    });
    // Both inputs got their first date before the signals were connected, so the headline has to
    // be filled here.
    showChosen(initial);
    m_calendar->setFocus();
}

void OrdersDateDialog::showChosen(QDate date)
{
    // The fixed locale keeps the names English whatever the system language, as in "Sat, Mar 8".
    m_chosen->setText(QLocale(QLocale::English, QLocale::UnitedStates).toString(date, QStringLiteral("ddd, MMM d")));
}

QDate OrdersDateDialog::answer() const
{
    return m_calendar->selectedDate();
}

} // namespace kobu
