#pragma once

#include "app/features/super_admin/ui/super_admin_scroll_view.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace kobu {

// Creating or editing a restaurant: its name, slug, contacts and primary
// user. The fields keep what is typed; the state mirrors them.
class SuperAdminRestaurantFormView : public SuperAdminScrollView {
    Q_OBJECT
public:
    SuperAdminRestaurantFormView(SuperAdminPageState& state, QWidget* parent = nullptr);
    void rebuild() override;

    QLineEdit* nameField() const { return m_name; }
    QLineEdit* slugField() const { return m_slug; }
    QLineEdit* phoneField() const { return m_phone; }
    QPlainTextEdit* addressField() const { return m_address; }
    QLineEdit* adminEmailField() const { return m_adminEmail; }
    QComboBox* roleField() const { return m_role; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    QLineEdit* m_name;
    QLineEdit* m_slug;
    QLabel* m_slugHint;
    QLineEdit* m_phone;
    QPlainTextEdit* m_address;
    QLineEdit* m_adminEmail;
    QComboBox* m_role;
    QPushButton* m_cancel;
    QPushButton* m_save;
    QWidget* m_cancelMotion;
    QWidget* m_saveMotion;
};

} // namespace kobu
