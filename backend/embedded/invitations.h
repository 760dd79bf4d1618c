#pragma once

#include "backend/client/types.h"

#include <optional>

namespace kobu {

class StoreTransaction;

// One-time invitation codes, on the store's thread inside a transaction. A
// membership or platform administrator row that carries only an e-mail is
// bound to an account only with its code: an address alone proves nothing
// on a shared network, since no mail is sent to it.
namespace invitations {

inline constexpr qint64 validDays = 7;

struct Issued {
    QString code; // shown once, "XXXX-XXXX-XXXX"
    QString expiresAt;
};

// A new code for the row, replacing its earlier one.
Issued issue(StoreTransaction& transaction, const QString& table, const QString& rowId, const QString& email);
// Whether the row has a code that has not expired.
bool hasLiveCode(StoreTransaction& transaction, const QString& table, const QString& rowId);
// Binds the row this code was made for to the user, when the code was made
// for their address, has not expired and was not used; the code is spent.
// Gives the bound row's table and id; throws the refusal otherwise.
std::pair<QString, QString> accept(StoreTransaction& transaction, const QString& userId, const QString& email,
                                   const QString& typedCode);
// Active rows of either table waiting for this address.
int waitingFor(StoreTransaction& transaction, const QString& email);
// Forgets the code of a row that is gone.
void discard(StoreTransaction& transaction, const QString& table, const QString& rowId);

// What a procedure answers with a new code.
QVariantMap answer(const Issued& issued, const QString& email);

// Makes the address a platform administrator (again); a row not yet bound
// gets a new code. The text says what was done, with the code when made.
QString addPlatformAdmin(StoreTransaction& transaction, const QString& email);

} // namespace invitations
} // namespace kobu
