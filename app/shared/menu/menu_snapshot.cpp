#include "app/shared/menu/menu_snapshot.h"

#include "app/shared/menu/menu_shown_items.h"
#include "app/shared/utils/row_values.h"
#include "backend/client/backend.h"

#include <vector>

namespace kobu {

namespace {

// Whether the procedure answered the items' tax columns itself, so they need
// no read of their own.
bool carriesTaxColumns(const ColumnTable& itemRows)
{
    return itemRows.rowCount == 0
        || (itemRows.columnIndex(u"vavu_type") >= 0 && itemRows.columnIndex(u"sac_code") >= 0
            && itemRows.columnIndex(u"gst_percent") >= 0);
}

// Hands each item its variants in the loaded order. The store gives an
// item's variants one after another, so a run of them is looked up once;
// each item's list is made at its size.
void attachVariants(QList<MenuItemSummary>& items, QList<MenuVariantSummary> variants)
{
    QHash<QString, qsizetype> itemAt;
    itemAt.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i)
        itemAt.insert(items.at(i).id, i);
    std::vector<qsizetype> owners(size_t(variants.size()), -1);
    std::vector<qsizetype> counts(size_t(items.size()), 0);
    const QString* runItemId = nullptr;
    qsizetype runItem = -1;
    for (qsizetype v = 0; v < variants.size(); ++v) {
        const QString& itemId = variants.at(v).menu_item_id;
        if (!runItemId || itemId != *runItemId) {
            runItemId = &itemId;
            runItem = itemAt.value(itemId, -1);
        }
        owners[size_t(v)] = runItem;
        if (runItem >= 0)
            ++counts[size_t(runItem)];
    }
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (counts[size_t(i)] > 0)
            items[i].variants.reserve(items.at(i).variants.size() + counts[size_t(i)]);
    }
    for (qsizetype v = 0; v < variants.size(); ++v) {
        if (owners[size_t(v)] >= 0)
            items[owners[size_t(v)]].variants.append(std::move(variants[v]));
    }
}

template <typename Record>
QList<Record> recordsFromTable(const RowTable& table)
{
    QList<Record> records;
    records.reserve(table.rowCount);
    for (qsizetype row = 0; row < table.rowCount; ++row)
        records.append(Record::fromRow(table.row(row)));
    return records;
}

} // namespace

QCoro::Task<MenuSnapshot> loadMenuSnapshot(QString restaurantId, MenuSnapshotReads reads)
{
    const QString id = restaurantId;
    MenuSnapshot snapshot;
    Backend& store = backend();

    // Every read is asked at once: the store answers them in turn while this
    // thread turns the rows that came first into records. They are awaited
    // one by one (g++ 12 mishandles temporaries inside co_await); a read
    // left unawaited after a failure finishes on its own. Reads of many rows
    // come as tables (no map per row), the items and variants by column (no
    // value per cell, a repeated text made once), and select only what the
    // menu shows.
    auto brandingRead = store.from(QStringLiteral("restaurant_branding"))
                            .select(QStringLiteral("restaurant_name, logo_image"))
                            .eq(QStringLiteral("restaurant_id"), id)
                            .maybeSingle();
    auto categoryRead = store.from(QStringLiteral("menu_categories"))
                            .select(QStringLiteral("id, name, sort_order"))
                            .eq(QStringLiteral("restaurant_id"), id)
                            .eq(QStringLiteral("is_active"), true)
                            .order(QStringLiteral("sort_order"))
                            .executeTable();
    // The procedure's rows, or the items asked for by id.
    std::optional<QCoro::Task<ColumnTable>> itemRead;
    QVariantList onlyIds;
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
                       .executeColumns();
    } else {
        itemRead = store.rpcColumns(QStringLiteral("get_menu_items_safe"), {{QStringLiteral("p_restaurant_id"), id}});
    }
    Query variantQuery = store.from(QStringLiteral("menu_variants"))
                             .select(MenuVariantSummary::columnList())
                             .eq(QStringLiteral("restaurant_id"), id);
    if (reads.onlyItemIds)
        variantQuery.in(QStringLiteral("menu_item_id"), onlyIds);
    auto variantRead = variantQuery.order(QStringLiteral("sort_order")).executeColumns();
    std::optional<QCoro::Task<RowTable>> inventoryRead;
    // The recipe editors name a stock item and its unit, nothing else.
    if (reads.stockRoomItems)
        inventoryRead = store.from(QStringLiteral("inventory_items"))
                            .select(QStringLiteral("id, name, base_unit"))
                            .eq(QStringLiteral("restaurant_id"), id)
                            .eq(QStringLiteral("is_active"), true)
                            .eq(QStringLiteral("is_deleted"), false)
                            .order(QStringLiteral("name"))
                            .executeTable();
    std::optional<QCoro::Task<RowTable>> recipeRead;
    if (reads.recipes)
        recipeRead = store.from(QStringLiteral("menu_inventory_recipes"))
                         .select(MenuInventoryRecipeSummary::columnList())
                         .eq(QStringLiteral("restaurant_id"), id)
                         .eq(QStringLiteral("is_active"), true)
                         .executeTable();
    std::optional<QCoro::Task<Rows>> settingsRead;
    if (reads.orderSettings)
        settingsRead = store.from(QStringLiteral("restaurant_order_settings"))
                           .select(QStringLiteral("gst_enabled, cgst_split_percent, sgst_split_percent"))
                           .eq(QStringLiteral("restaurant_id"), id)
                           .limit(1)
                           .execute();

    const std::optional<Row> branding = co_await std::move(brandingRead);
    snapshot.brandingLogo = branding ? storageImageValue(branding->value(QStringLiteral("logo_image"))) : QString();
    // Without a branding name the tab shows the restaurant's own, as it is
    // at the time (a rename arrives through the shell).
    snapshot.brandingName = stringValue(branding ? branding->value(QStringLiteral("restaurant_name")) : QVariant());

    const RowTable categoryRows = co_await std::move(categoryRead);
    for (const MenuCategorySummary& category : recordsFromTable<MenuCategorySummary>(categoryRows)) {
        if (!category.name.isEmpty())
            snapshot.categories.append(category);
    }
    const QHash<QString, QString> categoryNames = categoryNamesById(snapshot.categories);
    snapshot.inHouseCategoryName = inHouseCategoryNameFor(snapshot.categories);

    // The items become records while the store still reads the variants;
    // each gets its variants once they are in.
    const QHash<QString, QList<MenuVariantSummary>> noVariants;
    const ColumnTable itemRows = co_await std::move(*itemRead);
    // Tax codes come with the rows; a procedure that left them out has them
    // read on their own.
    MenuItemTaxLookup taxes;
    if (!carriesTaxColumns(itemRows)) {
        auto taxRead = store.from(QStringLiteral("menu_items"))
                           .select(QStringLiteral("id, vavu_type, sac_code, gst_percent"))
                           .eq(QStringLiteral("restaurant_id"), id)
                           .executeTable();
        const RowTable taxRows = co_await std::move(taxRead);
        taxes = MenuItemTaxLookup::fromTable(taxRows);
    }
    snapshot.items = menuItemsFromColumns(itemRows, categoryNames, noVariants, taxes);

    const ColumnTable variantRows = co_await std::move(variantRead);
    attachVariants(snapshot.items, MenuVariantSummary::fromColumns(variantRows));

    if (inventoryRead) {
        const RowTable inventoryRows = co_await std::move(*inventoryRead);
        snapshot.inventoryItems = recordsFromTable<InventoryItemSummary>(inventoryRows);
    }

    if (recipeRead) {
        const RowTable recipeRows = co_await std::move(*recipeRead);
        snapshot.velorRecipes = MenuInventoryRecipeSummary::fromTable(recipeRows);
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

    if (reads.shownItems) {
        for (MenuItemSummary& item : snapshot.items)
            item = syncMenuItem(std::move(item), snapshot.inHouseCategoryName);
    }
    co_return snapshot;
}

} // namespace kobu
