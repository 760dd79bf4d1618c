#pragma once

#include "backend/client/auth.h"
#include "backend/remote/remote_backend.h"

namespace kobu {

// Sessions issued by kobu-server. The session is kept in the preferences
// and restored at start without waiting for the server; the server then
// confirms it, and a session it no longer knows ends here too.
class RemoteAuth : public Auth {
    Q_OBJECT
public:
    RemoteAuth(RemoteBackend& backend, bool persist);

    QCoro::Task<Session> signInWithPassword(const QString& email, const QString& password) override;
    QCoro::Task<std::optional<Session>> signUp(const QString& email, const QString& password,
                                               const QVariantMap& userMetadata,
                                               const QString& emailRedirectTo = {}) override;
    QCoro::Task<> updatePassword(const QString& newPassword) override;
    QCoro::Task<> signOut() override;
    std::optional<Session> currentSession() const override { return m_session; }

    // Adopts the kept session at once; the server is asked about it later.
    void restorePersistedSession();
    // Acts with a session issued some other way (tests, tools).
    void useSession(const Session& session);
    // The server says the session is over: signed out here too.
    void endSession();

private:
    QCoro::Task<Session> openSession(QString path, QVariantMap body, RemoteBackend::CallEffect effect);
    QCoro::Task<> confirmRestored();
    void adopt(const Session& session, const QString& event);
    void forget(const QString& event);

    RemoteBackend& m_backend;
    bool m_persist;
    std::optional<Session> m_session;
};

} // namespace kobu
