#include "backend/embedded/embedded_auth.h"

#include "backend/embedded/next_turn.h"

namespace kobu {

namespace {

BackendError notYet(const QString& what)
{
    return BackendError(QStringLiteral("%1 is not available in this build yet.").arg(what),
                        QString::fromLatin1(errorcode::refused));
}

} // namespace

QCoro::Task<Session> EmbeddedAuth::signInWithPassword(const QString&, const QString&)
{
    co_await nextTurn();
    throw notYet(QStringLiteral("Signing in with a password"));
}

QCoro::Task<std::optional<Session>> EmbeddedAuth::signUp(const QString&, const QString&, const QVariantMap&,
                                                         const QString&)
{
    co_await nextTurn();
    throw notYet(QStringLiteral("Signing up"));
}

QCoro::Task<> EmbeddedAuth::updatePassword(const QString&)
{
    co_await nextTurn();
    throw notYet(QStringLiteral("Changing the password"));
}

QCoro::Task<> EmbeddedAuth::signOut()
{
    co_await nextTurn();
    if (!m_session)
        co_return;
    m_session.reset();
    emit sessionChanged(QStringLiteral("signedOut"));
}

void EmbeddedAuth::actAsUser(const QString& userId, const QString& email)
{
    if (userId.isEmpty()) {
        const bool had = m_session.has_value();
        m_session.reset();
        if (had)
            emit sessionChanged(QStringLiteral("signedOut"));
        return;
    }
    Session session;
    session.user.id = userId;
    session.user.email = email;
    m_session = session;
    emit sessionChanged(QStringLiteral("signedIn"));
}

QCoro::Task<QString> EmbeddedStorage::upload(const QString&, const QString&, const QByteArray&, const UploadOptions&)
{
    co_await nextTurn();
    throw notYet(QStringLiteral("Uploading files"));
}

QCoro::Task<> EmbeddedStorage::remove(const QString&, const QStringList&)
{
    co_await nextTurn();
    throw notYet(QStringLiteral("Removing files"));
}

QString EmbeddedStorage::publicUrl(const QString&, const QString&) const { return {}; }

} // namespace kobu
