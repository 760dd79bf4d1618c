#pragma once

#include "backend/client/types.h"

#include <optional>

namespace kobu {

class StoreTransaction;

// Password accounts and sessions, on the store's thread inside a transaction.
// Passwords are argon2id hashes; session tokens are random and kept only as
// SHA-256 hashes.
namespace accounts {

inline constexpr int minimumPasswordLength = 6;
inline constexpr qint64 sessionDays = 30;

struct IssuedSession {
    QString accessToken;
    QString refreshToken;
    Row user; // id, email, user_metadata
};

// An e-mail address in the one form every address is kept and compared
// in: the Unicode compatibility form, case folded, without any kind of
// space or invisible mark at either end. "COOK@\u212Aitchen.test" (a Kelvin
// sign for the k) and "cook@kitchen.test" with a no-break space after it
// are both "cook@kitchen.test".
QString normalAddress(const QString& typed);
// Whether a normal address looks like one: something on both sides of its
// "@", and no space, control or invisible mark inside.
bool isValidAddress(const QString& normal);

// Hashing takes a core for a while, so it runs off the store's thread
// (PasswordHashing) and a transaction is given only its outcome.
// The stored form of a new password; refuses one too short.
QString newPasswordHash(const QString& password);
// Whether password is the one of storedHash; an empty hash (no such
// account) never matches, after the same time.
bool passwordMatches(const QString& storedHash, const QString& password);

// Creates a confirmed account under the normal form of email. With an
// invitation code in its metadata it binds that invitation (a wrong code
// refuses the whole sign-up); without one, an address with an invitation
// waiting is refused (invitationNeededText) and one nobody invited gets the
// restaurant of its metadata. The code is taken out before the metadata is
// stored.
Row signUp(StoreTransaction& transaction, const QString& email, const QString& passwordHash, const QVariantMap& metadata);
// The stored password hash of the account of e-mail; empty when none.
QString passwordHashOf(StoreTransaction& transaction, const QString& email);
// The account of e-mail once checkedHash, its hash when the check began,
// matched the password; one refusal for either being wrong.
Row signedInAccount(StoreTransaction& transaction, const QString& email, const QString& checkedHash, bool matched);
// The slow-down of repeated failures for one address, kept in the store so
// that a restart does not lift it: from the fifth failure on, each one
// locks the address a while longer (30 s, doubling, at most 15 min).
void refuseWhileThrottled(StoreTransaction& transaction, const QString& email);
void noteSignInFailure(StoreTransaction& transaction, const QString& email);
void clearSignInFailures(StoreTransaction& transaction, const QString& email);
IssuedSession issueSession(StoreTransaction& transaction, const Row& user);
// How a token is kept: its SHA-256 hash in hex.
QString tokenHash(const QString& token);
// The refusal of a call whose token names no live session.
BackendError sessionEndedError();
// The account behind a live token; an expired token is deleted.
std::optional<Row> sessionUser(StoreTransaction& transaction, const QString& accessToken);
void endSession(StoreTransaction& transaction, const QString& accessToken);
// Sets a new password and ends the user's sessions except keepToken's.
void setPassword(StoreTransaction& transaction, const QString& userId, const QString& password,
                 const QString& keepToken = {});
void setPasswordHash(StoreTransaction& transaction, const QString& userId, const QString& passwordHash,
                     const QString& keepToken = {});
// Random text of the given length from an alphabet without look-alikes.
QString randomPassword(int length);

QString invalidCredentialsText();
QString invitationNeededText();

} // namespace accounts
} // namespace kobu
