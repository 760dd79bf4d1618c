#pragma once

#include <QDate>
#include <QDialog>

class QCalendarWidget;

namespace kobu {

// The day of one of the report's date fields, between first and last.
class AnalyticsDateDialog : public QDialog {
    Q_OBJECT
public:
    using Answer = QDate;

    AnalyticsDateDialog(const QString& title, QDate initial, QDate first, QDate last, QWidget* parent = nullptr);
    QDate answer() const;
    QCalendarWidget* calendar() const { return m_calendar; }

private:
    QCalendarWidget* m_calendar;
};

} // namespace kobu
