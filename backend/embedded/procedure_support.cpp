/*
 * Gives procedures their common tools: refusals, parameter and role checks, the passcode
 * comparison, plain row access and audit entries. The row helpers turn simple column maps into a
 * QueryRequest and pass it to runAsService on the transaction they are given. None of them looks
 * at the caller's roles, so a procedure has to ask callerHolds or callerRoles before it writes.
 * Audit entries take another path, insertValues, after the actor columns have been filled in from
 * the transaction's caller.
 */
#include "backend/embedded/procedure_support.h"

#include "backend/embedded/passcode_hash.h"
#include "backend/embedded/store.h"

#include <algorithm>

namespace kobu {

BackendError refusal(const QString& message)
{
    return BackendError(message, QString::fromLatin1(errorcode::refused));
}

BackendError notMemberRefusal()
{
    return BackendError(QStringLiteral("This restaurant is not among your restaurants."), QString::fromLatin1(errorcode::notMember));
}

QueryFilter queryFilter(QueryFilter::Op op, const QString& column, const QVariant& value)
{
    QueryFilter filter;
    filter.op = op;
    filter.column = column;
    filter.value = value;
    return filter;
}

// Unknown names are looked for first, so a call with both mistakes hears about the unknown one.
// Only the presence of a key counts: a required parameter sent as null passes, and the procedure
// must deal with the null itself.
void checkParameters(const QString& procedure, const QVariantMap& params, const QStringList& required,
                     const QStringList& optional)
{
    for (auto it = params.constBegin(); it != params.constEnd(); ++it) {
        if (!required.contains(it.key()) && !optional.contains(it.key()))
            throw refusal(QStringLiteral("%1 has no parameter %2.").arg(procedure, it.key()));
    }
    for (const QString& name : required) {
        if (!params.contains(name))
            throw refusal(QStringLiteral("%1 needs the parameter %2.").arg(procedure, name));
    }
}

// A restaurant the caller has no membership in gives 0 bits. The bits for platform administrators
// and the service are added to those of a membership, not put in their place.
unsigned callerRoles(const StoreCaller& caller, const QString& restaurantId)
{
    unsigned roles = caller.restaurantRoles.value(restaurantId);
    if (caller.platformAdmin || caller.isService())
        roles |= role::admin | role::platformAdmin;
    return roles;
}

// One shared bit is enough, so asking for admin | manager accepts a plain manager. An empty
// restaurant id fails for everyone, even a platform administrator, whom callerRoles would give
// bits for any id.
bool callerHolds(const StoreCaller& caller, const QString& restaurantId, unsigned roles)
{
    return !restaurantId.isEmpty() && (callerRoles(caller, restaurantId) & roles) != 0;
}

// Drops everything but digits and keeps the first four: "12-345" gives 1234, while "12a" has too
// few and falls back to the built-in passcode. The variable is read at each call.
QString defaultAdminPasscode()
{
    QString digits;
    for (const QChar c : qEnvironmentVariable("KOBU_DEFAULT_ADMIN_PASSCODE")) {
        if (c.isDigit())
            digits.append(c);
    }
    return digits.size() >= 4 ? digits.left(4) : QStringLiteral("7316");
}

bool storedPasscodeMatches(StoreTransaction& transaction, const QString& restaurantId, const QString& candidate)
{
    StoreStatement stored = transaction.sql(
        QStringLiteral("SELECT cancel_override_passcode FROM restaurant_branding WHERE restaurant_id = ?"), {restaurantId});
    // No branding row and a blank stored hash come to the same thing here: the restaurant has no
    // passcode of its own, and the default is compared as plain text.
    const QString hash = stored.next() ? stored.value(0).toString().trimmed() : QString();
    if (hash.isEmpty())
        return !candidate.isEmpty() && candidate == defaultAdminPasscode();
    return passcodeMatches(hash, candidate);
}

void forgetPasscodeTries(StoreTransaction& transaction, const QString& restaurantId)
{
    transaction.sql(QStringLiteral("DELETE FROM passcode_attempts WHERE restaurant_id = ?"), {restaurantId});
    transaction.sql(QStringLiteral("DELETE FROM passcode_locks WHERE restaurant_id = ?"), {restaurantId});
}

namespace {

// The stored membership role as the audit trail names it ("owner" is admin).
QString actorRole(const StoreCaller& caller, const QString& restaurantId)
{
    // The highest role wins when several bits are set. The membership is read directly and not
    // through callerRoles, whose added admin bit would record every platform administrator as
    // "admin": one who is a manager here is "manager", one with no membership is "super_admin".
    const unsigned bits = caller.restaurantRoles.value(restaurantId);
    if (bits & role::admin)
        return QStringLiteral("admin");
    if (bits & role::manager)
        return QStringLiteral("manager");
    if (bits & role::cook)
        return QStringLiteral("cook");
    if (bits & role::waiter)
        return QStringLiteral("waiter");
    return caller.platformAdmin ? QStringLiteral("super_admin") : QString();
}

QVariant nullWhenEmpty(const QString& text)
{
    return text.isEmpty() ? QVariant() : QVariant(text);
}

// Turns a column map into conditions, one for each entry. An empty map gives no condition, so a
// request built from it carries no limit on its rows.
QList<QueryFilter> equalities(const Row& equalTo)
{
    QList<QueryFilter> filters;
    for (auto it = equalTo.constBegin(); it != equalTo.constEnd(); ++it) {
        QueryFilter filter;
        // In SQL, column = NULL is never true, so a null value has to become IS NULL to find its
        // rows.
        filter.op = it.value().isNull() ? QueryFilter::Op::IsNull : QueryFilter::Op::Eq;
        filter.column = it.key();
        filter.value = it.value();
        filters.append(filter);
    }
    return filters;
}

} // namespace

Row insertRow(StoreTransaction& transaction, const QString& table, const Row& row)
{
    // value(0) gives an empty Row, not an out-of-range access, when the insert returns no rows.
    return insertRows(transaction, table, {row}).value(0);
}

Rows insertRows(StoreTransaction& transaction, const QString& table, const Rows& rows)
{
    QueryRequest request;
    request.kind = QueryRequest::Kind::Insert;
    request.table = table;
    request.rows = rows;
    return transaction.runAsService(request);
}

Rows updateRows(StoreTransaction& transaction, const QString& table, const Row& patch, const Row& equalTo)
{
    QueryRequest request;
    request.kind = QueryRequest::Kind::Update;
    request.table = table;
    request.patch = patch;
    request.filters = equalities(equalTo);
    return transaction.runAsService(request);
}

Rows selectRows(StoreTransaction& transaction, const QString& table, const QString& columns, const Row& equalTo)
{
    // The kind stays at QueryRequest's default, unlike in the writes above, so changing that
    // default would change what this does.
    QueryRequest request;
    request.table = table;
    request.columns = columns;
    request.filters = equalities(equalTo);
    return transaction.runAsService(request);
}

void insertAuditEntry(StoreTransaction& transaction, const QString& restaurantId, const Row& entry)
{
    StoreTransaction::Values values;
    // Room for the four columns insertAuditValues always adds; a platform administrator's metadata
    // is a fifth and may make the vector grow.
    values.reserve(size_t(entry.size()) + 4);
    for (auto it = entry.cbegin(); it != entry.cend(); ++it)
        values.emplace_back(it.key(), it.value());
    insertAuditValues(transaction, restaurantId, std::move(values));
}

void insertAuditValues(StoreTransaction& transaction, const QString& restaurantId, StoreTransaction::Values entry)
{
    static const QString restaurantKey = QStringLiteral("restaurant_id");
    static const QString userKey = QStringLiteral("user_id");
    static const QString emailKey = QStringLiteral("actor_email");
    static const QString roleKey = QStringLiteral("actor_role");
    static const QString metadataKey = QStringLiteral("metadata");
    const StoreCaller& caller = transaction.caller();
    // Set last, so they stand over any the entry named itself.
    entry.emplace_back(restaurantKey, restaurantId);
    entry.emplace_back(userKey, nullWhenEmpty(caller.actor.userId));
    entry.emplace_back(emailKey, nullWhenEmpty(caller.email));
    entry.emplace_back(roleKey, nullWhenEmpty(actorRole(caller, restaurantId)));
    // A platform administrator works in any restaurant as its admin; the
    // entry says so, so it never reads as the restaurant's own admin's.
    if (caller.platformAdmin) {
        // Searching from the end finds the last metadata given, the one that counts when a column
        // is repeated. It is copied before the append below, which may invalidate the iterator.
        // {"reason": "x"} keeps its reason and gains the flag; an entry without metadata gets a
        // map with the flag alone.
        auto given = std::find_if(entry.rbegin(), entry.rend(), [](const auto& value) { return value.first == metadataKey; });
        QVariantMap metadata = given == entry.rend() ? QVariantMap() : given->second.toMap();
        metadata.insert(QStringLiteral("actor_platform_admin"), true);
        entry.emplace_back(metadataKey, metadata);
    }
    static const QString table = QStringLiteral("audit_logs");
    transaction.insertValues(table, {std::move(entry)});
}

void registerBuiltInProcedures(EmbeddedBackend& backend)
{
    registerAuditProcedures(backend);
    registerPasscodeProcedures(backend);
    registerOrderProcedures(backend);
    registerOrderEditProcedures(backend);
    registerStockProcedures(backend);
    registerMenuProcedures(backend);
    registerServerFunctions(backend);
    registerMemberProcedures(backend);
    registerConsoleProcedures(backend);
    registerSettingsProcedures(backend);
}

} // namespace kobu
