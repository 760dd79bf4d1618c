#pragma once

#include <QString>
#include <QVariant>

#include <optional>

namespace kobu {

// A one-time invitation code the store made for an address, as its answer
// carries it: shown once to whoever added the person, never stored here.
struct InvitationCode {
    QString email;
    QString code;
    QString expiresAt; // UTC, the store's timestamp text

    // The answer's code, or nothing when the answer carries none.
    static std::optional<InvitationCode> fromAnswer(const QVariant& answer);
    // When it stops working, in local time, e.g. "21 Dec 2026, 09:30".
    QString expiryText() const;
};

} // namespace kobu
