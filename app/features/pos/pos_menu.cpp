/*
 * Turns a menu snapshot into the items the counter sells, and answers which of them are blocked,
 * which chips exist and what each chip shows. A load builds the read options, awaits the snapshot,
 * drops unusable items and unavailable variants, then passes each item through posMenuItem. The
 * blocking check relies on the stock values that step fills in. The in-house name travels with the
 * menu, and callers hand it back to the later functions.
 */
#include "app/features/pos/pos_menu.h"

#include "app/shared/menu/menu_shown_items.h"
#include "app/shared/menu/menu_snapshot.h"
#include "app/shared/utils/row_values.h"

#include <QSet>

#include <algorithm>

namespace kobu {

namespace {

// Untracked items get this count as well as in-house ones, which keeps them clear of the
// stock_count <= 0 test in isPosItemBlocked.
constexpr qint64 kInHouseStock = 999;

// Only available variants reach the counter.
MenuItemSummary counterVariantsOnly(MenuItemSummary item)
{
    item.variants.removeIf([](const MenuVariantSummary& variant) { return !variant.is_available; });
    return item;
}

} // namespace

// The parameters are taken by value because the coroutine outlives its first suspension;
// references could dangle by the time it resumes.
QCoro::Task<PosMenu> loadPosMenu(QString restaurantId, std::optional<QStringList> onlyItemIds)
{
    auto read = loadMenuSnapshot(restaurantId, posMenuReads(std::move(onlyItemIds)));
    MenuSnapshot snapshot = co_await std::move(read);
    co_return posMenuFrom(std::move(snapshot));
}

MenuSnapshotReads posMenuReads(std::optional<QStringList> onlyItemIds)
{
    MenuSnapshotReads reads;
    reads.stockRoomItems = false;
    reads.orderSettings = true;
    reads.shownItems = false;
    reads.onlyItemIds = std::move(onlyItemIds);
    return reads;
}

PosMenu posMenuFrom(MenuSnapshot snapshot)
{
    PosMenu menu;
    menu.brandingName = std::move(snapshot.brandingName);
    // Moved before the loop, so the loop has to read the name from menu and no longer from the
    // snapshot.
    menu.inHouseCategoryName = std::move(snapshot.inHouseCategoryName);
    menu.gst = snapshot.gst;
    menu.items.reserve(snapshot.items.size());
    for (MenuItemSummary& item : snapshot.items) {
        // An item of an inactive, missing or nameless category never shows.
        if (item.id.isEmpty() || item.name.isEmpty() || item.category.isEmpty())
            continue;
        // Unavailable variants go first because posMenuItem prices the item from the variants
        // left. With 80 unavailable and 120 available, the item shows 120; with none left it keeps
        // its own base price.
        menu.items.append(posMenuItem(counterVariantsOnly(std::move(item)), menu.inHouseCategoryName));
    }
    return menu;
}

MenuItemSummary posMenuItem(const MenuItemSummary& loaded, const QString& inHouseCategoryName)
{
    MenuItemSummary item = loaded;
    if (!item.variants.isEmpty())
        item.base_price = displayedMenuItemPrice(item);
    if (!item.stock_enabled)
        item.stock_count = kInHouseStock;
    // Tested while the item still has its loaded category, which the next lines replace.
    if (isInHouseMenuItem(item, inHouseCategoryName)) {
        item.category = normalizeCategoryName(inHouseCategoryName);
        // writePosOrderDirectly skips items without stock_enabled, so in-house items passed to it
        // in this form keep their stored count.
        item.stock_enabled = false;
        item.stock_count = kInHouseStock;
    }
    return item;
}

bool isPosInHouseItem(const MenuItemSummary& item, const QString& inHouseCategoryName)
{
    return isInHouseMenuItem(item, inHouseCategoryName);
}

bool isPosItemBlocked(const MenuItemSummary& item, const QString& inHouseCategoryName)
{
    // Comes before the in-house exemption, so an in-house item that is switched off is blocked
    // too.
    if (!item.is_available)
        return true;
    if (isPosInHouseItem(item, inHouseCategoryName))
        return false;
    // stock_enabled is not looked at here: the item must have been through posMenuItem, or an
    // untracked one with a count of 0 would be blocked.
    return item.stock_count <= 0;
}

QStringList posCategoryNames(const QList<MenuItemSummary>& items, const QString& inHouseCategoryName)
{
    QStringList names{QStringLiteral("All")};
    const QString inHouse = normalizeCategoryName(inHouseCategoryName);
    if (!inHouse.isEmpty())
        names.append(inHouse);
    QStringList others;
    // Starting with the two fixed chips keeps a category of the same name from being listed twice.
    QSet<QString> seen{QStringLiteral("All"), inHouse};
    for (const MenuItemSummary& item : items) {
        const QString name = normalizeCategoryName(item.category);
        if (name.isEmpty() || seen.contains(name))
            continue;
        seen.insert(name);
        others.append(name);
    }
    // Names that are equal in lower case keep the order in which the items brought them.
    std::stable_sort(others.begin(), others.end(), [](const QString& a, const QString& b) { return a.toLower() < b.toLower(); });
    return names + others;
}

QList<MenuItemSummary> filterPosItems(const QList<MenuItemSummary>& items, const QString& inHouseCategoryName,
                                      const QString& selectedCategory, const QString& searchText)
{
    const QString query = searchText.trimmed().toLower();
    const QString inHouse = normalizeCategoryName(inHouseCategoryName);
    const QString chip = normalizeCategoryName(selectedCategory);
    const bool all = selectedCategory == QLatin1String("All");
    struct Shown {
        QString category;
        QString name;
        int index;
    };
    QList<Shown> shown;
    for (int index = 0; index < items.size(); ++index) {
        const MenuItemSummary& item = items.at(index);
        const bool itemInHouse = isPosInHouseItem(item, inHouseCategoryName);
        const QString category = normalizeCategoryName(item.category);
        // True means the item is left out. "All" drops in-house items, the in-house chip goes by
        // the in-house test and not by the category text, and another chip needs an equal
        // normalized category.
        if (all ? itemInHouse : (chip == inHouse ? !itemInHouse : category != chip))
            continue;
        const QString name = item.name.toLower();
        if (!query.isEmpty() && !name.contains(query))
            continue;
        // The lower-case keys are made once, and the index leads back to the item, so sorting
        // moves small entries and not whole items.
        shown.append({category.toLower(), name, index});
    }
    std::stable_sort(shown.begin(), shown.end(), [](const Shown& a, const Shown& b) {
        return a.category != b.category ? a.category < b.category : a.name < b.name;
    });
    QList<MenuItemSummary> result;
    result.reserve(shown.size());
    for (const Shown& entry : shown)
        result.append(items.at(entry.index));
    return result;
}

} // namespace kobu
