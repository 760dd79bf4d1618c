#include "app/features/pos/pos_menu.h"

#include "app/features/menu/menu_shown_items.h"
#include "app/shared/utils/row_values.h"
#include "backend/client/backend.h"

#include <QSet>

#include <algorithm>

namespace kobu {

namespace {

constexpr qint64 kInHouseStock = 999;

} // namespace

QCoro::Task<PosMenu> loadPosMenu(QString restaurantId)
{
    const QString id = restaurantId;
    PosMenu menu;
    // Awaited one by one: a read left running when a later one fails would
    // outlive its load. Without a branding name the restaurant's own name
    // applies, as it is at the time (a rename arrives through the shell).
    auto brandingRead = backend().from(QStringLiteral("restaurant_branding"))
                            .select(QStringLiteral("restaurant_name"))
                            .eq(QStringLiteral("restaurant_id"), id)
                            .maybeSingle();
    const std::optional<Row> branding = co_await std::move(brandingRead);
    menu.brandingName = stringValue(branding ? branding->value(QStringLiteral("restaurant_name")) : QVariant());

    auto categoryRead = backend().from(QStringLiteral("menu_categories"))
                            .select(QStringLiteral("id, name, sort_order"))
                            .eq(QStringLiteral("restaurant_id"), id)
                            .eq(QStringLiteral("is_active"), true)
                            .order(QStringLiteral("sort_order"))
                            .execute();
    const Rows categoryRows = co_await std::move(categoryRead);
    QList<MenuCategorySummary> categories;
    for (const Row& row : categoryRows) {
        MenuCategorySummary category = MenuCategorySummary::fromRow(row);
        if (!category.name.isEmpty())
            categories.append(category);
    }

    auto itemCall = backend().rpc(QStringLiteral("get_menu_items_safe"), {{QStringLiteral("p_restaurant_id"), id}});
    const QVariant itemResult = co_await std::move(itemCall);
    const Rows itemRows = asRows(itemResult);

    auto settingsRead = backend().from(QStringLiteral("restaurant_order_settings"))
                            .select(QStringLiteral("gst_enabled, cgst_split_percent, sgst_split_percent"))
                            .eq(QStringLiteral("restaurant_id"), id)
                            .limit(1)
                            .execute();
    const Rows settingsRows = co_await std::move(settingsRead);
    if (!settingsRows.isEmpty()) {
        const Row& row = settingsRows.first();
        menu.gst.enabled = storedTrue(row.value(QStringLiteral("gst_enabled")));
        menu.gst.cgstSplitPercent = kobuCleanTaxSplitPercent(row.value(QStringLiteral("cgst_split_percent")));
        menu.gst.sgstSplitPercent = kobuCleanTaxSplitPercent(row.value(QStringLiteral("sgst_split_percent")));
    }

    // Only available variants reach the counter.
    auto variantRead = backend().from(QStringLiteral("menu_variants"))
                           .select(QStringLiteral("id, menu_item_id, name, price, sort_order, is_available, vavu_type"))
                           .eq(QStringLiteral("restaurant_id"), id)
                           .eq(QStringLiteral("is_available"), true)
                           .order(QStringLiteral("sort_order"))
                           .execute();
    const Rows variantRows = co_await std::move(variantRead);
    QList<MenuVariantSummary> variants;
    for (const Row& row : variantRows)
        variants.append(MenuVariantSummary::fromRow(row));

    auto taxRead = backend().from(QStringLiteral("menu_items"))
                       .select(QStringLiteral("id, vavu_type, sac_code, gst_percent"))
                       .eq(QStringLiteral("restaurant_id"), id)
                       .execute();
    const Rows taxRows = co_await std::move(taxRead);
    const MenuItemTaxLookup taxes = MenuItemTaxLookup::fromRows(taxRows);

    const QHash<QString, QString> categoryNames = categoryNamesById(categories);
    const QHash<QString, QList<MenuVariantSummary>> variantLists = variantsByItem(variants);
    menu.inHouseCategoryName = inHouseCategoryNameFor(categories);
    menu.items.reserve(itemRows.size());
    for (const Row& row : itemRows) {
        const MenuItemSummary item = menuItemFromRow(row, categoryNames, variantLists, taxes);
        // An item of an inactive, missing or nameless category never shows.
        if (item.id.isEmpty() || item.name.isEmpty() || item.category.isEmpty())
            continue;
        menu.items.append(posMenuItem(item, menu.inHouseCategoryName));
    }
    co_return menu;
}

MenuItemSummary posMenuItem(const MenuItemSummary& loaded, const QString& inHouseCategoryName)
{
    MenuItemSummary item = loaded;
    if (!item.variants.isEmpty())
        item.base_price = displayedMenuItemPrice(item);
    if (!item.stock_enabled)
        item.stock_count = kInHouseStock;
    if (isInHouseMenuItem(item, inHouseCategoryName)) {
        item.category = normalizeCategoryName(inHouseCategoryName);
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
    if (!item.is_available)
        return true;
    if (isPosInHouseItem(item, inHouseCategoryName))
        return false;
    return item.stock_count <= 0;
}

QStringList posCategoryNames(const QList<MenuItemSummary>& items, const QString& inHouseCategoryName)
{
    QStringList names{QStringLiteral("All")};
    const QString inHouse = normalizeCategoryName(inHouseCategoryName);
    if (!inHouse.isEmpty())
        names.append(inHouse);
    QStringList others;
    QSet<QString> seen{QStringLiteral("All"), inHouse};
    for (const MenuItemSummary& item : items) {
        const QString name = normalizeCategoryName(item.category);
        if (name.isEmpty() || seen.contains(name))
            continue;
        seen.insert(name);
        others.append(name);
    }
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
        if (all ? itemInHouse : (chip == inHouse ? !itemInHouse : category != chip))
            continue;
        const QString name = item.name.toLower();
        if (!query.isEmpty() && !name.contains(query))
            continue;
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
