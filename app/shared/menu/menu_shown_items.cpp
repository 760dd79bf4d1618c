/*
 * Turns stored menu rows into item records and then applies the rules for showing them. Row reads
 * and column reads share one template, so both give an item the same fields. The category names
 * and variant lists are built beforehand and handed in, as is the tax lookup, which may be empty.
 * syncMenuItem is a later, separate step: it needs the item's category name and variants in place,
 * because the price and the in-house test are worked out from them. formatMenuPrice in turn reads
 * the price that syncMenuItem left in base_price.
 */
#include "app/shared/menu/menu_shown_items.h"

#include "app/shared/utils/row_columns.h"
#include "app/shared/utils/row_values.h"

#include <limits>

namespace kobu {

namespace {

constexpr qint64 kInHouseStock = 999;

// What get_menu_items_safe answers for each item.
enum class ItemColumn {
    // Listed in the same order as the column names in itemColumns(), and count gives the picker
    // its size. A new column goes at the same place in both lists, before count.
    id,
    categoryId,
    name,
    description,
    basePrice,
    isAvailable,
    stockEnabled,
    stockCount,
    imageUrl,
    vavuType,
    sacCode,
    gstPercent,
    count
};

using ItemPicker = ColumnPicker<ItemColumn, int(ItemColumn::count)>;

const ItemPicker& itemColumns()
{
    // Built once, on the first call, and then shared by the row reader, the column reader and the
    // select list, so what is asked for and what is read stay the same.
    static const ItemPicker picker({
        "id", "category_id", "name", "description", "base_price", "is_available", "stock_enabled", "stock_count",
        "image_url", "vavu_type", "sac_code", "gst_percent",
    });
    return picker;
}

// at: a row's picked values or a table's picked cells.
template <typename At>
MenuItemSummary itemFromPicked(const At& at, const QHash<QString, QString>& categoryNameById,
                               const QHash<QString, QList<MenuVariantSummary>>& variants, const MenuItemTaxLookup& taxes)
{
    using C = ItemColumn;
    MenuItemSummary item;
    item.id = stringValue(at(C::id));
    item.category_id = nullableString(at(C::categoryId));
    item.name = stringValue(at(C::name));
    // An id that is not among the loaded categories gives an empty name, as does a null id.
    item.category = item.category_id ? categoryNameById.value(*item.category_id) : QString();
    item.base_price = doubleValue(at(C::basePrice));
    item.stock_count = intValue(at(C::stockCount));
    item.stock_enabled = trueUnlessFalse(at(C::stockEnabled));
    item.is_available = storedTrue(at(C::isAvailable));
    item.description = stringValue(at(C::description));
    item.image_url = stringValue(at(C::imageUrl));
    // Empty when the map has no entry for the item. loadMenuSnapshot passes an empty map on
    // purpose and appends the variants afterwards.
    item.variants = variants.value(item.id);
    // Being in vavuType decides the source of all three tax values, since fromTable fills the
    // three maps under the same id. An item is never given a mix of lookup and row values.
    const auto vavu = taxes.vavuType.constFind(item.id);
    if (vavu != taxes.vavuType.cend()) {
        item.vavu_type = *vavu;
        item.sac_code = taxes.sacCode.value(item.id);
        item.gst_percent = taxes.gstPercent.value(item.id);
    } else {
        item.vavu_type = normalizeVavuType(at(C::vavuType));
        item.sac_code = kobuCleanSacCode(at(C::sacCode));
        item.gst_percent = kobuCleanGstPercent(at(C::gstPercent));
    }
    return item;
}

} // namespace

QString inHouseCategoryNameFor(const QList<MenuCategorySummary>& categories)
{
    for (const MenuCategorySummary& category : categories) {
        if (!category.is_in_house)
            continue;
        // An in-house category whose name normalises to nothing is passed over, so a later one can
        // still supply the name.
        const QString name = normalizeCategoryName(category.name);
        if (!name.isEmpty())
            return name;
    }
    return kDefaultInHouseCategoryName;
}

MenuItemTaxLookup MenuItemTaxLookup::fromRows(const Rows& rows)
{
    return fromTable(RowTable::fromRows(rows));
}

MenuItemTaxLookup MenuItemTaxLookup::fromTable(const RowTable& table)
{
    MenuItemTaxLookup lookup;
    const qsizetype id = table.columnIndex(u"id");
    const qsizetype vavu = table.columnIndex(u"vavu_type");
    const qsizetype sac = table.columnIndex(u"sac_code");
    const qsizetype gst = table.columnIndex(u"gst_percent");
    // Static because the lambda returns a reference: a column the table lacks needs a value that
    // outlives the call.
    static const QVariant missing;
    const auto value = [&](qsizetype row, qsizetype column) -> const QVariant& {
        return column < 0 ? missing : table.at(row, column);
    };
    for (qsizetype row = 0; row < table.rowCount; ++row) {
        const QString itemId = stringValue(value(row, id));
        // insert replaces, so if an id comes twice the last row's values stand.
        lookup.vavuType.insert(itemId, normalizeVavuType(value(row, vavu)));
        lookup.sacCode.insert(itemId, kobuCleanSacCode(value(row, sac)));
        lookup.gstPercent.insert(itemId, kobuClampPercent(value(row, gst), 5));
    }
    return lookup;
}

QHash<QString, QList<MenuVariantSummary>> variantsByItem(const QList<MenuVariantSummary>& variants)
{
    QHash<QString, QList<MenuVariantSummary>> byItem;
    for (const MenuVariantSummary& variant : variants)
        byItem[variant.menu_item_id].append(variant);
    return byItem;
}

QHash<QString, QString> categoryNamesById(const QList<MenuCategorySummary>& categories)
{
    QHash<QString, QString> names;
    names.reserve(categories.size());
    for (const MenuCategorySummary& category : categories) {
        // insert would overwrite an earlier name, so the check is what keeps the first one.
        if (!names.contains(category.id))
            names.insert(category.id, category.name);
    }
    return names;
}

MenuItemSummary menuItemFromRow(const Row& row, const QHash<QString, QString>& categoryNameById,
                                const QHash<QString, QList<MenuVariantSummary>>& variants, const MenuItemTaxLookup& taxes)
{
    // A menu load reads thousands of items: one walk over each row.
    return itemFromPicked(itemColumns().read(row), categoryNameById, variants, taxes);
}

QList<MenuItemSummary> menuItemsFromColumns(const ColumnTable& table, const QHash<QString, QString>& categoryNameById,
                                            const QHash<QString, QList<MenuVariantSummary>>& variants,
                                            const MenuItemTaxLookup& taxes)
{
    return itemColumns().readColumns(table, [&](const ItemPicker::PickedCells& at) {
        return itemFromPicked(at, categoryNameById, variants, taxes);
    });
}

QString menuItemColumns()
{
    return itemColumns().selectList();
}

bool isInHouseMenuItem(const MenuItemSummary& item, const QString& inHouseCategoryName)
{
    // Stock tracking off is enough by itself, whatever category the item is filed under.
    // syncMenuItem tests the exact opposite to find tracked items, so the two conditions must
    // change together.
    return !item.stock_enabled || normalizeCategoryName(item.category) == normalizeCategoryName(inHouseCategoryName);
}

double displayedMenuItemPrice(const MenuItemSummary& item)
{
    if (item.variants.isEmpty())
        return item.base_price;
    // Infinity marks "no price found yet", which a real price of 0 could not do.
    constexpr double none = std::numeric_limits<double>::infinity();
    double lowestAvailable = none;
    double lowest = none;
    for (const MenuVariantSummary& variant : item.variants) {
        if (variant.price < 0)
            continue;
        lowest = std::min(lowest, variant.price);
        if (variant.is_available)
            lowestAvailable = std::min(lowestAvailable, variant.price);
    }
    // With base price 100 and variants at 80 (unavailable), 120 (available) and -1, lowest is 80
    // and lowestAvailable 120, so 120 is returned. Were the 120 one unavailable too, the result
    // would be 80; with just the -1 variant it would be 100.
    if (lowestAvailable != none)
        return lowestAvailable;
    return lowest != none ? lowest : item.base_price;
}

MenuItemSummary syncMenuItem(MenuItemSummary item, const QString& inHouseCategoryName)
{
    // Changed in place, each name normalised once: a load passes every item
    // of the menu through here.
    const QString category = normalizeCategoryName(item.category);
    QString inHouseName = normalizeCategoryName(inHouseCategoryName);
    // Overwrites the stored base price with the displayed one. A second pass over the same item
    // changes nothing, as the variants stay as they are.
    item.base_price = displayedMenuItemPrice(item);
    if (item.stock_enabled && category != inHouseName) {
        item.category = category;
        // Clamped before availability is worked out: a stored -3 becomes 0, and the item then
        // shows as unavailable. Stock above 0 never turns an item back on that was switched off.
        item.stock_count = std::max<qint64>(0, item.stock_count);
        item.is_available = item.is_available && item.stock_count > 0;
        return item;
    }
    // The name is moved out here, after its last use in the comparison above. is_available is left
    // alone, so an in-house item can still be switched off.
    item.category = std::move(inHouseName);
    item.stock_enabled = false;
    item.stock_count = kInHouseStock;
    return item;
}

QString formatMenuPrice(const MenuItemSummary& item)
{
    if (item.variants.isEmpty())
        return formatCurrency(item.base_price);
    // One available variant is enough for a price. The amount comes from base_price, not from the
    // variant found here, so the item must have been through syncMenuItem for it to be the lowest
    // variant price.
    for (const MenuVariantSummary& variant : item.variants) {
        if (variant.is_available)
            return QStringLiteral("From ") + formatCurrency(item.base_price);
    }
    return QStringLiteral("No variants");
}

} // namespace kobu
