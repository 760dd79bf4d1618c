#pragma once

#include "app/shared/models/invitation_code.h"

#include <QDialog>

class QLineEdit;

namespace kobu {

// Shows a new invitation code once, to whoever added the person: "Copy"
// accepts (the caller copies), "Close" rejects.
class InvitationCodeDialog : public QDialog {
    Q_OBJECT
public:
    // headline: what was just done, e.g. "Cook added for cook@example.com.".
    InvitationCodeDialog(const InvitationCode& invitation, const QString& headline, QWidget* parent = nullptr);
    QLineEdit* codeField() const { return m_code; }

private:
    QLineEdit* m_code;
};

} // namespace kobu
