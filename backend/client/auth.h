#pragma once

#include "backend/client/types.h"

#include <QObject>

#include <QCoro/QCoroTask>

#include <optional>

namespace kobu {

// The sign-up metadata key of a one-time invitation code: the store binds
// the invitation with it and never keeps it with the account.
inline constexpr const char* signUpInvitationCodeKey = "invitation_code";

struct AuthUser {
    QString id;
    QString email;
    QVariantMap userMetadata;
};

struct Session {
    QString accessToken;
    QString refreshToken;
    AuthUser user;
};

// The signed-in user of this process. Refusals throw BackendError with the
// message to show.
class Auth : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QCoro::Task<Session> signInWithPassword(const QString& email, const QString& password) = 0;
    // No session in the answer means the address must be confirmed first.
    virtual QCoro::Task<std::optional<Session>> signUp(const QString& email, const QString& password,
                                                       const QVariantMap& userMetadata,
                                                       const QString& emailRedirectTo = {}) = 0;
    virtual QCoro::Task<> updatePassword(const QString& newPassword) = 0;
    virtual QCoro::Task<> signOut() = 0;
    virtual std::optional<Session> currentSession() const = 0;

signals:
    // event: "initialSession", "signedIn", "signedOut", "tokenRefreshed",
    // "userUpdated"; read the session itself from currentSession().
    void sessionChanged(const QString& event);
};

} // namespace kobu
