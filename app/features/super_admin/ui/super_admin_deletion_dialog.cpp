/*
 * Asks for a typed phrase before a restaurant's data may be deleted. The dialog deletes nothing
 * itself; it ends accepted or rejected, and the caller acts on that.
 */
#include "app/features/super_admin/ui/super_admin_deletion_dialog.h"

#include "app/features/super_admin/super_admin_restaurant_editor.h"
#include "app/features/super_admin/ui/super_admin_kit.h"
#include "app/shared/widgets/dialog_answer.h"
#include "app/shared/theme/application_style.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kobu {

SuperAdminDeletionDialog::SuperAdminDeletionDialog(const QString& restaurantName, QWidget* parent)
    : QDialog(parent)
    , m_field(new QLineEdit(this))
    , m_delete(nullptr)
{
    QVBoxLayout* column = superAdminDialogLayout(this, QStringLiteral("Delete restaurant data"));
    QLabel* warning = superAdminLabel(QStringLiteral("This will permanently delete ") + restaurantName
                                          + QStringLiteral(" and its linked restaurant data. This cannot be undone."),
                                      14, 600, superadmin::muted, this);
    warning->setWordWrap(true);
    column->addWidget(warning);
    // The phrase is spelled out here but compared through kSuperAdminDeletionPhrase below, so a
    // change to one needs the same change to the other.
    column->addWidget(superAdminLabel(QStringLiteral("Type DELETE RESTAURANT DATA to continue."), 14, 900, superadmin::ink, this));
    m_field->setPlaceholderText(kSuperAdminDeletionPhrase);
    // A hint for on-screen keyboards; it does not convert what a hardware keyboard types.
    m_field->setInputMethodHints(Qt::ImhUppercaseOnly);
    column->addWidget(m_field);
    QDialogButtonBox* buttons = addDialogButtons(this, column, QStringLiteral("Delete Permanently"));
    // addDialogButtons returns the whole button box, so the accept button is found by its role.
    // The lines after the loop rely on it having been found.
    for (QAbstractButton* button : buttons->buttons()) {
        if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole)
            m_delete = qobject_cast<QPushButton*>(button);
    }
    m_delete->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; }"
                                           "QPushButton:disabled { background: %3; color: %2; }")
                                .arg(kobuCssColor(superadmin::dangerDark), kobuCssColor(superadmin::white),
                                     kobuCssColor(superadmin::faint)));
    m_delete->setEnabled(false);
    m_delete->setDefault(false);
    // Checked at each change, so editing a matching text disables the button again. The comparison
    // is case-sensitive, and trimming removes blanks at the ends but not doubled ones between the
    // words.
    connect(m_field, &QLineEdit::textChanged, this,
            [this](const QString& typed) { m_delete->setEnabled(typed.trimmed() == kSuperAdminDeletionPhrase); });
    m_field->setFocus();
}

} // namespace kobu
