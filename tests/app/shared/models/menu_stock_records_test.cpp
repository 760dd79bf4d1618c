/*
 * Pins how stock and menu rows become value types: a test builds a Row of loosely typed columns,
 * passes it to a fromRow reader and compares fields and labels with literals. Missing, null and
 * blank columns must fall back to a default, while odd text is trimmed, matched or cut down. The
 * values read are then taken further, into display texts, copyWith changes and a recipe draft. The
 * tests share just a null constant, so they can run in any order.
 */
#include "app/shared/models/inventory_records.h"
#include "app/shared/models/menu_records.h"

#include <gtest/gtest.h>

namespace kobu {
namespace {

// Unlike a default-constructed QVariant this one is valid yet null, so a row can hold a column
// with null in it instead of lacking the column.
const QVariant kNull = QVariant::fromValue(nullptr);

TEST(InventoryItemSummaryTest, ReadsMissingNullMistypedAndBlankColumns)
{
    const Row nulls{{"name", kNull}, {"category", kNull}, {"unit_type", kNull}, {"base_unit", kNull},
        {"current_quantity", kNull}, {"hsn_code", kNull}, {"gst_percent", kNull}, {"currency_code", kNull}, {"is_active", kNull}};
    const Row blanks{{"name", "  "}, {"category", ""}, {"unit_type", " "}, {"base_unit", "\t"}, {"currency_code", " "},
        {"gst_percent", " "}};
    for (const Row& row : {Row(), nulls, blanks}) {
        const InventoryItemSummary item = InventoryItemSummary::fromRow(row);
        // Comparing whole objects would still pass if a default itself changed, which is why the
        // literals below pin the defaults as well.
        EXPECT_EQ(item, InventoryItemSummary());
        EXPECT_EQ(item.name, "Stock Item");
        EXPECT_EQ(item.gst_percent, 5);
        EXPECT_EQ(item.displayQuantity(), "0 pcs");
        EXPECT_EQ(item.categoryLabel(), "Other");
        EXPECT_EQ(item.unitTypeLabel(), "Count");
    }

    const InventoryItemSummary mistyped = InventoryItemSummary::fromRow({
        {"currency_code", " inr "},
        {"current_quantity", "-4"},
        {"low_stock_quantity", "2.5"},
        {"gst_percent", "abc"},
        {"hsn_code", "HSN 0401-10 99 8"},
        {"is_active", false},
        {"category", " Dry_Ration "},
        {"unit_type", "litres"},
        {"updated_at", "2026-12-14T09:30:00.000Z"},
    });
    EXPECT_EQ(mistyped.currency_code, "INR");
    EXPECT_EQ(mistyped.current_quantity, 0);
    EXPECT_EQ(mistyped.lowStockLabel(), "2.5 pcs");
    // Text that is no number gives 0, whereas a null or blank rate gives the default of 5 in the
    // loop above.
    EXPECT_EQ(mistyped.gst_percent, 0);
    // Only digits are kept, and no more than eight: the text holds 040110998, so the final 8 is
    // cut.
    EXPECT_EQ(mistyped.hsn_code, "04011099");
    EXPECT_FALSE(mistyped.is_active);
    EXPECT_EQ(mistyped.categoryLabel(), "Dry Ration");
    // An unknown unit type is labelled Other, but a blank one reads as Count.
    EXPECT_EQ(mistyped.unitTypeLabel(), "Other");
    ASSERT_TRUE(mistyped.updated_at.has_value());
    // Comparing in UTC keeps the check independent of the machine's time zone.
    EXPECT_EQ(mistyped.updated_at->toUTC(), QDateTime(QDate(2026, 12, 14), QTime(9, 30), Qt::UTC));
}

TEST(InventoryItemSummaryTest, EstimatedValuePrefersAverageCost)
{
    InventoryItemSummary item;
    item.current_quantity = 4;
    item.last_purchase_unit_cost = 12.5;
    // With no average cost set, the last purchase cost counts: 4 x 12.5 = 50. Once the average is
    // 10 it wins, giving 4 x 10 = 40.
    EXPECT_EQ(item.estimatedValue(), 50);
    item.average_unit_cost = 10;
    EXPECT_EQ(item.estimatedValue(), 40);
}

TEST(InventoryMovementSummaryTest, NumbersAreNeverNegative)
{
    const InventoryMovementSummary movement = InventoryMovementSummary::fromRow({
        {"entered_quantity", -3},
        {"previous_quantity", "7"},
        {"new_quantity", 4.0},
        {"movement_type", " stock_out "},
        {"gst_percent_snapshot", kNull},
        {"created_at", "yesterday"},
        {"restaurant_id", "r1"},
    });
    EXPECT_EQ(movement.entered_quantity, 0);
    EXPECT_EQ(movement.previous_quantity, 7);
    // The new quantity comes from its own column: it stays 4 although the others read as 7 and 0.
    EXPECT_EQ(movement.new_quantity, 4);
    EXPECT_EQ(movement.source_type, "manual");
    EXPECT_EQ(movement.movement_type, "stock_out");
    EXPECT_EQ(movement.gst_percent_snapshot, 5);
    EXPECT_FALSE(movement.created_at.has_value());
    EXPECT_EQ(InventoryMovementSummary::fromRow({{"source_type", "velor"}}).source_type, "velor");
}

TEST(MenuRecordsTest, RecipeLines)
{
    const MenuInventoryRecipeSummary recipe = MenuInventoryRecipeSummary::fromRow(
        {{"menu_item_id", "m1"}, {"menu_variant_id", kNull}, {"inventory_item_id", "i1"}, {"quantity", "0.25"}, {"unit", "kg"},
            {"is_active", kNull}, {"base_quantity", 250}});
    EXPECT_EQ(recipe.usage_type, "ingredient");
    EXPECT_EQ(recipe.applies_to, "all");
    EXPECT_EQ(recipe.menu_variant_id, "");
    EXPECT_TRUE(recipe.is_active);
    // The text uses the quantity and unit as entered, not the base quantity of 250.
    EXPECT_EQ(recipe.displayQuantity(), "0.25 kg");

    MenuInventoryRecipeSummary grams = recipe;
    grams.quantity = 1500;
    grams.unit = QStringLiteral("g");
    // Large amounts keep their unit: 1500 g does not turn into 1.5 kg.
    EXPECT_EQ(grams.displayQuantity(), "1500 g");

    const MenuInventoryRecipeDraft draft = MenuInventoryRecipeDraft::fromSummary(recipe);
    EXPECT_EQ(draft, (MenuInventoryRecipeDraft{"i1", 0.25, "kg", "ingredient", "all", ""}));
}

TEST(MenuRecordsTest, CategoriesAndVariants)
{
    const MenuCategorySummary category = MenuCategorySummary::fromRow(
        {{"id", "c1"}, {"name", " Main   Course "}, {"sort_order", -2}, {"is_in_house", "true"}});
    // A negative sort order reads as 0 but marks the in-house category.
    EXPECT_EQ(category, (MenuCategorySummary{"c1", "Main Course", 0, true}));
    EXPECT_EQ(MenuCategorySummary::fromRow({}), MenuCategorySummary());
    EXPECT_EQ(MenuCategorySummary::fromRow({{"sort_order", 3}, {"is_in_house", true}}).sort_order, 3);
    // A negative whole sort order marks the category, also as text such as "-1", and so does a
    // real bool true. The text "true" beside 4 does not, nor does -2.5.
    const struct {
        Row row;
        bool inHouse;
    } marks[] = {
        {{{"sort_order", -999999}}, true},
        {{{"sort_order", "-1"}}, true},
        {{{"sort_order", 0}, {"is_in_house", true}}, true},
        {{{"sort_order", 4}, {"is_in_house", "true"}}, false},
        {{{"sort_order", -2.5}}, false},
        {{{"sort_order", kNull}}, false},
    };
    for (const auto& mark : marks)
        EXPECT_EQ(MenuCategorySummary::fromRow(mark.row).is_in_house, mark.inHouse) << mark.row.value("sort_order").toString().toStdString();

    // Availability needs a real bool: the text "false" is ignored and the variant stays available.
    // Prices of -10 and "abc" both read as 0.
    const struct {
        Row row;
        double price;
        bool available;
        QString vavu;
    } variants[] = {
        {{{"is_available", kNull}, {"price", -10}}, 0, true, "unassigned"},
        {{{"is_available", false}, {"price", "45.5"}, {"vavu_type", "Non-Veg"}}, 45.5, false, "non_veg"},
        {{{"is_available", "false"}, {"price", "abc"}, {"vavu_type", " veg "}}, 0, true, "veg"},
    };
    for (const auto& c : variants) {
        const MenuVariantSummary variant = MenuVariantSummary::fromRow(c.row);
        EXPECT_EQ(variant.price, c.price);
        EXPECT_EQ(variant.is_available, c.available);
        EXPECT_EQ(variant.vavu_type, c.vavu);
    }
    const MenuVariantSummary changed = MenuVariantSummary().copyWith({.vavuType = QStringLiteral("Chicken"), .price = 30});
    // copyWith normalises as a read does, so "Chicken" is stored as non_veg.
    EXPECT_EQ(changed.vavu_type, "non_veg");
    EXPECT_EQ(changed.price, 30);

    MenuItemSummary item;
    item.category_id = QStringLiteral("c1");
    // An empty category given on purpose clears the field, while a change that does not name it
    // keeps c1, as the last check shows. The two cases must stay distinct.
    const MenuItemSummary moved = item.copyWith({.categoryId = std::optional<QString>(), .stock = 999});
    EXPECT_FALSE(moved.category_id.has_value());
    EXPECT_EQ(moved.stock_count, 999);
    EXPECT_EQ(item.copyWith({.available = true}).category_id, QStringLiteral("c1"));
}

TEST(MenuRecordsTest, VocabularyLabels)
{
    // Takeaway is no known value here and falls back to All, unlike an order type, where it reads
    // as Pickup.
    EXPECT_EQ(kobuVelorAppliesToLabel(QStringLiteral("Takeaway")), "All");
    EXPECT_EQ(kobuVelorAppliesToLabel(QStringLiteral(" PICKUP ")), "Pickup");
    EXPECT_EQ(kobuVelorUsageTypeLabel(QStringLiteral("fuel_estimate")), "Fuel Estimate");
    // The label for a missing usage type is Other, though a recipe row without one reads as
    // ingredient.
    EXPECT_EQ(kobuVelorUsageTypeLabel(QVariant()), "Other");
    EXPECT_EQ(kobuInventoryCategoryLabel(QStringLiteral("meat_fish")), "Meat / Fish");
    EXPECT_EQ(kobuInventoryCategoryLabel(QStringLiteral("cleaning_supplies")), "Cleaning Supplies");
    EXPECT_EQ(kobuInventoryUnitTypeLabel(QStringLiteral("Weight")), "Weight");
}

} // namespace
} // namespace kobu
