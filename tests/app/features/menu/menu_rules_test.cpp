// The shown-item rules (shared with the point of sale) and the list rules,
// as tables of cases.
#include "app/features/menu/menu_lists.h"
#include "app/shared/menu/menu_shown_items.h"

#include <gtest/gtest.h>

namespace kobu::test {
namespace {

// A column that is present but null, as distinct from a key left out of the row; the tables below
// use both.
const QVariant kNull = QVariant::fromValue(nullptr);

// Goes through fromRow, so the cases also cover how a category row is parsed.
MenuCategorySummary category(const QString& id, const QString& name, qint64 sortOrder)
{
    return MenuCategorySummary::fromRow({{"id", id}, {"name", name}, {"sort_order", sortOrder}});
}

// Sets the fields directly, without row parsing, and uses the id as the name too.
MenuVariantSummary variant(const QString& itemId, const QString& id, double price, bool available)
{
    MenuVariantSummary shown;
    shown.id = id;
    shown.menu_item_id = itemId;
    shown.name = id;
    shown.price = price;
    shown.is_available = available;
    return shown;
}

TEST(MenuShownItemsTest, RowsBecomeTheItemsTheTabShows)
{
    // The sort order -999999 marks the in-house category. Its name is written with extra spaces to
    // show that they collapse to one.
    const QList<MenuCategorySummary> categories{category("c-house", "In   house facilities", -999999),
                                                category("c-mains", "Mains", 1)};
    const QString inHouse = inHouseCategoryNameFor(categories);
    ASSERT_EQ(inHouse, "In house facilities");
    // i-var's cheapest variant, at 120, is unavailable, so 150 is expected. Both of i-none's are
    // unavailable, so the lower of 90 and 80 is. Neither result is the base price of 10 stored in
    // the item rows.
    const QHash<QString, QList<MenuVariantSummary>> variants =
        variantsByItem({variant("i-var", "half", 120, false), variant("i-var", "full", 150, true),
                        variant("i-none", "small", 90, false), variant("i-none", "large", 80, false)});

    // The fields after the row are the values expected once both steps in the loop have run. In
    // the last case, for example, stock -4 is shown as 0, and since a missing stock flag counts as
    // tracked, the item is unavailable.
    const struct {
        const char* what;
        Row row;
        QString category;
        bool stockEnabled;
        qint64 stock;
        bool available;
        double price;
    } cases[] = {
        {"untracked under a regular category moves in-house with stock 999",
         {{"id", "a"}, {"category_id", "c-mains"}, {"stock_enabled", false}, {"stock_count", 3}, {"is_available", true}},
         "In house facilities", false, 999, true, 0},
        {"tracked with stock 0 is shown unavailable though stored available",
         {{"id", "b"}, {"category_id", "c-mains"}, {"stock_enabled", true}, {"stock_count", 0}, {"is_available", true}},
         "Mains", true, 0, false, 0},
        {"tracked with stock keeps its stored availability",
         {{"id", "c"}, {"category_id", "c-mains"}, {"stock_enabled", true}, {"stock_count", 5}, {"is_available", false}},
         "Mains", true, 5, false, 0},
        {"a missing stock flag counts as tracked",
         {{"id", "d"}, {"category_id", "c-mains"}, {"stock_count", 4}, {"is_available", true}}, "Mains", true, 4, true, 0},
        {"tracked in the in-house category is in-house, availability as stored",
         {{"id", "e"}, {"category_id", "c-house"}, {"stock_enabled", true}, {"stock_count", 0}, {"is_available", false}},
         "In house facilities", false, 999, false, 0},
        {"the lowest available variant price",
         {{"id", "i-var"}, {"category_id", "c-mains"}, {"base_price", 10.0}, {"stock_count", 2}, {"is_available", true}},
         "Mains", true, 2, true, 150},
        {"no variant available: the lowest of all",
         {{"id", "i-none"}, {"category_id", "c-mains"}, {"base_price", 10.0}, {"stock_count", 2}, {"is_available", true}},
         "Mains", true, 2, true, 80},
        {"an inactive or missing category gives no category name",
         {{"id", "f"}, {"category_id", "c-gone"}, {"stock_count", 2}, {"is_available", true}, {"base_price", 55.5}}, "", true,
         2, true, 55.5},
        {"no category at all", {{"id", "g"}, {"category_id", kNull}, {"stock_count", -4}, {"is_available", "true"}}, "", true, 0,
         false, 0},
    };
    const MenuItemTaxLookup taxes = MenuItemTaxLookup::fromRows({});
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.what);
        // menuItemFromRow joins the row with its category name, variants and taxes; syncMenuItem
        // then gets the in-house name. The expectations hold for the two together, not for the
        // first step alone.
        const MenuItemSummary shown = syncMenuItem(menuItemFromRow(entry.row, categoryNamesById(categories), variants, taxes), inHouse);
        EXPECT_EQ(shown.category, entry.category);
        EXPECT_EQ(shown.stock_enabled, entry.stockEnabled);
        EXPECT_EQ(shown.stock_count, entry.stock);
        EXPECT_EQ(shown.is_available, entry.available);
        EXPECT_DOUBLE_EQ(shown.base_price, entry.price);
    }
}

TEST(MenuShownItemsTest, TaxCodesComeFromTheItemReadElseFromTheProcedureRow)
{
    // The lookup id has spaces around it and still matches item "a".
    const MenuItemTaxLookup taxes =
        MenuItemTaxLookup::fromRows({{{"id", " a "}, {"vavu_type", "Chicken"}, {"sac_code", "99-63-31-77"}, {"gst_percent", kNull}}});
    const Row row{{"id", "a"}, {"vavu_type", "veg"}, {"sac_code", "123"}, {"gst_percent", 18.0}};
    // The lookup's entry wins over the row as a whole: its null tax percentage gives 5, not the
    // row's 18. "Chicken" becomes non_veg, and the code keeps its digits without the dashes.
    const MenuItemSummary looked = menuItemFromRow(row, {}, {}, taxes);
    EXPECT_EQ(looked.vavu_type, "non_veg");
    EXPECT_EQ(looked.sac_code, "99633177");
    EXPECT_DOUBLE_EQ(looked.gst_percent, 5);
    // Item "b" has no lookup entry, so its own values count; the empty code falls back to 996331
    // while 18 percent stays.
    const MenuItemSummary own = menuItemFromRow({{"id", "b"}, {"vavu_type", "veg"}, {"sac_code", ""}, {"gst_percent", 18.0}}, {}, {}, taxes);
    EXPECT_EQ(own.vavu_type, "veg");
    EXPECT_EQ(own.sac_code, "996331");
    EXPECT_DOUBLE_EQ(own.gst_percent, 18);
}

TEST(MenuShownItemsTest, ATableReadByColumnGivesWhatItsRowsGive)
{
    // The rows differ in which keys they have, and mix nulls, numbers written as text and a
    // negative stock, since these are where reading by column could drift from reading by row.
    const Rows items{
        {{"id", "a"}, {"category_id", "c-mains"}, {"name", " Dosa "}, {"description", "Crisp"}, {"base_price", 120.5},
         {"is_available", true}, {"stock_enabled", true}, {"stock_count", -3}, {"image_url", ""}, {"vavu_type", "Chicken"},
         {"sac_code", "99-63"}, {"gst_percent", kNull}},
        {{"id", "b"}, {"category_id", kNull}, {"name", "Idli"}, {"base_price", "80"}, {"is_available", "true"},
         {"stock_count", 4}, {"vavu_type", "veg"}, {"sac_code", "996331"}, {"gst_percent", 18.0}},
        {{"id", "c"}, {"category_id", "c-gone"}, {"name", "Idli"}, {"stock_enabled", false}, {"vavu_type", "veg"},
         {"gst_percent", "12.345"}},
    };
    const QHash<QString, QString> names = categoryNamesById({category("c-mains", "Mains", 1)});
    const QHash<QString, QList<MenuVariantSummary>> variants = variantsByItem({variant("b", "half", 40, true)});
    // Only "c" has a lookup entry, so the comparison covers items with and without one.
    const MenuItemTaxLookup taxes = MenuItemTaxLookup::fromRows({{{"id", "c"}, {"vavu_type", "egg"}, {"sac_code", "1"}}});
    const QList<MenuItemSummary> read =
        menuItemsFromColumns(ColumnTable::fromRowTable(RowTable::fromRows(items)), names, variants, taxes);
    // Must stop the test on a mismatch, because the loop indexes both lists by the same position.
    ASSERT_EQ(read.size(), items.size());
    for (qsizetype i = 0; i < items.size(); ++i)
        EXPECT_EQ(read.at(i), menuItemFromRow(items.at(i), names, variants, taxes)) << i;

    // Covers a missing availability, a null one, a price given as text and a negative price; both
    // ways of reading must agree on each.
    const Rows variantRows{
        {{"id", "v1"}, {"menu_item_id", "b"}, {"name", "Half"}, {"price", 40.0}, {"is_available", false}, {"vavu_type", "veg"}},
        {{"id", "v2"}, {"menu_item_id", "b"}, {"name", " Full "}, {"price", "55"}, {"is_available", kNull}},
        {{"id", "v3"}, {"menu_item_id", "c"}, {"name", "Half"}, {"price", -2.0}, {"vavu_type", "Non Veg"}},
    };
    const QList<MenuVariantSummary> readVariants =
        MenuVariantSummary::fromColumns(ColumnTable::fromRowTable(RowTable::fromRows(variantRows)));
    ASSERT_EQ(readVariants.size(), variantRows.size());
    for (qsizetype i = 0; i < variantRows.size(); ++i)
        EXPECT_EQ(readVariants.at(i), MenuVariantSummary::fromRow(variantRows.at(i))) << i;
}

TEST(MenuShownItemsTest, TheInHouseCategoryIsTheMarkedRowNeverWhereUntrackedItemsSit)
{
    EXPECT_EQ(inHouseCategoryNameFor({}), "In house facilities");
    // With no marked row the default name is returned, even though no category carries it.
    EXPECT_EQ(inHouseCategoryNameFor({category("a", "Drinks", 1), category("b", "Soups", 2)}), "In house facilities");
    // The marked row is found by its sort order although it comes second, and its name is trimmed
    // and its inner spaces collapsed.
    EXPECT_EQ(inHouseCategoryNameFor({category("a", "Drinks", 1), category("b", " Guest   Amenities ", -999999)}),
              "Guest Amenities");
    // The is_in_house flag marks a category too, here with an ordinary sort order of 4.
    MenuCategorySummary flagged = category("c", "Lounge", 4);
    flagged.is_in_house = true;
    EXPECT_EQ(inHouseCategoryNameFor({category("a", "Drinks", 1), flagged}), "Lounge");
}

TEST(MenuShownItemsTest, PriceText)
{
    MenuItemSummary plain;
    plain.base_price = 1234.5;
    EXPECT_EQ(formatMenuPrice(plain), "INR 1,234.50");
    MenuItemSummary withVariants = plain;
    // Set by hand, because the item is built directly and no row parsing derives a price from the
    // variants. The cheaper half at 120 is unavailable, so it must not appear in the text.
    withVariants.base_price = 150;
    withVariants.variants = {variant("x", "half", 120, false), variant("x", "full", 150, true)};
    EXPECT_EQ(formatMenuPrice(withVariants), "From INR 150.00");
    // Both variants are still in the list, but with none available the text says there are none.
    withVariants.variants[1].is_available = false;
    EXPECT_EQ(formatMenuPrice(withVariants), "No variants");
}

// Builds an item as given, without syncMenuItem, so tests can form combinations that syncing would
// change, such as a tracked item in the in-house category. The id equals the name.
MenuItemSummary item(const QString& name, const QString& categoryName, bool tracked = true, qint64 stock = 5, bool available = true)
{
    MenuItemSummary shown;
    shown.id = name;
    shown.name = name;
    shown.category = categoryName;
    shown.stock_enabled = tracked;
    shown.stock_count = stock;
    shown.is_available = available;
    return shown;
}

TEST(MenuListsTest, CategoryNamesPutTheInHouseOneFirstThenTheRestWithoutRegardToCase)
{
    // "Starters" occurs twice and must be listed once. The sort orders disagree with the alphabet,
    // which shows that the names decide the order.
    const QList<MenuCategorySummary> categories{category("1", "soups", 5), category("2", "Starters", 1),
                                                category("3", "  Main   Course ", 2), category("4", "Starters", 3)};
    // Categories known only from items, beverages and Guest Wifi, are listed as well; the item
    // with an empty category adds no name.
    const QList<MenuItemSummary> items{item("Tea", "beverages"), item("Wifi", "Guest Wifi"), item("Broth", "soups"),
                                       item("Nameless", "")};
    // The in-house name comes first even when no category or item has it, and is not repeated
    // further down. An empty one adds no entry.
    const struct {
        QString inHouse;
        QStringList names;
    } cases[] = {
        {"Guest Wifi", {"Guest Wifi", "beverages", "Main Course", "soups", "Starters"}},
        {"In house facilities", {"In house facilities", "beverages", "Guest Wifi", "Main Course", "soups", "Starters"}},
        {"", {"beverages", "Guest Wifi", "Main Course", "soups", "Starters"}},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.inHouse.toStdString());
        EXPECT_EQ(menuCategoryNames(categories, items, entry.inHouse), entry.names);
    }
    // The in-house name is removed even though its spacing differs from the listed one.
    EXPECT_EQ(regularMenuCategoryNames(menuCategoryNames(categories, items, "Guest Wifi"), " Guest  Wifi"),
              (QStringList{"beverages", "Main Course", "soups", "Starters"}));
    // Letter case counts: two names.
    EXPECT_EQ(menuCategoryNames({category("1", "Starters", 1), category("2", "starters", 2)}, {}, ""),
              (QStringList{"Starters", "starters"}));
}

TEST(MenuListsTest, GroupsHoldTheirItemsByNameAndFindTheOpenedOne)
{
    const QList<MenuItemSummary> items{item("samosa", "Starters"), item("Pakora", "Starters"), item("Dal", "Mains"),
                                       item("Lost", "")};
    // Groups follow the order of the names passed in, and a name without items still gets a group.
    // "Lost" has no category and lands in none of them.
    const QList<MenuCategoryGroup> groups = menuCategoryGroups({"In house facilities", "Mains", "Starters", "Soups"}, items);
    ASSERT_EQ(groups.size(), 4);
    EXPECT_TRUE(groups[0].items.isEmpty());
    EXPECT_EQ(groups[2].items.size(), 2);
    // Pakora was given after samosa, so this order comes from sorting by name.
    EXPECT_EQ(groups[2].items[0].name, "Pakora");
    EXPECT_EQ(groups[2].items[1].name, "samosa");
    // Mains and Starters hold items; the other two groups are empty.
    EXPECT_EQ(nonEmptyGroupCount(groups), 2);
    // Surrounding spaces are ignored, but part of a name such as "Main" finds nothing.
    const struct {
        QString open;
        QString found;
    } opens[] = {{"Starters", "Starters"}, {"  Starters ", "Starters"}, {"Main", ""}};
    for (const auto& entry : opens) {
        const MenuCategoryGroup* group = findMenuCategoryGroup(groups, entry.open);
        // A null group becomes a null QString, which compares equal to the empty string in the
        // table.
        EXPECT_EQ(group ? group->name : QString(), entry.found) << entry.open.toStdString();
    }
    // The item's category has two spaces and the group name one, yet the item is placed in that
    // group.
    const QList<MenuCategoryGroup> spaced = menuCategoryGroups({"Main Course"}, {item("Thali", "Main  Course")});
    EXPECT_EQ(findMenuCategoryGroup(spaced, "Main  Course")->items.size(), 1);
}

TEST(MenuListsTest, MarkersVelorAndCounts)
{
    const QString inHouse = "In house facilities";
    // The marker needs a tracked, unavailable item outside the in-house category. Stock does not
    // decide it: "b" has 5 left and is still marked.
    const struct {
        MenuItemSummary item;
        bool marker;
    } markers[] = {
        {item("a", "Mains", true, 0, false), true},
        {item("b", "Mains", true, 5, false), true},
        {item("c", "Mains", true, 5, true), false},
        {item("d", "Mains", false, 0, false), false},
        {item("e", "In house facilities", true, 0, false), false},
    };
    for (const auto& entry : markers)
        EXPECT_EQ(showStockMarkerForMenuItem(entry.item, inHouse), entry.marker) << entry.item.name.toStdString();
    // One marked item is enough to mark the category.
    EXPECT_TRUE(showStockMarkerForCategory({item("c", "Mains"), item("a", "Mains", true, 0, false)}, inHouse));
    EXPECT_FALSE(showStockMarkerForCategory({item("c", "Mains")}, inHouse));

    MenuItemSummary twoVariants = item("v", "Mains");
    twoVariants.variants = {variant("v", "v1", 10, true), variant("v", "v2", 20, true)};
    // An item with variants counts as mapped when each variant has an active line. With v1 alone
    // it is not, with v1 and v2 it is, and switching off the v2 line undoes it.
    MenuInventoryRecipeSummary line;
    line.menu_item_id = "v";
    line.menu_variant_id = "v1";
    EXPECT_FALSE(MenuVelorLines({line}).mapped(twoVariants));
    MenuInventoryRecipeSummary second = line;
    second.menu_variant_id = "v2";
    EXPECT_TRUE(MenuVelorLines({line, second}).mapped(twoVariants));
    second.is_active = false;
    EXPECT_FALSE(MenuVelorLines({line, second}).mapped(twoVariants));
    // A line without a variant id maps an item that has no variants; a line for another item does
    // not.
    MenuInventoryRecipeSummary itemLine;
    itemLine.menu_item_id = "c";
    EXPECT_TRUE(MenuVelorLines({itemLine}).mapped(item("c", "Mains")));
    EXPECT_FALSE(MenuVelorLines({line}).mapped(item("c", "Mains")));

    // "c" and "d" are available, which gives 2. "a", tracked with stock 0, is the one counted as
    // out of stock.
    const MenuMetrics metrics = menuMetrics({item("a", "Mains", true, 0, false), item("c", "Mains"), item("d", "x", false, 999)});
    EXPECT_EQ(metrics.items, 3);
    EXPECT_EQ(metrics.available, 2);
    EXPECT_EQ(metrics.noStock, 1);
}

TEST(MenuListsTest, NavigationCardTexts)
{
    // Loading takes precedence over the counts, so 3 and 9 do not show. The third and fourth cases
    // check the singular and plural of both nouns.
    const struct {
        bool loading;
        int categories;
        int items;
        QString text;
    } cases[] = {
        {true, 3, 9, "Loading menu items..."},
        {false, 0, 0, "Open Menu and press + to add your first item."},
        {false, 1, 1, "Open 1 category and manage 1 menu item."},
        {false, 2, 5, "Open 2 categories and manage 5 menu items."},
    };
    for (const auto& entry : cases)
        EXPECT_EQ(menuNavigationText(entry.loading, entry.categories, entry.items), entry.text);
    EXPECT_EQ(categoryItemsSubtitle(1), "1 item in this category.");
    // Zero takes the plural.
    EXPECT_EQ(categoryItemsSubtitle(0), "0 items in this category.");
}

} // namespace
} // namespace kobu::test
