/*
 * Drives the temporary password dialog for one role of a restaurant. refusal() tells whether the
 * dialog may open; the constructor then keeps the matching members and preselects the first.
 * generatePassword() asks the server function for a password and copyPassword() puts it on the
 * clipboard. m_generating locks the choice while a request runs, so an answer belongs to the
 * person still selected.
 */
#include "app/features/settings/password_reset_work.h"

#include "app/shared/utils/row_values.h"
#include "app/shared/utils/secret_clipboard.h"
#include "backend/client/backend.h"

#include <QPointer>

namespace kobu {

namespace {

QVariantMap resetBody(const QString& restaurantId, const QString& role, const QString& email)
{
    return {{QStringLiteral("restaurant_id"), restaurantId}, {QStringLiteral("role"), role}, {QStringLiteral("email"), email}};
}

} // namespace

// Members are initialised in the order the class declares them: m_role must stay ahead of
// m_candidates, which is built from the normalised role.
RestaurantUserPasswordReset::RestaurantUserPasswordReset(RestaurantSummary restaurant, QString role,
                                                         const QList<RestaurantUserAssignment>& members, Notify notify, QObject* parent)
    : QObject(parent)
    , m_restaurant(std::move(restaurant))
    , m_role(normalizeRestaurantUserRole(role))
    , m_candidates(candidatesFor(m_role, members))
    , m_notify(std::move(notify))
{
    // With no candidates the selection stays empty, and generatePassword() asks for a user instead
    // of calling the server.
    if (!m_candidates.isEmpty())
        m_selected = m_candidates.first().email.trimmed().toLower();
}

QList<RestaurantUserAssignment> RestaurantUserPasswordReset::candidatesFor(const QString& role,
                                                                           const QList<RestaurantUserAssignment>& members)
{
    const QString normalized = normalizeRestaurantUserRole(role);
    QList<RestaurantUserAssignment> candidates;
    for (const RestaurantUserAssignment& member : members) {
        if (member.role == normalized && member.isActive && member.email.trimmed().contains(QLatin1Char('@')))
            candidates << member;
    }
    return candidates;
}

QString RestaurantUserPasswordReset::refusal(const UserAccess& access, const RestaurantSummary& restaurant, const QString& role,
                                             const QList<RestaurantUserAssignment>& members)
{
    const QString normalized = normalizeRestaurantUserRole(role);
    // The right is checked first, so a user without it gets this message whether or not the role
    // has members.
    if (!access.canResetRestaurantUserPassword(restaurant, normalized))
        return QStringLiteral("Only the owner/admin can reset assigned user passwords.");
    if (candidatesFor(normalized, members).isEmpty())
        return QStringLiteral("No assigned user found for this role.");
    return {};
}

void RestaurantUserPasswordReset::select(const QString& email)
{
    const QString chosen = email.trimmed().toLower();
    // Switching during a request would show the new password under the wrong person.
    if (m_generating || chosen.isEmpty())
        return;
    m_selected = chosen;
    m_password.clear();
    emit changed();
}

QCoro::Task<> RestaurantUserPasswordReset::generatePassword()
{
    // Closing the dialog destroys this object while the request may still be running; self is how
    // the coroutine notices after the wait.
    QPointer<RestaurantUserPasswordReset> self(this);
    if (m_generating)
        co_return;
    const QString email = m_selected.trimmed().toLower();
    if (email.isEmpty() || !email.contains(QLatin1Char('@'))) {
        m_notify(QStringLiteral("Choose an assigned user first."), true);
        co_return;
    }
    // The notice outlives the dialog; the fields do not.
    const Notify notify = m_notify;
    // Set before the wait, so that a second call returns at once and select() is locked.
    m_generating = true;
    emit changed();
    try {
        const FunctionResponse response =
            co_await backend().functions(QStringLiteral("reset-restaurant-user-password"), resetBody(m_restaurant.id, m_role, email));
        if (!self)
            co_return;
        // A body that is not a map gives an empty password and ends in the same error as a missing
        // value.
        const QString password =
            isMapValue(response.body) ? stringValue(mapValue(response.body).value(QStringLiteral("temporary_password"))) : QString();
        // Thrown to reach the catch below, which reports it like a failed call and lets the flag
        // be cleared.
        if (password.isEmpty())
            throw BackendError(QStringLiteral("Password reset function did not return a temporary_password value."));
        m_password = password;
        notify(QStringLiteral("Temporary password generated for %1.").arg(email), false);
    } catch (const std::exception& error) {
        if (!self)
            co_return;
        notify(QStringLiteral("Could not reset password: ") + cleanSupabaseErrorText(error), true);
    }
    // Success and failure both end here; a path that skipped it would leave the dialog locked.
    m_generating = false;
    emit changed();
}

void RestaurantUserPasswordReset::copyPassword()
{
    const QString text = m_password.trimmed();
    if (text.isEmpty()) {
        m_notify(QStringLiteral("Generate a temporary password first."), true);
        return;
    }
    copySecretToClipboard(text);
    m_notify(QStringLiteral("Temporary password copied."), false);
}

} // namespace kobu
