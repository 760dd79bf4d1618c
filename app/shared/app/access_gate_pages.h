#pragma once

#include "app/shared/models/restaurant_summary.h"
#include "app/shared/models/super_admin_restaurant.h"
#include "app/shared/models/user_access.h"

#include <QPoint>

#include <QCoro/QCoroTask>

#include <functional>

class QWidget;

namespace kobu {

// The pages sign-in opens once it knows the user's access. Each is built by
// its own feature (the shell, the console) and handed in where the
// application is put together, so sign-in includes neither.

using SignOutAction = std::function<QCoro::Task<>()>;

// The workspace shell for this access.
using WorkspaceBuilder = std::function<QWidget*(const UserAccess& access, SignOutAction signOut, QWidget* parent)>;

// The platform administrators' console; openRestaurant opens one restaurant
// in its workspace.
using ConsoleBuilder =
    std::function<QWidget*(std::function<void(const SuperAdminRestaurant&)> openRestaurant, QWidget* parent)>;

// What a restaurant opened from the console starts from and reports back:
// where its return bubble sits, where it was dragged, the way back to the
// console, and sign-out.
struct ConsoleRestaurantHooks {
    QPoint bubblePosition;
    std::function<void(QPoint)> bubbleMoved;
    std::function<void()> returnToConsole;
    SignOutAction signOut;
};

using ConsoleRestaurantBuilder =
    std::function<QWidget*(const RestaurantSummary& restaurant, ConsoleRestaurantHooks hooks, QWidget* parent)>;

struct AccessGatePages {
    WorkspaceBuilder workspace;
    ConsoleBuilder console;
    ConsoleRestaurantBuilder consoleRestaurant;
};

} // namespace kobu
