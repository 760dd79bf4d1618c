#pragma once

#include "app/shared/models/super_admin_restaurant.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace kobu {

class SuperAdminMemberActions;
class SuperAdminPageState;

// Adds a person to a restaurant with a role. "Add" runs the console's add
// and stays unavailable while it runs; the dialog closes once the person
// is assigned and stays open with what was typed otherwise.
class SuperAdminAddUserDialog : public QDialog {
    Q_OBJECT
public:
    SuperAdminAddUserDialog(SuperAdminRestaurant restaurant, SuperAdminPageState& page, QWidget* parent = nullptr);
    QLineEdit* emailField() const { return m_email; }
    QComboBox* roleField() const { return m_role; }
    QPushButton* addButton() const { return m_add; }

private:
    void sync();

    SuperAdminRestaurant m_restaurant;
    SuperAdminMemberActions& m_actions;
    QLineEdit* m_email;
    QComboBox* m_role;
    QPushButton* m_add;
};

} // namespace kobu
