/*
 * Checks what a user may do in a restaurant, given the role text stored for it, and how a
 * restaurant row is read into a summary. The role table sends each stored role through the same
 * permission queries, so refusals are asserted as well as grants. Platform admins are tested
 * apart, because their rights come from a flag and not from a membership. Two readings of role
 * text differ on purpose in the expectations: access checks take a stored "Chef" as no role, while
 * the vocabulary functions turn it into cook.
 */
#include "app/shared/models/user_access.h"

#include <gtest/gtest.h>

namespace kobu {
namespace {

// Only the id varies, so when two of these summaries get different permission results, the id must
// be the cause.
RestaurantSummary restaurant(const QString& id)
{
    RestaurantSummary summary;
    summary.id = id;
    summary.slug = QStringLiteral("cafe-1");
    summary.name = QStringLiteral("Cafe");
    return summary;
}

// The role is stored exactly as given, with its spaces and capitals, so any trimming or case
// folding has to happen in the access checks.
UserAccess member(const QString& storedRole)
{
    UserAccess access;
    access.restaurants = {restaurant(QStringLiteral("r1"))};
    access.rolesByRestaurantId.insert(QStringLiteral("r1"), storedRole);
    return access;
}

TEST(UserAccessTest, RoleMatrix)
{
    // "Appearance" with a capital is a probe: admin and manager are allowed it, while waiter and
    // cook, who do have "appearance", are refused. Limited roles are thus matched against exact
    // tool names.
    const QStringList tools = {"users", "printers", "appearance", "order_alerts", "stock_room", "support", "branding", "Appearance"};
    const struct {
        QString stored;
        QString role;
        // Filled by position in the rows below, so a new flag must go into the same place in each
        // row.
        bool menu, orders, pos, editMenu, manageUsers, stockRoom, operateStock, manageStock;
        QStringList allowedTools;
        QStringList resettable; // of manager, waiter, cook, admin
        QStringList manageable; // of admin, manager, waiter, cook
    } cases[] = {
        {"admin", "admin", true, true, true, true, true, true, true, true,
            {"users", "printers", "appearance", "order_alerts", "stock_room", "support", "branding", "Appearance"},
            {"manager", "waiter", "cook"}, {"admin", "manager", "waiter", "cook"}},
        {" Owner ", "admin", true, true, true, true, true, true, true, true,
            {"users", "printers", "appearance", "order_alerts", "stock_room", "support", "branding", "Appearance"},
            {"manager", "waiter", "cook"}, {"admin", "manager", "waiter", "cook"}},
        {"MANAGER", "manager", true, true, true, true, true, true, true, true,
            {"users", "printers", "appearance", "order_alerts", "stock_room", "support", "branding", "Appearance"},
            {}, {"waiter", "cook"}},
        {"waiter", "waiter", false, true, true, false, false, true, false, false,
            {"appearance", "order_alerts", "stock_room", "support"}, {}, {}},
        {"cook", "cook", true, true, false, false, false, true, true, false,
            {"printers", "appearance", "order_alerts", "stock_room", "support"}, {}, {}},
        {"Chef", "none", false, false, false, false, false, false, false, false, {}, {}, {}},
        {"", "none", false, false, false, false, false, false, false, false, {}, {}, {}},
    };
    const RestaurantSummary r1 = restaurant(QStringLiteral("r1"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        const UserAccess access = member(c.stored);
        // The padded id must find the role kept under "r1", so the lookup trims its argument.
        EXPECT_EQ(access.roleForRestaurantId(QStringLiteral(" r1 ")), c.role);
        EXPECT_EQ(access.canAccessMenu(r1), c.menu);
        EXPECT_EQ(access.canAccessOrders(r1), c.orders);
        EXPECT_EQ(access.canAccessPos(r1), c.pos);
        EXPECT_EQ(access.canEditMenu(r1), c.editMenu);
        EXPECT_EQ(access.canManageUsers(r1), c.manageUsers);
        EXPECT_EQ(access.canAccessStockRoom(r1), c.stockRoom);
        EXPECT_EQ(access.canOperateStockLedger(r1), c.operateStock);
        EXPECT_EQ(access.canManageStockLedger(r1), c.manageStock);
        // Tools missing from the row's list are expected to be refused; contains compares case, so
        // "Appearance" counts as missing for a waiter.
        for (const QString& tool : tools)
            EXPECT_EQ(access.canAccessSettingsTool(r1, tool), c.allowedTools.contains(tool)) << tool.toStdString();
        // Managing a role and resetting a password are separate rights. A manager may manage
        // waiters and cooks but resets no password here, and an admin may manage another admin but
        // not reset that admin's password.
        for (const QString target : {"admin", "manager", "waiter", "cook"}) {
            EXPECT_EQ(access.canResetRestaurantUserPassword(r1, target), c.resettable.contains(target)) << target.toStdString();
            EXPECT_EQ(access.canManageRole(r1, target), c.manageable.contains(target)) << target.toStdString();
        }
        // These follow the normalised role, not the stored text: " Owner " counts as admin, while
        // "Chef" is not a cook.
        EXPECT_EQ(access.isAdminForRestaurant(QStringLiteral("r1")), c.role == "admin");
        EXPECT_EQ(access.isManagerForRestaurant(QStringLiteral("r1")), c.role == "manager");
        EXPECT_EQ(access.isCookForRestaurant(QStringLiteral("r1")), c.role == "cook");

        // A role in one restaurant gives nothing in another.
        EXPECT_EQ(access.roleForRestaurantId(QStringLiteral("r2")), "none");
        EXPECT_FALSE(access.canAccessOrders(restaurant(QStringLiteral("r2"))));
    }
}

// No membership is added, so each right granted here comes from the flag alone. The role lookup
// answers admin even for a null id, but the permission checks still refuse a summary whose id is
// blank.
TEST(UserAccessTest, PlatformAdminActsAsAdminButNeedsARestaurantId)
{
    UserAccess admin;
    admin.isPlatformAdmin = true;
    EXPECT_EQ(admin.roleForRestaurantId(QStringLiteral("anything")), "admin");
    EXPECT_EQ(admin.roleForRestaurantId(QString()), "admin");

    const RestaurantSummary any = restaurant(QStringLiteral("x9"));
    EXPECT_TRUE(admin.canAccessMenu(any));
    EXPECT_TRUE(admin.canAccessPos(any));
    EXPECT_TRUE(admin.canAccessSettingsTool(any, QStringLiteral("users")));
    // The target role is trimmed and lowercased before it is compared, as " Cook " passes.
    EXPECT_TRUE(admin.canResetRestaurantUserPassword(any, QStringLiteral(" Cook ")));

    // Three spaces are not an empty string, so this id is refused only if it is trimmed before the
    // emptiness check.
    const RestaurantSummary blank = restaurant(QStringLiteral("   "));
    EXPECT_FALSE(admin.canAccessMenu(blank));
    EXPECT_FALSE(admin.canAccessOrders(blank));
    EXPECT_FALSE(admin.canAccessPos(blank));
    EXPECT_FALSE(admin.canEditMenu(blank));
    EXPECT_FALSE(admin.canAccessSettingsTool(blank, QStringLiteral("support")));

    // The target role is not normalised: "Owner" is not a role to manage.
    EXPECT_FALSE(admin.canManageRole(any, QStringLiteral("Owner")));
    EXPECT_TRUE(admin.canManageRole(any, QStringLiteral(" ADMIN ")));
}

// Synonyms fold into three roles, and text outside them, such as "cashier" or an empty string,
// ends as waiter. Label and icon are given the raw text too, so they have to normalise it
// themselves.
TEST(UserAccessTest, RoleVocabulary)
{
    const struct {
        QString stored;
        QString normalized;
        QString label;
        QString icon;
    } cases[] = {
        {"Owner", "admin", "Owner/Admin", "admin_panel_settings_rounded"},
        {" admin ", "admin", "Owner/Admin", "admin_panel_settings_rounded"},
        {"Manager", "manager", "Manager", "storefront_rounded"},
        {"staff", "waiter", "Waiter", "room_service_rounded"},
        {"Server", "waiter", "Waiter", "room_service_rounded"},
        {"Chef", "cook", "Cook", "restaurant_menu_rounded"},
        {"kitchen", "cook", "Cook", "restaurant_menu_rounded"},
        {"cashier", "waiter", "Waiter", "room_service_rounded"},
        {"", "waiter", "Waiter", "room_service_rounded"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(normalizeRestaurantUserRole(c.stored), c.normalized) << c.stored.toStdString();
        EXPECT_EQ(restaurantUserRoleLabel(c.stored), c.label) << c.stored.toStdString();
        EXPECT_EQ(restaurantUserRoleIcon(c.stored), c.icon) << c.stored.toStdString();
    }
    // Descriptions take raw text as well: "chef" gets the cook's line and "anyone" falls back to
    // the waiter's.
    EXPECT_EQ(restaurantUserRoleDescription(QStringLiteral("chef")),
        "View and print KOT, then update Preparing and Ready statuses. No money, settings, or menu delete.");
    EXPECT_EQ(restaurantUserRoleDescription(QStringLiteral("anyone")),
        "POS and basic order actions only. No reports, settings, or clear order data.");

    // Takes a QVariant so that a missing value can be passed. There are three outcomes: a known
    // role gives its label, "unknown" and "none" give "Staff", and "cashier" or an invalid value
    // gives an empty label instead of the waiter fallback used above.
    const struct {
        QVariant stored;
        QString label;
    } actors[] = {
        {"Platform Admin", "Owner/Admin"}, {"super-admin", "Owner/Admin"}, {"owner", "Owner/Admin"},
        {"MANAGER", "Manager"}, {"server", "Waiter"}, {"chef", "Cook"}, {"unknown", "Staff"},
        {"none", "Staff"}, {"cashier", ""}, {QVariant(), ""},
    };
    for (const auto& c : actors)
        EXPECT_EQ(kobuAuditActorRoleLabel(c.stored), c.label) << c.stored.toString().toStdString();
}

TEST(RestaurantSummaryTest, ReadsRowsWithMissingNullAndMistypedValues)
{
    // Stands for a column that is present but null, which differs from a key the row lacks; both
    // must lead to the same defaults.
    const QVariant null = QVariant::fromValue(nullptr);
    const struct {
        Row row;
        // Filled in the order id, name, slug, active flag, appearance. The name falls back step by
        // step: a blank name with slug "cafe-1" reads as "cafe-1", and with no slug either it
        // becomes "Restaurant". Numbers are read as text, so id 42 gives "42".
        RestaurantSummary expected;
        bool valid;
    } cases[] = {
        {{{"id", " r1 "}, {"name", " Cafe "}, {"slug", "cafe"}, {"is_active", true}, {"app_appearance", "Dark"}},
            {"r1", "Cafe", "cafe", true, "dark"}, true},
        {{{"id", "r1"}, {"name", "  "}, {"slug", "cafe-1"}}, {"r1", "cafe-1", "cafe-1", true, "system"}, true},
        {{{"id", "r1"}, {"name", null}, {"slug", null}, {"is_active", null}, {"app_appearance", null}},
            {"r1", "Restaurant", "", true, "system"}, false},
        {{}, {"", "Restaurant", "", true, "system"}, false},
        {{{"id", 42}, {"slug", 7}, {"is_active", false}, {"app_appearance", "LIGHT "}}, {"42", "7", "7", false, "light"}, true},
        // Only a stored boolean false deactivates.
        {{{"id", "r1"}, {"slug", "s"}, {"is_active", "false"}}, {"r1", "s", "s", true, "system"}, true},
        {{{"id", "r1"}, {"slug", "s"}, {"is_active", 0}}, {"r1", "s", "s", true, "system"}, true},
    };
    for (const auto& c : cases) {
        const RestaurantSummary read = RestaurantSummary::fromRow(c.row);
        EXPECT_EQ(read, c.expected) << read.id.toStdString() << "/" << read.name.toStdString();
        // An id is not enough to be valid: the row with id "r1" and a null slug is expected to
        // fail.
        EXPECT_EQ(read.isValid(), c.valid) << read.id.toStdString();
    }
}

} // namespace
} // namespace kobu
