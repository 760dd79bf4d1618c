#pragma once

#include "app/features/super_admin/super_admin_member.h"
#include "app/shared/models/super_admin_restaurant.h"

#include <QObject>

#include <QCoro/QCoroTask>

namespace kobu {

class SuperAdminPageState;

// Getting a restaurant back in: temporary passwords for one member or every
// active signed-up member, and the admin passcode back to the default.
class SuperAdminAccessResets : public QObject {
    Q_OBJECT
public:
    explicit SuperAdminAccessResets(SuperAdminPageState& page);

    // The server function's temporary password, trimmed; shown in its dialog
    // unless silent. Throws when the function fails or gives none.
    QCoro::Task<QString> resetRestaurantMemberPassword(SuperAdminRestaurant restaurant, SuperAdminRestaurantMember member,
                                                       bool silent = false);
    QCoro::Task<> openResetSingleUserPassword(SuperAdminRestaurant restaurant, SuperAdminRestaurantMember member);
    QCoro::Task<> resetAllRestaurantUserPasswords(SuperAdminRestaurant restaurant);
    QCoro::Task<> resetRestaurantAdminPasscode(SuperAdminRestaurant restaurant);

private:
    SuperAdminPageState& m_page;
};

} // namespace kobu
