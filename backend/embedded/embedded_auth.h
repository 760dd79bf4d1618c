#pragma once

#include "backend/client/auth.h"


namespace kobu {

class EmbeddedBackend;
class StoreTransaction;

// The store's side of the password calls, each run as one store transaction;
// kobu-server answers its callers with the same functions.
namespace authjobs {
// {email, password, metadata, creating} -> {access_token, refresh_token, user}
QVariant openPasswordSession(StoreTransaction& transaction, const QVariantMap& args);
// {token, password}: for the token's user; its other sessions end.
QVariant changePassword(StoreTransaction& transaction, const QVariantMap& args);
// The same two for callers on the network: the password is hashed and
// checked off the store's thread, between the transactions of the call,
// and those go behind the store's other calls, so that sign-ins never hold
// up the store. Checks are shared fairly between askers (the caller's
// address); an address no account has costs no check. The program's own
// calls use the two above, which keep their place in the order of its
// calls.
QCoro::Task<QVariant> openPasswordSessionAside(EmbeddedBackend& store, QVariantMap args, QString asker);
QCoro::Task<> changePasswordAside(EmbeddedBackend& store, QVariantMap args, QString asker);
// {token}
QVariant endSession(StoreTransaction& transaction, const QVariantMap& args);
// {id} -> a session of that account, issued without its password (tests,
// benchmarks and tools acting as a user of a served store)
QVariant sessionWithoutPassword(StoreTransaction& transaction, const QVariantMap& args);
// {token} -> the user (id, email, user_metadata) of a live token, else null
QVariant sessionUser(StoreTransaction& transaction, const QVariantMap& args);
} // namespace authjobs

// Password accounts and the session of this process. The session of a file
// database is kept in the preferences and restored when the store opens.
class EmbeddedAuth : public Auth {
    Q_OBJECT
public:
    explicit EmbeddedAuth(EmbeddedBackend& backend);

    QCoro::Task<Session> signInWithPassword(const QString& email, const QString& password) override;
    QCoro::Task<std::optional<Session>> signUp(const QString& email, const QString& password,
                                               const QVariantMap& userMetadata,
                                               const QString& emailRedirectTo = {}) override;
    QCoro::Task<> updatePassword(const QString& newPassword) override;
    QCoro::Task<> signOut() override;
    std::optional<Session> currentSession() const override { return m_session; }

    // Acts as this user without a password or a stored session (tests, tools).
    void actAsUser(const QString& userId, const QString& email);
    // Adopts the persisted session when its token is still live; drops it
    // quietly otherwise. Blocks on the store; called once at start.
    void restorePersistedSession();

private:
    QCoro::Task<Session> openSession(QString email, QString password, QVariantMap metadata, bool creating);
    void adopt(const QVariant& issued, const QString& event);
    void forget(const QString& event);
    bool persists() const;

    EmbeddedBackend& m_backend;
    std::optional<Session> m_session;
};

} // namespace kobu
