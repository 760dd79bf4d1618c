#include "app/features/orders/ui/cancel_order_passcode_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kobu {

CancelOrderPasscodeDialog::CancelOrderPasscodeDialog(QWidget* parent)
    : QDialog(parent)
    , m_field(new QLineEdit(this))
{
    setWindowTitle(QStringLiteral("Admin Passcode"));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("4-digit passcode"), this);
    label->setBuddy(m_field);
    m_field->setEchoMode(QLineEdit::Password);
    m_field->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;"));
    m_field->setMaxLength(4);
    m_field->setInputMethodHints(Qt::ImhDigitsOnly);
    layout->addWidget(label);
    layout->addWidget(m_field);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    QPushButton* confirm = buttons->addButton(QStringLiteral("Confirm"), QDialogButtonBox::AcceptRole);
    confirm->setDefault(true);
    cancel->setAutoDefault(false);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_field, &QLineEdit::returnPressed, this, &QDialog::accept);
    m_field->setFocus();
}

QString CancelOrderPasscodeDialog::typedText() const
{
    return m_field->text();
}

} // namespace kobu
