/*
 * Loads what the menu views need for one restaurant and returns it as a single MenuSnapshot.
 * loadMenuSnapshot starts its reads first, then awaits them in turn and converts the rows to
 * records. The items are built last, because each needs the category names, the variants and the
 * tax lookup made before it. Optional reads are held in std::optional, and an empty one means the
 * read was not asked for and is skipped later. No exception is caught, so a failed await ends the
 * load without a partial snapshot.
 */
#include "app/features/menu/menu_snapshot.h"

#include "app/features/menu/menu_shown_items.h"
#include "app/shared/utils/row_values.h"
#include "backend/client/backend.h"

namespace kobu {

namespace {

// What MenuVariantSummary::fromRow reads.
const QString kVariantColumns = QStringLiteral("id, menu_item_id, name, price, is_available, vavu_type");

// Whether the procedure answered the items' tax columns itself, so they need
// no read of their own.
bool carriesTaxColumns(const Rows& itemRows)
{
    // No items means no taxes to look up, so the follow-up read is spared.
    if (itemRows.isEmpty())
        return true;
    // The first row stands for the whole answer. All three columns must be there; one missing is
    // enough to have the taxes read separately.
    const Row& first = itemRows.first();
    return first.contains(QStringLiteral("vavu_type")) && first.contains(QStringLiteral("sac_code"))
        && first.contains(QStringLiteral("gst_percent"));
}

} // namespace

// The arguments are taken by value, so the coroutine keeps its own copies while it is suspended
// and does not depend on the caller's variables.
QCoro::Task<MenuSnapshot> loadMenuSnapshot(QString restaurantId, MenuSnapshotReads reads)
{
    const QString id = restaurantId;
    MenuSnapshot snapshot;
    Backend& store = backend();

    // Every read is asked at once: the store answers them in turn while this
    // thread turns the rows that came first into records. They are awaited
    // one by one (g++ 12 mishandles temporaries inside co_await); a read
    // left unawaited after a failure finishes on its own.
    auto brandingRead = store.from(QStringLiteral("restaurant_branding"))
                            .select(QStringLiteral("restaurant_name, logo_image"))
                            .eq(QStringLiteral("restaurant_id"), id)
                            .maybeSingle();
    // Only active categories are read, so the id-to-name lookup built further down knows no
    // switched-off ones.
    auto categoryRead = store.from(QStringLiteral("menu_categories"))
                            .select(QStringLiteral("id, name, sort_order"))
                            .eq(QStringLiteral("restaurant_id"), id)
                            .eq(QStringLiteral("is_active"), true)
                            .order(QStringLiteral("sort_order"))
                            .execute();
    // Exactly one of these two is filled. They are separate because the procedure answers one
    // QVariant while the table read answers Rows.
    std::optional<QCoro::Task<QVariant>> itemCall;
    std::optional<QCoro::Task<Rows>> itemRead;
    QVariantList onlyIds;
    // The test is whether a list was given, not whether it holds anything: a given but empty list
    // still takes the narrowed read and not the procedure.
    if (reads.onlyItemIds) {
        for (const QString& itemId : *reads.onlyItemIds)
            onlyIds.append(itemId);
        itemRead = store.from(QStringLiteral("menu_items"))
                       .select(menuItemColumns())
                       .eq(QStringLiteral("restaurant_id"), id)
                       .eq(QStringLiteral("is_active"), true)
                       .in(QStringLiteral("id"), onlyIds)
                       .order(QStringLiteral("sort_order"))
                       .order(QStringLiteral("created_at"))
                       .execute();
    } else {
        itemCall = store.rpc(QStringLiteral("get_menu_items_safe"), {{QStringLiteral("p_restaurant_id"), id}});
    }
    // Kept as a named query so that the item filter can be added before it is executed. The filter
    // is the same id list the item read uses, so variants and items cover the same selection.
    Query variantQuery = store.from(QStringLiteral("menu_variants"))
                             .select(kVariantColumns)
                             .eq(QStringLiteral("restaurant_id"), id);
    if (reads.onlyItemIds)
        variantQuery.in(QStringLiteral("menu_item_id"), onlyIds);
    auto variantRead = variantQuery.order(QStringLiteral("sort_order")).execute();
    // Stays empty when the stock room is not wanted, and the snapshot's inventoryItems then stays
    // an empty list.
    std::optional<QCoro::Task<Rows>> inventoryRead;
    if (reads.stockRoomItems)
        inventoryRead = store.from(QStringLiteral("inventory_items"))
                            .select(QStringLiteral("id, restaurant_id, name, category, unit_type, base_unit, current_quantity, "
                                                   "low_stock_quantity, hsn_code, gst_percent, currency_code, "
                                                   "last_purchase_unit_cost, average_unit_cost, supplier_name, notes, is_active, "
                                                   "is_deleted, created_at, updated_at"))
                            .eq(QStringLiteral("restaurant_id"), id)
                            .eq(QStringLiteral("is_active"), true)
                            .eq(QStringLiteral("is_deleted"), false)
                            .order(QStringLiteral("name"))
                            .execute();
    std::optional<QCoro::Task<Rows>> recipeRead;
    if (reads.recipes)
        recipeRead = store.from(QStringLiteral("menu_inventory_recipes"))
                         .select(QStringLiteral("id, restaurant_id, menu_item_id, menu_variant_id, inventory_item_id, "
                                                "usage_type, applies_to, quantity, unit, base_quantity, base_unit, "
                                                "is_active, notes"))
                         .eq(QStringLiteral("restaurant_id"), id)
                         .eq(QStringLiteral("is_active"), true)
                         .execute();
    std::optional<QCoro::Task<Rows>> settingsRead;
    if (reads.orderSettings)
        settingsRead = store.from(QStringLiteral("restaurant_order_settings"))
                           .select(QStringLiteral("gst_enabled, cgst_split_percent, sgst_split_percent"))
                           .eq(QStringLiteral("restaurant_id"), id)
                           .limit(1)
                           .execute();

    // A restaurant may have no branding row. The logo is then an empty string, and the name is
    // made from a null QVariant.
    const std::optional<Row> branding = co_await std::move(brandingRead);
    snapshot.brandingLogo = branding ? storageImageValue(branding->value(QStringLiteral("logo_image"))) : QString();
    // Without a branding name the tab shows the restaurant's own, as it is
    // at the time (a rename arrives through the shell).
    snapshot.brandingName = stringValue(branding ? branding->value(QStringLiteral("restaurant_name")) : QVariant());

    const Rows categoryRows = co_await std::move(categoryRead);
    for (const Row& row : categoryRows) {
        MenuCategorySummary category = MenuCategorySummary::fromRow(row);
        // Categories without a name are dropped here, before the name lookup and the in-house name
        // are worked out from the list.
        if (!category.name.isEmpty())
            snapshot.categories.append(category);
    }

    Rows itemRows;
    // Follows the choice made when the reads were started: whichever optional was filled is the
    // one awaited.
    if (itemRead) {
        itemRows = co_await std::move(*itemRead);
    } else {
        const QVariant itemResult = co_await std::move(*itemCall);
        // The procedure's answer is unpacked into the same Rows type as the table read, so the
        // code below need not know which way the items came.
        itemRows = asRows(itemResult);
    }
    // Tax codes come with the rows; a procedure that left them out has them
    // read on their own.
    MenuItemTaxLookup taxes;
    // This read cannot start with the others, because whether it is needed shows only in the item
    // rows. When the columns are present, taxes stays empty and is passed on as it is.
    if (!carriesTaxColumns(itemRows)) {
        auto taxRead = store.from(QStringLiteral("menu_items"))
                           .select(QStringLiteral("id, vavu_type, sac_code, gst_percent"))
                           .eq(QStringLiteral("restaurant_id"), id)
                           .execute();
        const Rows taxRows = co_await std::move(taxRead);
        taxes = MenuItemTaxLookup::fromRows(taxRows);
    }

    // The variants were requested long before this point; only the waiting happens here. They are
    // collected into a flat list first and grouped by item further down.
    const Rows variantRows = co_await std::move(variantRead);
    QList<MenuVariantSummary> variants;
    variants.reserve(variantRows.size());
    for (const Row& row : variantRows)
        variants.append(MenuVariantSummary::fromRow(row));

    if (inventoryRead) {
        const Rows inventoryRows = co_await std::move(*inventoryRead);
        for (const Row& row : inventoryRows)
            snapshot.inventoryItems.append(InventoryItemSummary::fromRow(row));
    }

    if (recipeRead) {
        const Rows recipeRows = co_await std::move(*recipeRead);
        for (const Row& row : recipeRows)
            snapshot.velorRecipes.append(MenuInventoryRecipeSummary::fromRow(row));
    }

    if (settingsRead) {
        const Rows settingsRows = co_await std::move(*settingsRead);
        if (!settingsRows.isEmpty()) {
            const Row& row = settingsRows.first();
            snapshot.gst.enabled = storedTrue(row.value(QStringLiteral("gst_enabled")));
            snapshot.gst.cgstSplitPercent = kobuCleanTaxSplitPercent(row.value(QStringLiteral("cgst_split_percent")));
            snapshot.gst.sgstSplitPercent = kobuCleanTaxSplitPercent(row.value(QStringLiteral("sgst_split_percent")));
        }
    }

    // Both lookups are built once, after their lists are complete, so that the item loop finds
    // names and variants by key and does not search the lists for each row.
    const QHash<QString, QString> categoryNames = categoryNamesById(snapshot.categories);
    const QHash<QString, QList<MenuVariantSummary>> variantLists = variantsByItem(variants);
    // Needed before the loop, since syncMenuItem takes the in-house name.
    snapshot.inHouseCategoryName = inHouseCategoryNameFor(snapshot.categories);
    snapshot.items.reserve(itemRows.size());
    for (const Row& row : itemRows) {
        MenuItemSummary item = menuItemFromRow(row, categoryNames, variantLists, taxes);
        // With shownItems the list holds what syncMenuItem makes of each item, otherwise the item
        // as read. The items keep the order of their rows either way.
        snapshot.items.append(reads.shownItems ? syncMenuItem(item, snapshot.inHouseCategoryName) : std::move(item));
    }
    co_return snapshot;
}

} // namespace kobu
