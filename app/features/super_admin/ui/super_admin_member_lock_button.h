#pragma once

#include "app/features/super_admin/super_admin_member.h"

#include <QPushButton>

class QVBoxLayout;

namespace kobu {

// A member's round lock button: an open padlock on white for an active
// member, a closed one on near-black for a locked one, a spinner while busy.
class SuperAdminMemberLockButton : public QPushButton {
    Q_OBJECT
public:
    SuperAdminMemberLockButton(const SuperAdminRestaurantMember& member, bool busy, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_locked;
    bool m_busy;
};

// A member's e-mail over its role line ("Cook • Locked manually" for a
// locked member), both greyed while locked.
QVBoxLayout* superAdminMemberTexts(const SuperAdminRestaurantMember& member, int emailPixelSize, QWidget* parent);

} // namespace kobu
