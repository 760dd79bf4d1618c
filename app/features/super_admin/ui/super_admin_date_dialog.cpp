/*
 * Lets the user pick a day from a calendar limited to a given range.
 */
#include "app/features/super_admin/ui/super_admin_date_dialog.h"

#include "app/features/super_admin/ui/super_admin_kit.h"
#include "app/shared/widgets/dialog_answer.h"

#include <QCalendarWidget>
#include <QVBoxLayout>

namespace kobu {

SuperAdminDateDialog::SuperAdminDateDialog(QDate first, QDate last, QDate initial, QWidget* parent)
    : QDialog(parent)
    , m_calendar(new QCalendarWidget(this))
{
    QVBoxLayout* column = superAdminDialogLayout(this, QStringLiteral("Select date"));
    // The range goes in before the initial day, so that day is held to these limits.
    m_calendar->setDateRange(first, last);
    m_calendar->setSelectedDate(initial);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    column->addWidget(m_calendar);
    addDialogButtons(this, column, QStringLiteral("OK"));
    // A double click or Enter on a day accepts the dialog, just as OK does.
    connect(m_calendar, &QCalendarWidget::activated, this, &QDialog::accept);
}

// Gives the marked day even after a cancel, so it means something only once the dialog was
// accepted.
QDate SuperAdminDateDialog::answer() const
{
    return m_calendar->selectedDate();
}

} // namespace kobu
