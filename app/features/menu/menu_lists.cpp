/*
 * Turns the loaded menu records into the names, groups, markers and texts the menu views show,
 * without reading the store. The functions share one rule: category names are compared in the form
 * normalizeCategoryName gives them. menuCategoryNames yields names in that form, and
 * menuCategoryGroups needs them so, because it looks up each item by its normalised category. Only
 * MenuVelorLines holds state, a set built once in its constructor and then queried item by item.
 */
#include "app/features/menu/menu_lists.h"

#include "app/shared/menu/menu_shown_items.h"
#include "app/shared/utils/row_values.h"

#include <algorithm>

namespace kobu {

namespace {

// Sorting keys computed once per entry: a menu holds thousands of items.
template <typename T, typename Key>
void sortByLowerCase(QList<T>& entries, Key key)
{
    // Sorts small pairs of key and old index, then moves the entries into place. "Tea", "bun",
    // "Ale" become (tea,0), (bun,1), (ale,2), which sort to indexes 2, 1, 0 and give Ale, bun,
    // Tea.
    QList<std::pair<QString, qsizetype>> keys;
    keys.reserve(entries.size());
    for (qsizetype i = 0; i < entries.size(); ++i)
        keys.append({key(entries.at(i)).toLower(), i});
    // Compares the key alone, so entries with equal keys keep the order they came in.
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<T> sorted;
    sorted.reserve(entries.size());
    // Each index occurs once in the keys, so no entry is moved from twice.
    for (const auto& entry : std::as_const(keys))
        sorted.append(std::move(entries[entry.second]));
    entries = std::move(sorted);
}

} // namespace

QStringList menuCategoryNames(const QList<MenuCategorySummary>& categories, const QList<MenuItemSummary>& items,
                              const QString& inHouseCategoryName)
{
    const QString inHouse = normalizeCategoryName(inHouseCategoryName);
    QSet<QString> seen;
    QStringList others;
    const auto collect = [&](const QString& raw) {
        const QString name = normalizeCategoryName(raw);
        // The in-house name is held back here because it gets its place after the sort.
        if (name.isEmpty() || name == inHouse || seen.contains(name))
            return;
        seen.insert(name);
        others.append(name);
    };
    for (const MenuCategorySummary& category : categories)
        collect(category.name);
    for (const MenuItemSummary& item : items)
        collect(item.category);
    sortByLowerCase(others, [](const QString& name) { return name; });
    // Prepended only now, as the sort would otherwise file it among the others.
    if (!inHouse.isEmpty())
        others.prepend(inHouse);
    return others;
}

QStringList regularMenuCategoryNames(const QStringList& categoryNames, const QString& inHouseCategoryName)
{
    QStringList regular = categoryNames;
    // Matches exactly, so the list must already hold normalised names.
    regular.removeAll(normalizeCategoryName(inHouseCategoryName));
    return regular;
}

QList<MenuCategoryGroup> menuCategoryGroups(const QStringList& categoryNames, const QList<MenuItemSummary>& items)
{
    QHash<QString, qsizetype> indexByName;
    QList<MenuCategoryGroup> groups;
    groups.reserve(categoryNames.size());
    for (const QString& name : categoryNames) {
        // The size before the append is the index the new group gets. If a name came twice, the
        // later group would receive the items.
        indexByName.insert(name, groups.size());
        groups.append({name, {}});
    }
    for (const MenuItemSummary& item : items) {
        const auto found = indexByName.constFind(normalizeCategoryName(item.category));
        // Items whose category is not among the names are left out of the groups.
        if (found != indexByName.cend())
            groups[*found].items.append(item);
    }
    for (MenuCategoryGroup& group : groups)
        sortByLowerCase(group.items, [](const MenuItemSummary& item) { return item.name; });
    return groups;
}

int nonEmptyGroupCount(const QList<MenuCategoryGroup>& groups)
{
    return int(std::count_if(groups.cbegin(), groups.cend(), [](const MenuCategoryGroup& g) { return !g.items.isEmpty(); }));
}

const MenuCategoryGroup* findMenuCategoryGroup(const QList<MenuCategoryGroup>& groups, const QString& name)
{
    // The exact pass runs over the whole list first, so an exact name beats an earlier group that
    // matches only once normalised. The pointer returned reaches into the caller's list and lasts
    // only while that list is unchanged.
    for (const MenuCategoryGroup& group : groups) {
        if (group.name == name)
            return &group;
    }
    const QString wanted = normalizeCategoryName(name);
    for (const MenuCategoryGroup& group : groups) {
        if (normalizeCategoryName(group.name) == wanted)
            return &group;
    }
    return nullptr;
}

bool showStockMarkerForMenuItem(const MenuItemSummary& item, const QString& inHouseCategoryName)
{
    // Asked first, since an in-house item stays unmarked even at stock 0.
    if (isInHouseMenuItem(item, inHouseCategoryName))
        return false;
    return item.stock_count <= 0 || !item.is_available;
}

bool showStockMarkerForCategory(const QList<MenuItemSummary>& items, const QString& inHouseCategoryName)
{
    return std::any_of(items.cbegin(), items.cend(),
                       [&](const MenuItemSummary& item) { return showStockMarkerForMenuItem(item, inHouseCategoryName); });
}

MenuVelorLines::MenuVelorLines(const QList<MenuInventoryRecipeSummary>& recipes)
{
    for (const MenuInventoryRecipeSummary& line : recipes) {
        if (line.is_active)
            m_served.insert({line.menu_item_id, line.menu_variant_id});
    }
}

bool MenuVelorLines::mapped(const MenuItemSummary& item) const
{
    // Items without variants need this branch: all_of is true for an empty list and would call
    // them mapped without a line.
    if (item.variants.isEmpty())
        return m_served.contains({item.id, QString()});
    return std::all_of(item.variants.cbegin(), item.variants.cend(),
                       [&](const MenuVariantSummary& variant) { return m_served.contains({item.id, variant.id}); });
}

MenuMetrics menuMetrics(const QList<MenuItemSummary>& items)
{
    MenuMetrics metrics;
    metrics.items = int(items.size());
    for (const MenuItemSummary& item : items) {
        if (item.is_available)
            ++metrics.available;
        // Counted apart from availability, so one item can raise both numbers.
        if (item.stock_enabled && item.stock_count == 0)
            ++metrics.noStock;
    }
    return metrics;
}

QString menuNavigationText(bool loading, int categoryCount, int itemCount)
{
    // Tested before the count, so the hint for an empty menu does not appear while the categories
    // are still on their way.
    if (loading)
        return QStringLiteral("Loading menu items...");
    if (categoryCount <= 0)
        return QStringLiteral("Open Menu and press + to add your first item.");
    // Counts 1 and 1 read "Open 1 category and manage 1 menu item."; 3 and 12 read "Open 3
    // categories and manage 12 menu items."
    return QStringLiteral("Open %1 categor%2 and manage %3 menu item%4.")
        .arg(categoryCount)
        .arg(QLatin1String(categoryCount == 1 ? "y" : "ies"))
        .arg(itemCount)
        .arg(QLatin1String(itemCount == 1 ? "" : "s"));
}

QString categoryItemsSubtitle(int itemCount)
{
    return QStringLiteral("%1 item%2 in this category.").arg(itemCount).arg(QLatin1String(itemCount == 1 ? "" : "s"));
}

} // namespace kobu
