/*
 * Decides which of the five workspace tabs a user may open, and supplies the labels and icons that
 * go with them. canAccessTab() holds the access rule, and both the default tab and the footer list
 * come from walking the indexes through it, so they agree with each other. Nothing is kept between
 * calls except the constant item table, and a missing restaurant gives no access at all.
 */
#include "app/shared/app/shell_tabs.h"

namespace kobu {

std::optional<AdminFooterItemData> adminFooterItem(int tabIndex)
{
    // Read by position, so the rows must stay in the order of ShellTabIndex. The Analytics row has
    // an empty asset, which leaves its fallback icon to be drawn.
    static const AdminFooterItemData items[kShellTabCount] = {
        {QStringLiteral("Menu"), QStringLiteral(":/icons/footer/menu.svg"), QStringLiteral(":/icons/footer/menu.svg")},
        {QStringLiteral("Orders"), QStringLiteral(":/icons/footer/orders.svg"),
            QStringLiteral(":/icons/footer/orders.svg")},
        {QStringLiteral("POS"), QStringLiteral(":/icons/footer/pos.svg"), QStringLiteral(":/icons/footer/pos.svg")},
        {QStringLiteral("Analytics"), QString(), QStringLiteral(":/icons/bar_chart_rounded.svg")},
        {QStringLiteral("Settings"), QStringLiteral(":/icons/footer/settings.svg"),
            QStringLiteral(":/icons/footer/settings.svg")},
    };
    // Keeps the array read in range; shellTabLabel() turns the empty result into an empty label.
    if (tabIndex < 0 || tabIndex >= kShellTabCount)
        return std::nullopt;
    return items[tabIndex];
}

QString shellTabLabel(int tabIndex)
{
    const auto item = adminFooterItem(tabIndex);
    return item ? item->label : QString();
}

bool canAccessTab(const UserAccess& access, int tabIndex, const std::optional<RestaurantSummary>& restaurant)
{
    if (!restaurant)
        return false;
    switch (tabIndex) {
    case kMenuTab:
        return access.canAccessMenu(*restaurant);
    case kOrdersTab:
    // Settings has no permission of its own here: it opens to whoever may open Orders.
    case kSettingsTab:
        return access.canAccessOrders(*restaurant);
    case kPosTab:
        return access.canAccessPos(*restaurant);
    case kAnalyticsTab:
        return access.canEditMenu(*restaurant);
    default:
        return false;
    }
}

int defaultTabIndexForRestaurant(const UserAccess& access, const std::optional<RestaurantSummary>& restaurant)
{
    if (!restaurant)
        return kMenuTab;
    for (int index = 0; index < kShellTabCount; ++index) {
        if (canAccessTab(access, index, restaurant))
            return index;
    }
    // Reached when the role opens no tab. The result is still a valid index, but it doesn't imply
    // access.
    return kOrdersTab;
}

QList<int> visibleFooterIndexes(const UserAccess& access, const std::optional<RestaurantSummary>& restaurant)
{
    QList<int> indexes;
    // Ascending order gives the footer its order, and the first entry equals
    // defaultTabIndexForRestaurant() whenever the list isn't empty.
    for (int index = 0; index < kShellTabCount; ++index) {
        if (canAccessTab(access, index, restaurant))
            indexes.append(index);
    }
    return indexes;
}

QString profileLabelForRestaurant(const UserAccess& access, const std::optional<RestaurantSummary>& restaurant)
{
    if (!restaurant)
        return QStringLiteral("User Profile");
    // Roles are matched exactly, case included; an unknown or empty role falls through to the
    // general label.
    const QString role = access.roleForRestaurantId(restaurant->id);
    if (role == QLatin1String("admin"))
        return QStringLiteral("Owner/Admin Profile");
    if (role == QLatin1String("manager"))
        return QStringLiteral("Manager Profile");
    if (role == QLatin1String("waiter"))
        return QStringLiteral("Waiter Profile");
    if (role == QLatin1String("cook"))
        return QStringLiteral("Cook Profile");
    return QStringLiteral("User Profile");
}

QString roleBlockedMessage(int tabIndex)
{
    const QString label = tabIndex > kAnalyticsTab ? QStringLiteral("Settings") : shellTabLabel(tabIndex);
    return label + QStringLiteral(" is not available for this assigned role.");
}

} // namespace kobu
