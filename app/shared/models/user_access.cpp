/*
 * Answers permission questions by reducing the user's stored membership to one of five role words
 * and testing that word against a short list. Everything starts from roleForRestaurantId(); the
 * menu, orders, POS and settings checks also demand a restaurant id. The free functions at the end
 * translate role text for display and are more lenient: an unknown role becomes "waiter" there but
 * "none" in the permission path. A display role must therefore not be fed into a permission
 * decision.
 */
#include "app/shared/models/user_access.h"

#include "app/shared/utils/row_values.h"

namespace kobu {
namespace {

// Exact, case-sensitive match, so callers lower-case stored or typed role text first.
bool oneOf(const QString& value, std::initializer_list<const char*> words)
{
    for (const char* word : words) {
        if (value == QLatin1String(word))
            return true;
    }
    return false;
}

// Lower-cased, with "-" and spaces turned into "_".
QString roleKey(const QVariant& value)
{
    // Trimming comes before the replacements, or outer spaces would turn into underscores: "
    // Super-Admin " becomes "super_admin".
    QString key = stringValue(value).trimmed().toLower();
    key.replace(QLatin1Char('-'), QLatin1Char('_'));
    key.replace(QLatin1Char(' '), QLatin1Char('_'));
    return key;
}

} // namespace

QString UserAccess::roleForRestaurantId(const QString& restaurantId) const
{
    // This has to precede the lookup, because a platform admin has no entries in the map and would
    // otherwise end up as "none".
    if (isPlatformAdmin)
        return QStringLiteral("admin");
    // Only the id passed in is trimmed, so the map keys must already be free of outer spaces. An
    // id without an entry gives empty text and falls through to "none".
    const QString stored = rolesByRestaurantId.value(restaurantId.trimmed()).trimmed().toLower();
    if (stored == QLatin1String("owner") || stored == QLatin1String("admin"))
        return QStringLiteral("admin");
    if (oneOf(stored, {"manager", "waiter", "cook"}))
        return stored;
    // Denies by default: a role word outside the known set, such as "chef", grants nothing here.
    return QStringLiteral("none");
}

bool UserAccess::roleAllowed(const RestaurantSummary& restaurant, const QString& role) const
{
    // Needed even for a platform admin, whose role is "admin" for whatever id is asked, including
    // an empty one.
    if (restaurant.id.trimmed().isEmpty())
        return false;
    return isPlatformAdmin || role != QLatin1String("none");
}

bool UserAccess::tabAllowed(const RestaurantSummary& restaurant, std::initializer_list<const char*> roles) const
{
    const QString role = roleFor(restaurant);
    return roleAllowed(restaurant, role) && oneOf(role, roles);
}

bool UserAccess::canAccessMenu(const RestaurantSummary& restaurant) const
{
    return tabAllowed(restaurant, {"admin", "manager", "cook"});
}

bool UserAccess::canAccessOrders(const RestaurantSummary& restaurant) const
{
    return tabAllowed(restaurant, {"admin", "manager", "waiter", "cook"});
}

bool UserAccess::canAccessPos(const RestaurantSummary& restaurant) const
{
    return tabAllowed(restaurant, {"admin", "manager", "waiter"});
}

bool UserAccess::canEditMenu(const RestaurantSummary& restaurant) const
{
    return tabAllowed(restaurant, {"admin", "manager"});
}

bool UserAccess::canAccessSettingsTool(const RestaurantSummary& restaurant, const QString& toolKey) const
{
    const QString role = roleFor(restaurant);
    if (!roleAllowed(restaurant, role))
        return false;
    // Admins and managers get every tool key, also one not listed anywhere here; waiters and cooks
    // get only the keys named below. A new tool is thus closed to those two roles until it is
    // added to their lists.
    if (role == QLatin1String("admin") || role == QLatin1String("manager"))
        return toolKey == QLatin1String("users") ? canManageUsers(restaurant) : true;
    if (role == QLatin1String("waiter"))
        return oneOf(toolKey, {"appearance", "order_alerts", "stock_room", "support"});
    if (role == QLatin1String("cook"))
        return oneOf(toolKey, {"appearance", "order_alerts", "printers", "stock_room", "support"});
    return false;
}

bool UserAccess::canManageUsers(const RestaurantSummary& restaurant) const
{
    return oneOf(roleFor(restaurant), {"admin", "manager"});
}

bool UserAccess::canAccessStockRoom(const RestaurantSummary& restaurant) const
{
    return oneOf(roleFor(restaurant), {"admin", "manager", "cook", "waiter"});
}

bool UserAccess::canOperateStockLedger(const RestaurantSummary& restaurant) const
{
    return oneOf(roleFor(restaurant), {"admin", "manager", "cook"});
}

bool UserAccess::canManageStockLedger(const RestaurantSummary& restaurant) const
{
    return oneOf(roleFor(restaurant), {"admin", "manager"});
}

bool UserAccess::canResetRestaurantUserPassword(const RestaurantSummary& restaurant, const QString& targetRole) const
{
    // The target list leaves out "admin", so an admin cannot reset another admin's password
    // through this check, although canManageRole() lets admins manage that role.
    return roleFor(restaurant) == QLatin1String("admin")
        && oneOf(targetRole.trimmed().toLower(), {"manager", "waiter", "cook"});
}

bool UserAccess::canManageRole(const RestaurantSummary& restaurant, const QString& targetRole) const
{
    const QString target = targetRole.trimmed().toLower();
    const QString role = roleFor(restaurant);
    // Managers may only handle roles below their own. The target is trimmed and lower-cased but
    // not translated, so "owner" or "chef" is refused even for an admin.
    if (role == QLatin1String("admin"))
        return oneOf(target, {"admin", "manager", "waiter", "cook"});
    if (role == QLatin1String("manager"))
        return oneOf(target, {"waiter", "cook"});
    return false;
}

bool UserAccess::isAdminForRestaurant(const QString& restaurantId) const
{
    return roleForRestaurantId(restaurantId) == QLatin1String("admin");
}

bool UserAccess::isManagerForRestaurant(const QString& restaurantId) const
{
    return roleForRestaurantId(restaurantId) == QLatin1String("manager");
}

bool UserAccess::isCookForRestaurant(const QString& restaurantId) const
{
    return roleForRestaurantId(restaurantId) == QLatin1String("cook");
}

QString normalizeRestaurantUserRole(const QVariant& value)
{
    // Accepts synonyms and loose spelling: "Kitchen" gives "cook". Anything unrecognised,
    // including empty text, ends as "waiter", so the label, description and icon functions have a
    // known word to work with.
    const QString key = roleKey(value);
    if (key == QLatin1String("owner") || key == QLatin1String("admin"))
        return QStringLiteral("admin");
    if (key == QLatin1String("manager"))
        return QStringLiteral("manager");
    if (oneOf(key, {"cook", "chef", "kitchen"}))
        return QStringLiteral("cook");
    return QStringLiteral("waiter");
}

QString restaurantUserRoleLabel(const QString& role)
{
    const QString normalized = normalizeRestaurantUserRole(role);
    if (normalized == QLatin1String("admin"))
        return QStringLiteral("Owner/Admin");
    if (normalized == QLatin1String("manager"))
        return QStringLiteral("Manager");
    if (normalized == QLatin1String("cook"))
        return QStringLiteral("Cook");
    return QStringLiteral("Waiter");
}

QString restaurantUserRoleDescription(const QString& role)
{
    const QString normalized = normalizeRestaurantUserRole(role);
    if (normalized == QLatin1String("admin"))
        return QStringLiteral("Full restaurant owner/admin access. Can manage settings, users, billing-related setup, reports, and operations.");
    if (normalized == QLatin1String("manager"))
        return QStringLiteral("Orders, menu, POS, reports, printer use, and daily restaurant settings.");
    if (normalized == QLatin1String("cook"))
        return QStringLiteral("View and print KOT, then update Preparing and Ready statuses. No money, settings, or menu delete.");
    return QStringLiteral("POS and basic order actions only. No reports, settings, or clear order data.");
}

QString restaurantUserRoleIcon(const QString& role)
{
    const QString normalized = normalizeRestaurantUserRole(role);
    if (normalized == QLatin1String("admin"))
        return QStringLiteral("admin_panel_settings_rounded");
    if (normalized == QLatin1String("manager"))
        return QStringLiteral("storefront_rounded");
    if (normalized == QLatin1String("waiter"))
        return QStringLiteral("room_service_rounded");
    if (normalized == QLatin1String("cook"))
        return QStringLiteral("restaurant_menu_rounded");
    return QStringLiteral("person_rounded");
}

QString kobuAuditActorRoleLabel(const QVariant& role)
{
    // Does not go through normalizeRestaurantUserRole(), which would show platform roles and
    // "none" as waiters. "Super Admin" becomes the key "super_admin" and reads "Owner/Admin"; an
    // unknown word gives an empty string, leaving the choice to the caller.
    const QString key = roleKey(role);
    if (oneOf(key, {"owner", "admin", "super_admin", "platform_admin"}))
        return QStringLiteral("Owner/Admin");
    if (key == QLatin1String("manager"))
        return QStringLiteral("Manager");
    if (oneOf(key, {"waiter", "server"}))
        return QStringLiteral("Waiter");
    if (oneOf(key, {"cook", "chef", "kitchen"}))
        return QStringLiteral("Cook");
    if (oneOf(key, {"staff", "none", "unknown"}))
        return QStringLiteral("Staff");
    return QString();
}

} // namespace kobu
