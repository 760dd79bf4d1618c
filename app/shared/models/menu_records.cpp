/*
 * Reads menu variants, categories and recipe lines from stored rows, and makes changed copies of
 * variants and items. Variants and recipe lines each have one column picker that serves single
 * rows, bulk reads and the select list, so what is asked for and what is read come from the same
 * names. Categories are read directly by key. Copies leave the original untouched and replace only
 * the fields set in the given changes.
 */
#include "app/shared/models/menu_records.h"

#include "app/shared/models/record_labels.h"
#include "app/shared/utils/row_columns.h"
#include "app/shared/utils/row_values.h"

namespace kobu {

namespace {

// The order must match the names in variantColumns(), since a value is found by its position:
// price is 3 and "price" is the fourth name. count stays last, as it sizes the picker.
enum class VariantColumn { id, menuItemId, name, price, isAvailable, vavuType, count };

const ColumnPicker<VariantColumn, int(VariantColumn::count)>& variantColumns()
{
    static const ColumnPicker<VariantColumn, int(VariantColumn::count)> picker(
        {"id", "menu_item_id", "name", "price", "is_available", "vavu_type"});
    return picker;
}
using VariantPicker = ColumnPicker<VariantColumn, int(VariantColumn::count)>;

// at: a row's picked values or a table's picked cells.
template <typename At>
MenuVariantSummary variantFromPicked(const At& at)
{
    using C = VariantColumn;
    MenuVariantSummary variant;
    variant.id = stringValue(at(C::id));
    variant.menu_item_id = stringValue(at(C::menuItemId));
    variant.name = stringValue(at(C::name));
    variant.price = doubleValue(at(C::price));
    variant.is_available = trueUnlessFalse(at(C::isAvailable));
    // Normalised here and again in copyWith, so both ways of setting this field store the same
    // form.
    variant.vavu_type = normalizeVavuType(at(C::vavuType));
    return variant;
}

// Kept in the same order as the names in recipeColumns(), with count last. A column added to only
// one of the two lists would shift or lose the values after it.
enum class RecipeColumn { menuItemId, menuVariantId, inventoryItemId, usageType, appliesTo, quantity, unit, isActive, notes, count };
using RecipePicker = ColumnPicker<RecipeColumn, int(RecipeColumn::count)>;

const RecipePicker& recipeColumns()
{
    static const RecipePicker picker({"menu_item_id", "menu_variant_id", "inventory_item_id", "usage_type", "applies_to",
                                      "quantity", "unit", "is_active", "notes"});
    return picker;
}

MenuInventoryRecipeSummary recipeFromPicked(const RecipePicker::PickedRow& at)
{
    using C = RecipeColumn;
    MenuInventoryRecipeSummary recipe;
    recipe.menu_item_id = stringValue(at(C::menuItemId));
    recipe.menu_variant_id = stringValue(at(C::menuVariantId));
    recipe.inventory_item_id = stringValue(at(C::inventoryItemId));
    // This fallback and "all" below repeat the struct's initialisers, so a line read without these
    // columns equals a fresh one in both fields.
    recipe.usage_type = stringValue(at(C::usageType), QStringLiteral("ingredient"));
    recipe.applies_to = stringValue(at(C::appliesTo), QStringLiteral("all"));
    recipe.quantity = doubleValue(at(C::quantity));
    recipe.unit = stringValue(at(C::unit));
    recipe.is_active = trueUnlessFalse(at(C::isActive));
    recipe.notes = stringValue(at(C::notes));
    return recipe;
}

} // namespace

MenuVariantSummary MenuVariantSummary::fromRow(const Row& row)
{
    // One walk over the row's keys.
    return variantFromPicked(variantColumns().read(row));
}

QList<MenuVariantSummary> MenuVariantSummary::fromColumns(const ColumnTable& table)
{
    // A menu load reads thousands of variants: no map per row, and a name
    // that repeats is one text.
    return variantColumns().readColumns(table, variantFromPicked<VariantPicker::PickedCells>);
}

QString MenuVariantSummary::columnList()
{
    // Comes from the picker that also does the reading, so a column added there is selected too,
    // with no second list to keep.
    return variantColumns().selectList();
}

// An unset optional means "keep". A set one is applied even when it holds false, 0 or an empty
// text, because the tests ask whether there is a value and not what it is.
MenuVariantSummary MenuVariantSummary::copyWith(const Changes& changes) const
{
    MenuVariantSummary copy = *this;
    if (changes.available)
        copy.is_available = *changes.available;
    if (changes.vavuType)
        copy.vavu_type = normalizeVavuType(*changes.vavuType);
    if (changes.name)
        copy.name = *changes.name;
    if (changes.price)
        copy.price = *changes.price;
    return copy;
}

MenuItemSummary MenuItemSummary::copyWith(const Changes& changes) const
{
    MenuItemSummary copy = *this;
    if (changes.available)
        copy.is_available = *changes.available;
    // The category's name and its id change independently; a caller moving an item to another
    // category has to set both.
    if (changes.category)
        copy.category = *changes.category;
    // A nested optional: the outer one says whether to change the id, the inner one is the new id.
    // An outer value holding an empty inner one therefore clears category_id, while an unset outer
    // one keeps it.
    if (changes.categoryId)
        copy.category_id = *changes.categoryId;
    if (changes.price)
        copy.base_price = *changes.price;
    if (changes.stock)
        copy.stock_count = *changes.stock;
    if (changes.stockEnabled)
        copy.stock_enabled = *changes.stockEnabled;
    // Replaces the whole list; variants left out of the change are gone from the copy.
    if (changes.variants)
        copy.variants = *changes.variants;
    return copy;
}

MenuCategorySummary MenuCategorySummary::fromRow(const Row& row)
{
    MenuCategorySummary category;
    category.id = stringValue(row.value(QStringLiteral("id")));
    category.name = normalizeCategoryName(stringValue(row.value(QStringLiteral("name"))));
    category.sort_order = intValue(row.value(QStringLiteral("sort_order")));
    // The in-house category is stored with a negative sort order, which the
    // reader above turns into 0; read signed, it still marks the row.
    bool whole = false;
    const qint64 signedOrder = textForm(row.value(QStringLiteral("sort_order"))).toLongLong(&whole);
    // Either mark is enough. A stored order of -1 gives sort_order 0 and is_in_house true whatever
    // the flag says; with an order of 3, or text such as "-1.5" that is not a whole number, the
    // stored flag decides.
    category.is_in_house = (whole && signedOrder < 0) || storedTrue(row.value(QStringLiteral("is_in_house")));
    return category;
}

MenuInventoryRecipeSummary MenuInventoryRecipeSummary::fromRow(const Row& row)
{
    return recipeFromPicked(recipeColumns().read(row));
}

QList<MenuInventoryRecipeSummary> MenuInventoryRecipeSummary::fromTable(const RowTable& table)
{
    return recipeColumns().readTable(table, recipeFromPicked);
}

QString MenuInventoryRecipeSummary::columnList()
{
    return recipeColumns().selectList();
}

QString MenuInventoryRecipeSummary::displayQuantity() const
{
    return quantityWithUnit(quantity, unit);
}

MenuInventoryRecipeDraft MenuInventoryRecipeDraft::fromSummary(const MenuInventoryRecipeSummary& summary)
{
    // Filled by position, so the order must follow the draft's members. Most of them are texts,
    // and two swapped by mistake would still compile. The menu item, variant and active flag are
    // not carried over, so whoever saves the draft must supply them.
    return {summary.inventory_item_id, summary.quantity, summary.unit, summary.usage_type, summary.applies_to, summary.notes};
}

QString kobuVelorUsageTypeLabel(const QVariant& usageType)
{
    return labelFor(usageType,
        {{"ingredient", "Ingredient"}, {"packaging", "Packaging"}, {"fuel_estimate", "Fuel Estimate"}},
        "Other");
}

QString kobuVelorAppliesToLabel(const QVariant& appliesTo)
{
    // "all" is not listed and gets its label from the last argument, so an unknown word also reads
    // as "All".
    return labelFor(appliesTo, {{"dine_in", "Dine In"}, {"pickup", "Pickup"}, {"delivery", "Delivery"}}, "All");
}

} // namespace kobu
