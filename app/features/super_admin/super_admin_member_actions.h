#pragma once

#include "app/features/super_admin/super_admin_member.h"
#include "app/shared/models/invitation_code.h"
#include "app/shared/models/super_admin_restaurant.h"

#include <QObject>

#include <QCoro/QCoroTask>

#include <functional>

namespace kobu {

class SuperAdminPageState;
class SuperAdminPrompts;

// Shows the code once; "Copy" puts it on the clipboard for a minute.
QCoro::Task<> presentInvitationCode(SuperAdminPrompts& prompts, InvitationCode invitation, QString headline);

// Adding a person to a restaurant, locking and unlocking a member, and
// removing one. Every change goes through one store call that also writes
// its console entry.
class SuperAdminMemberActions : public QObject {
    Q_OBJECT
public:
    explicit SuperAdminMemberActions(SuperAdminPageState& page);

    // The add-user dialog's role ("manager" each time it opens).
    QString addUserRole() const { return m_addUserRole; }
    void setAddUserRole(const QString& role);
    // True while an "Add" runs; the dialog's button waits for it.
    bool isAddingUser() const { return m_addingUser; }

    QCoro::Task<> openAddRestaurantUserDialog(SuperAdminRestaurant restaurant);
    // The dialog's "Add": closeDialog runs once the person is assigned, so
    // the dialog stays open with what was typed when anything fails.
    QCoro::Task<> addRestaurantUser(SuperAdminRestaurant restaurant, QString emailText, std::function<void()> closeDialog);
    QCoro::Task<> setRestaurantMemberActive(SuperAdminRestaurant restaurant, SuperAdminRestaurantMember member, bool active);
    QCoro::Task<> removeRestaurantMember(SuperAdminRestaurant restaurant, SuperAdminRestaurantMember member);
    // A new invitation code for a member who has not signed up; the old one
    // stops working.
    QCoro::Task<> renewInvitationCode(SuperAdminRestaurant restaurant, SuperAdminRestaurantMember member);

private:
    // After a lock or removal: reload and report, or report the failure;
    // the busy key ends either way.
    QCoro::Task<> finishChange(QString message, QString title, bool succeeded = true);

    SuperAdminPageState& m_page;
    QString m_addUserRole = QStringLiteral("manager");
    bool m_addingUser = false;
};

} // namespace kobu
