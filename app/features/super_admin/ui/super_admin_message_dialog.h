#pragma once

#include <QDialog>

namespace kobu {

// A titled message with "OK", or with "Cancel" and "Confirm" when it asks.
class SuperAdminMessageDialog : public QDialog {
    Q_OBJECT
public:
    SuperAdminMessageDialog(const QString& title, const QString& message, bool asks, QWidget* parent = nullptr);
    QString message() const { return m_message; }

private:
    QString m_message;
};

} // namespace kobu
