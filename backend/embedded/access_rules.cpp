/*
 * Decides which rows a caller may read, write or hear about, from one table of policies. Each
 * policy pairs a scope, which says how a row is tied to a user, with a role mask for each kind of
 * access. rowRule turns that into an SQL condition for rows still in the database, while
 * rowAllowed judges a single row already in memory. The two must be changed together, since they
 * read the same masks but apply the scopes in separate switches. Service callers pass before the
 * policies are looked up, and a table without a policy is closed to users.
 */
#include "backend/embedded/access_rules.h"

#include <QVariantMap>

namespace kobu {

namespace {

using namespace role;

enum class Scope {
    Restaurant, // rows of restaurants the user is a member of
    OwnMembership, // own membership rows, and every row of their restaurants to admins and managers
    OwnAdminRow, // own platform administrator row
    OwnToken, // rows with user_id = self
    PlatformOnly, // platform administrators only
};

// The masks combine bits from the role namespace, and 0 closes that access to users whatever their
// role. Under OwnToken a mask says just whether the access exists, as the row's user_id then
// decides. Under OwnAdminRow rowRule does not consult the masks at all.
struct TablePolicy {
    Scope scope;
    unsigned read;
    unsigned insert;
    unsigned update;
    unsigned remove;
};

constexpr unsigned AM = admin | manager;
constexpr unsigned AMW = admin | manager | waiter;
constexpr unsigned AMC = admin | manager | cook;
constexpr unsigned all = member;

// A new table needs an entry here before a user can reach it. The order inside an entry is scope,
// read, insert, update, remove, all but the first plain unsigned values, so swapped masks would
// compile without complaint.
const QHash<QString, TablePolicy>& policies()
{
    static const QHash<QString, TablePolicy> table{
        {QStringLiteral("restaurants"), {Scope::Restaurant, all, platformAdmin, all, 0}},
        {QStringLiteral("restaurant_members"), {Scope::OwnMembership, AM, 0, 0, 0}},
        {QStringLiteral("platform_admins"), {Scope::OwnAdminRow, 0, 0, 0, 0}},
        {QStringLiteral("restaurant_branding"), {Scope::Restaurant, all, AM, AM, 0}},
        {QStringLiteral("restaurant_order_settings"), {Scope::Restaurant, all, AM, AM, 0}},
        {QStringLiteral("orders"), {Scope::Restaurant, all, AMW, all, 0}},
        {QStringLiteral("order_items"), {Scope::Restaurant, all, AMW, AM, AM}},
        // A merged bill is its sources' figures at the merge: written only
        // by the merge procedure, and never changed afterwards.
        {QStringLiteral("merged_orders"), {Scope::Restaurant, all, 0, 0, 0}},
        {QStringLiteral("menu_categories"), {Scope::Restaurant, all, AM, AM, AM}},
        {QStringLiteral("menu_items"), {Scope::Restaurant, all, AM, AMC, AM}},
        {QStringLiteral("menu_variants"), {Scope::Restaurant, all, AM, AMC, AM}},
        {QStringLiteral("menu_inventory_recipes"), {Scope::Restaurant, AM, 0, 0, AM}},
        {QStringLiteral("inventory_items"), {Scope::Restaurant, all, AM, AM, 0}},
        {QStringLiteral("inventory_movements"), {Scope::Restaurant, AMC, AMC, 0, 0}},
        {QStringLiteral("audit_logs"), {Scope::Restaurant, AM, 0, 0, 0}},
        {QStringLiteral("platform_audit_logs"), {Scope::PlatformOnly, platformAdmin, 0, 0, 0}},
        {QStringLiteral("kobu_workforce_staff"), {Scope::Restaurant, AM, AM, AM, 0}},
        // Attendance and pay are journals: written once, never edited.
        {QStringLiteral("kobu_staff_attendance"), {Scope::Restaurant, AM, AM, 0, 0}},
        {QStringLiteral("kobu_staff_salary_adjustments"), {Scope::Restaurant, AM, AM, 0, 0}},
        {QStringLiteral("kobu_staff_salary_payments"), {Scope::Restaurant, AM, AM, 0, 0}},
        {QStringLiteral("kobu_restaurant_owners"), {Scope::Restaurant, AM, AM, AM, 0}},
        // An owner tab entry is its order's own figures, written only with
        // the order by the owner-tab procedure and taken off by the cancel.
        {QStringLiteral("kobu_owner_tabs"), {Scope::Restaurant, AM, 0, 0, 0}},
        {QStringLiteral("restaurant_push_tokens"), {Scope::OwnToken, all, 0, all, 0}},
    };
    return table;
}

unsigned allowedRoles(const TablePolicy& policy, Access access)
{
    switch (access) {
    case Access::Read: return policy.read;
    case Access::Insert: return policy.insert;
    case Access::Update: return policy.update;
    case Access::Delete: return policy.remove;
    // A change is heard only by whoever could read the row.
    case Access::Events: return policy.read;
    }
    return 0;
}

// A platform administrator counts as an admin of every restaurant.
bool everywhere(const StoreCaller& user, unsigned roles)
{
    // The mask must still hold an admin bit, so an access set to 0, such as inserting into
    // merged_orders, stays closed to platform administrators too. The insert mask of restaurants
    // holds just the platformAdmin bit, which roleBit does not give, so membership roles from it
    // do not open that access.
    return user.platformAdmin && (roles & (admin | platformAdmin)) != 0;
}

// One shared bit is enough: a waiter (4) passes AMW (1+2+4 = 7) but not AM (1+2 = 3).
QVariantList restaurantsWith(const StoreCaller& user, unsigned roles)
{
    QVariantList ids;
    for (auto it = user.restaurantRoles.constBegin(); it != user.restaurantRoles.constEnd(); ++it) {
        if (it.value() & roles)
            ids.append(it.key());
    }
    return ids;
}

// Two ids give t."restaurant_id" IN (?,?) with both ids as binds. The column goes into the SQL
// text itself, so it must be a name chosen in code. With no ids the rule is "none", so a user
// without a fitting role matches no row.
RowRule inList(const QString& column, const QVariantList& ids)
{
    if (ids.isEmpty())
        return RowRule{false, true, {}, {}};
    QStringList marks;
    marks.fill(QStringLiteral("?"), ids.size());
    return RowRule{false, false, QStringLiteral("t.\"%1\" IN (%2)").arg(column, marks.join(QLatin1Char(','))), ids};
}

// Rows bound to the user. A row that names only the user's address is not
// theirs until its invitation code bound it.
RowRule ownRows(const StoreCaller& user)
{
    return RowRule{false, false, QStringLiteral("t.user_id = ?"), {user.actor.userId}};
}

} // namespace

// Spaces at the ends and case are ignored, so " Owner " gives admin. An unknown name gives 0,
// which overlaps no mask and so grants nothing.
unsigned roleBit(const QString& storedRole)
{
    const QString name = storedRole.trimmed().toLower();
    if (name == QLatin1String("admin") || name == QLatin1String("owner"))
        return admin;
    if (name == QLatin1String("manager"))
        return manager;
    if (name == QLatin1String("waiter"))
        return waiter;
    if (name == QLatin1String("cook"))
        return cook;
    return 0;
}

// A restaurant row is its own scope, so its id plays the part restaurant_id plays elsewhere.
QString scopeColumn(const QString& table)
{
    return table == QLatin1String("restaurants") ? QStringLiteral("id") : QStringLiteral("restaurant_id");
}

// False for restaurant_members, although it has a restaurant_id: its scope also lets users reach
// rows by their own user id.
bool restaurantScoped(const QString& table)
{
    const auto it = policies().constFind(table);
    return it != policies().constEnd() && it->scope == Scope::Restaurant;
}

// A caller using the result must look at all and none before sql, which is empty in both of those
// cases. The binds stand in the order of the question marks in sql.
RowRule rowRule(const QString& table, Access access, const StoreCaller& user)
{
    if (user.isService())
        return RowRule{true, false, {}, {}};
    const auto it = policies().constFind(table);
    // Anonymous callers are turned away here together with tables that have no policy.
    if (it == policies().constEnd() || user.actor.kind != Actor::Kind::User)
        return RowRule{false, true, {}, {}};
    const TablePolicy& policy = it.value();
    const unsigned roles = allowedRoles(policy, access);
    switch (policy.scope) {
    case Scope::Restaurant:
        if (roles == 0)
            return RowRule{false, true, {}, {}};
        if (everywhere(user, roles))
            return RowRule{true, false, {}, {}};
        return inList(scopeColumn(table), restaurantsWith(user, roles));
    case Scope::OwnMembership: {
        if (access != Access::Read)
            return RowRule{false, true, {}, {}};
        if (everywhere(user, roles))
            return RowRule{true, false, {}, {}};
        // Starts from the user's own rows and widens the rule by the restaurants they manage. An
        // admin of two restaurants gets (t.user_id = ? OR t."restaurant_id" IN (?,?)), so the user
        // id has to stay the first bind and the restaurant ids follow. A waiter keeps the first
        // half alone.
        RowRule rule = ownRows(user);
        const RowRule managed = inList(QStringLiteral("restaurant_id"), restaurantsWith(user, roles));
        if (!managed.none) {
            rule.sql = QStringLiteral("(%1 OR %2)").arg(rule.sql, managed.sql);
            rule.binds += managed.binds;
        }
        return rule;
    }
    case Scope::OwnAdminRow:
        if (access != Access::Read)
            return RowRule{false, true, {}, {}};
        return ownRows(user);
    case Scope::OwnToken:
        if (roles == 0)
            return RowRule{false, true, {}, {}};
        return ownRows(user);
    case Scope::PlatformOnly:
        if (roles != 0 && user.platformAdmin)
            return RowRule{true, false, {}, {}};
        return RowRule{false, true, {}, {}};
    }
    return RowRule{false, true, {}, {}};
}

// The row must carry the column its scope is judged by: the one scopeColumn names, or user_id for
// tokens. A row without its restaurant column looks up an empty id, which normally has no role,
// and is refused.
bool rowAllowed(const QString& table, Access access, const StoreCaller& user, const QVariantMap& row)
{
    if (user.isService())
        return true;
    const auto it = policies().constFind(table);
    if (it == policies().constEnd() || user.actor.kind != Actor::Kind::User)
        return false;
    const TablePolicy& policy = it.value();
    const unsigned roles = allowedRoles(policy, access);
    if (roles == 0)
        return false;
    switch (policy.scope) {
    case Scope::Restaurant:
        return everywhere(user, roles)
            || (user.restaurantRoles.value(row.value(scopeColumn(table)).toString()) & roles) != 0;
    case Scope::OwnToken:
        return row.value(QStringLiteral("user_id")).toString() == user.actor.userId;
    case Scope::PlatformOnly:
        return user.platformAdmin;
    // Narrower than rowRule: users get no row of these scopes through this check, not even one
    // that rowRule lets them read.
    case Scope::OwnMembership:
    case Scope::OwnAdminRow:
        return false;
    }
    return false;
}

} // namespace kobu
