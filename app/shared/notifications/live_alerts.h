#pragma once

#include "app/shared/models/restaurant_summary.h"

#include <QCoro/QCoroTask>

namespace kobu {

// Hooks of the live order and stock alerts. The alerts themselves are not
// built yet: each hook is where the shell and the gates hand over, and does
// nothing for now.

// Push set-up at start-up; a desktop has nothing to register.
QCoro::Task<> initializeKobuPushNotifications();
void registerRestaurantForPushNotifications(const RestaurantSummary& restaurant);
void attachKobuForegroundOrderRealtimeNotifications(const RestaurantSummary& restaurant);
// Detaches the alerts, clears the shown one, stops its sound, drops the
// device's push token.
QCoro::Task<> stopPushTokenRefreshListener();

} // namespace kobu
