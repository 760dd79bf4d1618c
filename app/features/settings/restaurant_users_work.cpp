/*
 * Lists a restaurant's members by role and assigns, removes or re-invites them through backend
 * procedures. Each change passes changeableRole, which refuses while another is being saved or
 * when the login may not manage the role. Assigning and removing share changeMember, which calls
 * the procedure, writes the audit entry, reloads the list and reports. m_saving covers changes,
 * while m_loadSequence lets only the newest load fill m_users. Emails are trimmed and lower-cased
 * and roles normalized on the way in, so later comparisons can be exact.
 */
#include "app/features/settings/restaurant_users_work.h"

#include "app/features/settings/settings_tab_state.h"
#include "app/shared/utils/audit_writer.h"
#include "app/shared/utils/detached.h"
#include "app/shared/utils/restaurant_action.h"
#include "app/shared/utils/row_values.h"
#include "backend/client/backend.h"

#include <algorithm>

namespace kobu {

namespace {

const QString kUsersTag = QStringLiteral("[Kobu Users]");

QString cleanEmail(const QString& text)
{
    return text.trimmed().toLower();
}

// A light check that only stops blanks and obvious slips; the backend has the final word on the
// address.
bool looksLikeEmail(const QString& email)
{
    return !email.isEmpty() && email.contains(QLatin1Char('@'));
}

QVariantMap memberParams(const QString& restaurantId, const QString& email, const QString& role)
{
    return {{QStringLiteral("p_restaurant_id"), restaurantId}, {QStringLiteral("p_email"), email}, {QStringLiteral("p_role"), role}};
}

// An assignment fills only the new data and a removal only the old, so the entry shows which way
// the change went.
void recordMemberAudit(const SettingsFrame& tab, const RestaurantSummary& restaurant, const QString& role, const QString& email,
                       bool assigned)
{
    const QString label = restaurantUserRoleLabel(role);
    const QVariantMap data{{QStringLiteral("role"), role}, {QStringLiteral("email"), email}};
    AuditLogDetails details;
    if (assigned)
        details.newData = data;
    else
        details.oldData = data;
    runDetached(kobuWriteAuditLog(tab.access(), assigned ? QStringLiteral("users.role.assigned") : QStringLiteral("users.role.removed"),
                                  label, QStringLiteral("restaurant_member"), restaurant,
                                  label + (assigned ? QStringLiteral(" access assigned.") : QStringLiteral(" access removed.")), details),
                kUsersTag);
}

QVariantMap renewParams(const QString& restaurantId, const QString& email)
{
    return {{QStringLiteral("p_restaurant_id"), restaurantId}, {QStringLiteral("p_email"), email}};
}

void recordInvitationRenewal(const UserAccess& access, const RestaurantSummary& restaurant, const QString& role,
                             const QString& email)
{
    AuditLogDetails details;
    details.newData = QVariantMap{{QStringLiteral("role"), role}, {QStringLiteral("email"), email}};
    runDetached(kobuWriteAuditLog(access, QStringLiteral("users.invitation.renewed"), restaurantUserRoleLabel(role),
                                  QStringLiteral("restaurant_member"), restaurant,
                                  QStringLiteral("New invitation code made for %1.").arg(email), details),
                kUsersTag);
}

} // namespace

RestaurantUserAssignment RestaurantUserAssignment::fromRow(const Row& row)
{
    RestaurantUserAssignment user;
    user.email = cleanEmail(stringValue(row.value(QStringLiteral("email"))));
    user.role = normalizeRestaurantUserRole(row.value(QStringLiteral("role")));
    const QVariant active = row.value(QStringLiteral("is_active"));
    // Only a real boolean false makes a member inactive; a missing or null value counts as active.
    user.isActive = !(active.typeId() == QMetaType::Bool && !active.toBool());
    // Null means the invited person has no account yet. A row read without the user_id column
    // counts as signed up, so leaving it out of a select hides pending invitations.
    user.signedUp = !row.contains(QStringLiteral("user_id")) || !row.value(QStringLiteral("user_id")).isNull();
    return user;
}

// The order matters: loadRestaurantUsers sorts members by position in this list.
const QStringList& restaurantUserRoles()
{
    static const QStringList roles{QStringLiteral("admin"), QStringLiteral("manager"), QStringLiteral("cook"), QStringLiteral("waiter")};
    return roles;
}

SettingsRestaurantUsersWork::SettingsRestaurantUsersWork(SettingsFrame& frame)
    : SettingsTool(frame)
{
}

// Raising the sequence makes a load still under way for the former restaurant discard its answer.
// Both flags are cleared here because such a load, or a change that is no longer current, returns
// without clearing them.
void SettingsRestaurantUsersWork::restaurantChanged()
{
    ++m_loadSequence;
    m_users.clear();
    m_emailFields.clear();
    m_loading = false;
    m_saving = false;
    emit changed();
}

QList<RestaurantUserAssignment> SettingsRestaurantUsersWork::usersOfRole(const QString& role) const
{
    QList<RestaurantUserAssignment> users;
    for (const RestaurantUserAssignment& user : m_users) {
        if (user.role == role)
            users << user;
    }
    return users;
}

// Normalized here and in setEmailField, so different spellings of a role reach the same draft
// text.
QString SettingsRestaurantUsersWork::emailField(const QString& role) const
{
    return m_emailFields.value(normalizeRestaurantUserRole(role));
}

void SettingsRestaurantUsersWork::setEmailField(const QString& role, const QString& text)
{
    m_emailFields.insert(normalizeRestaurantUserRole(role), text);
}

bool SettingsRestaurantUsersWork::canManageRestaurantUsers() const
{
    return frame().access().canManageUsers(frame().restaurant());
}

QStringList SettingsRestaurantUsersWork::manageableRestaurantUserRoles() const
{
    QStringList roles;
    for (const QString& role : restaurantUserRoles()) {
        if (frame().access().canManageRole(frame().restaurant(), role))
            roles << role;
    }
    return roles;
}

bool SettingsRestaurantUsersWork::canResetPassword(const QString& role) const
{
    return frame().access().canResetRestaurantUserPassword(frame().restaurant(), role);
}

void SettingsRestaurantUsersWork::setSaving(bool saving)
{
    m_saving = saving;
    emit changed();
}

QCoro::Task<> SettingsRestaurantUsersWork::openUsersView()
{
    QPointer<SettingsRestaurantUsersWork> self(this);
    frame().openView(QStringLiteral("users"));
    co_await loadRestaurantUsers();
}

// Overlapping loads are settled by the token: if load 1 is waiting when load 2 starts, the answer
// to load 1 finds 1 != 2 and is dropped, whichever arrives first. A failed load keeps the list
// already shown.
QCoro::Task<> SettingsRestaurantUsersWork::loadRestaurantUsers()
{
    QPointer<SettingsRestaurantUsersWork> self(this);
    const quint64 token = ++m_loadSequence;
    const QString restaurantId = frame().restaurant().id;
    m_loading = true;
    emit changed();
    try {
        Query read = backend().from(QStringLiteral("restaurant_members"));
        read.select(QStringLiteral("id, email, role, is_active, user_id"))
            .eq(QStringLiteral("restaurant_id"), restaurantId)
            .in(QStringLiteral("role"), QVariant(restaurantUserRoles()).toList())
            .order(QStringLiteral("created_at"), true);
        const Rows rows = co_await read.execute();
        // self is tested first because m_loadSequence is a member and cannot be read once the tool
        // is gone. A stale load also leaves m_loading alone, as it now belongs to the newer one.
        if (!self || token != m_loadSequence)
            co_return;
        QList<RestaurantUserAssignment> users;
        for (const Row& row : rows) {
            const RestaurantUserAssignment user = RestaurantUserAssignment::fromRow(row);
            if (!user.email.isEmpty() && user.isActive)
                users << user;
        }
        const QStringList& order = restaurantUserRoles();
        // Admin is 0, manager 1, cook 2 and waiter 3, with emails in order inside a role. A role
        // outside the list would get -1 and come first.
        std::stable_sort(users.begin(), users.end(), [&order](const RestaurantUserAssignment& a, const RestaurantUserAssignment& b) {
            const qsizetype ra = order.indexOf(a.role);
            const qsizetype rb = order.indexOf(b.role);
            return ra != rb ? ra < rb : a.email < b.email;
        });
        m_users = users;
    } catch (const std::exception& error) {
        if (!self || token != m_loadSequence)
            co_return;
        frame().showSnack(QStringLiteral("Could not load users: ") + cleanSupabaseErrorText(error), true);
    }
    m_loading = false;
    emit changed();
}

// Returns nothing when the change must not go ahead: silently during a save, with a message when
// the login lacks the right. Callers go on with the returned role, not the requested one, since it
// is the normalized form that was checked.
std::optional<QString> SettingsRestaurantUsersWork::changeableRole(const QString& role, const char* refusedVerb)
{
    if (m_saving)
        return std::nullopt;
    const QString normalized = normalizeRestaurantUserRole(role);
    if (!manageableRestaurantUserRoles().contains(normalized)) {
        frame().showSnack(QStringLiteral("This role cannot be %1 from this login.").arg(QLatin1String(refusedVerb)), true);
        return std::nullopt;
    }
    return normalized;
}

QCoro::Task<> SettingsRestaurantUsersWork::saveRestaurantUserEmail(QString requestedRole)
{
    const std::optional<QString> role = changeableRole(requestedRole, "assigned");
    if (!role)
        co_return;
    const QString email = cleanEmail(emailField(*role));
    if (!looksLikeEmail(email)) {
        frame().showSnack(QStringLiteral("Enter a valid email for %1.").arg(restaurantUserRoleLabel(*role)), true);
        co_return;
    }
    co_await changeMember(*role, email, true);
}

QCoro::Task<> SettingsRestaurantUsersWork::removeRestaurantUserEmail(QString requestedRole, QString email)
{
    const std::optional<QString> role = changeableRole(requestedRole, "removed");
    if (!role)
        co_return;
    SettingsFrame& tab = frame();
    email = cleanEmail(email);
    if (!looksLikeEmail(email)) {
        tab.showSnack(QStringLiteral("Enter or choose an email to remove."), true);
        co_return;
    }
    // The count comes from the loaded list, so a list that is empty or not yet loaded also
    // refuses. With two admins the size is 2 and the removal goes on.
    if (*role == QLatin1String("admin") && usersOfRole(*role).size() <= 1) {
        tab.showSnack(QStringLiteral("At least 1 Owner/Admin must remain active. Contact Kobu support to change the primary admin."), true);
        co_return;
    }
    co_await changeMember(*role, email, false);
}

// Expects a role from changeableRole and an email already cleaned, as both callers provide; the
// comparison with the draft field below depends on it.
QCoro::Task<> SettingsRestaurantUsersWork::changeMember(QString role, QString email, bool assign)
{
    SettingsFrame& tab = frame();
    const RestaurantAction action(tab, this);
    const QString procedure = assign ? QStringLiteral("kobu_assign_restaurant_member") : QStringLiteral("kobu_remove_restaurant_member");
    setSaving(true);
    try {
        const QVariant answer = co_await backend().rpc(procedure, memberParams(action.id(), email, role));
        if (!action.alive())
            co_return;
        // Comes before the current() test so that a completed change is logged even if the user
        // has switched restaurants meanwhile.
        recordMemberAudit(tab, action.restaurant(), role, email, assign);
        if (!action.current())
            co_return;
        // An assignment used up the draft, so it is cleared. A removal clears it only when it
        // names the removed address: " Ann@x " matches "ann@x", while a half-typed other address
        // stays. The reload that follows emits changed, so none is needed here.
        if (assign || cleanEmail(emailField(role)) == email)
            setEmailField(role, QString());
        co_await loadRestaurantUsers();
        if (!action.current())
            co_return;
        const QString done = assign ? QStringLiteral("%1 access saved for %2.").arg(restaurantUserRoleLabel(role), email)
                                    : QStringLiteral("Access removed for %1.").arg(email);
        tab.showSnack(done);
        // Reads the answer of the first call, kept across the reload. An answer without a code is
        // normal here, unlike in renewInvitationCode.
        if (const std::optional<InvitationCode> invitation = InvitationCode::fromAnswer(answer))
            emit invitationCodeMade(*invitation, done);
    } catch (const std::exception& error) {
        if (!action.current())
            co_return;
        tab.showSnack((assign ? QStringLiteral("Could not save user: ") : QStringLiteral("Could not remove user: "))
                          + cleanSupabaseErrorText(error),
                      true);
    }
    setSaving(false);
}

// Unlike changeMember, this neither reloads the list nor clears the draft, since the member's role
// and email stay as they were.
QCoro::Task<> SettingsRestaurantUsersWork::renewInvitationCode(QString requestedRole, QString email)
{
    QPointer<SettingsRestaurantUsersWork> self(this);
    const std::optional<QString> role = changeableRole(requestedRole, "assigned");
    if (!role)
        co_return;
    SettingsFrame& tab = frame();
    email = cleanEmail(email);
    // The code belongs to this restaurant's member, whatever is shown later.
    const RestaurantSummary restaurant = tab.restaurant();
    // Copied along with the restaurant so that the audit entry can be written after the wait
    // without touching the frame.
    const UserAccess access = tab.access();
    setSaving(true);
    std::optional<InvitationCode> invitation;
    QString failure;
    try {
        const QVariant answer = co_await backend().rpc(QStringLiteral("kobu_renew_invitation_code"), renewParams(restaurant.id, email));
        invitation = InvitationCode::fromAnswer(answer);
        // A call that succeeds but brings no code is treated as a failure, as there would be
        // nothing to show.
        if (!invitation)
            failure = QStringLiteral("the store gave no code.");
    } catch (const std::exception& error) {
        failure = cleanSupabaseErrorText(error);
    }
    // Stands before the self test and uses only local copies, so a renewed code is logged even
    // when this tool has been destroyed during the wait.
    if (invitation)
        recordInvitationRenewal(access, restaurant, *role, email);
    if (!self)
        co_return;
    setSaving(false);
    // After a switch neither the code nor an error is shown, because it would appear under the
    // wrong restaurant.
    if (tab.restaurant().id != restaurant.id)
        co_return;
    if (!invitation) {
        tab.showSnack(QStringLiteral("Could not make a new invitation code: ") + failure, true);
        co_return;
    }
    emit invitationCodeMade(*invitation, QStringLiteral("New invitation code made for %1.").arg(email));
}

SettingsToolDescriptor restaurantUsersToolDescriptor()
{
    SettingsToolDescriptor tool;
    tool.name = QStringLiteral("users");
    tool.views = {settingsPage(QStringLiteral("users"), SettingsFrame::kMainView)};
    const auto usersCard = [](const SettingsFrame& frame) { return frame.canSeeRestaurantToolCard(QStringLiteral("users")); };
    // The two card entries below test this with opposite results, so a login sees the users card
    // at 2 or at 11 but not twice.
    const auto accessCard = [](const SettingsFrame& frame) {
        return frame.access().canAccessSettingsTool(frame.restaurant(), QStringLiteral("restaurant_access"));
    };
    // Users sits right after the access card, or further down without it.
    tool.cards = {{2, settings_card::users, [=](const SettingsFrame& frame) { return accessCard(frame) && usersCard(frame); }},
                  {11, settings_card::users, [=](const SettingsFrame& frame) { return !accessCard(frame) && usersCard(frame); }}};
    tool.create = [](SettingsFrame& frame) -> SettingsTool* { return new SettingsRestaurantUsersWork(frame); };
    return tool;
}

} // namespace kobu
