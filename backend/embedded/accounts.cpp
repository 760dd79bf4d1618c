/*
 * Keeps user accounts, sign-in throttling and sessions in the store's database, each step working
 * inside a transaction the caller opens. Signing in is split up so that the slow password check
 * can run outside a transaction: passwordHashOf reads the hash, passwordMatches checks it, and
 * signedInAccount confirms that it is still the stored one. issueSession then makes the tokens,
 * which sessionUser later resolves back to the user. The throttle functions share the
 * sign_in_failures table, and the account functions share normalAddress, so that an address is
 * looked up in the form it was stored in.
 */
#include "backend/embedded/accounts.h"

#include "backend/client/auth.h"
#include "backend/embedded/invitations.h"
#include "backend/embedded/passcode_hash.h"
#include "backend/embedded/procedure_support.h"
#include "backend/embedded/store.h"
#include "backend/embedded/values.h"
#include "platform/clock.h"

#include <QCryptographicHash>
#include <QUuid>

#include <sodium.h>

#include <algorithm>

namespace kobu::accounts {

namespace {

// The code "auth" sets these refusals apart from the store's own error codes.
BackendError authError(const QString& message)
{
    return BackendError(message, QStringLiteral("auth"));
}

// 32 random bytes become 43 URL-friendly characters once the padding is dropped. ensureSodium
// comes first because libsodium has to be initialised before its generator is used.
QString randomToken()
{
    ensureSodium();
    QByteArray bytes(32, Qt::Uninitialized);
    randombytes_buf(bytes.data(), size_t(bytes.size()));
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// size() counts UTF-16 units, so a character beyond the basic plane counts as two towards the
// minimum.
void checkNewPassword(const QString& password)
{
    if (password.size() < minimumPasswordLength)
        throw authError(QStringLiteral("Password should be at least %1 characters.").arg(minimumPasswordLength));
}

// The column argument is a whole SQL condition with one placeholder and is pasted into the query,
// so it must be written in code; outside values belong in value. No match gives an empty row. The
// result includes the password hash and has to go through publicUser before it leaves this code.
Row userRow(StoreTransaction& transaction, const QString& column, const QVariant& value)
{
    StoreStatement query = transaction.sql(
        QStringLiteral("SELECT id, email, user_metadata, password_hash FROM auth_users WHERE %1").arg(column), {value});
    if (!query.next())
        return {};
    return {{QStringLiteral("id"), query.value(0)},
            {QStringLiteral("email"), query.value(1)},
            {QStringLiteral("user_metadata"), readValue(ColumnKind::Json, query.value(2))},
            {QStringLiteral("password_hash"), query.value(3)}};
}

// Drops the hash from its own copy of the row and guarantees that user_metadata is a map, so
// readers need no check for null or another type.
Row publicUser(Row user)
{
    user.remove(QStringLiteral("password_hash"));
    if (user.value(QStringLiteral("user_metadata")).typeId() != QMetaType::QVariantMap)
        user.insert(QStringLiteral("user_metadata"), QVariantMap());
    return user;
}

// If "cafe" is taken it tries "cafe-2", then "cafe-3", until one is free, ignoring case. The
// answer holds only as long as no other row takes the slug, so the insert belongs in the same
// transaction.
QString uniqueSlug(StoreTransaction& transaction, const QString& wanted)
{
    for (int suffix = 1;; ++suffix) {
        const QString slug = suffix == 1 ? wanted : QStringLiteral("%1-%2").arg(wanted).arg(suffix);
        StoreStatement taken = transaction.sql(QStringLiteral("SELECT 1 FROM restaurants WHERE lower(slug) = lower(?)"), {slug});
        if (!taken.next())
            return slug;
    }
}

// A new owner's workspace: the restaurant, its admin membership and branding.
void createOwnersRestaurant(StoreTransaction& transaction, const Row& user, const QVariantMap& metadata)
{
    // The id is made here instead of by the insert, because the fallback slug, the membership and
    // the branding need it too.
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QString name = metadata.value(QStringLiteral("restaurant_name")).toString().trimmed();
    if (name.isEmpty())
        name = QStringLiteral("Restaurant");
    QString slug = metadata.value(QStringLiteral("restaurant_slug")).toString().trimmed().toLower();
    // An id beginning 1b2c3d4e would give "restaurant-1b2c3d4e".
    if (slug.isEmpty())
        slug = QStringLiteral("restaurant-") + id.left(8);
    insertRow(transaction, QStringLiteral("restaurants"),
              {{QStringLiteral("id"), id},
               {QStringLiteral("name"), name},
               {QStringLiteral("slug"), uniqueSlug(transaction, slug)},
               {QStringLiteral("is_active"), true},
               {QStringLiteral("auto_access_enabled"), false},
               {QStringLiteral("app_appearance"), QStringLiteral("system")}});
    insertRow(transaction, QStringLiteral("restaurant_members"),
              {{QStringLiteral("restaurant_id"), id},
               {QStringLiteral("email"), user.value(QStringLiteral("email"))},
               {QStringLiteral("user_id"), user.value(QStringLiteral("id"))},
               {QStringLiteral("role"), QStringLiteral("admin")},
               {QStringLiteral("is_active"), true}});
    insertRow(transaction, QStringLiteral("restaurant_branding"),
              {{QStringLiteral("restaurant_id"), id}, {QStringLiteral("restaurant_name"), name}});
}

} // namespace

QString invalidCredentialsText() { return QStringLiteral("Invalid login credentials"); }

QString invitationNeededText()
{
    return QStringLiteral("An invitation waits for this email address. Enter the invitation code you were given to sign up with it.");
}

namespace {

// Spaces of every kind, and marks that show nothing (a zero-width space, a
// byte-order mark), which a copied address may carry at its ends.
bool blank(QChar c)
{
    return c.isSpace() || c.category() == QChar::Other_Format || c.category() == QChar::Other_Control;
}

} // namespace

QString normalAddress(const QString& typed)
{
    // Case folding can undo the compatibility form (and the form can make
    // capitals), so the form is taken again after it.
    const QString folded = typed.normalized(QString::NormalizationForm_KC).toCaseFolded().normalized(QString::NormalizationForm_KC);
    // Trims blanks at the ends alone; one inside the address stays and makes isValidAddress refuse
    // it. Text made only of blanks ends up empty.
    qsizetype start = 0;
    qsizetype end = folded.size();
    while (start < end && blank(folded.at(start)))
        ++start;
    while (end > start && blank(folded.at(end - 1)))
        --end;
    return folded.mid(start, end - start);
}

// Expects the result of normalAddress. It asks for something on both sides of the first "@" and no
// blanks, so "a@b" passes while "@b", "a@" and an empty text fail. It is a check of shape and does
// not show that the mailbox exists.
bool isValidAddress(const QString& normal)
{
    const qsizetype at = normal.indexOf(QLatin1Char('@'));
    return at > 0 && at < normal.size() - 1 && std::none_of(normal.begin(), normal.end(), blank);
}

// Needs no transaction, so the slow hashing can be done before one is opened and the finished hash
// handed to signUp or setPasswordHash.
QString newPasswordHash(const QString& password)
{
    checkNewPassword(password);
    return hashPasscode(password);
}

bool passwordMatches(const QString& storedHash, const QString& password)
{
    // An unknown address costs the same hashing time as a known one.
    static const QString decoy = hashPasscode(QStringLiteral("decoy password"));
    const bool matches = passcodeMatches(storedHash.isEmpty() ? decoy : storedHash, password);
    // A match against the decoy must not count: without the second test, typing the decoy's own
    // text for an unknown address would return true.
    return matches && !storedHash.isEmpty();
}

// Takes a hash already made by newPasswordHash, so the password's length is not checked here. The
// account row is written before the invitation is accepted or the restaurant created; if either of
// those throws, the transaction must not be committed, or an account without a workspace would
// remain.
Row signUp(StoreTransaction& transaction, const QString& email, const QString& passwordHash, const QVariantMap& metadata)
{
    const QString address = normalAddress(email);
    if (!isValidAddress(address))
        throw authError(QStringLiteral("Unable to validate email address: invalid format"));
    if (!userRow(transaction, QStringLiteral("lower(email) = lower(?)"), address).isEmpty())
        throw authError(QStringLiteral("User already registered"));
    // The code proves the invitation; it is never kept with the account.
    QVariantMap kept = metadata;
    const QString code = kept.take(QString::fromLatin1(signUpInvitationCodeKey)).toString().trimmed();
    // An invited address is taken only with its code: whoever signs up
    // first with it, without one, would hold it and spend the code.
    const bool invited = invitations::waitingFor(transaction, address) > 0;
    // A code given when no invitation waits is not refused here; it goes on to
    // invitations::accept, which judges it.
    if (code.isEmpty() && invited)
        throw authError(invitationNeededText());
    const Row user = insertRow(transaction, QStringLiteral("auth_users"),
                               {{QStringLiteral("email"), address},
                                {QStringLiteral("password_hash"), passwordHash},
                                {QStringLiteral("email_confirmed_at"), transaction.now()},
                                {QStringLiteral("user_metadata"), kept}});
    const QString userId = user.value(QStringLiteral("id")).toString();
    // Only an owner nobody invited gets a restaurant of their own.
    if (!code.isEmpty())
        invitations::accept(transaction, userId, address, code);
    else
        createOwnersRestaurant(transaction, user, kept);
    // Reads the row back through userRow so the caller gets the same fields and decoded metadata
    // as at sign-in, without the hash.
    return publicUser(userRow(transaction, QStringLiteral("id = ?"), userId));
}

// An unknown address gives an empty string, which passwordMatches accepts and answers with false
// after doing the same work.
QString passwordHashOf(StoreTransaction& transaction, const QString& email)
{
    return userRow(transaction, QStringLiteral("lower(email) = lower(?)"), normalAddress(email)).value(QStringLiteral("password_hash")).toString();
}

// checkedHash must be the hash that passwordMatches was given, and matched its answer. An unknown
// address, a wrong password and a hash changed in between all end in the same message, so the
// reply does not tell them apart.
Row signedInAccount(StoreTransaction& transaction, const QString& email, const QString& checkedHash, bool matched)
{
    const Row user = userRow(transaction, QStringLiteral("lower(email) = lower(?)"), normalAddress(email));
    const QString hash = user.value(QStringLiteral("password_hash")).toString();
    // The password may have changed while it was being checked.
    if (hash.isEmpty() || !matched || hash != checkedHash)
        throw authError(invalidCredentialsText());
    return publicUser(user);
}

namespace {
// Four failures pass without a lock; the fifth brings the first one.
constexpr int freeFailures = 4;
constexpr qint64 firstLockSeconds = 30;
constexpr qint64 longestLockSeconds = 15 * 60;
} // namespace

// Meant to run before the password is checked. The address is compared exactly as given, so this
// function, noteSignInFailure and clearSignInFailures must all receive the same form of it. A row
// whose locked_until is null has failures counted but no lock yet.
void refuseWhileThrottled(StoreTransaction& transaction, const QString& email)
{
    StoreStatement failures = transaction.sql(QStringLiteral("SELECT locked_until FROM sign_in_failures WHERE email = ?"), {email});
    if (!failures.next() || failures.value(0).isNull())
        return;
    const QDateTime lockedUntil = QDateTime::fromString(failures.value(0).toString(), Qt::ISODateWithMs);
    const QDateTime now = clock().nowUtc();
    if (!lockedUntil.isValid() || lockedUntil <= now)
        return;
    // secsTo drops fractions, so with 400 ms left it gives 0; the floor keeps the message from
    // saying 0 seconds.
    const qint64 seconds = std::max<qint64>(1, now.secsTo(lockedUntil));
    throw authError(QStringLiteral("Too many sign-in attempts. Try again in %1 seconds.").arg(seconds));
}

// The count has to be committed even though the sign-in itself is refused; rolled back with it, no
// lock would ever build up. The count does not fall when a lock runs out, so the next failure
// after that brings a longer one.
void noteSignInFailure(StoreTransaction& transaction, const QString& email)
{
    transaction.sql(QStringLiteral("INSERT INTO sign_in_failures (email, failures) VALUES (?, 1) "
                                   "ON CONFLICT (email) DO UPDATE SET failures = sign_in_failures.failures + 1"),
                    {email});
    StoreStatement counted = transaction.sql(QStringLiteral("SELECT failures FROM sign_in_failures WHERE email = ?"), {email});
    const int failures = counted.next() ? counted.value(0).toInt() : 0;
    if (failures <= freeFailures)
        return;
    // The fifth failure gives 0 doublings and 30 s, the sixth 60 s, the ninth 480 s; the tenth
    // would give 960 s and is cut to 900 s. Capping the doublings at 10 keeps the shift small
    // however high the count grows.
    const int doublings = std::min(failures - freeFailures - 1, 10);
    const qint64 seconds = std::min(longestLockSeconds, firstLockSeconds << doublings);
    transaction.sql(QStringLiteral("UPDATE sign_in_failures SET locked_until = ? WHERE email = ?"),
                    {canonicalTimestamp(clock().nowUtc().addSecs(seconds)), email});
}

// Removes the count along with the lock, so the next failure starts again at 1.
void clearSignInFailures(StoreTransaction& transaction, const QString& email)
{
    transaction.sql(QStringLiteral("DELETE FROM sign_in_failures WHERE email = ?"), {email});
}

// The database gets just the hashes of the tokens; the plain ones exist in the returned session
// and cannot be read back later. The user row is passed on as it is, so it should already have
// been through publicUser. The expiry is set once, and sessionUser does not extend it.
IssuedSession issueSession(StoreTransaction& transaction, const Row& user)
{
    IssuedSession session;
    session.accessToken = randomToken();
    session.refreshToken = randomToken();
    session.user = user;
    const QDateTime now = clock().nowUtc();
    transaction.sql(QStringLiteral("INSERT INTO auth_sessions (id, user_id, access_token_hash, refresh_token_hash, created_at, expires_at) "
                                   "VALUES (?, ?, ?, ?, ?, ?)"),
                    {QUuid::createUuid().toString(QUuid::WithoutBraces), user.value(QStringLiteral("id")),
                     tokenHash(session.accessToken), tokenHash(session.refreshToken), canonicalTimestamp(now),
                     canonicalTimestamp(now.addDays(sessionDays))});
    return session;
}

// Gives 64 lower-case hex digits, the same for the same token each time, which is what lets a
// session be found by comparing hashes in SQL. A change to the form would leave the sessions
// already stored impossible to find.
QString tokenHash(const QString& token)
{
    return QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Builds the error without throwing it; that is left to the caller.
BackendError sessionEndedError()
{
    return BackendError(QStringLiteral("Your session has ended. Sign in again."), QString::fromLatin1(errorcode::sessionEnded));
}

// Gives nothing for an empty, unknown or expired token and for a session whose user no longer
// exists, without saying which. It may delete a row, so it needs a transaction that can write.
std::optional<Row> sessionUser(StoreTransaction& transaction, const QString& accessToken)
{
    if (accessToken.isEmpty())
        return std::nullopt;
    const QString hash = tokenHash(accessToken);
    StoreStatement found = transaction.sql(QStringLiteral("SELECT user_id, expires_at FROM auth_sessions WHERE access_token_hash = ?"), {hash});
    if (!found.next())
        return std::nullopt;
    const QString userId = found.value(0).toString();
    // Both sides are text, so this relies on timestamps having one fixed layout that sorts by
    // time. A session ends at the very moment of expires_at, not after it.
    if (found.value(1).toString() <= transaction.now()) {
        endSession(transaction, accessToken);
        return std::nullopt;
    }
    const Row user = userRow(transaction, QStringLiteral("id = ?"), userId);
    if (user.isEmpty())
        return std::nullopt;
    return publicUser(user);
}

// A token that names no session deletes nothing and raises no error, so signing out twice does no
// harm.
void endSession(StoreTransaction& transaction, const QString& accessToken)
{
    transaction.sql(QStringLiteral("DELETE FROM auth_sessions WHERE access_token_hash = ?"), {tokenHash(accessToken)});
}

// Hashes while the transaction is open; where that would hold up others, call newPasswordHash
// beforehand and pass the result to setPasswordHash.
void setPassword(StoreTransaction& transaction, const QString& userId, const QString& password, const QString& keepToken)
{
    setPasswordHash(transaction, userId, newPasswordHash(password), keepToken);
}

void setPasswordHash(StoreTransaction& transaction, const QString& userId, const QString& passwordHash, const QString& keepToken)
{
    transaction.sql(QStringLiteral("UPDATE auth_users SET password_hash = ?, updated_at = ? WHERE id = ?"),
                    {passwordHash, transaction.now(), userId});
    // With a keepToken, the session it belongs to stays and the user's other ones go, so whoever
    // changes the password remains signed in on that device. The token is hashed first because the
    // table holds no plain tokens.
    transaction.sql(QStringLiteral("DELETE FROM auth_sessions WHERE user_id = ? AND access_token_hash <> ?"),
                    {userId, keepToken.isEmpty() ? QString() : tokenHash(keepToken)});
}

QString randomPassword(int length)
{
    ensureSodium();
    // Leaves out characters that are easily misread when copied by hand: i, l, o, I, O, 0 and 1.
    static const QByteArray alphabet("abcdefghjkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789");
    QString password;
    // randombytes_uniform picks each of the 55 characters equally often, which the remainder of a
    // random byte would not, as 256 is no multiple of 55. The length is not checked against
    // minimumPasswordLength, so the caller must ask for enough.
    for (int i = 0; i < length; ++i)
        password.append(QLatin1Char(alphabet.at(int(randombytes_uniform(uint32_t(alphabet.size()))))));
    return password;
}

} // namespace kobu::accounts
