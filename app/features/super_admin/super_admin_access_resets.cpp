/*
 * Runs the credential resets of one restaurant as coroutines: ask for confirmation, set the page's
 * busy key, call the backend, report, then clear the key. The single and the bulk reset share one
 * method that calls the server function and throws on failure; they catch and turn the error into
 * text. After a wait the page may be gone, so a QPointer to this object guards the steps that
 * touch the page or its prompts. Password resets are logged by a separate call afterwards, while
 * the passcode reset sends its record along with the change.
 */
#include "app/features/super_admin/super_admin_access_resets.h"

#include "app/shared/utils/secret_clipboard.h"
#include "app/features/super_admin/super_admin_action_log.h"
#include "app/features/super_admin/super_admin_page_state.h"
#include "app/features/super_admin/super_admin_values.h"
#include "app/shared/models/restaurant_branding_settings.h"
#include "app/shared/utils/row_values.h"
#include "backend/client/backend.h"

#include <QPointer>

#include <stdexcept>

namespace kobu {

// The page becomes the QObject parent and deletes this object with itself, which is what makes a
// null QPointer in the coroutines below mean that the page has closed.
SuperAdminAccessResets::SuperAdminAccessResets(SuperAdminPageState& page)
    : QObject(&page)
    , m_page(page)
{
}

// The restaurant and member come by value because the coroutine frame must hold its own copies
// across the waits.
QCoro::Task<QString> SuperAdminAccessResets::resetRestaurantMemberPassword(SuperAdminRestaurant restaurant,
                                                                           SuperAdminRestaurantMember member, bool silent)
{
    QPointer<SuperAdminAccessResets> self(this);
    SuperAdminPrompts& prompts = m_page.prompts();
    const QVariantMap body{{QStringLiteral("restaurant_id"), restaurant.id},
                           {QStringLiteral("role"), member.role},
                           {QStringLiteral("email"), member.email}};
    const FunctionResponse response = co_await backend().functions(QStringLiteral("reset-restaurant-user-password"), body);
    // A body that is not a map leaves the password empty, so it ends in the same throw as a
    // missing value.
    const QString password = isMapValue(response.body)
        ? superAdminNormalizeText(mapValue(response.body).value(QStringLiteral("temporary_password")))
        : QString();
    if (password.isEmpty())
        throw std::runtime_error(std::string("Password reset function did not return a temporary_password value."));
    if (!silent && self) {
        // The caller resumes only once this dialog is answered, so in the single reset the log
        // entry and the cleared busy key come after it.
        const bool copy = co_await prompts.showTemporaryPassword(member.email, password);
        if (self && copy) {
            copySecretToClipboard(password);
            prompts.showToast(QStringLiteral("Temporary password copied."), false);
        }
    }
    // Returned even when the page has closed, since the server has already changed the password by
    // now.
    co_return password;
}

QCoro::Task<> SuperAdminAccessResets::openResetSingleUserPassword(SuperAdminRestaurant restaurant,
                                                                  SuperAdminRestaurantMember member)
{
    QPointer<SuperAdminAccessResets> self(this);
    SuperAdminPrompts& prompts = m_page.prompts();
    const bool confirmed = co_await prompts.confirm(QStringLiteral("Generate a temporary password for %1?").arg(member.email),
                                                    QStringLiteral("Reset password"));
    if (!self || !confirmed)
        co_return;
    // For restaurant r1 and member m7 the key is "r1:reset:m7". Both ids go in with one arg call,
    // so a percent sign inside an id is not taken for a placeholder.
    m_page.setBusyKey(QStringLiteral("%1:reset:%2").arg(restaurant.id, member.id));
    // C++ forbids co_await inside a catch block, so the error text is carried out and shown
    // further down.
    QString failure;
    try {
        co_await resetRestaurantMemberPassword(restaurant, member);
    } catch (const std::exception& error) {
        failure = cleanSupabaseErrorText(error);
    }
    // Logged before the check on self: the password has changed on the server, and the record must
    // be written even if the page closed meanwhile.
    if (failure.isEmpty())
        co_await logSuperAdminAction(restaurant.id, superadmin_entries::passwordReset(member));
    if (!self)
        co_return;
    if (!failure.isEmpty())
        co_await prompts.showMessage(QStringLiteral("Could not reset password: ") + failure, QStringLiteral("Password reset failed"));
    // Checked again because the page can close while the failure message is open.
    if (self)
        m_page.setBusyKey({});
}

QCoro::Task<> SuperAdminAccessResets::resetAllRestaurantUserPasswords(SuperAdminRestaurant restaurant)
{
    QPointer<SuperAdminAccessResets> self(this);
    SuperAdminPrompts& prompts = m_page.prompts();
    QList<SuperAdminRestaurantMember> targets;
    // Targets are copied out before the first wait, so the run and the number in the question stay
    // the same if the page's member list changes.
    for (const SuperAdminRestaurantMember& member : m_page.membersOf(restaurant.id)) {
        if (member.is_active && member.isSignedUp())
            targets.append(member);
    }
    if (targets.isEmpty()) {
        co_await prompts.showMessage(QStringLiteral("No active signed-up users found for password reset."), QStringLiteral("No users"));
        co_return;
    }
    const bool confirmed = co_await prompts.confirm(
        QStringLiteral("Reset passwords for %1 active signed-up users in %2? Temporary passwords will be shown once. Handle them carefully.")
            .arg(targets.size())
            .arg(restaurant.name),
        QStringLiteral("Reset all passwords"));
    if (!self || !confirmed)
        co_return;
    m_page.setBusyKey(restaurant.id + QStringLiteral(":reset_all"));
    QStringList succeeded;
    QStringList failed;
    for (const SuperAdminRestaurantMember& member : targets) {
        QString failure;
        try {
            // Silent mode skips the dialog per member; the password is kept in the line for the
            // closing list instead.
            const QString password = co_await resetRestaurantMemberPassword(restaurant, member, true);
            succeeded << QStringLiteral("%1 • %2 • %3").arg(superAdminRoleLabel(member.role), member.email, password);
        } catch (const std::exception& error) {
            // A failure is noted for this member only and the loop goes on, as passwords already
            // reset cannot be taken back.
            failure = cleanSupabaseErrorText(error);
        }
        if (!failure.isEmpty())
            failed << QStringLiteral("%1: %2").arg(member.email, failure);
    }
    if (self)
        m_page.setBusyKey({});
    // Written even if the page closed or no reset succeeded. The entry holds the two counts, not
    // the passwords.
    co_await logSuperAdminAction(restaurant.id, superadmin_entries::passwordsResetAll(restaurant, int(succeeded.size()), int(failed.size())));
    if (!self)
        co_return;
    // With three targets and one failure the text has five lines: two passwords, a blank line,
    // "Failed:" and the failed member with the error.
    QStringList lines = succeeded;
    if (!failed.isEmpty())
        lines << QString() << QStringLiteral("Failed:") << failed;
    const QString text = lines.join(QLatin1Char('\n'));
    const bool copyAll = co_await prompts.showGeneratedPasswords(text);
    if (self && copyAll) {
        copySecretToClipboard(text);
        prompts.showToast(QStringLiteral("Copied generated passwords."), false);
    }
}

QCoro::Task<> SuperAdminAccessResets::resetRestaurantAdminPasscode(SuperAdminRestaurant restaurant)
{
    QPointer<SuperAdminAccessResets> self(this);
    SuperAdminPrompts& prompts = m_page.prompts();
    // Used for the question and the toast only; the call below sends the restaurant id and the
    // audit entry, not this value.
    const QString passcode = kobuDefaultAdminPasscode();
    const bool confirmed = co_await prompts.confirm(
        QStringLiteral("Reset the protected admin passcode for %1 back to %2?").arg(restaurant.name, passcode),
        QStringLiteral("Reset admin passcode"));
    if (!self || !confirmed)
        co_return;
    m_page.setBusyKey(restaurant.id + QStringLiteral(":admin_passcode"));
    QString failure;
    try {
        // The audit entry travels in the same call, so a separate logSuperAdminAction here would
        // record the reset twice.
        const QVariantMap params{{QStringLiteral("p_restaurant_id"), restaurant.id},
                                 {QStringLiteral("p_audit"), superadmin_entries::adminPasscodeReset(restaurant).toAuditParam()}};
        co_await backend().rpc(QStringLiteral("kobu_super_admin_reset_admin_passcode"), params);
    } catch (const std::exception& error) {
        failure = cleanSupabaseErrorText(error);
    }
    if (!self)
        co_return;
    if (failure.isEmpty())
        prompts.showToast(QStringLiteral("Admin passcode reset to %1.").arg(passcode), false);
    else
        co_await prompts.showMessage(QStringLiteral("Could not reset admin passcode: ") + failure, QStringLiteral("Passcode reset failed"));
    if (self)
        m_page.setBusyKey({});
}

} // namespace kobu
