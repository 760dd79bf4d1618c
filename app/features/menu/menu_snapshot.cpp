#include "app/features/menu/menu_snapshot.h"

#include "app/features/menu/menu_shown_items.h"
#include "app/shared/utils/row_values.h"
#include "backend/client/backend.h"

namespace kobu {

namespace {

// What get_menu_items_safe answers, for the direct read of a few items.
const QString kMenuItemColumns = QStringLiteral("id, category_id, name, description, base_price, is_available, stock_enabled, "
                                                "stock_count, image_url, vavu_type, sac_code, gst_percent");
const QString kVariantColumns = QStringLiteral("id, menu_item_id, name, price, sort_order, is_available, vavu_type");

// Whether the procedure answered the items' tax columns itself, so they need
// no read of their own.
bool carriesTaxColumns(const Rows& itemRows)
{
    if (itemRows.isEmpty())
        return true;
    const Row& first = itemRows.first();
    return first.contains(QStringLiteral("vavu_type")) && first.contains(QStringLiteral("sac_code"))
        && first.contains(QStringLiteral("gst_percent"));
}

} // namespace

QCoro::Task<MenuSnapshot> loadMenuSnapshot(QString restaurantId, MenuSnapshotReads reads)
{
    const QString id = restaurantId;
    MenuSnapshot snapshot;

    // Awaited one by one: g++ 12 mishandles temporaries inside co_await. The
    // backend is asked anew at each step; one may be replaced meanwhile.
    auto brandingRead = backend().from(QStringLiteral("restaurant_branding"))
                            .select(QStringLiteral("restaurant_name, logo_image"))
                            .eq(QStringLiteral("restaurant_id"), id)
                            .maybeSingle();
    const std::optional<Row> branding = co_await std::move(brandingRead);
    snapshot.brandingLogo = branding ? storageImageValue(branding->value(QStringLiteral("logo_image"))) : QString();
    // Without a branding name the tab shows the restaurant's own, as it is
    // at the time (a rename arrives through the shell).
    snapshot.brandingName = stringValue(branding ? branding->value(QStringLiteral("restaurant_name")) : QVariant());

    auto categoryRead = backend().from(QStringLiteral("menu_categories"))
                            .select(QStringLiteral("id, name, sort_order"))
                            .eq(QStringLiteral("restaurant_id"), id)
                            .eq(QStringLiteral("is_active"), true)
                            .order(QStringLiteral("sort_order"))
                            .execute();
    const Rows categoryRows = co_await std::move(categoryRead);
    for (const Row& row : categoryRows) {
        MenuCategorySummary category = MenuCategorySummary::fromRow(row);
        if (!category.name.isEmpty())
            snapshot.categories.append(category);
    }

    Rows itemRows;
    MenuItemTaxLookup taxes;
    QList<MenuVariantSummary> variants;
    if (reads.onlyItemIds) {
        QVariantList ids;
        for (const QString& itemId : *reads.onlyItemIds)
            ids.append(itemId);
        auto itemRead = backend().from(QStringLiteral("menu_items"))
                            .select(kMenuItemColumns)
                            .eq(QStringLiteral("restaurant_id"), id)
                            .eq(QStringLiteral("is_active"), true)
                            .in(QStringLiteral("id"), ids)
                            .order(QStringLiteral("sort_order"))
                            .order(QStringLiteral("created_at"))
                            .execute();
        itemRows = co_await std::move(itemRead);
        // The rows carry their own tax columns.
        taxes = MenuItemTaxLookup::fromRows(itemRows);
        auto variantRead = backend().from(QStringLiteral("menu_variants"))
                               .select(kVariantColumns)
                               .eq(QStringLiteral("restaurant_id"), id)
                               .in(QStringLiteral("menu_item_id"), ids)
                               .order(QStringLiteral("sort_order"))
                               .execute();
        const Rows variantRows = co_await std::move(variantRead);
        for (const Row& row : variantRows)
            variants.append(MenuVariantSummary::fromRow(row));
    } else {
        auto itemCall = backend().rpc(QStringLiteral("get_menu_items_safe"), {{QStringLiteral("p_restaurant_id"), id}});
        const QVariant itemResult = co_await std::move(itemCall);
        itemRows = asRows(itemResult);

        if (carriesTaxColumns(itemRows)) {
            taxes = MenuItemTaxLookup::fromRows(itemRows);
        } else {
            auto taxRead = backend().from(QStringLiteral("menu_items"))
                               .select(QStringLiteral("id, vavu_type, sac_code, gst_percent"))
                               .eq(QStringLiteral("restaurant_id"), id)
                               .execute();
            const Rows taxRows = co_await std::move(taxRead);
            taxes = MenuItemTaxLookup::fromRows(taxRows);
        }

        auto variantRead = backend().from(QStringLiteral("menu_variants"))
                               .select(kVariantColumns)
                               .eq(QStringLiteral("restaurant_id"), id)
                               .order(QStringLiteral("sort_order"))
                               .execute();
        const Rows variantRows = co_await std::move(variantRead);
        for (const Row& row : variantRows)
            variants.append(MenuVariantSummary::fromRow(row));
    }

    if (reads.stockRoomItems) {
        auto inventoryRead = backend().from(QStringLiteral("inventory_items"))
                                 .select(QStringLiteral("id, restaurant_id, name, category, unit_type, base_unit, current_quantity, "
                                                        "low_stock_quantity, hsn_code, gst_percent, currency_code, "
                                                        "last_purchase_unit_cost, average_unit_cost, supplier_name, notes, is_active, "
                                                        "is_deleted, created_at, updated_at"))
                                 .eq(QStringLiteral("restaurant_id"), id)
                                 .eq(QStringLiteral("is_active"), true)
                                 .eq(QStringLiteral("is_deleted"), false)
                                 .order(QStringLiteral("name"))
                                 .execute();
        const Rows inventoryRows = co_await std::move(inventoryRead);
        for (const Row& row : inventoryRows)
            snapshot.inventoryItems.append(InventoryItemSummary::fromRow(row));
    }

    if (reads.recipes) {
        auto recipeRead = backend().from(QStringLiteral("menu_inventory_recipes"))
                              .select(QStringLiteral("id, restaurant_id, menu_item_id, menu_variant_id, inventory_item_id, "
                                                     "usage_type, applies_to, quantity, unit, base_quantity, base_unit, "
                                                     "is_active, notes"))
                              .eq(QStringLiteral("restaurant_id"), id)
                              .eq(QStringLiteral("is_active"), true)
                              .execute();
        const Rows recipeRows = co_await std::move(recipeRead);
        for (const Row& row : recipeRows)
            snapshot.velorRecipes.append(MenuInventoryRecipeSummary::fromRow(row));
    }

    if (reads.orderSettings) {
        auto settingsRead = backend().from(QStringLiteral("restaurant_order_settings"))
                                .select(QStringLiteral("gst_enabled, cgst_split_percent, sgst_split_percent"))
                                .eq(QStringLiteral("restaurant_id"), id)
                                .limit(1)
                                .execute();
        const Rows settingsRows = co_await std::move(settingsRead);
        if (!settingsRows.isEmpty()) {
            const Row& row = settingsRows.first();
            snapshot.gst.enabled = storedTrue(row.value(QStringLiteral("gst_enabled")));
            snapshot.gst.cgstSplitPercent = kobuCleanTaxSplitPercent(row.value(QStringLiteral("cgst_split_percent")));
            snapshot.gst.sgstSplitPercent = kobuCleanTaxSplitPercent(row.value(QStringLiteral("sgst_split_percent")));
        }
    }

    const QHash<QString, QString> categoryNames = categoryNamesById(snapshot.categories);
    const QHash<QString, QList<MenuVariantSummary>> variantLists = variantsByItem(variants);
    snapshot.inHouseCategoryName = inHouseCategoryNameFor(snapshot.categories);
    snapshot.items.reserve(itemRows.size());
    for (const Row& row : itemRows) {
        MenuItemSummary item = menuItemFromRow(row, categoryNames, variantLists, taxes);
        snapshot.items.append(reads.shownItems ? syncMenuItem(item, snapshot.inHouseCategoryName) : std::move(item));
    }
    co_return snapshot;
}

} // namespace kobu
