/*
 * Turns passcodes into salted hash texts with libsodium and checks candidates against them,
 * starting the library first in both cases.
 */
#include "backend/embedded/passcode_hash.h"

#include "backend/client/types.h"

#include <sodium.h>

namespace kobu {

void ensureSodium()
{
    // The static keeps the first result for later calls; sodium_init gives 1 when the library was
    // already started, which counts as ready too.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw BackendError(QStringLiteral("The password hashing library could not start."));
}

QString hashPasscode(const QString& passcode)
{
    ensureSodium();
    const QByteArray clear = passcode.toUtf8();
    char hashed[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(hashed, clear.constData(), static_cast<unsigned long long>(clear.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != 0)
        throw BackendError(QStringLiteral("Out of memory while hashing a passcode."));
    // The text carries its own salt and cost settings, so verifying needs no other stored value.
    return QString::fromLatin1(hashed);
}

bool passcodeMatches(const QString& storedHash, const QString& candidate)
{
    ensureSodium();
    const QByteArray hash = storedHash.toLatin1();
    const QByteArray clear = candidate.toUtf8();
    return crypto_pwhash_str_verify(hash.constData(), clear.constData(),
                                    static_cast<unsigned long long>(clear.size()))
        == 0;
}

} // namespace kobu
