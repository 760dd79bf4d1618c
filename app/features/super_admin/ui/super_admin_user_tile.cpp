/*
 * Draws one member from a snapshot and sends clicks back through the callbacks in Actions. The
 * tile changes nothing itself: busy state comes from busyKey and lock state from the member, both
 * read once in the constructor, so a later change needs a new tile. The status text, colours and
 * labels all follow from those two inputs.
 */
#include "app/features/super_admin/ui/super_admin_user_tile.h"

#include "app/features/super_admin/ui/super_admin_member_lock_button.h"
#include "app/shared/widgets/pills.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace kobu {

QString SuperAdminUserTile::statusText(const SuperAdminRestaurantMember& member)
{
    // Tested first, so an inactive member reads "Locked" even after signing up.
    if (!member.is_active)
        return QStringLiteral("Locked");
    return member.isSignedUp() ? QStringLiteral("Signed up") : QStringLiteral("Not signed up");
}

SuperAdminUserTile::SuperAdminUserTile(const SuperAdminRestaurantMember& member, const QString& busyKey, Actions actions, QWidget* parent)
    : SuperAdminPanel(member.is_active ? superadmin::soft : superadmin::white,
                      member.is_active ? superadmin::border : superadmin::borderStrong, 18, false, parent)
{
    using namespace superadmin;
    setObjectName(QStringLiteral("userTile:") + member.email);
    // Only the end of the key is compared: for a member with id 7, a key ending in ":reset:7"
    // makes the reset button busy and leaves the other three idle. The leading colon keeps a
    // longer operation name from matching by its tail.
    const bool resetBusy = busyKey.endsWith(QStringLiteral(":reset:") + member.id);
    const bool removeBusy = busyKey.endsWith(QStringLiteral(":remove:") + member.id);
    const bool lockBusy = busyKey.endsWith(QStringLiteral(":member-active:") + member.id);
    const bool inviteBusy = busyKey.endsWith(QStringLiteral(":invite:") + member.id);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);
    auto* first = new QHBoxLayout;
    first->addLayout(superAdminMemberTexts(member, 14, this), 1);
    auto* lock = new SuperAdminMemberLockButton(member, lockBusy, this);
    // This button and the labelled one below run the same callback and share lockBusy, so both
    // show the same operation. The connection holds its own copy of the callback and ends with the
    // tile.
    connect(lock, &QPushButton::clicked, this, actions.toggleLock);
    first->addWidget(lock);
    auto* pill = new StatusPill(statusText(member), ink, white, this);
    pill->setFont(kobuWindowsFont(900, 10));
    first->addWidget(pill);
    column->addLayout(first);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    // The label names the change away from the current state: an active member gives "Lock User",
    // or "Locking..." while busy.
    const QString lockLabel = member.is_active ? (lockBusy ? QStringLiteral("Locking...") : QStringLiteral("Lock User"))
                                               : (lockBusy ? QStringLiteral("Unlocking...") : QStringLiteral("Unlock User"));
    auto* lockButton = new SuperAdminSmallButton(lockLabel, member.is_active ? "lock" : "lock_open", lockBusy);
    connect(lockButton, &QPushButton::clicked, this, actions.toggleLock);
    buttons->addWidget(superAdminPressScale(lockButton, !lockBusy), 1);
    auto* reset = new SuperAdminSmallButton(resetBusy ? QStringLiteral("Resetting...") : QStringLiteral("Reset Password"), "password", resetBusy);
    connect(reset, &QPushButton::clicked, this, actions.resetPassword);
    buttons->addWidget(superAdminPressScale(reset, !resetBusy), 1);
    auto* remove = new SuperAdminSmallButton(removeBusy ? QStringLiteral("Removing...") : QStringLiteral("Remove"), "person_remove", removeBusy);
    connect(remove, &QPushButton::clicked, this, actions.remove);
    buttons->addWidget(superAdminPressScale(remove, !removeBusy), 1);
    column->addLayout(buttons);
    // Both conditions count: a caller that leaves newInvitationCode empty gets no invitation
    // button, even for a member who has not signed up.
    if (!member.isSignedUp() && actions.newInvitationCode) {
        auto* invite = new SuperAdminSmallButton(inviteBusy ? QStringLiteral("Making code...") : QStringLiteral("New Invitation Code"),
                                                 "person_add", inviteBusy);
        connect(invite, &QPushButton::clicked, this, actions.newInvitationCode);
        column->addWidget(superAdminPressScale(invite, !inviteBusy));
    }
}

} // namespace kobu
