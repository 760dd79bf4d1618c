#pragma once

#include <QString>

namespace kobu {

// argon2id hashes for admin passcodes; the clear passcode is never stored.
QString hashPasscode(const QString& passcode);
bool passcodeMatches(const QString& storedHash, const QString& candidate);

} // namespace kobu
