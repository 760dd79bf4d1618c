/*
 * Each step is awaited before the next, so the backend's sign-out starts only after the push token
 * listener has stopped.
 */
#include "app/shared/app/session_actions.h"

#include "app/shared/app/appearance.h"
#include "app/shared/notifications/live_alerts.h"
#include "backend/client/backend.h"

namespace kobu {

QCoro::Task<> signOutKobuSession()
{
    applyKobuSettingsAppearance(QStringLiteral("system"));
    co_await stopPushTokenRefreshListener();
    co_await backend().auth().signOut();
}

} // namespace kobu
