#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kobu {

class RestaurantAccessGateState;

// Asks a signed-in person for the code of an invitation waiting for their
// address. "Join" binds it through the gate and closes on success; a
// refusal stays in the dialog. "Not now" leaves it for the next load.
class InvitationPromptDialog : public QDialog {
    Q_OBJECT
public:
    InvitationPromptDialog(RestaurantAccessGateState& gate, int waiting, QWidget* parent = nullptr);

    QLineEdit* codeField() const { return m_code; }
    QPushButton* joinButton() const { return m_join; }
    QString errorText() const;

private:
    void join();
    void finishJoin(const QString& refusal);

    RestaurantAccessGateState& m_gate;
    QLineEdit* m_code;
    QLabel* m_error;
    QPushButton* m_join;
    QPushButton* m_later;
};

} // namespace kobu
