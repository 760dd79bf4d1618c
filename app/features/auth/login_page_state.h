#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

namespace kobu {

// The login page without its widgets: the three cards' inputs, their busy
// flags, the mode and the two message boxes. The page never navigates; a
// session it creates makes the session gate take over.
class LoginPageState : public QObject {
    Q_OBJECT
public:
    enum class Mode { Login, Signup, ChangePassword };

    using QObject::QObject;

    // Inputs, bound to the page's fields.
    QString email;
    QString password;
    QString signupRestaurantName;
    QString signupEmail;
    QString signupPassword;
    QString signupConfirmPassword;
    // The one-time code of whoever invited this address; a server may take
    // new accounts only with one.
    QString signupInvitationCode;
    QString changeEmail;
    QString currentPassword;
    QString newPassword;
    QString confirmNewPassword;

    bool isSigningIn() const { return m_isSigningIn; }
    bool isSigningUp() const { return m_isSigningUp; }
    bool isChangingPassword() const { return m_isChangingPassword; }
    Mode mode() const;
    QString modeWord() const;
    QString title() const;
    QString subtitle() const;
    QString errorMessage() const { return m_errorMessage; }
    QString infoMessage() const { return m_infoMessage; }
    // A sign-up without a code was refused for want of one (the server
    // takes new accounts only with a code, or the address is invited): the
    // code field then says it is required here.
    bool invitationCodeRequired() const { return m_invitationCodeRequired; }

    QCoro::Task<> signIn();
    QCoro::Task<> signUpUser();
    QCoro::Task<> changePassword();
    void openSignup();
    void openChangePassword();
    void openLogin();

    QString normalizedSignupRestaurantName() const;
    static QString normalizedSignupRestaurantSlug(const QString& name);

signals:
    // Something shown changed; the inputs may have been rewritten too.
    void changed();

private:
    void fail(const QString& message, bool clearInfo);
    friend QCoro::Task<> runSignIn(QPointer<LoginPageState> page, QString email, QString password);
    friend QCoro::Task<> runSignUp(QPointer<LoginPageState> page, QString name, QString email, QString password,
                                   QString invitationCode);
    friend QCoro::Task<> runPasswordChange(QPointer<LoginPageState> page, QString email, QString current,
        QString next);

    bool m_isSigningIn = false;
    bool m_isSigningUp = false;
    bool m_invitationCodeRequired = false;
    bool m_isChangingPassword = false;
    bool m_showSignup = false;
    bool m_showChangePassword = false;
    QString m_errorMessage;
    QString m_infoMessage;
};

// Where the confirmation mail of a sign-up leads, on the ordering site.
QString kobuSignupRedirectUrl();

} // namespace kobu
