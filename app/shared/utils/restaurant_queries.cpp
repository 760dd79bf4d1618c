/*
 * Reads memberships, platform administrators, restaurants and branding from the backend as
 * coroutines. The role and id lookups share one membership read, which asks by user id, then by
 * e-mail, and joins the rows in that order. Each caller then folds the joined rows by restaurant
 * in its own way. Parameters are taken by value because a coroutine can still be waiting after the
 * caller's arguments are gone.
 */
#include "app/shared/utils/restaurant_queries.h"

#include "app/shared/utils/row_values.h"
#include "backend/client/backend.h"

namespace kobu {
namespace {

const QString kRestaurantColumns = QStringLiteral("id, name, slug, is_active, app_appearance");

// Lowercases the trimmed text, turns dashes and spaces into underscores and maps owner to admin,
// so " Owner " becomes "admin". A role outside the stored four gives an empty string, which
// applyMembershipRow takes as no membership.
QString normalizedMemberRole(const QVariant& value)
{
    QString role = stringValue(value).trimmed().toLower();
    role.replace(QLatin1Char('-'), QLatin1Char('_')).replace(QLatin1Char(' '), QLatin1Char('_'));
    if (role == QLatin1String("owner"))
        role = QStringLiteral("admin");
    static const QStringList stored{QStringLiteral("admin"), QStringLiteral("manager"), QStringLiteral("waiter"),
                                    QStringLiteral("cook")};
    return stored.contains(role) ? role : QString();
}

void applyMembershipRow(const Row& row, RestaurantRoleList& roles)
{
    const QString restaurantId = stringValue(row.value(QStringLiteral("restaurant_id")));
    if (restaurantId.isEmpty())
        return;
    // Only a stored false drops the row; a missing flag counts as active.
    const QVariant active = row.value(QStringLiteral("is_active"));
    if (active.typeId() == QMetaType::Bool && !active.toBool())
        return;
    const QString role = normalizedMemberRole(row.value(QStringLiteral("role")));
    if (role.isEmpty())
        return;
    // A restaurant seen twice keeps its first place in the list but takes the later role. Since
    // e-mail rows come after user id rows, a known role found by e-mail replaces the one found by
    // user id.
    for (auto& entry : roles) {
        if (entry.first == restaurantId) {
            entry.second = role;
            return;
        }
    }
    roles.append({restaurantId, role});
}

// A failed read counts as no rows, so one read failing does not hide the other.
QCoro::Task<Rows> rowsOrNone(Query query)
{
    // Only BackendError is swallowed; another exception still reaches the caller.
    try {
        co_return co_await query.execute();
    } catch (const BackendError&) {
        co_return Rows();
    }
}

// Active membership rows by user id, then by e-mail.
QCoro::Task<Rows> activeMembershipRows(QString columns, QString userId, QString email)
{
    Query members = backend().from(QStringLiteral("restaurant_members")).select(columns).eq(QStringLiteral("is_active"), true);
    // Both reads start from their own copy of the shared base, so that the user id condition does
    // not also narrow the e-mail read.
    Query byUser = members;
    byUser.eq(QStringLiteral("user_id"), userId);
    Rows rows = co_await rowsOrNone(byUser);
    // Without an e-mail the second read is skipped, as it would look for members whose e-mail is
    // empty.
    if (!email.isEmpty()) {
        Query byEmail = members;
        byEmail.eqIgnoreCase(QStringLiteral("email"), email);
        // A row that matches both ways arrives twice; the callers merge duplicates by restaurant
        // id.
        rows += co_await rowsOrNone(byEmail);
    }
    co_return rows;
}

// Matches an e-mail without regard to case and another column exactly. Errors are left to
// fetchPlatformAdmin, which treats them as not found.
QCoro::Task<std::optional<Row>> platformAdminBy(QString column, QString value)
{
    auto query = backend().from(QStringLiteral("platform_admins")).select(QStringLiteral("id, user_id, email, role, is_active"));
    if (column == QLatin1String("email"))
        query.eqIgnoreCase(column, value);
    else
        query.eq(column, value);
    co_return co_await query.maybeSingle();
}

} // namespace

QCoro::Task<std::optional<RestaurantSummary>> fetchRestaurantSummaryById(QString restaurantId)
{
    const QString id = restaurantId.trimmed();
    if (id.isEmpty())
        co_return std::nullopt;
    try {
        const auto row = co_await backend()
                             .from(QStringLiteral("restaurants"))
                             .select(kRestaurantColumns)
                             .eq(QStringLiteral("id"), id)
                             .maybeSingle();
        if (!row)
            co_return std::nullopt;
        const RestaurantSummary summary = RestaurantSummary::fromRow(*row);
        // A row that does not make a valid summary counts as not found, the same as no row.
        if (!summary.isValid())
            co_return std::nullopt;
        co_return summary;
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

QCoro::Task<QList<RestaurantSummary>> fetchRestaurantsByIds(QStringList ids)
{
    QList<RestaurantSummary> result;
    // One unreadable restaurant does not hide the others.
    for (const QString& id : ids) {
        // Fetched one after another, so the result keeps the order of ids. An id not found leaves
        // no gap, and an id given twice is fetched and returned twice.
        auto fetch = fetchRestaurantSummaryById(id);
        const std::optional<RestaurantSummary> summary = co_await std::move(fetch);
        if (summary)
            result.append(*summary);
    }
    co_return result;
}

QCoro::Task<QList<RestaurantSummary>> fetchAllRestaurants()
{
    const Rows rows = co_await backend()
                          .from(QStringLiteral("restaurants"))
                          .select(kRestaurantColumns)
                          .order(QStringLiteral("created_at"), false)
                          .execute();
    QList<RestaurantSummary> result;
    for (const Row& row : rows) {
        const RestaurantSummary summary = RestaurantSummary::fromRow(row);
        // Rows that make no valid summary are left out, so the list can be shorter than the table.
        if (summary.isValid())
            result.append(summary);
    }
    co_return result;
}

QCoro::Task<RestaurantRoleList> fetchRestaurantRolesForUser(QString userId, QString email)
{
    const Rows rows = co_await activeMembershipRows(QStringLiteral("restaurant_id, role, is_active"), userId, email);
    RestaurantRoleList roles;
    for (const Row& row : rows)
        applyMembershipRow(row, roles);
    co_return roles;
}

// Unlike the role list, this one keeps a restaurant whose stored role is unknown, because the role
// is not read here. Ids stay in the order first seen.
QCoro::Task<QStringList> fetchRestaurantIdsForUser(QString userId, QString email)
{
    const Rows rows = co_await activeMembershipRows(QStringLiteral("restaurant_id, is_active"), userId, email);
    QStringList ids;
    for (const Row& row : rows) {
        const QString id = textForm(row.value(QStringLiteral("restaurant_id"))).trimmed();
        if (!id.isEmpty() && !ids.contains(id))
            ids.append(id);
    }
    co_return ids;
}

// The first row found wins, even an inactive one: is_active is read but not filtered on, and
// isPlatformAdmin judges it afterwards. An inactive row by user id therefore also stops the e-mail
// lookup.
QCoro::Task<std::optional<Row>> fetchPlatformAdmin(QString userId, QString email)
{
    try {
        if (auto row = co_await platformAdminBy(QStringLiteral("user_id"), userId))
            co_return row;
    } catch (const std::exception&) {
        // More than one row by user id counts as not found; try the e-mail.
    }
    if (email.isEmpty())
        co_return std::nullopt;
    try {
        co_return co_await platformAdminBy(QStringLiteral("email"), email);
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

// A missing is_active counts as active, but a missing role does not pass. The role is compared in
// lower case, after stringValue has trimmed it.
bool isPlatformAdmin(const Row& platformAdminRow)
{
    if (!trueUnlessFalse(platformAdminRow.value(QStringLiteral("is_active"))))
        return false;
    const QString role = stringValue(platformAdminRow.value(QStringLiteral("role"))).toLower();
    return role == QLatin1String("super_admin") || role == QLatin1String("admin");
}

QCoro::Task<QString> fetchRestaurantBrandingName(QString restaurantId, QString fallbackName)
{
    QString fallback = fallbackName.trimmed();
    // Makes sure that a blank fallback still leaves a name to show.
    if (fallback.isEmpty())
        fallback = QStringLiteral("Restaurant");
    if (restaurantId.trimmed().isEmpty())
        co_return fallback;
    try {
        const auto row = co_await backend()
                             .from(QStringLiteral("restaurant_branding"))
                             .select(QStringLiteral("restaurant_name"))
                             .eq(QStringLiteral("restaurant_id"), restaurantId)
                             .maybeSingle();
        if (!row)
            co_return fallback;
        // A stored name that is null or blank gives the fallback too.
        co_return stringValue(row->value(QStringLiteral("restaurant_name")), fallback);
    } catch (const std::exception&) {
        co_return fallback;
    }
}

// Returns the one shared map by reference, so an entry added by one caller is found by the next.
// It holds futures rather than finished images, so a preview still being rendered can be found and
// waited for. The map has no lock of its own, so callers must keep to one thread.
QHash<QString, QFuture<QByteArray>>& kobuQrPosterPreviewPngCache()
{
    static QHash<QString, QFuture<QByteArray>> cache;
    return cache;
}

} // namespace kobu
