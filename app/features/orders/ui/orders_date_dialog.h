#pragma once

#include <QDate>
#include <QDialog>

class QCalendarWidget;
class QDateEdit;
class QLabel;

namespace kobu {

// "Show Orders": the day whose orders the list shows, picked on a calendar
// (or typed as dd/mm/yyyy) within first..last.
class OrdersDateDialog : public QDialog {
    Q_OBJECT
public:
    using Answer = QDate;

    OrdersDateDialog(QDate initial, QDate first, QDate last, QWidget* parent = nullptr);
    QDate answer() const;
    QCalendarWidget* calendar() const { return m_calendar; }
    QDateEdit* dateField() const { return m_field; }

private:
    void showChosen(QDate date);

    QLabel* m_chosen;
    QCalendarWidget* m_calendar;
    QDateEdit* m_field;
};

} // namespace kobu
