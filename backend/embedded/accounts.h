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

// Creates a confirmed account. With an invitation code in its metadata it
// binds that invitation (a wrong code refuses the whole sign-up); without
// one, an address nobody invited gets the restaurant of its metadata. The
// code is taken out before the metadata is stored.
Row signUp(StoreTransaction& transaction, const QString& email, const QString& password, const QVariantMap& metadata);
// The account of e-mail and password; one refusal for either being wrong.
Row checkPassword(StoreTransaction& transaction, const QString& email, const QString& password);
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
// Random text of the given length from an alphabet without look-alikes.
QString randomPassword(int length);

QString invalidCredentialsText();

} // namespace accounts
} // namespace kobu
