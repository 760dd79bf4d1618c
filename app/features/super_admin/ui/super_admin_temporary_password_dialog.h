#pragma once

#include <QDialog>

class QLineEdit;

namespace kobu {

// One temporary password, shown once: "Copy" accepts, "Close" rejects.
class SuperAdminTemporaryPasswordDialog : public QDialog {
    Q_OBJECT
public:
    SuperAdminTemporaryPasswordDialog(const QString& email, const QString& password, QWidget* parent = nullptr);
    QLineEdit* passwordField() const { return m_field; }

private:
    QLineEdit* m_field;
};

} // namespace kobu
