/*
 * Shows the form that adds a user to one restaurant. The chosen role and the adding flag live in
 * the page's member actions, not here: a choice is written there, and sync() reads both back
 * whenever the page reports a change. The e-mail text stays in its field until Add hands it over
 * with a callback that closes the dialog.
 */
#include "app/features/super_admin/ui/super_admin_add_user_dialog.h"

#include "app/features/super_admin/super_admin_member.h"
#include "app/features/super_admin/super_admin_member_actions.h"
#include "app/features/super_admin/super_admin_page_state.h"
#include "app/features/super_admin/ui/super_admin_kit.h"
#include "app/shared/utils/detached.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace kobu {

SuperAdminAddUserDialog::SuperAdminAddUserDialog(SuperAdminRestaurant restaurant, SuperAdminPageState& page, QWidget* parent)
    : QDialog(parent)
    , m_restaurant(std::move(restaurant))
    , m_actions(page.memberActions())
    , m_email(new QLineEdit(this))
    , m_role(new QComboBox(this))
{
    QVBoxLayout* column = superAdminDialogLayout(this, QStringLiteral("Add User"));
    column->addWidget(superAdminLabel(m_restaurant.name, 15, 900, superadmin::ink, this));
    m_email->setPlaceholderText(QStringLiteral("staff@restaurant.com"));
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    column->addWidget(superAdminLabelled(QStringLiteral("User Email"), m_email, this));
    // The item's data holds the raw role that is passed on and looked up in sync(); the label is
    // only for display.
    for (const char* role : {"admin", "manager", "cook", "waiter"})
        m_role->addItem(superAdminRoleLabel(QLatin1String(role)), QLatin1String(role));
    column->addWidget(superAdminLabelled(QStringLiteral("Role"), m_role, this));
    // activated fires only for a choice by the user, so sync() can set the index without writing
    // the role back.
    connect(m_role, &QComboBox::activated, this, [this](int index) { m_actions.setAddUserRole(m_role->itemData(index).toString()); });

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setFlat(true);
    // Keeps Enter from triggering Cancel, leaving Add as the default button.
    cancel->setAutoDefault(false);
    m_add = buttons->addButton(QStringLiteral("Add"), QDialogButtonBox::ActionRole);
    m_add->setDefault(true);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_add, &QPushButton::clicked, this, [this] {
        // The operation is detached and may finish after the dialog is gone; the guarded pointer
        // then makes the callback do nothing.
        QPointer<QDialog> dialog(this);
        auto close = [dialog] {
            if (dialog)
                dialog->accept();
        };
        runDetached(m_actions.addRestaurantUser(m_restaurant, m_email->text(), close), QStringLiteral("[Kobu Super Admin]"));
    });
    column->addWidget(buttons);
    connect(&page, &SuperAdminPageState::changed, this, &SuperAdminAddUserDialog::sync);
    sync();
    m_email->setFocus();
}

void SuperAdminAddUserDialog::sync()
{
    // findData gives -1 for a role not in the list, which is raised to 0, the "admin" entry.
    m_role->setCurrentIndex(std::max(0, m_role->findData(m_actions.addUserRole())));
    m_add->setEnabled(!m_actions.isAddingUser());
}

} // namespace kobu
