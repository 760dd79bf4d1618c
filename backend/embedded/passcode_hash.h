#pragma once

#include <QString>

namespace kobu {

// Starts libsodium once; throws BackendError when it cannot.
void ensureSodium();

// argon2id hashes for admin passcodes and passwords; the clear text is never stored.
QString hashPasscode(const QString& passcode);
bool passcodeMatches(const QString& storedHash, const QString& candidate);

} // namespace kobu
