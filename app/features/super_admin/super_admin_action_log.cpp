/*
 * Builds the records of what the super admin did and sends them to the backend. The functions in
 * superadmin_entries fill a SuperAdminAction with its action, target, details and summary. From
 * there an entry takes one of two ways: toAuditParam turns it into a map that a caller passes
 * along with its own change, or logSuperAdminAction sends it in a call of its own after the
 * change. Both ways go through toAuditParam, so they share the same trimming and the same fallback
 * for the entity type.
 */
#include "app/features/super_admin/super_admin_action_log.h"

#include "app/features/super_admin/super_admin_values.h"
#include "app/shared/utils/row_values.h"
#include "backend/client/backend.h"

#include <QDebug>

namespace kobu {

// A blank entity type, even one of spaces only, becomes "restaurant". Details are turned into text
// here because a QVariantMap sorts its keys and would lose the order of the fields.
QVariantMap SuperAdminAction::toAuditParam() const
{
    return {{QStringLiteral("action"), action.trimmed()},
            {QStringLiteral("entity_type"), entityType.trimmed().isEmpty() ? QStringLiteral("restaurant") : entityType.trimmed()},
            {QStringLiteral("entity_id"), superAdminNullableTextOrNull(entityId)},
            {QStringLiteral("entity_label"), superAdminNullableTextOrNull(entityLabel)},
            {QStringLiteral("summary"), summary.trimmed()},
            {QStringLiteral("details"), orderedJsonText(details)}};
}

// Takes the cleaned values from toAuditParam and renames them to the procedure's parameters, so a
// change to the cleaning there reaches both ways of logging. A new field has to be added in both
// maps.
QVariantMap superAdminActionLogParams(const QString& restaurantId, const SuperAdminAction& entry)
{
    const QVariantMap audit = entry.toAuditParam();
    return {{QStringLiteral("p_restaurant_id"), restaurantId.trimmed()},
            {QStringLiteral("p_action"), audit.value(QStringLiteral("action"))},
            {QStringLiteral("p_entity_type"), audit.value(QStringLiteral("entity_type"))},
            {QStringLiteral("p_entity_id"), audit.value(QStringLiteral("entity_id"))},
            {QStringLiteral("p_entity_label"), audit.value(QStringLiteral("entity_label"))},
            {QStringLiteral("p_summary"), audit.value(QStringLiteral("summary"))},
            {QStringLiteral("p_details"), orderedJsonText(entry.details)},
            {QStringLiteral("p_metadata"), QVariantMap{{QStringLiteral("client_source"), QStringLiteral("super_admin_app")}}}};
}

// Both parameters are taken by value so that the coroutine owns them while it waits; callers pass
// entries built on the spot.
QCoro::Task<> logSuperAdminAction(QString restaurantId, SuperAdminAction entry)
{
    // Tested on trimmed text, as the parameters are trimmed too: an id of spaces would otherwise
    // be sent as an empty one.
    if (restaurantId.trimmed().isEmpty() || entry.action.trimmed().isEmpty())
        co_return;
    // The error stops here because callers log after their change is done; letting it through
    // would make a finished change look failed and skip their remaining steps.
    try {
        co_await backend().rpc(QStringLiteral("kobu_log_super_admin_action"), superAdminActionLogParams(restaurantId, entry));
    } catch (const std::exception& error) {
        qWarning().noquote() << "[Kobu Super Admin] Could not write the console action log: " + cleanSupabaseErrorText(error);
    }
}

namespace superadmin_entries {

namespace {

// An entry about one member, named by its row and e-mail.
SuperAdminAction memberEntry(const QString& action, const SuperAdminRestaurantMember& member)
{
    // The summary stays empty here and has to be set by the calling function. Email and role are
    // copied into the details, so the entry can be read without looking up the member row.
    SuperAdminAction entry;
    entry.action = action;
    entry.entityType = QStringLiteral("restaurant_member");
    entry.entityId = member.id;
    entry.entityLabel = member.email;
    entry.details = {{QStringLiteral("email"), member.email}, {QStringLiteral("role"), member.role}};
    return entry;
}

} // namespace

// The entity type is left at its default, "restaurant". The flag picks both the action and the
// wording: true with the name Miso gives "Super Admin created restaurant Miso."
SuperAdminAction restaurantSaved(bool created, const QString& name, const QString& slug, const QString& email,
                                 const QString& role, const QString& restaurantId)
{
    SuperAdminAction entry;
    entry.action = created ? QStringLiteral("super_admin.restaurant.created") : QStringLiteral("super_admin.restaurant.updated");
    entry.details = {{QStringLiteral("name"), name},
                     {QStringLiteral("slug"), slug},
                     {QStringLiteral("primary_email"), email},
                     {QStringLiteral("primary_role"), role}};
    entry.entityLabel = name;
    entry.entityId = restaurantId;
    entry.summary = (created ? QStringLiteral("Super Admin created restaurant ") : QStringLiteral("Super Admin updated restaurant "))
        + name + QLatin1Char('.');
    return entry;
}

// Only an email and a role are given, so the entity id stays empty and the email serves as the
// label.
SuperAdminAction userAssigned(const QString& email, const QString& role)
{
    SuperAdminAction entry;
    entry.action = QStringLiteral("super_admin.user.assigned");
    entry.entityType = QStringLiteral("restaurant_member");
    entry.entityLabel = email;
    entry.details = {{QStringLiteral("email"), email}, {QStringLiteral("role"), role}};
    entry.summary = QStringLiteral("Super Admin assigned %1 access to %2.").arg(superAdminRoleLabel(role), email);
    return entry;
}

SuperAdminAction userActiveChanged(const SuperAdminRestaurantMember& member, bool active, int activeCountBefore)
{
    SuperAdminAction entry =
        memberEntry(active ? QStringLiteral("super_admin.user.unlocked") : QStringLiteral("super_admin.user.locked"), member);
    // Appended after memberEntry's fields, so the stored order is email, role, active, then the
    // count. Locking a member while three are active records false and 3: the count is the one
    // before the change, as passed by the caller.
    entry.details.append({QStringLiteral("active"), active});
    entry.details.append({QStringLiteral("active_count_before_toggle"), activeCountBefore});
    const QString label = superAdminRoleLabel(member.role);
    entry.summary = active ? QStringLiteral("Super Admin unlocked %1 access for %2.").arg(label, member.email)
                           : QStringLiteral("Super Admin manually locked %1 access for %2.").arg(label, member.email);
    return entry;
}

SuperAdminAction userRemoved(const SuperAdminRestaurantMember& member)
{
    SuperAdminAction entry = memberEntry(QStringLiteral("super_admin.user.removed"), member);
    entry.summary = QStringLiteral("Super Admin removed %1 access from %2.").arg(superAdminRoleLabel(member.role), member.email);
    return entry;
}

// The function is not given the new code, so the record tells whose invitation was renewed but not
// the code itself.
SuperAdminAction invitationRenewed(const SuperAdminRestaurantMember& member)
{
    SuperAdminAction entry = memberEntry(QStringLiteral("super_admin.user.invitation_renewed"), member);
    entry.summary = QStringLiteral("Super Admin made a new invitation code for %1.").arg(member.email);
    return entry;
}

// Built from the member alone; the temporary password is not passed in and so cannot end up in the
// log.
SuperAdminAction passwordReset(const SuperAdminRestaurantMember& member)
{
    SuperAdminAction entry = memberEntry(QStringLiteral("super_admin.user.password_reset"), member);
    entry.summary = QStringLiteral("Super Admin reset password for %1.").arg(member.email);
    return entry;
}

// One entry stands for the whole run, so there is no member id to store and the restaurant's name
// is the label.
SuperAdminAction passwordsResetAll(const SuperAdminRestaurant& restaurant, int succeeded, int failed)
{
    SuperAdminAction entry;
    entry.action = QStringLiteral("super_admin.user.password_reset_all");
    entry.entityType = QStringLiteral("restaurant_member");
    entry.entityLabel = restaurant.name;
    entry.details = {{QStringLiteral("success_count"), succeeded}, {QStringLiteral("failed_count"), failed}};
    // One success reads "1 user", while 0 or 2 read "users". Failures appear only in the details.
    // The count is filled in first and the two texts together after it, so a percent sign in the
    // restaurant's name stays as it is.
    entry.summary = QStringLiteral("Super Admin reset passwords for %1 %2 in %3.")
                        .arg(succeeded)
                        .arg(succeeded == 1 ? QStringLiteral("user") : QStringLiteral("users"), restaurant.name);
    return entry;
}

// The entity id is the restaurant's own id although the type is "restaurant_branding". The summary
// does not name the restaurant, so the label is what shows which one it was.
SuperAdminAction adminPasscodeReset(const SuperAdminRestaurant& restaurant)
{
    SuperAdminAction entry;
    entry.action = QStringLiteral("super_admin.restaurant.admin_passcode_reset");
    entry.entityType = QStringLiteral("restaurant_branding");
    entry.entityId = restaurant.id;
    entry.entityLabel = restaurant.name;
    entry.details = {{QStringLiteral("default_passcode_restored"), true}};
    // The passcode itself is never written into the record.
    entry.summary = QStringLiteral("Admin passcode reset to the default.");
    return entry;
}

} // namespace superadmin_entries

} // namespace kobu
