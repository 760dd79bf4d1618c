/*
 * Signs accounts in and up, changes passwords and keeps the session of this process. The functions
 * in authjobs work inside a store transaction, and the EmbeddedAuth methods queue them on the
 * backend and turn their answer into m_session. A password call looks up or creates, hashes or
 * checks, then writes. It does so in one transaction for the program's own calls, and in separate
 * ones with the hashing between them for the Aside variants, which therefore check their
 * conditions again before writing. Sessions pass through adopt and forget, which keep m_session,
 * the stored tokens and the sessionChanged signal in step.
 */
#include "backend/embedded/embedded_auth.h"

#include "backend/embedded/accounts.h"
#include "backend/embedded/embedded_backend.h"
#include "backend/embedded/next_turn.h"
#include "backend/embedded/password_hashing.h"
#include "backend/embedded/store.h"
#include "platform/clock.h"
#include "platform/preferences.h"

namespace kobu {

namespace {

// Both keys are written together by adopt and removed together by forget; an empty access token
// alone means that nothing is stored.
const QString tokenKey = QStringLiteral("auth/access_token");
const QString refreshKey = QStringLiteral("auth/refresh_token");

// adopt and the callers of the password jobs read these three keys, so every way of issuing a
// session answers through here.
QVariantMap issuedMap(const accounts::IssuedSession& session)
{
    return {{QStringLiteral("access_token"), session.accessToken},
            {QStringLiteral("refresh_token"), session.refreshToken},
            {QStringLiteral("user"), session.user}};
}

BackendError notSignedIn()
{
    return BackendError(QStringLiteral("Auth session missing!"), QStringLiteral("auth"));
}

// The address as every account, failure count and invitation keeps it.
QVariantMap withNormalAddress(QVariantMap args)
{
    const QString key = QStringLiteral("email");
    // insert replaces the address as typed, so the later steps see only the normal form.
    args.insert(key, accounts::normalAddress(args.value(key).toString()));
    return args;
}

// The store's parts of signing in and of changing a password; the hashing
// between them runs off the store's thread.
QVariant storedPasswordHash(StoreTransaction& transaction, const QVariantMap& args)
{
    const QString mail = args.value(QStringLiteral("email")).toString();
    accounts::refuseWhileThrottled(transaction, mail);
    // openPasswordSessionAside takes an empty hash to mean that no account has this address.
    return accounts::passwordHashOf(transaction, mail);
}

// Takes the outcome of the check together with the hash that was checked, since the account may
// have changed between the lookup and this transaction.
QVariant finishSignIn(StoreTransaction& transaction, const QVariantMap& args)
{
    // Signing in goes on while the disk is nearly full.
    transaction.markEssential();
    const QString mail = args.value(QStringLiteral("email")).toString();
    // Failures of other attempts may have come in meanwhile.
    accounts::refuseWhileThrottled(transaction, mail);
    // Declared outside the try so that only a refusal by signedInAccount counts as a failed
    // attempt; an error while issuing the session does not.
    Row user;
    try {
        user = accounts::signedInAccount(transaction, mail, args.value(QStringLiteral("checked_hash")).toString(),
                                         args.value(QStringLiteral("matched")).toBool());
    } catch (const BackendError& error) {
        // The failure is counted even though the call fails.
        accounts::noteSignInFailure(transaction, mail);
        // Handed over rather than rethrown, so that the transaction holding the count commits
        // first. The empty value returned next is not a session.
        transaction.failAfterCommit(error);
        return {};
    }
    // Reached only after a successful check, in the same transaction that issues the session.
    accounts::clearSignInFailures(transaction, mail);
    return issuedMap(accounts::issueSession(transaction, user));
}

QVariant createAccount(StoreTransaction& transaction, const QVariantMap& args)
{
    const Row user = accounts::signUp(transaction, args.value(QStringLiteral("email")).toString(),
                                      args.value(QStringLiteral("password_hash")).toString(),
                                      args.value(QStringLiteral("metadata")).toMap());
    return issuedMap(accounts::issueSession(transaction, user));
}

// The typed form of the token lookup, for the jobs that need the user's row; authjobs::sessionUser
// wraps it as a QVariant.
std::optional<Row> liveSessionUser(StoreTransaction& transaction, const QVariantMap& args)
{
    return accounts::sessionUser(transaction, args.value(QStringLiteral("token")).toString());
}

QVariant setNewPassword(StoreTransaction& transaction, const QVariantMap& args)
{
    const QString token = args.value(QStringLiteral("token")).toString();
    // Looked up again even though the callers did so before hashing: in changePasswordAside the
    // session may have ended while the hash was being made.
    const std::optional<Row> user = liveSessionUser(transaction, args);
    if (!user)
        throw notSignedIn();
    // The token goes along so that the session making the change is known and can outlive the
    // user's other ones.
    accounts::setPasswordHash(transaction, user->value(QStringLiteral("id")).toString(),
                              args.value(QStringLiteral("password_hash")).toString(), token);
    return {};
}

// The store may close while a password waits for its check (a server
// stopping): the call goes no further.
void stillOpen(const QPointer<EmbeddedBackend>& store)
{
    // The pointer turns null when the backend is destroyed. The Aside functions hold the backend
    // by reference, so they call this after a wait and before they touch it again.
    if (!store)
        throw BackendError(QStringLiteral("The backend was closed."));
}

} // namespace

namespace authjobs {

// Lookup, hashing and writing share one transaction here, so no other job of the store comes
// between them, and the store's thread is busy for as long as the hashing takes.
QVariant openPasswordSession(StoreTransaction& transaction, const QVariantMap& args)
{
    QVariantMap values = withNormalAddress(args);
    // take removes the plain password from the map, so the later steps receive only its hash or
    // the outcome of the check.
    const QString password = values.take(QStringLiteral("password")).toString();
    if (values.value(QStringLiteral("creating")).toBool()) {
        values.insert(QStringLiteral("password_hash"), accounts::newPasswordHash(password));
        return createAccount(transaction, values);
    }
    const QString stored = storedPasswordHash(transaction, values).toString();
    values.insert(QStringLiteral("matched"), accounts::passwordMatches(stored, password));
    values.insert(QStringLiteral("checked_hash"), stored);
    return finishSignIn(transaction, values);
}

QVariant changePassword(StoreTransaction& transaction, const QVariantMap& args)
{
    QVariantMap values = args;
    // Checked before hashing, so a dead token costs no hash; setNewPassword makes the same check
    // for the write itself.
    if (!liveSessionUser(transaction, values))
        throw notSignedIn();
    values.insert(QStringLiteral("password_hash"), accounts::newPasswordHash(values.take(QStringLiteral("password")).toString()));
    return setNewPassword(transaction, values);
}

// Goes through up to three stages: a lookup on the store's thread, a hash or check away from it,
// and a finishing transaction. Creating an account needs no lookup and starts with the hash.
QCoro::Task<QVariant> openPasswordSessionAside(EmbeddedBackend& store, QVariantMap args, QString asker)
{
    // Taken before the first wait, because the reference alone cannot tell whether the backend
    // still exists afterwards.
    const QPointer<EmbeddedBackend> open(&store);
    QVariantMap values = withNormalAddress(std::move(args));
    const QString password = values.take(QStringLiteral("password")).toString();
    if (values.value(QStringLiteral("creating")).toBool()) {
        QCoro::Task<QString> hashed = store.passwordHashing().hash(password, asker);
        values.insert(QStringLiteral("password_hash"), co_await std::move(hashed));
        stillOpen(open);
        QCoro::Task<QVariant> create = store.runAsStoreBehindCalls(createAccount, values);
        co_return co_await std::move(create);
    }
    // A locked address is refused here, before any check.
    QCoro::Task<QVariant> lookup = store.runAsStoreBehindCalls(storedPasswordHash, values);
    const QString stored = (co_await std::move(lookup)).toString();
    stillOpen(open);
    if (stored.isEmpty()) {
        // No account: nothing to check, and the answer comes no sooner.
        QCoro::Task<> wait = store.passwordHashing().waitAsLongAsACheck();
        co_await std::move(wait);
        // An unknown address goes on to finishSignIn just like a wrong password, with an empty
        // checked hash.
        values.insert(QStringLiteral("matched"), false);
    } else {
        QCoro::Task<bool> check = store.passwordHashing().matches(stored, password, asker);
        values.insert(QStringLiteral("matched"), co_await std::move(check));
    }
    stillOpen(open);
    values.insert(QStringLiteral("checked_hash"), stored);
    QCoro::Task<QVariant> finish = store.runAsStoreBehindCalls(finishSignIn, values);
    co_return co_await std::move(finish);
}

QCoro::Task<> changePasswordAside(EmbeddedBackend& store, QVariantMap args, QString asker)
{
    const QPointer<EmbeddedBackend> open(&store);
    QVariantMap values = std::move(args);
    const QString password = values.take(QStringLiteral("password")).toString();
    // Nothing is hashed for a caller who is not signed in.
    QCoro::Task<QVariant> lookup = store.runAsStoreBehindCalls(sessionUser, values);
    // sessionUser answers a null QVariant for a token that is not live.
    if ((co_await std::move(lookup)).isNull())
        throw notSignedIn();
    stillOpen(open);
    QCoro::Task<QString> hashed = store.passwordHashing().hash(password, asker);
    values.insert(QStringLiteral("password_hash"), co_await std::move(hashed));
    stillOpen(open);
    // The token is still in the map, and setNewPassword looks it up once more within its own
    // transaction.
    QCoro::Task<QVariant> set = store.runAsStoreBehindCalls(setNewPassword, values);
    co_await std::move(set);
}

QVariant endSession(StoreTransaction& transaction, const QVariantMap& args)
{
    // Signing out, like signing in, goes on while the disk is nearly full.
    transaction.markEssential();
    accounts::endSession(transaction, args.value(QStringLiteral("token")).toString());
    return {};
}

QVariant sessionWithoutPassword(StoreTransaction& transaction, const QVariantMap& args)
{
    transaction.markEssential();
    const QString id = args.value(QStringLiteral("id")).toString();
    StoreStatement found = transaction.sql(QStringLiteral("SELECT email FROM auth_users WHERE id = ?"), {id});
    if (!found.next())
        throw BackendError(QStringLiteral("No account has the id %1.").arg(id));
    // Only the id and address are filled in, so a session issued this way carries no
    // user_metadata.
    const Row user{{QStringLiteral("id"), id}, {QStringLiteral("email"), found.value(0).toString()}};
    return issuedMap(accounts::issueSession(transaction, user));
}

QVariant sessionUser(StoreTransaction& transaction, const QVariantMap& args)
{
    // An expired session found here is deleted.
    transaction.markEssential();
    const std::optional<Row> user = liveSessionUser(transaction, args);
    return user ? QVariant(*user) : QVariant();
}

} // namespace authjobs

// Runs within the backend's own constructor, before the store is open, so the reference is only
// kept here; restorePersistedSession does the first store call later.
EmbeddedAuth::EmbeddedAuth(EmbeddedBackend& backend)
    : Auth(&backend)
    , m_backend(backend)
{
}

// An in-memory database ends with its process, and a token kept from it would match no session in
// the next run.
bool EmbeddedAuth::persists() const { return m_backend.path() != QLatin1String(":memory:"); }

// Replaces whatever session was held with the issued one. An empty event makes the change silent.
void EmbeddedAuth::adopt(const QVariant& issued, const QString& event)
{
    const QVariantMap values = issued.toMap();
    const Row user = values.value(QStringLiteral("user")).toMap();
    Session session;
    session.accessToken = values.value(QStringLiteral("access_token")).toString();
    session.refreshToken = values.value(QStringLiteral("refresh_token")).toString();
    session.user.id = user.value(QStringLiteral("id")).toString();
    session.user.email = user.value(QStringLiteral("email")).toString();
    session.user.userMetadata = user.value(QStringLiteral("user_metadata")).toMap();
    m_session = session;
    if (persists()) {
        preferences().setValue(tokenKey, session.accessToken);
        preferences().setValue(refreshKey, session.refreshToken);
    }
    // Emitted last, so that a receiver asking for currentSession already finds the new one.
    if (!event.isEmpty())
        emit sessionChanged(event);
}

void EmbeddedAuth::forget(const QString& event)
{
    // Remembered before the reset, so that forgetting twice signals once. The stored tokens are
    // removed either way.
    const bool had = m_session.has_value();
    m_session.reset();
    if (persists()) {
        preferences().remove(tokenKey);
        preferences().remove(refreshKey);
    }
    if (had && !event.isEmpty())
        emit sessionChanged(event);
}

void EmbeddedAuth::restorePersistedSession()
{
    if (!persists())
        return;
    const QString token = preferences().value(tokenKey).toString();
    if (token.isEmpty())
        return;
    std::optional<Row> user;
    try {
        // Waits for the store, so the session is settled before the backend's constructor goes on.
        const QVariant found = m_backend.runAsStoreNow(authjobs::sessionUser, {{QStringLiteral("token"), token}});
        if (!found.isNull())
            user = found.toMap();
    } catch (const BackendError&) {
        // A store error is treated like a dead token: the stored tokens are dropped and the
        // program starts signed out.
        user.reset();
    }
    if (!user) {
        forget({});
        return;
    }
    // The tokens are the stored ones, while the user comes fresh from the store, so a changed
    // address or metadata shows up at the next start.
    adopt(QVariantMap{{QStringLiteral("access_token"), token},
                      {QStringLiteral("refresh_token"), preferences().value(refreshKey)},
                      {QStringLiteral("user"), *user}},
          QStringLiteral("initialSession"));
}

QCoro::Task<Session> EmbeddedAuth::signInWithPassword(const QString& email, const QString& password)
{
    return openSession(email, password, {}, false);
}

QCoro::Task<std::optional<Session>> EmbeddedAuth::signUp(const QString& email, const QString& password,
                                                         const QVariantMap& userMetadata, const QString&)
{
    // The optional is always filled on success, because the account and its first session come
    // from the same job.
    QCoro::Task<Session> work = openSession(email, password, userMetadata, true);
    const Session session = co_await std::move(work);
    co_return session;
}

// The parameters are taken by value because the coroutine outlives the call that started it, and
// references to the caller's strings might not.
QCoro::Task<Session> EmbeddedAuth::openSession(QString email, QString password, QVariantMap metadata, bool creating)
{
    const QVariantMap arguments{{QStringLiteral("email"), email},
                                {QStringLiteral("password"), password},
                                {QStringLiteral("metadata"), metadata},
                                {QStringLiteral("creating"), creating}};
    QPointer<EmbeddedAuth> self(this);
    QCoro::Task<QVariant> work = m_backend.runAsStore(authjobs::openPasswordSession, arguments);
    const QVariant issued = co_await std::move(work);
    // adopt writes to members, so it must not run when this object went away during the wait.
    if (!self)
        throw BackendError(QStringLiteral("The backend was closed."));
    adopt(issued, QStringLiteral("signedIn"));
    // QCoro moves from what co_return names: hand it a copy.
    Session result = *m_session;
    co_return result;
}

QCoro::Task<> EmbeddedAuth::updatePassword(const QString& newPassword)
{
    // Copied into the coroutine's frame, as is the session below: the caller's string may be gone
    // and m_session may have changed after a wait.
    const QString password = newPassword;
    const std::optional<Session> session = m_session;
    if (!session || session->accessToken.isEmpty()) {
        // Failing one turn later keeps the timing of a real store call, so the caller never sees
        // the error before its own turn has ended.
        co_await nextTurn();
        throw notSignedIn();
    }
    const QVariantMap arguments{{QStringLiteral("token"), session->accessToken}, {QStringLiteral("password"), password}};
    QPointer<EmbeddedAuth> self(this);
    QCoro::Task<QVariant> work = m_backend.runAsStore(authjobs::changePassword, arguments);
    co_await std::move(work);
    // The token stays the same, so nothing is adopted; a session that ended meanwhile gets no
    // signal.
    if (self && self->m_session)
        emit self->sessionChanged(QStringLiteral("userUpdated"));
}

QCoro::Task<> EmbeddedAuth::signOut()
{
    const std::optional<Session> session = m_session;
    QPointer<EmbeddedAuth> self(this);
    // A session set by actAsUser has no token, so the store has nothing to end for it.
    if (session && !session->accessToken.isEmpty()) {
        const QVariantMap arguments{{QStringLiteral("token"), session->accessToken}};
        QCoro::Task<QVariant> work = m_backend.runAsStore(authjobs::endSession, arguments);
        try {
            co_await std::move(work);
        } catch (const BackendError&) {
            // Signing out here never fails; the stored session expires on its own.
        }
    } else {
        co_await nextTurn();
    }
    // Reached whether or not the store could end the session, so this process is signed out in
    // either case.
    if (self)
        self->forget(QStringLiteral("signedOut"));
}

// Sets a session with empty tokens. The stored tokens are left alone, so the next start restores
// the earlier session.
void EmbeddedAuth::actAsUser(const QString& userId, const QString& email)
{
    if (userId.isEmpty()) {
        const bool had = m_session.has_value();
        // Reset directly instead of through forget, which would also remove the stored tokens.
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

} // namespace kobu
