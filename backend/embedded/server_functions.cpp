/*
 * Lets a platform administrator or a restaurant's admin give a member a new random password, and
 * registers that as a callable function. The request passes its checks in a fixed order: signed
 * in, allowed to reset this role, member found with this role, account exists, and no reach beyond
 * the caller's own places. Only then is the password set, an audit entry added and the password
 * returned. Refusals come back as a status with an error text.
 */
#include "backend/embedded/accounts.h"
#include "backend/embedded/embedded_backend.h"
#include "backend/embedded/procedure_support.h"
#include "backend/embedded/store.h"

namespace kobu {

namespace {

constexpr int temporaryPasswordLength = 12;

FunctionResponse failure(int status, const QString& message)
{
    return FunctionResponse{status, QVariantMap{{QStringLiteral("error"), message}}};
}

// Maps a stored role to the word a request uses. A role that matches none of the bits reads as
// admin, so a restaurant admin, who may name only staff roles, gets no match for it.
QString normalisedRole(const QString& stored)
{
    const unsigned bit = roleBit(stored);
    if (bit == role::admin)
        return QStringLiteral("admin");
    if (bit == role::manager)
        return QStringLiteral("manager");
    if (bit == role::cook)
        return QStringLiteral("cook");
    if (bit == role::waiter)
        return QStringLiteral("waiter");
    return QStringLiteral("admin");
}

// A password opens every restaurant its account belongs to, so a restaurant
// admin may reset it only when they could reset each of the account's
// memberships (active or not), and never a platform administrator's.
bool mayResetEverywhere(StoreTransaction& transaction, const QString& userId, const QString& email)
{
    // Memberships are matched by user id and by two addresses, the one in the request and the
    // account's own, since they can differ and a membership row may carry no user id.
    QString accountEmail = email;
    StoreStatement account = transaction.sql(QStringLiteral("SELECT email FROM auth_users WHERE id = ?"), {userId});
    if (account.next())
        accountEmail = account.value(0).toString();
    StoreStatement platform = transaction.sql(
        QStringLiteral("SELECT 1 FROM platform_admins WHERE user_id = ? OR kobu_lower(email) IN (kobu_lower(?), kobu_lower(?))"),
        {userId, email, accountEmail});
    if (platform.next())
        return false;
    StoreStatement memberships = transaction.sql(
        QStringLiteral("SELECT restaurant_id, role FROM restaurant_members "
                       "WHERE user_id = ? OR kobu_lower(email) IN (kobu_lower(?), kobu_lower(?))"),
        {userId, email, accountEmail});
    while (memberships.next()) {
        const unsigned held = roleBit(memberships.value(1).toString());
        // Compared for equality, so admins and unknown roles do not count as staff.
        const bool staff = held == role::manager || held == role::cook || held == role::waiter;
        // One membership out of the caller's reach is enough to refuse: for a waiter in two
        // restaurants, the caller must be admin of both.
        if (!staff || !(transaction.caller().restaurantRoles.value(memberships.value(0).toString()) & role::admin))
            return false;
    }
    return true;
}

// Gives a restaurant user a new temporary password. Platform administrators
// may reset anyone of the restaurant; its admins only managers, cooks and
// waiters, and never a platform administrator's account.
FunctionResponse resetRestaurantUserPassword(StoreTransaction& transaction, const QVariantMap& body)
{
    const StoreCaller& caller = transaction.caller();
    if (caller.actor.userId.isEmpty())
        return failure(401, QStringLiteral("Not signed in."));
    const QString restaurantId = body.value(QStringLiteral("restaurant_id")).toString().trimmed();
    const QString role = body.value(QStringLiteral("role")).toString().trimmed().toLower();
    const QString email = accounts::normalAddress(body.value(QStringLiteral("email")).toString());
    const bool staffRole = role == QLatin1String("manager") || role == QLatin1String("cook") || role == QLatin1String("waiter");
    const bool allowed = caller.platformAdmin || ((caller.restaurantRoles.value(restaurantId) & role::admin) && staffRole);
    // Refused before any lookup, so the answer does not tell an outsider whether the address
    // belongs to a member.
    if (!allowed)
        return failure(403, QStringLiteral("Only the owner/admin can reset assigned user passwords."));
    StoreStatement member = transaction.sql(QStringLiteral("SELECT role, user_id FROM restaurant_members WHERE restaurant_id = ? "
                                                      "AND kobu_lower(email) = kobu_lower(?)"),
                                       {restaurantId, email});
    // The stored role must equal the requested one. Without this, a restaurant admin could name
    // "cook" in the request and reset a fellow admin.
    if (email.isEmpty() || !member.next() || normalisedRole(member.value(0).toString()) != role)
        return failure(404, QStringLiteral("No assigned user found for this role."));
    QString userId = member.value(1).toString();
    // A member can be listed by address before the row holds a user id; the account is then found
    // by that address.
    if (userId.isEmpty()) {
        StoreStatement account = transaction.sql(QStringLiteral("SELECT id FROM auth_users WHERE kobu_lower(email) = kobu_lower(?)"), {email});
        if (account.next())
            userId = account.value(0).toString();
    }
    if (userId.isEmpty())
        return failure(409, QStringLiteral("User has not signed up yet."));
    // Comes after the account is known, because the check follows the user id into other
    // restaurants. Platform administrators skip it.
    if (!caller.platformAdmin && !mayResetEverywhere(transaction, userId, email))
        return failure(403, QStringLiteral("This user's account also opens places you do not manage; only a platform "
                                           "administrator can reset its password."));
    const QString password = accounts::randomPassword(temporaryPasswordLength);
    // The password and the audit entry go through the same transaction.
    accounts::setPassword(transaction, userId, password);
    // The password itself is never written anywhere but the account.
    insertAuditEntry(transaction, restaurantId,
                     {{QStringLiteral("action"), QStringLiteral("users.password.reset")},
                      {QStringLiteral("entity_type"), QStringLiteral("restaurant_member")},
                      {QStringLiteral("entity_label"), email},
                      {QStringLiteral("summary"), QStringLiteral("Temporary password generated for %1.").arg(email)},
                      {QStringLiteral("new_data"), QVariantMap{{QStringLiteral("role"), role}, {QStringLiteral("email"), email}}}});
    return FunctionResponse{200, QVariantMap{{QStringLiteral("temporary_password"), password}}};
}

} // namespace

void registerServerFunctions(EmbeddedBackend& backend)
{
    backend.registerFunction(QStringLiteral("reset-restaurant-user-password"), resetRestaurantUserPassword);
}

} // namespace kobu
