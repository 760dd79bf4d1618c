/*
 * Shows the generated passwords as read-only text, or a short note when there are none.
 */
#include "app/features/super_admin/ui/super_admin_generated_passwords_dialog.h"

#include "app/features/super_admin/ui/super_admin_kit.h"
#include "app/shared/widgets/dialog_answer.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace kobu {

SuperAdminGeneratedPasswordsDialog::SuperAdminGeneratedPasswordsDialog(const QString& text, QWidget* parent)
    : QDialog(parent)
    , m_text(new QPlainTextEdit(text.isEmpty() ? QStringLiteral("No passwords generated.") : text, this))
{
    QVBoxLayout* column = superAdminDialogLayout(this, QStringLiteral("Generated Temporary Passwords"));
    setMinimumWidth(520);
    m_text->setReadOnly(true);
    m_text->setMinimumHeight(200);
    m_text->setFont(QFont(QStringLiteral("monospace")));
    column->addWidget(m_text, 1);
    // "Copy All" merely accepts the dialog. Nothing here touches the clipboard, so the copying
    // falls to whoever receives the answer.
    addDialogButtons(this, column, QStringLiteral("Copy All"), QStringLiteral("Close"));
}

} // namespace kobu
