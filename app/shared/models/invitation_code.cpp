/*
 * Reads an invitation code out of a store answer and formats its expiry for display.
 */
#include "app/shared/models/invitation_code.h"

#include <QDateTime>
#include <QVariantMap>

namespace kobu {

std::optional<InvitationCode> InvitationCode::fromAnswer(const QVariant& answer)
{
    if (answer.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = answer.toMap();
    InvitationCode invitation{map.value(QStringLiteral("email")).toString().trimmed(),
                              map.value(QStringLiteral("invitation_code")).toString().trimmed(),
                              map.value(QStringLiteral("invitation_expires_at")).toString()};
    // Only the code is required; an answer without an email or expiry still yields an invitation,
    // with those texts empty.
    if (invitation.code.isEmpty())
        return std::nullopt;
    return invitation;
}

QString InvitationCode::expiryText() const
{
    const QDateTime until = QDateTime::fromString(expiresAt, Qt::ISODateWithMs);
    // Text that does not parse as an ISO date is shown unchanged.
    return until.isValid() ? until.toLocalTime().toString(QStringLiteral("d MMM yyyy, HH:mm")) : expiresAt;
}

} // namespace kobu
