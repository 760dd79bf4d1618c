#include "app/features/analytics/ui/analytics_date_dialog.h"

#include "app/shared/theme/ui/theme_roles.h"
#include "app/shared/widgets/dialog_answer.h"

#include <QCalendarWidget>
#include <QTextCharFormat>
#include <QVBoxLayout>

namespace kobu {

AnalyticsDateDialog::AnalyticsDateDialog(const QString& title, QDate initial, QDate first, QDate last, QWidget* parent)
    : QDialog(parent)
    , m_calendar(new QCalendarWidget(this))
{
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    m_calendar->setDateRange(first, last);
    m_calendar->setSelectedDate(initial);
    m_calendar->setFirstDayOfWeek(Qt::Monday);
    m_calendar->setGridVisible(false);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    layout->addWidget(m_calendar);
    // Days that cannot be chosen look it.
    const auto markUnavailable = [this, first, last](int year, int month) {
        QTextCharFormat faint;
        faint.setForeground(currentToneColor(TextTone::Faint));
        const QDate shown(year, month, 1);
        for (QDate day = shown.addDays(-7); day <= shown.addDays(42); day = day.addDays(1)) {
            if (day < first || day > last)
                m_calendar->setDateTextFormat(day, faint);
        }
    };
    markUnavailable(initial.year(), initial.month());
    connect(m_calendar, &QCalendarWidget::currentPageChanged, this, markUnavailable);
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
