#pragma once

#include <QDialog>

class QPlainTextEdit;

namespace kobu {

// The passwords of a reset-all, shown once: "Copy All" accepts, "Close"
// rejects.
class SuperAdminGeneratedPasswordsDialog : public QDialog {
    Q_OBJECT
public:
    explicit SuperAdminGeneratedPasswordsDialog(const QString& text, QWidget* parent = nullptr);
    QPlainTextEdit* textArea() const { return m_text; }

private:
    QPlainTextEdit* m_text;
};

} // namespace kobu
