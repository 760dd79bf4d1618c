/*
 * Offers one day from a calendar limited to first..last; the caller reads it with answer() once
 * the dialog is accepted.
 */
#include "app/features/analytics/ui/analytics_date_dialog.h"

#include "app/shared/widgets/calendar_style.h"
#include "app/shared/widgets/dialog_answer.h"

#include <QCalendarWidget>
#include <QVBoxLayout>

namespace kobu {

AnalyticsDateDialog::AnalyticsDateDialog(const QString& title, QDate initial, QDate first, QDate last, QWidget* parent)
    : QDialog(parent)
    , m_calendar(new QCalendarWidget(this))
{
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    // The range is set before the day, so the initial day is selected against the final limits.
    m_calendar->setDateRange(first, last);
    m_calendar->setSelectedDate(initial);
    kobuStyleCalendar(m_calendar);
    layout->addWidget(m_calendar);
    addDialogButtons(this, layout, QStringLiteral("Select"));
    // A double click on a day chooses it.
    connect(m_calendar, &QCalendarWidget::activated, this, &QDialog::accept);
    m_calendar->setFocus();
}

QDate AnalyticsDateDialog::answer() const
{
    return m_calendar->selectedDate();
}

} // namespace kobu
