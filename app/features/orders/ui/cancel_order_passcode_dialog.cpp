/*
 * Asks for a passcode of up to four characters in a masked field and hands the typed text back
 * through answer(). Pressing Enter in the field accepts the dialog.
 */
#include "app/features/orders/ui/cancel_order_passcode_dialog.h"

#include "app/shared/widgets/dialog_answer.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace kobu {

CancelOrderPasscodeDialog::CancelOrderPasscodeDialog(QWidget* parent)
    : QDialog(parent)
    , m_field(new QLineEdit(this))
{
    auto* layout = new QVBoxLayout(this);
    addDialogTitle(this, layout, QStringLiteral("Admin Passcode"));
    auto* label = new QLabel(QStringLiteral("4-digit passcode"), this);
    label->setBuddy(m_field);
    m_field->setEchoMode(QLineEdit::Password);
    m_field->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;"));
    m_field->setMaxLength(4);
    m_field->setInputMethodHints(Qt::ImhDigitsOnly);
    layout->addWidget(label);
    layout->addWidget(m_field);
    addDialogButtons(this, layout, QStringLiteral("Confirm"));
    connect(m_field, &QLineEdit::returnPressed, this, &QDialog::accept);
    m_field->setFocus();
}

// Returns the text unchecked. The length limit is only an upper bound and the digits hint only
// steers input methods, so the caller must expect an empty, short or non-numeric answer.
QString CancelOrderPasscodeDialog::answer() const
{
    return m_field->text();
}

} // namespace kobu
