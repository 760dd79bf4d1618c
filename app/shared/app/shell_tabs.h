#pragma once

#include "app/shared/models/user_access.h"

#include <QList>
#include <QString>

#include <optional>

namespace kobu {

// The workspace's five tabs, by their place in the footer and the sidebar.
enum ShellTabIndex { kMenuTab = 0, kOrdersTab = 1, kPosTab = 2, kAnalyticsTab = 3, kSettingsTab = 4 };
constexpr int kShellTabCount = 5;

// One navigation item of the footer and the sidebar.
struct AdminFooterItemData {
    QString label;
    QString asset; // empty: the fallback icon
    QString fallbackIcon;
};

// The item of a tab index; none outside 0..4.
std::optional<AdminFooterItemData> adminFooterItem(int tabIndex);
QString shellTabLabel(int tabIndex);

bool canAccessTab(const UserAccess& access, int tabIndex, const std::optional<RestaurantSummary>& restaurant);
int defaultTabIndexForRestaurant(const UserAccess& access, const std::optional<RestaurantSummary>& restaurant);
QList<int> visibleFooterIndexes(const UserAccess& access, const std::optional<RestaurantSummary>& restaurant);
QString profileLabelForRestaurant(const UserAccess& access, const std::optional<RestaurantSummary>& restaurant);
// "<tab> is not available for this assigned role."; above 3 reads Settings.
QString roleBlockedMessage(int tabIndex);

} // namespace kobu
