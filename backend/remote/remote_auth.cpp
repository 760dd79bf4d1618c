/*
 * Holds the session this terminal acts with, in memory and, when persistence is on, as JSON in the
 * preferences. Sign-in and sign-up both end in adopt(); signing out, or the server ending the
 * session, ends in forget(). These two keep memory, preferences and the backend's event connection
 * in step, and tell the backend before listeners hear of the change. Requests travel through
 * RemoteBackend::send(), and code that touches this object after such a wait first checks that it
 * still lives.
 */
#include "backend/remote/remote_auth.h"

#include "backend/embedded/next_turn.h"
#include "backend/remote/remote_backend.h"
#include "backend/remote/wire_format.h"
#include "platform/preferences.h"

#include <QPointer>

namespace kobu {

namespace {

const QString sessionKey = QStringLiteral("kobu_server/session");

} // namespace

RemoteAuth::RemoteAuth(RemoteBackend& backend, bool persist)
    : Auth(&backend)
    , m_backend(backend)
    , m_persist(persist)
{
}

void RemoteAuth::restorePersistedSession()
{
    if (!m_persist)
        return;
    const QString stored = preferences().value(sessionKey).toString();
    if (stored.isEmpty())
        return;
    try {
        const Session session = wire::sessionFromMap(wire::objectFromJson(stored.toUtf8()));
        // A record that parses but lacks a token or user id is ignored and stays stored; one that
        // cannot be parsed is removed below.
        if (session.accessToken.isEmpty() || session.user.id.isEmpty())
            return;
        // Set without adopt(): the value is stored already, and the RemoteBackend constructor,
        // which calls this, starts the event connection itself right afterwards.
        m_session = session;
    } catch (const BackendError&) {
        preferences().remove(sessionKey);
        return;
    }
    emit sessionChanged(QStringLiteral("initialSession"));
    // The task is not awaited: a QCoro task starts at once and goes on by itself, so start-up does
    // not wait for the server.
    confirmRestored();
}

void RemoteAuth::adopt(const Session& session, const QString& event)
{
    // In place before the backend is told, because sessionChanged() reads the token back through
    // currentSession().
    m_session = session;
    if (m_persist)
        preferences().setValue(sessionKey, QString::fromUtf8(wire::toJson(wire::sessionToMap(session))));
    m_backend.sessionChanged();
    if (!event.isEmpty())
        emit sessionChanged(event);
}

void RemoteAuth::forget(const QString& event)
{
    // Ending an absent session stays silent. When the sign-out call itself is answered with an
    // ended session, endSession() has already run forget() by the time signOut() calls it, and
    // listeners still hear signedOut once.
    const bool had = m_session.has_value();
    m_session.reset();
    if (m_persist)
        preferences().remove(sessionKey);
    if (had)
        m_backend.sessionChanged();
    if (had && !event.isEmpty())
        emit sessionChanged(event);
}

void RemoteAuth::useSession(const Session& session) { adopt(session, QStringLiteral("signedIn")); }

void RemoteAuth::endSession() { forget(QStringLiteral("signedOut")); }

// Asks the server about a restored session; while it cannot be reached the
// session stays, and one it no longer knows ends (send() sees to that).
QCoro::Task<> RemoteAuth::confirmRestored()
{
    RemoteBackend::Call call;
    call.method = "GET";
    call.path = QStringLiteral("auth/user");
    call.effect = RemoteBackend::CallEffect::Loads;
    try {
        QCoro::Task<QVariantMap> asked = m_backend.send(std::move(call));
        co_await std::move(asked);
    } catch (const BackendError&) {
        // Unreachable for now: the session is tried again by the next call.
    }
}

QCoro::Task<Session> RemoteAuth::signInWithPassword(const QString& email, const QString& password)
{
    // Not a coroutine: the values are copied into the body here, so the caller's strings need not
    // outlive the request.
    const QVariantMap body{{QStringLiteral("email"), email}, {QStringLiteral("password"), password}};
    return openSession(QStringLiteral("auth/sign-in"), body, RemoteBackend::CallEffect::Asks);
}

QCoro::Task<std::optional<Session>> RemoteAuth::signUp(const QString& email, const QString& password,
                                                       const QVariantMap& userMetadata, const QString& emailRedirectTo)
{
    const QVariantMap body{{QStringLiteral("email"), email},
                           {QStringLiteral("password"), password},
                           {QStringLiteral("metadata"), userMetadata},
                           {QStringLiteral("redirect"), emailRedirectTo}};
    QCoro::Task<Session> work = openSession(QStringLiteral("auth/sign-up"), body, RemoteBackend::CallEffect::Saves);
    const Session session = co_await std::move(work);
    co_return session;
}

QCoro::Task<Session> RemoteAuth::openSession(QString path, QVariantMap body, RemoteBackend::CallEffect effect)
{
    RemoteBackend::Call call;
    call.path = std::move(path);
    call.body = wire::toJson(body);
    call.withSession = false;
    call.effect = effect;
    // This object can be destroyed while the answer is awaited; without the check, adopt() would
    // write to freed memory.
    QPointer<RemoteAuth> self(this);
    QCoro::Task<QVariantMap> sent = m_backend.send(std::move(call));
    const QVariantMap answer = co_await std::move(sent);
    if (!self)
        throw BackendError(QStringLiteral("The backend was closed."));
    adopt(wire::sessionFromMap(answer.value(QStringLiteral("session")).toMap()), QStringLiteral("signedIn"));
    Session result = *m_session;
    co_return result;
}

QCoro::Task<> RemoteAuth::updatePassword(const QString& newPassword)
{
    const QString password = newPassword;
    if (!m_session || m_session->accessToken.isEmpty()) {
        co_await nextTurn();
        throw BackendError(QStringLiteral("Auth session missing!"), QStringLiteral("auth"));
    }
    RemoteBackend::Call call;
    call.path = QStringLiteral("auth/password");
    call.body = wire::toJson(QVariantMap{{QStringLiteral("password"), password}});
    QPointer<RemoteAuth> self(this);
    QCoro::Task<QVariantMap> sent = m_backend.send(std::move(call));
    co_await std::move(sent);
    // The session carries on with the same token, so there is nothing to adopt. If it ended during
    // the call, no update is announced.
    if (self && self->m_session)
        emit self->sessionChanged(QStringLiteral("userUpdated"));
}

QCoro::Task<> RemoteAuth::signOut()
{
    QPointer<RemoteAuth> self(this);
    if (m_session && !m_session->accessToken.isEmpty()) {
        RemoteBackend::Call call;
        call.path = QStringLiteral("auth/sign-out");
        QCoro::Task<QVariantMap> sent = m_backend.send(std::move(call));
        try {
            co_await std::move(sent);
        } catch (const BackendError&) {
            // Signing out here never fails; the server's session expires on its own.
        }
    } else {
        co_await nextTurn();
    }
    // Reached from both branches, even after a failed call, so this terminal ends up signed out
    // whatever the server said.
    if (self)
        self->forget(QStringLiteral("signedOut"));
}

} // namespace kobu
