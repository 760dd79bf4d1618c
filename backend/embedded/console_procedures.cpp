/*
 * Carries out the platform console's changes to restaurants, their members and their data, as
 * procedures registered with the embedded backend. Each one checks its parameter names, then
 * requires a platform administrator, then validates the values, and only after that writes. The
 * change and its console entry share the transaction passed in, and refusals are thrown so that
 * the work is given up as a whole. Most take an optional p_audit map for that entry; deletion
 * composes its own and the logging procedure does nothing else. The storage folder, needed for
 * deletion alone, is fixed at registration.
 */
#include "backend/embedded/accounts.h"
#include "backend/embedded/console_log.h"
#include "backend/embedded/embedded_backend.h"
#include "backend/embedded/embedded_storage.h"
#include "backend/embedded/procedure_support.h"
#include "backend/embedded/store.h"

#include <QDir>
#include <QRegularExpression>

namespace kobu {

namespace {

// Must match to the letter: deleteRestaurant compares the raw parameter, so other letter case or a
// surrounding space is refused.
const QString deletionPhrase = QStringLiteral("DELETE RESTAURANT DATA");

// A missing parameter and a blank one both come back empty. Where the difference matters, as in
// saveRestaurantSettings, the code asks params.contains instead.
QString text(const QVariantMap& params, const char* name)
{
    return params.value(QLatin1String(name)).toString().trimmed();
}

// Turns a blank optional field into NULL. In a patch this is how a field gets cleared: a parameter
// sent as "" writes NULL, while one left out never reaches this function.
QVariant textOrNull(const QVariant& value)
{
    const QString trimmed = value.isNull() ? QString() : value.toString().trimmed();
    return trimmed.isEmpty() ? QVariant() : QVariant(trimmed);
}

// Copies of the two fields, so deleteRestaurant can still name the restaurant in its entry without
// reading the row again.
struct Restaurant {
    QString name;
    QString slug;
};

// Serves as an existence check as well as a lookup: some callers drop the result and rely on the
// refusal alone. An empty id is refused like an unknown one.
Restaurant requireRestaurant(StoreTransaction& transaction, const QString& restaurantId)
{
    StoreStatement row = transaction.sql(QStringLiteral("SELECT name, slug FROM restaurants WHERE id = ?"), {restaurantId});
    if (restaurantId.isEmpty() || !row.next())
        throw refusal(QStringLiteral("Restaurant not found."));
    return {row.value(0).toString(), row.value(1).toString()};
}

// The rules the console's form checks, kept by the store too: a name, a
// well-formed slug no other restaurant uses (in any letter case), and an
// e-mail with "@" when one is given.
void checkRestaurantFields(StoreTransaction& transaction, const QString& restaurantId, const QString& name,
                           const QString& slug, const QString& adminEmail)
{
    // Expects trimmed values, as text() gives them; a name of spaces alone would pass here
    // otherwise.
    if (name.isEmpty())
        throw refusal(QStringLiteral("Restaurant name is required."));
    // Hyphens may only stand between two runs of letters or digits: "cafe-12" passes, while
    // "-cafe", "cafe-", "a--b" and an empty slug do not. It is static so that the pattern is built
    // once.
    static const QRegularExpression valid(QStringLiteral("^[a-z0-9]+(?:-[a-z0-9]+)*$"));
    if (!valid.match(slug).hasMatch())
        throw refusal(QStringLiteral("Enter a valid slug using only lowercase letters, numbers, and hyphens."));
    // IS NOT, unlike <>, gives a true result against NULL. A new restaurant passes NULL and is
    // therefore compared with every stored one, while an existing restaurant leaves itself out and
    // can be saved with its slug unchanged.
    StoreStatement taken = transaction.sql(QStringLiteral("SELECT 1 FROM restaurants WHERE lower(slug) = lower(?) AND id IS NOT ?"),
                                           {slug, restaurantId.isEmpty() ? QVariant() : QVariant(restaurantId)});
    if (taken.next())
        throw refusal(QStringLiteral("This slug is already used by another restaurant."));
    if (!adminEmail.isEmpty() && !adminEmail.contains(QLatin1Char('@')))
        throw refusal(QStringLiteral("Enter a valid admin email address."));
}

// A new restaurant and its first user in one transaction: a refusal anywhere
// leaves nothing behind, so saving again never meets a half-made restaurant.
QVariant createRestaurant(StoreTransaction& transaction, const QVariantMap& params)
{
    // The first list holds the required names, the second the optional ones; a new parameter has
    // to be added here as well as where it is read.
    checkParameters(QStringLiteral("kobu_super_admin_create_restaurant"), params,
                    {QStringLiteral("p_name"), QStringLiteral("p_slug")},
                    {QStringLiteral("p_phone"), QStringLiteral("p_address"), QStringLiteral("p_admin_email"),
                     QStringLiteral("p_admin_role"), QStringLiteral("p_audit")});
    requirePlatformAdmin(transaction);
    const QString name = text(params, "p_name");
    const QString slug = text(params, "p_slug");
    const QString adminEmail = accounts::normalAddress(text(params, "p_admin_email"));
    // The empty id marks a restaurant that does not exist yet, so no row is left out of the slug
    // comparison.
    checkRestaurantFields(transaction, {}, name, slug, adminEmail);
    const Row created = insertRow(transaction, QStringLiteral("restaurants"),
                                  {{QStringLiteral("name"), name},
                                   {QStringLiteral("slug"), slug},
                                   {QStringLiteral("phone"), textOrNull(params.value(QStringLiteral("p_phone")))},
                                   {QStringLiteral("address"), textOrNull(params.value(QStringLiteral("p_address")))},
                                   {QStringLiteral("is_active"), true},
                                   {QStringLiteral("updated_at"), transaction.now()},
                                   {QStringLiteral("auto_access_enabled"), false},
                                   {QStringLiteral("app_appearance"), QStringLiteral("system")}});
    // The id comes from the inserted row, since the parameters carry none; the member, the console
    // entry and the answer all depend on it.
    const QString id = created.value(QStringLiteral("id")).toString();
    // The first user's invitation code, when one was made, rides along.
    QVariantMap answer;
    // Without an address no member is assigned and the answer holds just the id. The role is read
    // only here, so a p_admin_role sent without an address has no effect.
    if (!adminEmail.isEmpty())
        answer = assignRestaurantMember(transaction, id, adminEmail, text(params, "p_admin_role")).toMap();
    // The console cannot know the new id when it fills p_audit, so the default supplies it.
    insertConsoleEntryFrom(transaction, id, params.value(QStringLiteral("p_audit")), {{QStringLiteral("entity_id"), id}});
    // Inserted after the member's answer is taken over, so the restaurant's id wins if that map
    // has the same key.
    answer.insert(QStringLiteral("id"), id);
    return answer;
}

// Writes each contact where it lives: p_phone and p_address on the
// restaurant, p_bill_phone and p_bill_address on its bill contact; a
// parameter left out leaves its field as it is. The primary user, when
// given, is assigned in the same transaction.
QVariant saveRestaurantSettings(StoreTransaction& transaction, const QVariantMap& params)
{
    checkParameters(QStringLiteral("kobu_super_admin_save_restaurant_settings"), params,
                    {QStringLiteral("p_restaurant_id"), QStringLiteral("p_name"), QStringLiteral("p_slug")},
                    {QStringLiteral("p_phone"), QStringLiteral("p_address"), QStringLiteral("p_bill_phone"),
                     QStringLiteral("p_bill_address"), QStringLiteral("p_admin_email"), QStringLiteral("p_admin_role"),
                     QStringLiteral("p_audit")});
    requirePlatformAdmin(transaction);
    const QString id = text(params, "p_restaurant_id");
    // Refuses an unknown id before anything is written; otherwise the update below would match no
    // row and the later steps would go on for a restaurant that isn't there.
    requireRestaurant(transaction, id);
    const QString name = text(params, "p_name");
    const QString slug = text(params, "p_slug");
    const QString adminEmail = accounts::normalAddress(text(params, "p_admin_email"));
    // Passing the id lets the restaurant keep its own slug.
    checkRestaurantFields(transaction, id, name, slug, adminEmail);
    // Name and slug are required and so are written on each save; the optional contacts join the
    // patch only when they were sent.
    Row patch{{QStringLiteral("name"), name}, {QStringLiteral("slug"), slug}, {QStringLiteral("updated_at"), transaction.now()}};
    // "phone" is read from p_phone and "address" from p_address. Sent blank, the column becomes
    // NULL; not sent, it stays out of the patch and keeps its value.
    for (const char* key : {"phone", "address"}) {
        const QString param = QStringLiteral("p_") + QLatin1String(key);
        if (params.contains(param))
            patch.insert(QLatin1String(key), textOrNull(params.value(param)));
    }
    updateRows(transaction, QStringLiteral("restaurants"), patch, {{QStringLiteral("id"), id}});

    // Collects only the bill fields that were sent. If it stays empty, the branding row is neither
    // touched nor created.
    Row bill;
    if (params.contains(QStringLiteral("p_bill_phone")))
        bill.insert(QStringLiteral("phone_number"), textOrNull(params.value(QStringLiteral("p_bill_phone"))));
    if (params.contains(QStringLiteral("p_bill_address")))
        bill.insert(QStringLiteral("business_address"), textOrNull(params.value(QStringLiteral("p_bill_address"))));
    if (!bill.isEmpty()) {
        // Added after the emptiness test, because a timestamp alone would make the map look like a
        // change.
        bill.insert(QStringLiteral("updated_at"), transaction.now());
        // An empty result means the restaurant has no branding row yet. The same values are then
        // inserted, with restaurant_id added, which the update needed only as its filter.
        if (updateRows(transaction, QStringLiteral("restaurant_branding"), bill, {{QStringLiteral("restaurant_id"), id}}).isEmpty()) {
            bill.insert(QStringLiteral("restaurant_id"), id);
            insertRow(transaction, QStringLiteral("restaurant_branding"), bill);
        }
    }
    // Stays an invalid QVariant when no primary user was given, and that is what the caller gets
    // back.
    QVariant invitation;
    if (!adminEmail.isEmpty())
        invitation = assignRestaurantMember(transaction, id, adminEmail, text(params, "p_admin_role"));
    insertConsoleEntryFrom(transaction, id, params.value(QStringLiteral("p_audit")), {{QStringLiteral("entity_id"), id}});
    return invitation;
}

// Locking the last active Owner/Admin would shut the restaurant out.
QVariant setMemberActive(StoreTransaction& transaction, const QVariantMap& params)
{
    checkParameters(QStringLiteral("kobu_super_admin_set_restaurant_member_active"), params,
                    {QStringLiteral("p_restaurant_id"), QStringLiteral("p_member_id"), QStringLiteral("p_active")},
                    {QStringLiteral("p_audit")});
    requirePlatformAdmin(transaction);
    const QString restaurantId = text(params, "p_restaurant_id");
    const QString memberId = text(params, "p_member_id");
    const QVariant active = params.value(QStringLiteral("p_active"));
    // The type is checked strictly because a missing value converts to false, which would lock the
    // member without anyone having asked for it.
    if (active.typeId() != QMetaType::Bool)
        throw refusal(QStringLiteral("p_active must be true or false."));
    // Both ids must match, so a member of another restaurant is reported as not found.
    StoreStatement member = transaction.sql(
        QStringLiteral("SELECT role, is_active FROM restaurant_members WHERE id = ? AND restaurant_id = ?"), {memberId, restaurantId});
    if (!member.next())
        throw refusal(QStringLiteral("Member not found."));
    // The guard concerns one case only: an active admin being switched off. Unlocking, locking
    // another role, or locking an admin who is already inactive takes nobody's access away and
    // skips the search.
    const bool lockingAdmin = !active.toBool() && roleBit(member.value(0).toString()) == role::admin
        && member.value(1).toLongLong() != 0;
    if (lockingAdmin) {
        // Looks for another active member whose role maps to the admin bit, stopping at the first.
        // With two active admins, locking one finds the other and goes ahead; locking the second
        // then finds none and is refused. The role is tested through roleBit here, as it is above,
        // so both tests agree on who counts as an admin.
        StoreStatement others = transaction.sql(
            QStringLiteral("SELECT role FROM restaurant_members WHERE restaurant_id = ? AND id <> ? AND is_active = 1"),
            {restaurantId, memberId});
        bool another = false;
        while (!another && others.next())
            another = roleBit(others.value(0).toString()) == role::admin;
        if (!another)
            throw refusal(QStringLiteral("At least one active Owner/Admin must remain for this restaurant."));
    }
    // The id alone is enough as a filter, because the SELECT above has tied this member to the
    // restaurant.
    updateRows(transaction, QStringLiteral("restaurant_members"),
               {{QStringLiteral("is_active"), active.toBool()}, {QStringLiteral("updated_at"), transaction.now()}},
               {{QStringLiteral("id"), memberId}});
    // The entry is filed under the restaurant, but its entity_id defaults to the member, who is
    // what changed.
    insertConsoleEntryFrom(transaction, restaurantId, params.value(QStringLiteral("p_audit")),
                           {{QStringLiteral("entity_id"), memberId}});
    return {};
}

// The stored passcode is forgotten, so the deployment's default applies
// again, and so are the wrong tries counted against it; no passcode is
// written anywhere, the audit entry included.
QVariant resetAdminPasscode(StoreTransaction& transaction, const QVariantMap& params)
{
    checkParameters(QStringLiteral("kobu_super_admin_reset_admin_passcode"), params, {QStringLiteral("p_restaurant_id")},
                    {QStringLiteral("p_audit")});
    requirePlatformAdmin(transaction);
    const QString id = text(params, "p_restaurant_id");
    requireRestaurant(transaction, id);
    // A restaurant without a branding row matches nothing here, which is no error: it has no
    // stored passcode to forget.
    transaction.sql(QStringLiteral("UPDATE restaurant_branding SET cancel_override_passcode = NULL, updated_at = ? WHERE restaurant_id = ?"),
                    {transaction.now(), id});
    // Done even when no passcode was stored, so a reset clears the counted tries in that case too.
    forgetPasscodeTries(transaction, id);
    insertConsoleEntryFrom(transaction, id, params.value(QStringLiteral("p_audit")), {{QStringLiteral("entity_id"), id}});
    return {};
}

// The restaurant and every row that hangs on it, its stored images with
// them; the console's own entries stay, with one more saying so.
QVariant deleteRestaurant(const QString& storageRoot, StoreTransaction& transaction, const QVariantMap& params)
{
    // There is no p_audit here: the entry is composed below from the stored name and slug, so a
    // deletion is recorded whatever the console sends.
    checkParameters(QStringLiteral("kobu_super_admin_delete_expired_restaurant"), params,
                    {QStringLiteral("p_restaurant_id"), QStringLiteral("p_confirmation")});
    requirePlatformAdmin(transaction);
    // Tested before the restaurant is looked up, so a wrong phrase ends the call with nothing read
    // or written.
    if (params.value(QStringLiteral("p_confirmation")).toString() != deletionPhrase)
        throw refusal(QStringLiteral("Confirmation phrase does not match."));
    const QString id = text(params, "p_restaurant_id");
    const Restaurant restaurant = requireRestaurant(transaction, id);
    // Written while the restaurant still exists, with its name and slug in the details, since the
    // row they come from is gone afterwards. If a later step refuses, this entry is given up with
    // the rest.
    insertConsoleEntry(transaction, id,
                       {{QStringLiteral("action"), QStringLiteral("super_admin.restaurant.deleted")},
                        {QStringLiteral("entity_type"), QStringLiteral("restaurant")},
                        {QStringLiteral("entity_id"), id},
                        {QStringLiteral("entity_label"), restaurant.name},
                        {QStringLiteral("summary"), QStringLiteral("Super Admin deleted restaurant %1 and its data.").arg(restaurant.name)},
                        {QStringLiteral("details"), QVariantMap{{QStringLiteral("name"), restaurant.name},
                                                                {QStringLiteral("slug"), restaurant.slug}}}});
    // Finds its rows through orders, so it has to run while the restaurant's orders are still
    // there.
    transaction.sql(QStringLiteral("DELETE FROM velor_applied_orders WHERE order_id IN (SELECT id FROM orders WHERE restaurant_id = ?)"), {id});
    forgetPasscodeTries(transaction, id);
    transaction.sql(QStringLiteral("DELETE FROM order_number_marks WHERE restaurant_id = ?"), {id});
    // Codes point to a member by table name and id, so they are found through restaurant_members
    // and must go before the members do. The table name in the filter keeps codes for other tables
    // with an equal id.
    transaction.sql(QStringLiteral("DELETE FROM invitation_codes WHERE invited_table = 'restaurant_members' "
                                   "AND invited_id IN (SELECT id FROM restaurant_members WHERE restaurant_id = ?)"),
                    {id});
    // Compares the start of the path with the id and its slash. For id "r1" the first 3 characters
    // must be "r1/", so "r1/logo.png" goes and "r10/logo.png" stays. Unlike LIKE, this gives "_"
    // and "%" no special meaning.
    transaction.sql(QStringLiteral("DELETE FROM storage_objects WHERE bucket = ? AND substr(path, 1, ?) = ?"),
                    {EmbeddedStorage::bucketName(), id.size() + 1, id + QLatin1Char('/')});
    QueryRequest request;
    request.kind = QueryRequest::Kind::Delete;
    request.table = QStringLiteral("restaurants");
    request.filters = {QueryFilter{QueryFilter::Op::Eq, QStringLiteral("id"), id, {}}};
    // An empty result means no restaurant row was deleted. Refusing at this point also keeps the
    // folder, because the files are removed only further down, and then only if a storage root is
    // known and the id passes the path check.
    if (transaction.runAsService(request).isEmpty())
        throw refusal(QStringLiteral("Restaurant not found."));
    // Files last: nothing after this can fail the transaction, and the files
    // are served only while their rows exist.
    if (!storageRoot.isEmpty() && isSafeStoragePath(id))
        QDir(QDir(storageRoot).filePath(EmbeddedStorage::bucketName() + QLatin1Char('/') + id)).removeRecursively();
    return {};
}

// Records an action that was carried out elsewhere. p_metadata is accepted as a parameter but not
// passed on, as insertConsoleEntry sets the metadata itself. Blank restaurant or action values are
// refused there, not here.
QVariant logAction(StoreTransaction& transaction, const QVariantMap& params)
{
    checkParameters(QStringLiteral("kobu_log_super_admin_action"), params, {QStringLiteral("p_restaurant_id"), QStringLiteral("p_action")},
                    {QStringLiteral("p_entity_type"), QStringLiteral("p_entity_id"), QStringLiteral("p_entity_label"),
                     QStringLiteral("p_summary"), QStringLiteral("p_details"), QStringLiteral("p_metadata")});
    requirePlatformAdmin(transaction);
    insertConsoleEntry(transaction, text(params, "p_restaurant_id"),
                       {{QStringLiteral("action"), params.value(QStringLiteral("p_action"))},
                        {QStringLiteral("entity_type"), params.value(QStringLiteral("p_entity_type"))},
                        {QStringLiteral("entity_id"), params.value(QStringLiteral("p_entity_id"))},
                        {QStringLiteral("entity_label"), params.value(QStringLiteral("p_entity_label"))},
                        {QStringLiteral("summary"), params.value(QStringLiteral("p_summary"))},
                        {QStringLiteral("details"), params.value(QStringLiteral("p_details"))}});
    return {};
}

} // namespace

// Each name has to be the same as the one its procedure hands to checkParameters.
void registerConsoleProcedures(EmbeddedBackend& backend)
{
    backend.registerProcedure(QStringLiteral("kobu_super_admin_create_restaurant"), createRestaurant);
    backend.registerProcedure(QStringLiteral("kobu_super_admin_save_restaurant_settings"), saveRestaurantSettings);
    backend.registerProcedure(QStringLiteral("kobu_super_admin_set_restaurant_member_active"), setMemberActive);
    backend.registerProcedure(QStringLiteral("kobu_super_admin_reset_admin_passcode"), resetAdminPasscode);
    // Only EmbeddedStorage has a root folder to clear. With another kind of storage the cast gives
    // null, the root stays empty, and a deletion removes the rows but no files.
    const auto* storage = dynamic_cast<const EmbeddedStorage*>(&backend.storage());
    const QString storageRoot = storage ? storage->root() : QString();
    // The lambda supplies the root that the common procedure signature has no room for. It holds
    // its own copy, so it does not depend on the local variable, which ends with this function.
    backend.registerProcedure(QStringLiteral("kobu_super_admin_delete_expired_restaurant"),
                              [storageRoot](StoreTransaction& transaction, const QVariantMap& params) {
                                  return deleteRestaurant(storageRoot, transaction, params);
                              });
    backend.registerProcedure(QStringLiteral("kobu_log_super_admin_action"), logAction);
}

} // namespace kobu
