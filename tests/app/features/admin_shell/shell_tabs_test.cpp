/*
 * Checks the shell's tab rules on its state object: which footer tabs a role sees and opens on,
 * what a refused tap does, and how a repeated tap differs from a switch. Small builders make an
 * access record for a fresh AdminShellState, and taps then go through selectFooterPage. Getters,
 * the notice signal and a registered hook show the outcome. Counters carry over from tap to tap,
 * so the order of taps within a test matters.
 */
#include "app/features/admin_shell/admin_shell_state.h"

#include <gtest/gtest.h>

namespace kobu::test {
namespace {

RestaurantSummary restaurant(const QString& id)
{
    RestaurantSummary summary;
    summary.id = id;
    summary.name = QStringLiteral("Kitchen ") + id;
    summary.slug = QStringLiteral("kitchen-") + id;
    return summary;
}

// The role is stored under r1, the id of the one restaurant given, so the two must change
// together.
UserAccess memberAccess(const QString& role)
{
    UserAccess access;
    access.restaurants = {restaurant(QStringLiteral("r1"))};
    access.rolesByRestaurantId.insert(QStringLiteral("r1"), role);
    return access;
}

TEST(ShellTabsTest, EachRoleOpensOnItsFirstAllowedTabWithItsTabsOnly)
{
    UserAccess platformAdmin;
    // The flag alone must open all five tabs, since no role is entered for r1.
    platformAdmin.isPlatformAdmin = true;
    platformAdmin.restaurants = {restaurant(QStringLiteral("r1"))};
    const struct {
        const char* who;
        UserAccess access;
        QList<int> tabs;
        int first;
        const char* profile;
    } cases[] = {
        {"waiter", memberAccess(QStringLiteral("waiter")), {kOrdersTab, kPosTab, kSettingsTab}, kOrdersTab,
            "Waiter Profile"},
        {"cook", memberAccess(QStringLiteral("cook")), {kMenuTab, kOrdersTab, kSettingsTab}, kMenuTab, "Cook Profile"},
        {"manager", memberAccess(QStringLiteral("manager")), {0, 1, 2, 3, 4}, kMenuTab, "Manager Profile"},
        {"admin", memberAccess(QStringLiteral("admin")), {0, 1, 2, 3, 4}, kMenuTab, "Owner/Admin Profile"},
        {"owner", memberAccess(QStringLiteral("owner")), {0, 1, 2, 3, 4}, kMenuTab, "Owner/Admin Profile"},
        {"platform admin", platformAdmin, {0, 1, 2, 3, 4}, kMenuTab, "Owner/Admin Profile"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.who);
        AdminShellState shell(c.access, {});
        EXPECT_EQ(shell.visibleFooterIndexes(), c.tabs);
        EXPECT_EQ(shell.currentTab(), c.first);
        EXPECT_EQ(shell.visitedTabs(), QSet<int>{c.first});
        EXPECT_EQ(shell.profileLabel(), QString::fromUtf8(c.profile));
    }
}

TEST(ShellTabsTest, BlockedTapAnnouncesTheRoleMessageAndStaysPut)
{
    AdminShellState shell(memberAccess(QStringLiteral("waiter")), {});
    QStringList notices;
    // The lambda runs within the tap, so the list is complete when selectFooterPage returns.
    QObject::connect(&shell, &AdminShellState::notice, [&](const QString& message) { notices.append(message); });
    shell.selectFooterPage(kMenuTab, true);
    shell.selectFooterPage(kAnalyticsTab, false);
    // An index past the last tab is refused as well, and its notice carries the Settings name.
    shell.selectFooterPage(7, true);
    EXPECT_EQ(notices, (QStringList{QStringLiteral("Menu is not available for this assigned role."),
                           QStringLiteral("Analytics is not available for this assigned role."),
                           QStringLiteral("Settings is not available for this assigned role.")}));
    EXPECT_EQ(shell.currentTab(), kOrdersTab);
}

TEST(ShellTabsTest, RetappingTheCurrentTabResetsItWithoutASwitch)
{
    AdminShellState shell(memberAccess(QStringLiteral("admin")), {});
    int resets = 0;
    ShellTabHooks hooks;
    hooks.resetToMainPageFromFooter = [&] { ++resets; };
    // An admin opens on Menu, so the hook sits on the tab that is already current.
    shell.registerTab(kMenuTab, hooks);
    shell.selectFooterPage(kMenuTab, false);
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(shell.slideCounter(), 0);
    EXPECT_FALSE(shell.isSlideAnimating());

    shell.selectFooterPage(kSettingsTab, false);
    EXPECT_EQ(shell.slideDirection(), 1);
    // Arriving at Settings counts as an opening; the repeated tap below does not raise the count.
    EXPECT_EQ(shell.settingsOpenCount(), 1);
    shell.selectFooterPage(kSettingsTab, false);
    EXPECT_EQ(shell.settingsOpenCount(), 1);
    shell.selectFooterPage(kPosTab, false);
    EXPECT_EQ(shell.slideDirection(), -1);
    // Two real switches, Menu to Settings and Settings to kPosTab; the repeated taps add nothing.
    EXPECT_EQ(shell.slideCounter(), 2);
}

} // namespace
} // namespace kobu::test
