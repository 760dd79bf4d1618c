/*
 * Builds a small modal-style form around a password that exists only as the text of its field. The
 * address is placed above it, and the note and the two answer buttons below.
 */
#include "app/features/super_admin/ui/super_admin_temporary_password_dialog.h"

#include "app/features/super_admin/ui/super_admin_kit.h"
#include "app/shared/widgets/dialog_answer.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace kobu {

SuperAdminTemporaryPasswordDialog::SuperAdminTemporaryPasswordDialog(const QString& email, const QString& password, QWidget* parent)
    : QDialog(parent)
    , m_field(new QLineEdit(password, this))
{
    QVBoxLayout* column = superAdminDialogLayout(this, QStringLiteral("Temporary Password"));
    column->addWidget(superAdminLabel(email, 14, 900, superadmin::ink, this));
    // Read-only still lets the text be selected, while passwordField() keeps returning exactly the
    // password that was passed in.
    m_field->setReadOnly(true);
    m_field->setFont(QFont(QStringLiteral("monospace")));
    column->addWidget(superAdminLabelled(QStringLiteral("Give this password to the user"), m_field, this));
    QLabel* note = superAdminLabel(QStringLiteral("Ask the user to login and change their password after access is restored."),
                                   13, 600, superadmin::grey, this);
    // Without wrapping, this long sentence would set the dialog's minimum width.
    note->setWordWrap(true);
    column->addWidget(note);
    addDialogButtons(this, column, QStringLiteral("Copy"), QStringLiteral("Close"));
}

} // namespace kobu
