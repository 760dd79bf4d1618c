/*
 * Recognises the backend's not-member error by its code and passes the loss on through one
 * process-wide signal object.
 */
#include "app/shared/utils/membership_loss.h"

#include "backend/client/types.h"

namespace kobu {

bool isNotMemberError(const std::exception& error)
{
    // The pointer form of the cast gives null for other exception types instead of throwing.
    const auto* backendError = dynamic_cast<const BackendError*>(&error);
    return backendError && backendError->code() == QLatin1String(errorcode::notMember);
}

QString notMemberMessage()
{
    return QStringLiteral("You are no longer a member of this restaurant. Ask its owner to add you again.");
}

MembershipNotices& MembershipNotices::instance()
{
    static MembershipNotices notices;
    return notices;
}

void reportMembershipLost(const QString& restaurantId)
{
    emit MembershipNotices::instance().lost(restaurantId);
}

} // namespace kobu
