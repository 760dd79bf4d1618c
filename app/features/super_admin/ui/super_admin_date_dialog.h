#pragma once

#include <QDate>
#include <QDialog>

class QCalendarWidget;

namespace kobu {

// Picks one day between first and last (later days cannot be chosen).
class SuperAdminDateDialog : public QDialog {
    Q_OBJECT
public:
    using Answer = QDate;

    SuperAdminDateDialog(QDate first, QDate last, QDate initial, QWidget* parent = nullptr);
    QDate answer() const;
    QCalendarWidget* calendar() const { return m_calendar; }

private:
    QCalendarWidget* m_calendar;
};

} // namespace kobu
