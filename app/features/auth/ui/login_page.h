#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace kobu {

class LoginPageState;

// Sign-in, sign-up of a new restaurant account and password change, on one
// page in three modes.
class LoginPage : public QWidget {
    Q_OBJECT
public:
    explicit LoginPage(QWidget* parent = nullptr);

    LoginPageState& state() const { return *m_state; }
    // Object names of the fields and buttons follow the state's inputs,
    // e.g. "email", "signupPassword", "primaryButton".
    QLineEdit* field(const QString& name) const;
    QString errorText() const;
    QString infoText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildCard(int mode);
    void syncFromState();
    void syncFieldsFromState();

    LoginPageState* m_state;
    QWidget* m_content = nullptr;
    QLabel* m_title;
    QLabel* m_subtitle;
    QStackedWidget* m_cards;
    QList<QLabel*> m_errorBoxes;
    QList<QLabel*> m_infoBoxes;
    QList<QPushButton*> m_primaryButtons;
    QList<QPushButton*> m_secondaryButtons;
    QPushButton* m_changePasswordLink = nullptr;
    QLabel* m_invitationHint = nullptr;
};

} // namespace kobu
