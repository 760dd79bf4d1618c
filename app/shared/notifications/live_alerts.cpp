#include "app/shared/notifications/live_alerts.h"

namespace kobu {

QCoro::Task<> initializeKobuPushNotifications()
{
    co_return;
}

void registerRestaurantForPushNotifications(const RestaurantSummary&) { }

void attachKobuForegroundOrderRealtimeNotifications(const RestaurantSummary&) { }

QCoro::Task<> stopPushTokenRefreshListener()
{
    co_return;
}

} // namespace kobu
