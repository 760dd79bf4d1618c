/*
 * Changes a restaurant's staff list and renews, accepts and counts invitations. The staff
 * procedures first check that the caller belongs to the restaurant or is a platform administrator,
 * then load the target row as a Member and test its role with mayManage; assigning and removing
 * also protect the last active admin. Codes come from the invitations functions, and a new one
 * travels back in the procedure's answer. acceptInvitation and waitingInvitations work on the
 * signed-in user's own id and address instead.
 */
#include "backend/embedded/accounts.h"
#include "backend/embedded/console_log.h"
#include "backend/embedded/embedded_backend.h"
#include "backend/embedded/invitations.h"
#include "backend/embedded/procedure_support.h"
#include "backend/embedded/store.h"

namespace kobu {

namespace {

const char* notMemberText = "This restaurant is not among your restaurants.";
const char* notAssignableText = "This role cannot be assigned from this login.";
const char* lastAdminText = "At least 1 Owner/Admin must remain active. Contact Kobu support to change the primary admin.";

// Turns a role bit back into the text for the role column. A value that is not exactly one of
// these four bits gives an empty string.
QString roleName(unsigned bit)
{
    switch (bit) {
    case role::admin: return QStringLiteral("admin");
    case role::manager: return QStringLiteral("manager");
    case role::cook: return QStringLiteral("cook");
    case role::waiter: return QStringLiteral("waiter");
    default: return {};
    }
}

// Admins manage every role; managers only cooks and waiters; platform
// administrators everyone.
bool mayManage(const StoreCaller& caller, const QString& restaurantId, unsigned targetRole)
{
    // The held roles are a bit mask, so one test covers admin and platform administrator together.
    // A manager passes for a cook or waiter and fails for an admin, another manager or an unknown
    // role.
    const unsigned held = callerRoles(caller, restaurantId);
    if (held & (role::admin | role::platformAdmin))
        return true;
    return (held & role::manager) && (targetRole == role::cook || targetRole == role::waiter);
}

// A copy of one membership row as it was read; later changes to the row do not show in it. role is
// what roleBit gives for the stored text.
struct Member {
    QString id;
    QString email;
    unsigned role = 0;
    bool active = false;
    bool bound = false; // signed up: user_id is set
};

QString table()
{
    return QStringLiteral("restaurant_members");
}

// The condition becomes part of the SQL text, so callers pass fixed text with question marks and
// put the values in binds. Only the first matching row is read; no match gives nullopt.
std::optional<Member> memberWhere(StoreTransaction& transaction, const QString& condition, const QVariantList& binds)
{
    // The columns are read by position, so this list and the Member built below must change
    // together.
    StoreStatement row = transaction.sql(
        QStringLiteral("SELECT id, email, role, is_active, user_id FROM restaurant_members WHERE %1").arg(condition), binds);
    if (!row.next())
        return std::nullopt;
    return Member{row.value(0).toString(), row.value(1).toString(), roleBit(row.value(2).toString()),
                  row.value(3).toLongLong() != 0, !row.value(4).isNull()};
}

// Tells whether losing this member would leave the restaurant without an active admin. With A and
// B both active admins, asking about A finds B and gives false; once B is inactive it gives true.
bool isLastActiveAdmin(StoreTransaction& transaction, const QString& restaurantId, const Member& member)
{
    if (member.role != role::admin || !member.active)
        return false;
    StoreStatement others = transaction.sql(
        QStringLiteral("SELECT role FROM restaurant_members WHERE restaurant_id = ? AND id <> ? AND is_active = 1"),
        {restaurantId, member.id});
    // The role texts go through roleBit, as for Member::role, so both are judged by the same
    // reading.
    while (others.next()) {
        if (roleBit(others.value(0).toString()) == role::admin)
            return false;
    }
    return true;
}

void requireRestaurant(StoreTransaction& transaction, const QString& restaurantId)
{
    StoreStatement found = transaction.sql(QStringLiteral("SELECT 1 FROM restaurants WHERE id = ?"), {restaurantId});
    if (!found.next())
        throw refusal(QStringLiteral("Restaurant not found."));
}

} // namespace

// Creates the membership, or updates the one already held under this address. Gives the invitation
// answer, or an empty value when no new code is made. The checks come before the first write. The
// console entry is left to the caller, as in assignMember.
QVariant assignRestaurantMember(StoreTransaction& transaction, const QString& restaurantId, const QString& emailText,
                                const QString& roleText)
{
    const StoreCaller& caller = transaction.caller();
    // Comes before requireRestaurant, so a caller without a role there gets the same refusal
    // whether or not the restaurant exists.
    if (!callerHolds(caller, restaurantId, role::member | role::platformAdmin))
        throw refusal(QString::fromLatin1(notMemberText));
    const QString email = accounts::normalAddress(emailText);
    if (!accounts::isValidAddress(email))
        throw refusal(QStringLiteral("Enter a valid user email."));
    const unsigned target = roleBit(roleText);
    if (target == 0)
        throw refusal(QStringLiteral("Choose a role: Owner/Admin, Manager, Cook or Waiter."));
    requireRestaurant(transaction, restaurantId);
    // The lookup decides between update and insert, so assigning the same address twice changes
    // one row instead of adding a second.
    const std::optional<Member> existing =
        memberWhere(transaction, QStringLiteral("restaurant_id = ? AND kobu_lower(email) = kobu_lower(?)"), {restaurantId, email});
    // Both the new role and the one held now must be manageable: a manager turning an admin into a
    // cook passes the first test and fails the second.
    if (!mayManage(caller, restaurantId, target) || (existing && !mayManage(caller, restaurantId, existing->role)))
        throw refusal(QString::fromLatin1(notAssignableText));
    // Only a change away from admin can cost the restaurant its last one, so assigning admin again
    // skips the test. Platform administrators are exempt.
    if (existing && target != role::admin && !caller.platformAdmin && isLastActiveAdmin(transaction, restaurantId, *existing))
        throw refusal(QString::fromLatin1(lastAdminText));

    // The row is bound to an account only by its invitation code, never by
    // an account that happens to hold the address.
    QString rowId;
    if (existing) {
        rowId = existing->id;
        // Sets is_active as well, so assigning a deactivated member again brings them back.
        updateRows(transaction, QStringLiteral("restaurant_members"),
                   {{QStringLiteral("role"), roleName(target)},
                    {QStringLiteral("is_active"), true},
                    {QStringLiteral("updated_at"), transaction.now()}},
                   {{QStringLiteral("id"), rowId}});
        // A signed-up member needs no code. A code that is still valid stays in force and is not
        // repeated, since only its hash is stored; renewInvitation replaces it.
        if (existing->bound || invitations::hasLiveCode(transaction, table(), rowId))
            return {};
    } else {
        rowId = insertRow(transaction, table(),
                          {{QStringLiteral("restaurant_id"), restaurantId},
                           {QStringLiteral("email"), email},
                           {QStringLiteral("role"), roleName(target)},
                           {QStringLiteral("is_active"), true}})
                    .value(QStringLiteral("id"))
                    .toString();
    }
    // Reached for a new row, and for an unbound one whose code is missing or has expired.
    return invitations::answer(invitations::issue(transaction, table(), rowId, email), email);
}

namespace {

// Afterwards the e-mail is an active member with the role, signed up or not.
QVariant assignMember(StoreTransaction& transaction, const QVariantMap& params)
{
    checkParameters(QStringLiteral("kobu_assign_restaurant_member"), params,
                    {QStringLiteral("p_restaurant_id"), QStringLiteral("p_email"), QStringLiteral("p_role")},
                    {QStringLiteral("p_audit")});
    const QString restaurantId = params.value(QStringLiteral("p_restaurant_id")).toString().trimmed();
    const QVariant invitation = assignRestaurantMember(transaction, restaurantId, params.value(QStringLiteral("p_email")).toString(),
                                                       params.value(QStringLiteral("p_role")).toString());
    // Written after the assignment, so a refused one leaves no entry.
    insertConsoleEntryFrom(transaction, restaurantId, params.value(QStringLiteral("p_audit")));
    return invitation;
}

// Removes one membership row: by its id when given (the console), else by
// e-mail and the role it holds (the users' settings page). Removing nothing
// is a failure, never a quiet success.
QVariant removeMember(StoreTransaction& transaction, const QVariantMap& params)
{
    checkParameters(QStringLiteral("kobu_remove_restaurant_member"), params, {QStringLiteral("p_restaurant_id")},
                    {QStringLiteral("p_email"), QStringLiteral("p_role"), QStringLiteral("p_member_id"), QStringLiteral("p_audit")});
    const StoreCaller& caller = transaction.caller();
    const QString restaurantId = params.value(QStringLiteral("p_restaurant_id")).toString().trimmed();
    if (!callerHolds(caller, restaurantId, role::member | role::platformAdmin))
        throw refusal(QString::fromLatin1(notMemberText));
    const QString memberId = params.value(QStringLiteral("p_member_id")).toString().trimmed();
    std::optional<Member> member;
    // The id wins when both are sent, and the address and role are then not looked at. Both
    // lookups include the restaurant, so an id from another restaurant finds nothing.
    if (!memberId.isEmpty()) {
        member = memberWhere(transaction, QStringLiteral("restaurant_id = ? AND id = ?"), {restaurantId, memberId});
    } else {
        const QString email = accounts::normalAddress(params.value(QStringLiteral("p_email")).toString());
        if (email.isEmpty())
            throw refusal(QStringLiteral("kobu_remove_restaurant_member needs the parameter p_member_id or p_email."));
        member = memberWhere(transaction, QStringLiteral("restaurant_id = ? AND kobu_lower(email) = kobu_lower(?)"),
                             {restaurantId, email});
        // The role sent must still be the role held. If a cook has become a manager since the
        // request was prepared, the row counts as not found.
        if (member && member->role != roleBit(params.value(QStringLiteral("p_role")).toString()))
            member.reset();
    }
    if (!member)
        throw refusal(QStringLiteral("Member not found."));
    // Judges the role read from the row, not the one sent, so naming a lesser role gives no extra
    // right.
    if (!mayManage(caller, restaurantId, member->role))
        throw refusal(QString::fromLatin1(notAssignableText));
    // Also covers admins removing themselves: that works only while another active admin remains.
    if (!caller.platformAdmin && isLastActiveAdmin(transaction, restaurantId, *member))
        throw refusal(QString::fromLatin1(lastAdminText));
    // The caller's rights were settled above, so the delete runs as the service. An empty result
    // means that no row was deleted.
    QueryRequest request;
    request.kind = QueryRequest::Kind::Delete;
    request.table = QStringLiteral("restaurant_members");
    request.filters = {QueryFilter{QueryFilter::Op::Eq, QStringLiteral("id"), member->id, {}}};
    if (transaction.runAsService(request).isEmpty())
        throw refusal(QStringLiteral("Member not found."));
    // Codes refer to their row by table name and id, so the member's code is deleted along with
    // the row.
    invitations::discard(transaction, table(), member->id);
    // member is a copy, so its id is still at hand after the row is deleted.
    insertConsoleEntryFrom(transaction, restaurantId, params.value(QStringLiteral("p_audit")),
                           {{QStringLiteral("entity_id"), member->id}});
    return {};
}

// A new invitation code for a member who has not signed up, for whoever may
// manage that member's role; the earlier code stops working.
QVariant renewInvitation(StoreTransaction& transaction, const QVariantMap& params)
{
    checkParameters(QStringLiteral("kobu_renew_invitation_code"), params, {QStringLiteral("p_restaurant_id"), QStringLiteral("p_email")},
                    {QStringLiteral("p_audit")});
    const StoreCaller& caller = transaction.caller();
    const QString restaurantId = params.value(QStringLiteral("p_restaurant_id")).toString().trimmed();
    if (!callerHolds(caller, restaurantId, role::member | role::platformAdmin))
        throw refusal(QString::fromLatin1(notMemberText));
    const QString email = accounts::normalAddress(params.value(QStringLiteral("p_email")).toString());
    const std::optional<Member> member =
        memberWhere(transaction, QStringLiteral("restaurant_id = ? AND kobu_lower(email) = kobu_lower(?)"), {restaurantId, email});
    if (!member)
        throw refusal(QStringLiteral("Member not found."));
    if (!mayManage(caller, restaurantId, member->role))
        throw refusal(QString::fromLatin1(notAssignableText));
    // accept binds only rows whose user_id is null, so a new code for this member could never be
    // used.
    if (member->bound)
        throw refusal(QStringLiteral("%1 has already signed up.").arg(member->email));
    // Takes the address stored on the row, because accept compares it, as well as the code's own,
    // with the user's.
    const invitations::Issued issued = invitations::issue(transaction, table(), member->id, member->email);
    insertConsoleEntryFrom(transaction, restaurantId, params.value(QStringLiteral("p_audit")), {{QStringLiteral("entity_id"), member->id}});
    return invitations::answer(issued, member->email);
}

// The signed-in user's own invitation: the code binds the row it was made
// for, when that row waits for the user's address.
QVariant acceptInvitation(StoreTransaction& transaction, const QVariantMap& params)
{
    checkParameters(QStringLiteral("kobu_accept_invitation"), params, {QStringLiteral("p_code")});
    const StoreCaller& caller = transaction.caller();
    // The user id and address come from the signed-in caller, not from the parameters, so the code
    // cannot be accepted on behalf of another account.
    const auto [boundTable, rowId] =
        invitations::accept(transaction, caller.actor.userId, caller.email, params.value(QStringLiteral("p_code")).toString());
    // An administrator row names no restaurant, so the answer has no restaurant or role to give.
    if (boundTable == QLatin1String("platform_admins"))
        return QVariantMap{{QStringLiteral("platform_admin"), true}};
    StoreStatement row = transaction.sql(QStringLiteral("SELECT restaurant_id, role FROM restaurant_members WHERE id = ?"), {rowId});
    // accept has just updated this row in the same transaction, so it is there to read.
    row.next();
    return QVariantMap{{QStringLiteral("restaurant_id"), row.value(0)}, {QStringLiteral("role"), row.value(1)}};
}

// How many invitations wait for the signed-in user's address; which ones is
// told only to whoever holds their codes.
QVariant waitingInvitations(StoreTransaction& transaction, const QVariantMap& params)
{
    checkParameters(QStringLiteral("kobu_waiting_invitations"), params, {});
    const QString email = transaction.caller().email;
    // Without an address no invitation can be matched, so the answer is 0 and no query runs.
    return email.isEmpty() ? 0 : invitations::waitingFor(transaction, email);
}

} // namespace

// Each name is repeated in its function's checkParameters call, so a rename has to change both.
void registerMemberProcedures(EmbeddedBackend& backend)
{
    backend.registerProcedure(QStringLiteral("kobu_assign_restaurant_member"), assignMember);
    backend.registerProcedure(QStringLiteral("kobu_remove_restaurant_member"), removeMember);
    backend.registerProcedure(QStringLiteral("kobu_renew_invitation_code"), renewInvitation);
    backend.registerProcedure(QStringLiteral("kobu_accept_invitation"), acceptInvitation);
    backend.registerProcedure(QStringLiteral("kobu_waiting_invitations"), waitingInvitations);
}

} // namespace kobu
