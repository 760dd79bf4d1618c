/*
 * Asks for the UPI share of a bill and checks it against the bill total, which is fixed when the
 * dialog opens. Saving passes through accept, which closes the dialog only if the text reads as an
 * allowed amount, and answer then reads the same text again.
 */
#include "app/features/orders/ui/upi_amount_dialog.h"

#include "app/features/orders/order_payment.h"
#include "app/shared/widgets/dialog_answer.h"
#include "app/shared/widgets/orders_page_parts.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace kobu {

UpiAmountDialog::UpiAmountDialog(const QString& initialText, double billTotal, QWidget* parent)
    : QDialog(parent)
    , m_billTotal(billTotal)
    , m_field(new QLineEdit(initialText, this))
    , m_error(styledLabel(QString(), 800, 12, TextTone::Danger, this))
{
    auto* layout = new QVBoxLayout(this);
    addDialogTitle(this, layout, QStringLiteral("UPI amount"));
    auto* label = new QLabel(QStringLiteral("UPI amount"), this);
    label->setBuddy(m_field);
    layout->addWidget(label);
    m_field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    layout->addWidget(m_field);
    m_error->setObjectName(QStringLiteral("upi-amount-error"));
    m_error->hide();
    layout->addWidget(m_error);
    addDialogButtons(this, layout, QStringLiteral("Save"));
    m_field->setFocus();
}

void UpiAmountDialog::accept()
{
    // Tests whether an amount was read, not its value, so a typed 0 is accepted. With a bill of
    // 500, typing 600 shows the refusal and leaves the dialog open.
    if (!typedUpiAmount(m_field->text(), m_billTotal)) {
        m_error->setText(upiAmountRefusal(m_billTotal));
        m_error->show();
        m_field->setFocus();
        return;
    }
    QDialog::accept();
}

double UpiAmountDialog::answer() const
{
    // The fallback of 0 applies only when the text does not read, which accept rules out for a
    // saved dialog.
    return typedUpiAmount(m_field->text(), m_billTotal).value_or(0);
}

} // namespace kobu
