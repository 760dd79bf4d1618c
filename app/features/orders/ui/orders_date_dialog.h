#pragma once

#include <QDate>
#include <QDialog>

class QDateEdit;

namespace kobu {

// "Show Orders": the day whose orders the list shows, within first..last.
class OrdersDateDialog : public QDialog {
    Q_OBJECT
public:
    using Answer = QDate;

    OrdersDateDialog(QDate initial, QDate first, QDate last, QWidget* parent = nullptr);
    QDate answer() const;
    QDateEdit* dateField() const { return m_field; }

private:
    QDateEdit* m_field;
};

} // namespace kobu
