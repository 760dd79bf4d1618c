/*
 * Carries out the member changes of the super admin console: assigning, locking, removing and
 * renewing an invitation. Each flow checks or confirms first, marks itself as running, sends one
 * store call that carries its own audit entry, and then reports through the page's prompts. Busy
 * state is shared with the page, through its busy key for row actions and through a flag here for
 * the add dialog. The object can be destroyed while a coroutine waits, so a QPointer is tested
 * before members are touched again.
 */
#include "app/features/super_admin/super_admin_member_actions.h"

#include "app/features/super_admin/super_admin_action_log.h"
#include "app/features/super_admin/super_admin_page_state.h"
#include "app/features/super_admin/super_admin_values.h"
#include "app/shared/utils/row_values.h"
#include "app/shared/utils/secret_clipboard.h"
#include "backend/client/backend.h"

#include <QPointer>

namespace kobu {

// The page is also the QObject parent, so deleting the page deletes this object, and the QPointers
// held by waiting coroutines then turn null.
SuperAdminMemberActions::SuperAdminMemberActions(SuperAdminPageState& page)
    : QObject(&page)
    , m_page(page)
{
}

void SuperAdminMemberActions::setAddUserRole(const QString& role)
{
    // A role that does not fold to a known one is ignored, and the previous choice stays selected.
    const QString normalized = superAdminNormalizeRestaurantRole(role);
    if (normalized.isEmpty())
        return;
    m_addUserRole = normalized;
    m_page.notifyChanged();
}

QCoro::Task<> SuperAdminMemberActions::openAddRestaurantUserDialog(SuperAdminRestaurant restaurant)
{
    // Reset before the dialog opens, otherwise the role picked for the last person would carry
    // over to the next one.
    m_addUserRole = QStringLiteral("manager");
    m_page.notifyChanged();
    co_await m_page.prompts().openAddUserDialog(restaurant);
}

QCoro::Task<> SuperAdminMemberActions::addRestaurantUser(SuperAdminRestaurant restaurant, QString emailText,
                                                         std::function<void()> closeDialog)
{
    // A second "Add" during a running one ends here. The flag is raised only after the e-mail
    // check, so a rejected address does not block the next try.
    if (m_addingUser)
        co_return;
    QPointer<SuperAdminMemberActions> self(this);
    SuperAdminPrompts& prompts = m_page.prompts();
    const QString email = superAdminNormalizeEmail(emailText);
    if (email.isEmpty() || !email.contains(QLatin1Char('@'))) {
        co_await prompts.showMessage(QStringLiteral("Enter a valid user email."), QStringLiteral("Invalid email"));
        co_return;
    }
    // Copied before the request because the dialog can change m_addUserRole while it runs. The
    // request, its audit entry and the closing message must name the same role.
    const QString role = m_addUserRole;
    m_addingUser = true;
    m_page.notifyChanged();
    // C++ does not allow co_await inside a catch block, so the handler only stores the text and
    // the message is shown after it. An empty text stands for success.
    QString failure;
    std::optional<InvitationCode> invitation;
    try {
        const QVariantMap params{{QStringLiteral("p_restaurant_id"), restaurant.id},
                                 {QStringLiteral("p_email"), email},
                                 {QStringLiteral("p_role"), role},
                                 {QStringLiteral("p_audit"), superadmin_entries::userAssigned(email, role).toAuditParam()}};
        invitation = InvitationCode::fromAnswer(co_await backend().rpc(QStringLiteral("kobu_assign_restaurant_member"), params));
    } catch (const std::exception& error) {
        failure = cleanSupabaseErrorText(error);
    }
    if (!self)
        co_return;
    // Cleared before the outcome is examined, so the button comes back after a failure as well as
    // after a success.
    m_addingUser = false;
    m_page.notifyChanged();
    if (!failure.isEmpty()) {
        co_await prompts.showMessage(QStringLiteral("Could not add user: ") + failure, QStringLiteral("Add user failed"));
        co_return;
    }
    if (closeDialog)
        closeDialog();
    // loadRestaurants catches and shows its own load errors, so a failed reload still lets the
    // invitation code below be presented.
    co_await m_page.loadRestaurants();
    if (!self)
        co_return;
    const QString added = QStringLiteral("%1 added for %2.").arg(superAdminRoleLabel(role), email);
    if (invitation)
        co_await presentInvitationCode(prompts, *invitation, added);
    else
        co_await prompts.showMessage(added, QStringLiteral("User added"));
}

QCoro::Task<> SuperAdminMemberActions::setRestaurantMemberActive(SuperAdminRestaurant restaurant,
                                                                 SuperAdminRestaurantMember member, bool active)
{
    QPointer<SuperAdminMemberActions> self(this);
    SuperAdminPrompts& prompts = m_page.prompts();
    const QString label = superAdminRoleLabel(member.role);
    // Counts active members of the same role without this one. With two active admins the result
    // is 1 and locking may go on; for the last one it is 0 and the lock is refused. The number
    // also goes into the audit entry.
    const int others = m_page.activeMemberCountForRole(restaurant.id, member.role, member.id);
    if (!active && member.role == QLatin1String("admin") && others == 0) {
        co_await prompts.showMessage(QStringLiteral("At least one active Owner/Admin must remain for this restaurant."),
                                     QStringLiteral("Owner/Admin required"));
        co_return;
    }
    // The two-argument arg() fills both places in one pass, so a "%2" inside the label or address
    // is not expanded again.
    const bool confirmed = co_await prompts.confirm(
        (active ? QStringLiteral("Unlock %1 access for %2?") : QStringLiteral("Lock %1 access for %2?")).arg(label, member.email),
        active ? QStringLiteral("Unlock user") : QStringLiteral("Lock user"));
    if (!self || !confirmed)
        co_return;
    // Set only after the confirmation, so a cancelled question leaves no row busy. For restaurant
    // r1 and member m2 the key is "r1:member-active:m2"; finishChange clears it.
    m_page.setBusyKey(QStringLiteral("%1:member-active:%2").arg(restaurant.id, member.id));
    QString failure;
    try {
        const QVariantMap params{{QStringLiteral("p_restaurant_id"), restaurant.id},
                                 {QStringLiteral("p_member_id"), member.id},
                                 {QStringLiteral("p_active"), active},
                                 {QStringLiteral("p_audit"), superadmin_entries::userActiveChanged(member, active, others).toAuditParam()}};
        co_await backend().rpc(QStringLiteral("kobu_super_admin_set_restaurant_member_active"), params);
    } catch (const std::exception& error) {
        failure = cleanSupabaseErrorText(error);
    }
    if (!self)
        co_return;
    // The default for succeeded makes finishChange reload the lists, while the failure branch
    // passes false and just reports.
    if (failure.isEmpty())
        co_await finishChange(active ? QStringLiteral("User unlocked.") : QStringLiteral("User locked."),
                              active ? QStringLiteral("User unlocked") : QStringLiteral("User locked"));
    else
        co_await finishChange((active ? QStringLiteral("Could not unlock user: ") : QStringLiteral("Could not lock user: ")) + failure,
                              active ? QStringLiteral("Unlock failed") : QStringLiteral("Lock failed"), false);
}

QCoro::Task<> SuperAdminMemberActions::removeRestaurantMember(SuperAdminRestaurant restaurant, SuperAdminRestaurantMember member)
{
    QPointer<SuperAdminMemberActions> self(this);
    SuperAdminPrompts& prompts = m_page.prompts();
    const bool confirmed = co_await prompts.confirm(
        QStringLiteral("Remove %1 access for %2?").arg(superAdminRoleLabel(member.role), member.email), QStringLiteral("Remove user"));
    if (!self || !confirmed)
        co_return;
    m_page.setBusyKey(QStringLiteral("%1:remove:%2").arg(restaurant.id, member.id));
    QString failure;
    try {
        // By the row's id: the e-mail and a normalised role could name
        // another row, or none.
        const QVariantMap params{{QStringLiteral("p_restaurant_id"), restaurant.id},
                                 {QStringLiteral("p_member_id"), member.id},
                                 {QStringLiteral("p_audit"), superadmin_entries::userRemoved(member).toAuditParam()}};
        co_await backend().rpc(QStringLiteral("kobu_remove_restaurant_member"), params);
    } catch (const std::exception& error) {
        failure = cleanSupabaseErrorText(error);
    }
    if (!self)
        co_return;
    if (failure.isEmpty())
        co_await finishChange(QStringLiteral("User access removed."), QStringLiteral("User removed"));
    else
        co_await finishChange(QStringLiteral("Could not remove user: ") + failure, QStringLiteral("Remove failed"), false);
}

QCoro::Task<> SuperAdminMemberActions::renewInvitationCode(SuperAdminRestaurant restaurant, SuperAdminRestaurantMember member)
{
    QPointer<SuperAdminMemberActions> self(this);
    SuperAdminPrompts& prompts = m_page.prompts();
    // There is no question to confirm in this flow, so the row is marked busy at once.
    m_page.setBusyKey(QStringLiteral("%1:invite:%2").arg(restaurant.id, member.id));
    QString failure;
    std::optional<InvitationCode> invitation;
    try {
        const QVariantMap params{{QStringLiteral("p_restaurant_id"), restaurant.id},
                                 {QStringLiteral("p_email"), member.email},
                                 {QStringLiteral("p_audit"), superadmin_entries::invitationRenewed(member).toAuditParam()}};
        // An answer without a code counts as a failure here. In addRestaurantUser it is a normal
        // result that leads to the plain "added" message.
        invitation = InvitationCode::fromAnswer(co_await backend().rpc(QStringLiteral("kobu_renew_invitation_code"), params));
        if (!invitation)
            failure = QStringLiteral("the store gave no code.");
    } catch (const std::exception& error) {
        failure = cleanSupabaseErrorText(error);
    }
    if (!self)
        co_return;
    // The key is released before the dialog appears, so the row is not held busy while the code is
    // on screen.
    m_page.setBusyKey({});
    if (!invitation) {
        co_await prompts.showMessage(QStringLiteral("Could not make a new invitation code: ") + failure, QStringLiteral("Invitation failed"));
        co_return;
    }
    co_await presentInvitationCode(prompts, *invitation, QStringLiteral("New invitation code made for %1.").arg(member.email));
}

// Works on its arguments alone, so it needs no check that the actions object still exists. The
// invitation and headline are held by value in the coroutine, but prompts is a reference and has
// to outlive the dialog.
QCoro::Task<> presentInvitationCode(SuperAdminPrompts& prompts, InvitationCode invitation, QString headline)
{
    const bool copy = co_await prompts.showInvitationCode(invitation, headline);
    if (copy) {
        copySecretToClipboard(invitation.code);
        prompts.showToast(QStringLiteral("Invitation code copied."), false);
    }
}

QCoro::Task<> SuperAdminMemberActions::finishChange(QString message, QString title, bool succeeded)
{
    QPointer<SuperAdminMemberActions> self(this);
    SuperAdminPrompts& prompts = m_page.prompts();
    // The reload comes before the success message, so the list already shows the change when the
    // message appears. After a failure the loaded lists are left as they were.
    if (succeeded) {
        co_await m_page.loadRestaurants();
        if (!self)
            co_return;
    }
    // The busy key is cleared once this awaited message completes, and not at all if the object
    // has gone by then.
    co_await prompts.showMessage(message, title);
    if (self)
        m_page.setBusyKey({});
}

} // namespace kobu
