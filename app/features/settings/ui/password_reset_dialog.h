#pragma once

#include "app/features/settings/password_reset_work.h"

#include <QDialog>

class QAction;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace kobu {

// Gives one member of a role a temporary password from the server
// function. The reset's state is the dialog's own: closing it forgets the
// password, and an answer that arrives afterwards goes nowhere.
class SettingsPasswordResetDialog : public QDialog {
    Q_OBJECT
public:
    SettingsPasswordResetDialog(const RestaurantSummary& restaurant, const QString& role,
                                const QList<RestaurantUserAssignment>& members, RestaurantUserPasswordReset::Notify notify,
                                QWidget* parent = nullptr);

    RestaurantUserPasswordReset& reset() const { return *m_reset; }
    QComboBox* userChoice() const { return m_users; }
    QLineEdit* passwordField() const { return m_password; }
    QPushButton* generateButton() const { return m_generate; }
    QPushButton* copyButton() const { return m_copy; }
    QPushButton* closeButton() const { return m_close; }

private:
    void follow();

    RestaurantUserPasswordReset* m_reset;
    QComboBox* m_users;
    QLineEdit* m_password;
    QAction* m_reveal;
    QPushButton* m_copy;
    QPushButton* m_close;
    QPushButton* m_generate;
};

} // namespace kobu
