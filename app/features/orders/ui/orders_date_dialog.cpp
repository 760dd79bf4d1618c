#include "app/features/orders/ui/orders_date_dialog.h"

#include "app/shared/widgets/dialog_answer.h"

#include <QDateEdit>
#include <QLabel>
#include <QVBoxLayout>

namespace kobu {

OrdersDateDialog::OrdersDateDialog(QDate initial, QDate first, QDate last, QWidget* parent)
    : QDialog(parent)
    , m_field(new QDateEdit(initial, this))
{
    setWindowTitle(QStringLiteral("Show Orders"));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("Order date"), this);
    label->setBuddy(m_field);
    layout->addWidget(label);
    m_field->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    m_field->setToolTip(QStringLiteral("dd/mm/yyyy"));
    m_field->setDateRange(first, last);
    m_field->setCalendarPopup(true);
    layout->addWidget(m_field);
    addDialogButtons(this, layout, QStringLiteral("Show Orders"));
    m_field->setFocus();
}

QDate OrdersDateDialog::answer() const
{
    return m_field->date();
}

} // namespace kobu
