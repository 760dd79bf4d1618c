#pragma once

#include "backend/client/auth.h"
#include "backend/client/storage.h"

namespace kobu {

// Sessions of the embedded store. Password accounts are not built yet: the
// password calls refuse, and a session comes from actAsUser().
class EmbeddedAuth : public Auth {
    Q_OBJECT
public:
    using Auth::Auth;

    QCoro::Task<Session> signInWithPassword(const QString& email, const QString& password) override;
    QCoro::Task<std::optional<Session>> signUp(const QString& email, const QString& password,
                                               const QVariantMap& userMetadata,
                                               const QString& emailRedirectTo = {}) override;
    QCoro::Task<> updatePassword(const QString& newPassword) override;
    QCoro::Task<> signOut() override;
    std::optional<Session> currentSession() const override { return m_session; }

    void actAsUser(const QString& userId, const QString& email);

private:
    std::optional<Session> m_session;
};

// Not built yet: uploads and removals refuse.
class EmbeddedStorage : public Storage {
    Q_OBJECT
public:
    using Storage::Storage;

    QCoro::Task<QString> upload(const QString& bucket, const QString& path, const QByteArray& bytes,
                                const UploadOptions& options) override;
    QCoro::Task<> remove(const QString& bucket, const QStringList& paths) override;
    QString publicUrl(const QString& bucket, const QString& path) const override;
};

} // namespace kobu
