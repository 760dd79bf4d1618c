#pragma once

#include "app/features/super_admin/super_admin_member.h"

#include "app/features/super_admin/ui/super_admin_kit.h"

#include <functional>

namespace kobu {

// One member in a restaurant's users card: e-mail, role, the lock button
// and a status pill, then lock, reset-password and remove buttons (and a
// new invitation code while the member has not signed up), each busy while
// its own operation runs.
class SuperAdminUserTile : public SuperAdminPanel {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> toggleLock;
        std::function<void()> resetPassword;
        std::function<void()> remove;
        // Offered while the member has not signed up.
        std::function<void()> newInvitationCode;
    };

    SuperAdminUserTile(const SuperAdminRestaurantMember& member, const QString& busyKey, Actions actions, QWidget* parent = nullptr);
    // "Locked", "Signed up" or "Not signed up".
    static QString statusText(const SuperAdminRestaurantMember& member);
};

} // namespace kobu
