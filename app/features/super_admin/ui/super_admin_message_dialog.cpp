/*
 * Stacks a wrapping, selectable message and a button row in the console's dialog column. When asks
 * is set, addDialogButtons supplies the row and the constructor ends there; otherwise a lone OK
 * button accepts the dialog.
 */
#include "app/features/super_admin/ui/super_admin_message_dialog.h"

#include "app/features/super_admin/ui/super_admin_kit.h"
#include "app/shared/widgets/dialog_answer.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kobu {

SuperAdminMessageDialog::SuperAdminMessageDialog(const QString& title, const QString& message, bool asks, QWidget* parent)
    : QDialog(parent)
    , m_message(message)
{
    QVBoxLayout* column = superAdminDialogLayout(this, title);
    QLabel* body = superAdminLabel(message, 14, 600, superadmin::muted, this);
    body->setObjectName(QStringLiteral("dialogMessage"));
    body->setWordWrap(true);
    body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(body);
    if (asks) {
        addDialogButtons(this, column, QStringLiteral("Confirm"));
        return;
    }
    auto* buttons = new QDialogButtonBox(this);
    // As the default button, OK also answers Enter. Escape still rejects the dialog, since QDialog
    // handles that key itself.
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    column->addWidget(buttons);
}

} // namespace kobu
